#pragma once
// The photo screen's blend recipes: the working copy blended onto the page.
#include <span>

#include "raster/bitmap.hpp"
#include "raster/blend.hpp"

namespace quarvel {

constexpr int kPhotoRecipeCount = 10;

// The blends of each position, in order:
//   0 none   1 overlay   2 overlay, overlay   3 multiply, overlay   4 multiply
//   5 multiply, screen   6 screen, hard light   7 multiply, add   8 add, hard light   9 invert
// Positions outside 0..9 have none.
std::span<const BlendMode> PhotoRecipeBlends(int position);

// Draws the working copy over the page (source-over, smoothing), then applies the
// position's blends with the working copy as the source; recipes never accumulate.
// Throws std::invalid_argument (page untouched) when the sizes differ.
void ApplyPhotoRecipe(BitmapView page, ConstBitmapView working, int position);

}  // namespace quarvel
