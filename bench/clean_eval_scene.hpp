#pragma once
// The made-up material clean_eval measures on: flat pages with known text and marks, and
// photos of them under known light.
#include <array>
#include <opencv2/core/mat.hpp>
#include <string>
#include <string_view>

#include "raster/bitmap.hpp"

namespace quarvel::eval {

// A page as it would come off a flatbed scanner, with what is known about it.
struct FlatPage {
  Bitmap page;        // opaque
  cv::Mat paper;      // CV_8U, 255 on paper pixels well away from any mark
  cv::Mat text;       // CV_8U, 255 on the inner pixels of the black text's glyphs
  std::string truth;  // the black text in reading order, one line of the page per line
  int dpi = 300;      // the resolution the text sizes were set for
};

// A seed-driven page of width x height pixels (the tier-3 size is 2480 x 3508, 300 DPI; other
// sizes scale the DPI with the width). `highlight` puts a highlighter band over one line of
// text. Needs a QGuiApplication for the fonts.
FlatPage MakeFlatPage(unsigned seed, int width, int height, bool highlight = true);

// The kinds of light a photo is taken under.
enum class Field { kGradient, kHardShadow, kSoftShadow, kVignette, kCrumple, kCombined };
inline constexpr std::array kFields = {Field::kGradient,   Field::kVignette, Field::kHardShadow,
                                       Field::kSoftShadow, Field::kCrumple,  Field::kCombined};
std::string_view FieldName(Field f);

// The light falling on each pixel (CV_32F, 1 is the flat page's own brightness) for a field
// of the given kind; the seed chooses its shape.
cv::Mat MakeField(Field f, unsigned seed, int width, int height);

// A photo of the page under the field: the page softened a little, multiplied by the light
// channel by channel (with a warm cast for some seeds), sensor noise added, then a JPEG round
// trip at quality 90.
Bitmap MakePhoto(ConstBitmapView flat, const cv::Mat& light, Field f, unsigned seed);

}  // namespace quarvel::eval
