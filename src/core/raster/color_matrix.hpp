#pragma once
// Colour matrix on unpremultiplied channels.
#include <algorithm>
#include <array>

#include "raster/bitmap.hpp"

namespace quarvel {

// 4 x 5, row-major, rows R, G, B, A: R' = m[0]*R + m[1]*G + m[2]*B + m[3]*A + m[4], and
// likewise G' (m[5..9]), B' (m[10..14]), A' (m[15..19]). Channels are 0..255 and the fifth
// column is an offset in channel units. Results are rounded and limited to 0..255.
using ColorMatrix = std::array<float, 20>;

constexpr ColorMatrix kIdentityColorMatrix = {1, 0, 0, 0, 0,  //
                                              0, 1, 0, 0, 0,  //
                                              0, 0, 1, 0, 0,  //
                                              0, 0, 0, 1, 0};

// In place.
void ApplyColorMatrix(BitmapView v, const ColorMatrix& m);
// From src into dst (same size; src may be dst).
void ApplyColorMatrix(BitmapView dst, ConstBitmapView src, const ColorMatrix& m);

// The single-pixel result.
Pixel ColorMatrixPixel(Pixel p, const ColorMatrix& m);

// The matrix on one colour given as floats (channels 0..255, possibly between steps, as an
// average is), before rounding and limiting: R', G', B', A'.
inline std::array<float, 4> ColorMatrixChannels(const ColorMatrix& m, float r, float g, float b, float a) {
  return {m[0] * r + m[1] * g + m[2] * b + m[3] * a + m[4], m[5] * r + m[6] * g + m[7] * b + m[8] * a + m[9],
          m[10] * r + m[11] * g + m[12] * b + m[13] * a + m[14], m[15] * r + m[16] * g + m[17] * b + m[18] * a + m[19]};
}

// A channel value rounded half away from zero and limited to 0..255; NaN (from a matrix
// holding NaN) becomes 0.
inline unsigned RoundChannel(float x) {
  if (!(x > 0.0f)) return 0;
  if (x >= 254.5f) return 255;
  return static_cast<unsigned>(x + 0.5f);
}

// The matrix on opaque colours in integer steps of 1/1024, for previews: with A = 255 the
// alpha column joins the offset, and each result is (k0*R + k1*G + k2*B + k3 + 512) >> 10
// limited to 0..255, within a step of ColorMatrixPixel for the matrices the editor makes.
class OpaqueColorMatrix {
 public:
  explicit OpaqueColorMatrix(const ColorMatrix& m);
  // Result `row` (0 red, 1 green, 2 blue, 3 alpha) for the opaque colour (r, g, b).
  int Channel(int row, int r, int g, int b) const {
    const int* k = k_[row];
    return std::clamp((k[0] * r + k[1] * g + k[2] * b + k[3] + 512) >> 10, 0, 255);
  }

 private:
  int k_[4][4];
};

}  // namespace quarvel
