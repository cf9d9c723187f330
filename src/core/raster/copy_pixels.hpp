#pragma once
// Copying pixel values unchanged.
#include "raster/bitmap.hpp"

namespace quarvel {

// Copies the 32-bit values of source_rect (cut to src) to dst with its top-left corner at
// (dst_x, dst_y), without blending; whatever falls outside dst is dropped. src and dst may
// be the same bitmap, with overlapping rectangles.
void CopyPixels(BitmapView dst, ConstBitmapView src, Rect source_rect, int dst_x, int dst_y);

}  // namespace quarvel
