/*
 * Matches a screen's name exactly against fixed names, without state, so an unlisted name gets
 * BackAction::None and no banner.
 */
#include "navigation/navigation.hpp"

namespace quarvel::navigation {

BackAction BackKeyAction(std::optional<std::string_view> name) {
  // Must come first: the comparisons below dereference the optional.
  if (!name) return BackAction::ReturnHome;
  if (*name == screens::ScannerHome) return BackAction::AskToExit;
  if (*name == screens::DocumentsWin || *name == screens::SaveToDatabaseWin || *name == screens::ManageWin)
    return BackAction::ReturnHome;
  return BackAction::None;
}

bool BannerShownOn(std::string_view name) {
  return name == screens::FilesListWin || name == screens::DocumentsWin || name == screens::FileViewWin;
}

}  // namespace quarvel::navigation
