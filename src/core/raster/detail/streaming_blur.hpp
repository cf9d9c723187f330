#pragma once
// The one-pass streaming box blur behind BoxBlur, opened up so that per-pixel steps that
// follow a blur can run on each finished row while it is still in cache.
#include <cstdint>
#include <functional>

#include "raster/bitmap.hpp"

namespace quarvel::detail {

// The box window of one direction: full weight for offsets -n..n, weight fw/256 for -n-1
// and n+1; total weight (2n+1)*256 + 2*fw.
struct BoxWindow {
  int n = 0;
  unsigned fw = 0;
  unsigned total = 256;
  bool identity() const { return n == 0 && fw == 0; }
  static BoxWindow For(double size);
};

// Receives each output row once, possibly in pieces of `count` pixels from column x0 and
// in any order (pieces of different bands and strips may run on different threads at
// once): `blurred` holds the piece's blurred B,G,R,A bytes, and `row` points at the
// destination's pixel (x0, y) (in place: holding values the blur no longer needs). The sink
// must write the piece's final pixels (a plain blur copies `blurred` into it).
using BlurRowSink = std::function<void(int y, int x0, int count, const std::uint8_t* blurred, Pixel* row)>;

// One horizontal-then-vertical pass over src; the sink gets dst's rows. src may be dst
// (in place): every row is read before the sink receives it.
void BlurPass(ConstBitmapView src, BitmapView dst, double bx, double by, const BlurRowSink& sink);

}  // namespace quarvel::detail
