/*
 * Picks assets and looks from fixed tables, keyed by screen density, resolution or control state.
 * Every function is a pure lookup that depends only on its arguments. The folder chosen by the
 * density rule is meant to be passed on to the icon path, and the state worked out from a button's
 * flags selects the skin's name and gradient.
 */
#include "device/density.hpp"

namespace quarvel::device {

// Density picks the band and resolution can move the choice within it; from 380 dpi up, resolution
// no longer matters. Limits are strict: exactly 280 dpi falls in the 280 to 379 band, and a
// resolution of exactly 2000 does not count as above 2000. At 240 dpi and 1920 pixels the standard
// variant gets "assets/300/" with 15, folder management "assets/200/" with 7.
DensityChoice DensityRule(double dpi, int res, DensityVariant variant) {
  if (dpi < 200) return res > 700 ? DensityChoice{"assets/200/", 10} : DensityChoice{"assets/100/", 5};
  if (dpi < 280) {
    if (res > 2000) return {"assets/400/", 15};
    if (res > 1500) {
      if (variant == DensityVariant::FolderManagement) return {"assets/200/", 7};
      return {"assets/300/", 15};
    }
    return {"assets/200/", 7};
  }
  if (dpi < 380) return res > 2000 ? DensityChoice{"assets/400/", 15} : DensityChoice{"assets/300/", 10};
  return {"assets/400/", 15};
}

std::string SkinIconPath(std::string_view icon, std::string_view folder) {
  if (icon.empty()) return {};
  // Matches "assets/" anywhere in the path, not just at its start. Otherwise the two strings are
  // joined as they are, so the folder must bring its own trailing slash.
  if (icon.find("assets/") != std::string_view::npos) return std::string(icon);
  return std::string(folder) + std::string(icon);
}

SkinState SkinStateOf(bool enabled, bool pressed, bool hovered) {
  if (!enabled) return SkinState::Disabled;
  if (pressed) return SkinState::Down;
  if (hovered) return SkinState::Over;
  return SkinState::Up;
}

std::string_view SkinStateName(SkinState s) {
  switch (s) {
    case SkinState::Up: return "up";
    case SkinState::Over: return "over";
    case SkinState::Down: return "down";
    case SkinState::Disabled: return "disabled";
  }
  // Reached only for a value outside the enumerators.
  return "up";
}

std::vector<std::uint32_t> SkinStops(SkinKind kind, SkinState state) {
  const bool tab = kind == SkinKind::TabButtonSkin;
  std::vector<std::uint32_t> stops;
  switch (state) {
    case SkinState::Over: stops = {0x9FA0A1, 0xBBBDBD, 0x9FA0A1}; break;
    case SkinState::Down: stops = {0x929496, 0xAAAAAA, 0x929496}; break;
    case SkinState::Up:
    case SkinState::Disabled:
      // Our own resting look: a light face for buttons and tabs, the bar's slate for
      // action-bar buttons.
      if (kind == SkinKind::ActionBarButton)
        stops = {0x3C4A55, 0x33404A, 0x2B3640};
      else if (tab)
        stops = {0xFFFFFF, 0xECEFF1};
      else
        stops = {0xFFFFFF, 0xF3F5F6, 0xE6E9EB};
      break;
  }
  // Tabs have two stops, so the hover and pressed gradients lose their third and end on the middle
  // colour instead of returning to the first. The resting tab already has two.
  if (tab) stops.resize(2);
  return stops;
}

std::string_view ActionBarState(bool title_content, bool navigation, bool action) {
  // The case with both areas filled is tested first, since either single test would also match it.
  if (title_content) {
    if (action && navigation) return "titleContentWithActionAndNavigation";
    if (navigation) return "titleContentWithNavigation";
    if (action) return "titleContentWithAction";
    return "titleContent";
  }
  if (action && navigation) return "titleWithActionAndNavigation";
  if (navigation) return "titleWithNavigation";
  if (action) return "titleWithAction";
  return "title";
}

std::string_view SplashPicture(double dpi) {
  // Four entries, one per density band; the two upper bands take the double-resolution picture.
  struct Entry {
    double below;
    std::string_view picture;
  };
  static constexpr Entry kEntries[] = {
      {200, "Splash.png"}, {280, "Splash.png"}, {380, "Splash_2x.png"}, {1e9, "Splash_2x.png"}};
  // Bands are in rising order and the first limit above the density wins, so 279 gives
  // "Splash.png" and 280 "Splash_2x.png". The return after the loop catches a value below no
  // limit, such as NaN.
  for (const auto& e : kEntries)
    if (dpi < e.below) return e.picture;
  return kEntries[3].picture;
}

}  // namespace quarvel::device
