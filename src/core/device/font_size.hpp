#pragma once
// The global font size: the settings file "Font.dat" and the rules that pick a size when
// no usable size is stored.
#include <optional>
#include <string>
#include <string_view>

#include "store/storage.hpp"

namespace quarvel::device {

inline constexpr std::string_view kFontFile = "Font.dat";

// The whole content of "Font.dat" for a size: "<row><fontsize==32></row>", no line break.
std::string FontFileContent(int size);

// The stored size in a "Font.dat" text: the "fontsize" field of the first row that lies on
// one line, cut toward zero. Anything unusable (no row, no field, not a number, a value
// outside the int range) gives 0.
int FontSizeFromText(std::string_view text);

// AppReadFontSize: 0 when "Font.dat" is missing or unreadable.
int AppReadFontSize(const Storage& storage);
// AppSetFontSize: creates or replaces "Font.dat". Always answers true, as the callers expect;
// a failed write leaves the old file in place (the write goes through a temporary file).
bool AppSetFontSize(const Storage& storage, int size);

// The size the laid-out stage and the screen density call for: 22 above 1000 pixels on either
// side, 32 above 1800, 38 above 2000 or above 380 dpi (the later wins); nullopt when none
// holds (the framework's default size stays).
std::optional<int> FontSizeByRules(double stage_width, double stage_height, double dpi);

// The whole choice: a stored size above 9 wins, else the rules, else the framework default.
int ChooseFontSize(int stored, double stage_width, double stage_height, double dpi, int framework_default);

}  // namespace quarvel::device

namespace quarvel::device {
// The size the framework uses where no rule holds: the 14-pixel body text of the Material
// style, scaled with the density from 160 dpi up (never below 14).
int FrameworkDefaultFontSize(double dpi);
}  // namespace quarvel::device
