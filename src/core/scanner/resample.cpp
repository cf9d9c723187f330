/*
 * Scales a picture into a destination of fixed size, and for a turned page scales first and turns
 * afterwards, so that the resize runs along source rows.
 */
#include "scanner/resample.hpp"

#include <algorithm>

#include <opencv2/imgproc.hpp>

#include "raster/parallel.hpp"

namespace quarvel {

void TurnClockwise(BitmapView dst, ConstBitmapView src) {
  // dst is h x w: dst(X, Y) = src(Y, h - 1 - X).
  constexpr int kTile = 32;
  const int h = src.height();
  // Rounds up so that a partial last tile is covered: 70 rows give 3 tile rows, the last holding
  // rows 64 to 69.
  ParallelRanges((dst.height() + kTile - 1) / kTile, 1, [&](int, int t0, int t1) {
    for (int ty = t0; ty < t1; ++ty) {
      const int y0 = ty * kTile, y1 = std::min(dst.height(), y0 + kTile);
      for (int x0 = 0; x0 < dst.width(); x0 += kTile) {
        const int x1 = std::min(dst.width(), x0 + kTile);
        for (int x = x0; x < x1; ++x) {
          const Pixel* s = src.row(h - 1 - x);
          for (int y = y0; y < y1; ++y) dst.row(y)[x] = s[y];
        }
      }
    }
  });
}

void ResampleOpaque(BitmapView dst, ConstBitmapView src, bool turned, BitmapView scratch) {
  if (dst.empty() || src.empty()) return;
  const cv::Mat in = AsConstMat(src);
  if (!turned) {
    // The Mat already has the target size, so OpenCV writes into dst's pixels instead of
    // allocating its own.
    cv::Mat out = AsMat(dst);
    if (dst.width() == src.width() && dst.height() == src.height()) in.copyTo(out);
    else cv::resize(in, out, out.size(), 0, 0, cv::INTER_LINEAR);
  } else {
    // Scale into the scratch pixels laid out in the picture's orientation, then turn.
    BitmapView along(scratch.data(), dst.height(), dst.width(), dst.height());
    // For a dst 100 wide and 150 high, this is 150 wide and 100 high.
    cv::Mat mid = AsMat(along);
    if (along.width() == src.width() && along.height() == src.height()) in.copyTo(mid);
    else cv::resize(in, mid, mid.size(), 0, 0, cv::INTER_LINEAR);
    TurnClockwise(dst, along);
  }
}

}  // namespace quarvel
