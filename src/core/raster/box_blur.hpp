#pragma once
// Box blur, in place.
#include "raster/bitmap.hpp"

namespace quarvel {

// Every channel (alpha included, unpremultiplied) of every pixel becomes the mean over a
// window bx pixels wide centred on it, then the mean over a window by pixels tall; passes
// repeats the pair (one pass is a plain box blur, three approach a Gaussian).
//
// The window of size b is the box [-b/2, +b/2] around the pixel centre: whole pixels where
// it covers them, and a fractional weight for the two end pixels it covers in part, so
// even and fractional sizes stay centred (b = 4 weighs offsets -2..2 as 1/2,1,1,1,1/2).
// Sizes of 1 or less leave that direction alone; sizes above kMaxBoxBlurSize count as
// kMaxBoxBlurSize. Beyond the edges the edge pixels repeat. Each direction's mean is
// rounded to the nearest channel value.
//
// Running sums make the cost independent of the window size; the work needs only a few
// rows of scratch memory, never a copy of the bitmap.
void BoxBlur(BitmapView v, double bx, double by, int passes = 1);

constexpr double kMaxBoxBlurSize = 65536;

}  // namespace quarvel
