#pragma once
// Density-dependent assets and the skins' state tables: which icon folder a device uses,
// the skins' inner spacing, their gradient stops per state, and the splash picture.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quarvel::device {

struct DensityChoice {
  std::string_view folder;  // "assets/100/" .. "assets/400/"
  int paddingSize = 0;
  bool operator==(const DensityChoice&) const = default;
};

enum class DensityVariant {
  Standard,         // button skins, the folder list and the document list
  FolderManagement  // the folder-management list: no "assets/300/" step at 200 to 279 dpi
};

// dpi: the screen density; max_resolution: the larger of the full screen's two sides in pixels.
DensityChoice DensityRule(double dpi, int max_resolution, DensityVariant variant = DensityVariant::Standard);

// The picture a button skin shows for its button's icon: a path that already holds
// "assets/" is used unchanged, anything else is looked up in the density folder. No icon
// gives no picture.
std::string SkinIconPath(std::string_view icon, std::string_view density_folder);

enum class SkinKind { ButtonSkin, ActionBarButton, TabButtonSkin };
enum class SkinState { Up, Over, Down, Disabled };

// The state of a skin from its button's state; a disabled button is "disabled" whatever
// else holds, a pressed one "down", a hovered one "over".
SkinState SkinStateOf(bool enabled, bool pressed, bool hovered);
std::string_view SkinStateName(SkinState state);
// The gradient stops (0xRRGGBB, top to bottom) of a skin in a state. "disabled" keeps the
// "up" colours; the skin is then drawn at half opacity instead.
std::vector<std::uint32_t> SkinStops(SkinKind kind, SkinState state);
inline double SkinOpacity(SkinState state) { return state == SkinState::Disabled ? 0.5 : 1.0; }

// The action bar's state name from what its three areas hold.
std::string_view ActionBarState(bool title_content, bool navigation, bool action);

// The splash picture for a screen density: one of "Splash.png" and its double-resolution (not named "@2x", which would
// make Qt halve it) "Splash_2x.png".
std::string_view SplashPicture(double dpi);

}  // namespace quarvel::device
