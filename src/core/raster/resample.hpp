#pragma once
// Resampling a whole picture onto a bitmap of another size, for the paths that run on every
// placement or slider release:
//   - ResampleOpaque scales an opaque picture onto a page, turned a quarter clockwise or
//     not: OpenCV's vectorised bilinear resize in the picture's own orientation (row by
//     row), then a turn in cache-sized tiles, instead of a per-pixel transform that reads a
//     turned picture column by column.
//   - ShrinkOverWhite shows a picture shrunk on screen: four samples per shown pixel,
//     averaged with alpha weights, with a colour effect on the shown pixels only, instead
//     of filtering and resampling the whole picture.
#include "raster/bitmap.hpp"
#include "raster/color_matrix.hpp"

namespace quarvel {

// Fills dst whole from src: without a turn dst(x, y) samples src at ((x+.5)/kx-.5,
// (y+.5)/ky-.5) with kx = dst width / src width, ky = dst height / src height; with a turn
// the picture is first turned clockwise (source pixel (x, y) to (h-1-y, x)). Edge pixels
// repeat outward. For opaque pictures. scratch must hold dst's pixel count (it is
// overwritten).
void ResampleOpaque(BitmapView dst, ConstBitmapView src, bool turned, BitmapView scratch);

// dst = src turned a quarter clockwise (src pixel (x, y) to (h-1-y, x)), in cache-sized tiles.
void TurnClockwise(BitmapView dst, ConstBitmapView src);

// Draws src scaled by (kx, ky), its top-left corner at (x, y), onto dst, which must be opaque
// white where the picture lies (a fresh canvas); meant for shrinking (kx, ky below 1). Each
// dst pixel whose centre falls on the picture becomes the mean of four src pixels, those
// at a quarter and three quarters of its box along each axis (weighted by alpha, so
// transparent pixels lend no colour), with `effect` applied when there is one (to opaque
// means in integer steps, see OpaqueColorMatrix), laid over the white. A mean that stays
// transparent is not written; dst pixels off the picture are left as they are.
void ShrinkOverWhite(BitmapView dst, ConstBitmapView src, double kx, double ky, double x, double y,
                     const ColorMatrix* effect);

}  // namespace quarvel
