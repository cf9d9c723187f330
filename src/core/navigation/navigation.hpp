#pragma once
// Screen names and the rules that look only at them: what the hardware back key does and
// on which screens the advert banner shows.
#include <optional>
#include <string_view>

namespace quarvel::navigation {

namespace screens {
inline constexpr std::string_view ScannerHome = "ScannerHome";
inline constexpr std::string_view DocumentsWin = "DocumentsWin";
inline constexpr std::string_view FilesListWin = "FilesListWin";
inline constexpr std::string_view FileViewWin = "FileViewWin";
inline constexpr std::string_view ManageWin = "ManageWin";
inline constexpr std::string_view SaveToDatabaseWin = "SaveToDatabaseWin";
inline constexpr std::string_view PaperOnePageScanWin = "PaperOnePageScanWin";
inline constexpr std::string_view PaperMultiPageScanWin = "PaperMultiPageScanWin";
inline constexpr std::string_view PhotoOnePageScanWin = "PhotoOnePageScanWin";
}  // namespace screens

enum class BackAction { None, ReturnHome, AskToExit };

// myExiting's policy. nullopt stands for "no screen is active" (between two screens).
BackAction BackKeyAction(std::optional<std::string_view> active_screen_name);

// The banner rule, from the second start on.
bool BannerShownOn(std::string_view active_screen_name);

}  // namespace quarvel::navigation
