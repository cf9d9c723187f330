#pragma once
// The magic filters: document enhancement of a page, re-run from the working copy each time.
//
// A run first draws the working copy onto the page (the page is the working copy again, so
// runs never pile up), then applies the chosen filter's steps in place, with v the strength:
//   0  blur 10+v (one pass); subtract the working copy; self-screen; self-invert;
//      cut: pixels whose red >= (155+v) & 0xFF become transparent black (threshold with
//      value (155+v) << 16, mask 0xFF0000, colour 0)
//   1  filter 0, then self-multiply
//   2  filter 0, then self-multiply twice
//   3  blur 80; subtract the working copy; self-screen; self-invert; cut where red > 224;
//      bevel (distance 1+v/10, angle 120, highlight 0xF0F0F0 at 0.7, shadow 0x202020 at 0.7,
//      blur v/10 by v/10, strength 1, three passes, full, no knockout); self-multiply
//   4  as 3 with a glow instead of the bevel (0xE0E0E0 at 0.7, blur 1+v/5 by 1+v/5,
//      strength 2, three passes, outer, no knockout)
//   5  overlay blend of the working copy
//   6  multiply blend of the working copy, then add blend of it
//   7  invert blend of the working copy
//   8  "Clean colour": the light evened out, paper white, marks pushed toward black by v
//   9  "Clean B&W": the light evened out, then opaque black marks on transparent ground
//      (raster/even_paper.hpp; both read the working copy only and replace every pixel)
//   any other index: nothing after the first draw.
// v/10 and v/5 are real divisions. For an opaque pixel and one colour channel, with P the
// working copy's value and Bl the blurred one, filters 0-4 compute X = max(0, Bl - P) and
// Z = (255 - X)^2 / 255 before the cut; each self-multiply then gives Z^2 / 255.
//
// Everything works in place on the page; the run allocates only row and band buffers.
#include "raster/bitmap.hpp"

namespace quarvel {

constexpr int kMagicFilterCount = 10;
constexpr int kDefaultMagicStrength = 90;
constexpr int kDefaultMagicFilter = 1;

// Throws std::invalid_argument (leaving the page alone) when the working copy's size is not
// the page's.
void HDRWorking(BitmapView page, ConstBitmapView working, int filter, int v);

}  // namespace quarvel
