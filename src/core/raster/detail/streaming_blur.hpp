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

// Supplies source row r of the picture being blurred: returns its pixels, either a row of
// some bitmap or `scratch` (a row's worth of pixels) filled by the source, and sets *flag
// to a property of the row that the sink later learns for whole windows.
using BlurRowSource = std::function<const Pixel*(int r, Pixel* scratch, bool* flag)>;

// Receives each output row once, possibly in pieces of `count` pixels from column x0 and
// in any order (pieces of different bands may run on different threads at once):
// `blurred` holds the piece's blurred B,G,R,A bytes, and `row` points at the destination's
// pixel (x0, y) (in place: holding values the blur no longer needs). `window_flag` is true
// when the source flagged every row of the vertical window behind this row. The sink must
// write the piece's final pixels (a plain blur copies `blurred` into it).
using BlurRowSink =
    std::function<void(int y, int x0, int count, const std::uint8_t* blurred, Pixel* row, bool window_flag)>;

// One horizontal-then-vertical pass over src (or over the rows `source` supplies; src then
// only gives the size); the sink gets dst's rows. src may be dst (in place): every source
// row is read before the sink receives its row.
void BlurPass(ConstBitmapView src, BitmapView dst, double bx, double by, const BlurRowSink& sink,
              const BlurRowSource& source = {});

}  // namespace quarvel::detail
