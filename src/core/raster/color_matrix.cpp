/*
 * Runs each pixel through the float matrix; both bitmap overloads end in one loop over
 * ColorMatrixPixel, so single-pixel and bitmap results agree. OpaqueColorMatrix instead
 * precomputes integer coefficients for its own Channel.
 */
#include "raster/color_matrix.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "raster/parallel.hpp"

namespace quarvel {

Pixel ColorMatrixPixel(Pixel p, const ColorMatrix& m) {
  const std::array<float, 4> out = ColorMatrixChannels(m, RedOf(p), GreenOf(p), BlueOf(p), AlphaOf(p));
  // MakePixel takes alpha first, while the matrix rows put it last.
  return MakePixel(RoundChannel(out[3]), RoundChannel(out[0]), RoundChannel(out[1]), RoundChannel(out[2]));
}

OpaqueColorMatrix::OpaqueColorMatrix(const ColorMatrix& m) {
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 3; ++c) k_[r][c] = static_cast<int>(std::lround(m[r * 5 + c] * 1024));
    // For the identity's alpha row this is 255 * 1024 = 261120, which Channel turns back into 255.
    k_[r][3] = static_cast<int>(std::lround((m[r * 5 + 3] * 255 + m[r * 5 + 4]) * 1024));
  }
}

void ApplyColorMatrix(BitmapView dst, ConstBitmapView src, const ColorMatrix& m) {
  if (dst.width() != src.width() || dst.height() != src.height()) {
    throw std::invalid_argument("colour matrix source and destination differ in size");
  }
  if (dst.empty()) return;
  // Pointwise, so src == dst is safe; a partial overlap is copied first.
  Bitmap copy;
  // Equal data but different strides still needs the copy, since rows would no longer coincide.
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
