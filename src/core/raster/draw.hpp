#pragma once
// Drawing one bitmap onto another through an axis-aligned transform.
#include "raster/bitmap.hpp"

namespace quarvel {

// Maps a source point (u, v), in source pixels with (0, 0) the top-left corner of the
// top-left pixel, to the destination in three steps:
//   1. quarter_turns clockwise turns by 90 degrees about (0, 0): one turn sends (u, v) to (-v, u);
//   2. scaling by (sx, sy);
//   3. translation by (tx, ty).
// Turned() builds the usual case where the turned picture keeps its top-left at (x, y).
struct Transform {
  double tx = 0, ty = 0;
  double sx = 1, sy = 1;
  int quarter_turns = 0;  // any integer; taken modulo 4

  // The source of size width x height turned clockwise, scaled, and placed with the
  // top-left corner of the result at (x, y). One turn sends pixel (x, y) to (height-1-y, x).
  static Transform Turned(int quarter_turns, int width, int height, double scale_x = 1, double scale_y = 1,
                          double x = 0, double y = 0);
  static Transform Translated(double x, double y) { return {x, y, 1, 1, 0}; }
  static Transform Scaled(double sx, double sy, double x = 0, double y = 0) { return {x, y, sx, sy, 0}; }
};

// Draws src onto dst through t. A destination pixel is drawn when its centre falls inside
// the transformed source. With smoothing the source is sampled bilinearly at that centre
// (edge pixels repeat outward, colours weighted by alpha); without, the nearest pixel is
// taken. The sample is composed source-over:
//   alpha = as + ad*(1-as), colour = (as*S + (1-as)*ad*D) / alpha,
// which over an opaque destination is as*S + (1-as)*D; an opaque source replaces what it
// covers. src may be dst; a source that overlaps the
// destination is read as it was before the draw. Throws std::invalid_argument for a
// zero or non-finite scale.
void Draw(BitmapView dst, ConstBitmapView src, const Transform& t, bool smoothing);

}  // namespace quarvel
