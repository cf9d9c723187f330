#include "raster/color_matrix.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "raster/parallel.hpp"

namespace quarvel {

namespace {

inline unsigned Clamp255(float x) {
  // Rounds half away from zero; NaN (from a matrix holding NaN) becomes 0.
  if (!(x > 0.0f)) return 0;
  if (x >= 254.5f) return 255;
  return static_cast<unsigned>(x + 0.5f);
}

}  // namespace

Pixel ColorMatrixPixel(Pixel p, const ColorMatrix& m) {
  const float r = RedOf(p), g = GreenOf(p), b = BlueOf(p), a = AlphaOf(p);
  const float out[4] = {m[0] * r + m[1] * g + m[2] * b + m[3] * a + m[4],
                        m[5] * r + m[6] * g + m[7] * b + m[8] * a + m[9],
                        m[10] * r + m[11] * g + m[12] * b + m[13] * a + m[14],
                        m[15] * r + m[16] * g + m[17] * b + m[18] * a + m[19]};
  return MakePixel(Clamp255(out[3]), Clamp255(out[0]), Clamp255(out[1]), Clamp255(out[2]));
}

void ApplyColorMatrix(BitmapView dst, ConstBitmapView src, const ColorMatrix& m) {
  if (dst.width() != src.width() || dst.height() != src.height()) {
    throw std::invalid_argument("colour matrix source and destination differ in size");
  }
  if (dst.empty()) return;
  // Pointwise, so src == dst is safe; a partial overlap is copied first.
  Bitmap copy;
  if (!(src.data() == dst.data() && src.stride() == dst.stride()) && Overlaps(src, dst)) {
    copy = Bitmap::CopyOf(src);
    src = copy.view();
  }
  ParallelRanges(dst.height(), 64, [&](int, int y0, int y1) {
    for (int y = y0; y < y1; ++y) {
      const Pixel* s = src.row(y);
      Pixel* d = dst.row(y);
      for (int x = 0; x < dst.width(); ++x) d[x] = ColorMatrixPixel(s[x], m);
    }
  });
}

void ApplyColorMatrix(BitmapView v, const ColorMatrix& m) { ApplyColorMatrix(v, v, m); }

}  // namespace quarvel
