#pragma once
// Scaling an opaque picture onto a page, turned a quarter clockwise or not: OpenCV's
// vectorised bilinear resize in the picture's own orientation (row by row), then a turn in
// cache-sized tiles, instead of a per-pixel transform that reads a turned picture column by
// column.
#include "raster/bitmap.hpp"

namespace quarvel {

// Fills dst whole from src: without a turn dst(x, y) samples src at ((x+.5)/kx-.5,
// (y+.5)/ky-.5) with kx = dst width / src width, ky = dst height / src height; with a turn
// the picture is first turned clockwise (source pixel (x, y) to (h-1-y, x)). Edge pixels
// repeat outward. For opaque pictures. scratch must hold dst's pixel count (it is
// overwritten).
void ResampleOpaque(BitmapView dst, ConstBitmapView src, bool turned, BitmapView scratch);

// dst = src turned a quarter clockwise (src pixel (x, y) to (h-1-y, x)), in cache-sized tiles.
void TurnClockwise(BitmapView dst, ConstBitmapView src);

}  // namespace quarvel
