/*
 * Recolours in place the pixels whose masked value passes a comparison, and counts them. The
 * public function turns the run-time operator into a template argument once per call, so the
 * comparison is a compile-time constant inside the pixel loop. Rows are handed out in ranges, and
 * the ranges share only the total.
 */
#include "raster/threshold.hpp"

#include <atomic>

#include "raster/parallel.hpp"

namespace quarvel {

namespace {

template <ThresholdOp Op>
std::int64_t Run(BitmapView v, std::uint32_t value, std::uint32_t mask, Pixel colour) {
  std::atomic<std::int64_t> total{0};
  ParallelRanges(v.height(), 64, [&](int, int y0, int y1) {
    std::int64_t n = 0;
    for (int y = y0; y < y1; ++y) {
      Pixel* row = v.row(y);
      for (int x = 0; x < v.width(); ++x) {
        const bool hit = ThresholdHolds(Op, row[x], value, mask);
        row[x] = hit ? colour : row[x];
        // A matching pixel counts even when it already had the new colour.
        n += hit;
      }
    }
    // Each range adds its count once, so the atomic is not touched per pixel.
    total += n;
  });
  return total.load();
}

}  // namespace

std::int64_t Threshold(BitmapView v, ThresholdOp op, std::uint32_t value, std::uint32_t mask, Pixel colour) {
  if (v.empty()) return 0;
  switch (op) {
    case ThresholdOp::Less: return Run<ThresholdOp::Less>(v, value, mask, colour);
    case ThresholdOp::LessEqual: return Run<ThresholdOp::LessEqual>(v, value, mask, colour);
    case ThresholdOp::Greater: return Run<ThresholdOp::Greater>(v, value, mask, colour);
    case ThresholdOp::GreaterEqual: return Run<ThresholdOp::GreaterEqual>(v, value, mask, colour);
    case ThresholdOp::Equal: return Run<ThresholdOp::Equal>(v, value, mask, colour);
    case ThresholdOp::NotEqual: return Run<ThresholdOp::NotEqual>(v, value, mask, colour);
  }
  return 0;
}

}  // namespace quarvel
