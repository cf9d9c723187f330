#pragma once
// Colour matrix on unpremultiplied channels.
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

}  // namespace quarvel
