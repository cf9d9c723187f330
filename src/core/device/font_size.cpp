/*
 * Stores the font size as one small text row and picks the size to use. A stored size passes from
 * AppReadFontSize through FontSizeFromText, where 0 stands for no usable value. ChooseFontSize
 * then takes that size or falls back to the size rules and the default its caller passes in.
 */
#include "device/font_size.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "store/files.hpp"
#include "store/record_text.hpp"

namespace quarvel::device {

std::string FontFileContent(int size) { return "<row><fontsize==" + std::to_string(size) + "></row>"; }

int FontSizeFromText(std::string_view text) {
  auto rows = records::FindRowsInLines(text);
  if (rows.empty()) return 0;
  double v = records::ParseNumber(records::this_getValString("fontsize", rows.front()));
  if (!std::isfinite(v)) return 0;
  v = std::trunc(v);
  // Checked before the cast, because converting a double outside the int range is undefined
  // behaviour.
  if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) return 0;
  return static_cast<int>(v);
}

int AppReadFontSize(const Storage& storage) {
  // A settings file is a few bytes; anything far larger is not ours and is not read.
  auto text = files::ReadWhole(storage.PrivateFile(kFontFile), 1 << 20);
  if (!text) return 0;
  return FontSizeFromText(*text);
}

bool AppSetFontSize(const Storage& storage, int size) {
  files::MakeDirs(storage.private_dir);
  files::WriteWhole(storage.PrivateFile(kFontFile), FontFileContent(size));
  return true;
}

std::optional<int> FontSizeByRules(double stage_width, double stage_height, double dpi) {
  std::optional<int> size;
  if (stage_width > 1000 || stage_height > 1000) size = 22;
  // Later tests overwrite earlier ones: a 1900 by 900 stage gets 22 first and then 32.
  if (stage_width > 1800 || stage_height > 1800) size = 32;
  if (stage_width > 2000 || stage_height > 2000) size = 38;
  if (dpi > 380) size = 38;
  return size;
}

int ChooseFontSize(int stored, double stage_width, double stage_height, double dpi, int framework_default) {
  if (stored > 9) return stored;
  return FontSizeByRules(stage_width, stage_height, dpi).value_or(framework_default);
}

}  // namespace quarvel::device

namespace quarvel::device {
int FrameworkDefaultFontSize(double dpi) {
  const double scale = dpi > 160 ? dpi / 160 : 1.0;
  // At 320 dpi the scale 2 gives 28; the cap of 8 stops growth at 112.
  return static_cast<int>(14 * std::min(scale, 8.0));
}
}  // namespace quarvel::device
