/*
 * Shrinks a picture by averaging each whole square block into one BGR pixel. Sums are held for one
 * row of blocks at a time, filled while walking the picture row by row, then divided into the
 * output row.
 */
#include "detect/detect_reduce.hpp"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace quarvel::detect {

Reduced ReduceForDetection(ConstBitmapView picture, int long_side) {
  Reduced r;
  if (picture.empty() || long_side <= 0) return r;
  const int longer = std::max(picture.width(), picture.height());
  // Rounded up: 4000 pixels with long_side 640 give 7, since 6 would leave 666. At least 1, so
  // small pictures are not enlarged.
  r.factor = std::max(1, (longer + long_side - 1) / long_side);
  const int f = r.factor;
  const int w = picture.width() / f, h = picture.height() / f;
  // A picture thinner than one block leaves bgr empty.
  if (w <= 0 || h <= 0) return r;
  // Large blocks are averaged over every other row and column: the mean changes little and
  // the work halves twice.
  const int step = f >= 4 ? 2 : 1;
  // Samples along one block side, rounded up: f = 5 reads offsets 0, 2 and 4, so count is 9.
  const int per_side = (f + step - 1) / step;
  const std::uint32_t count = static_cast<std::uint32_t>(per_side * per_side);
  r.bgr.create(h, w, CV_8UC3);
  std::vector<std::uint32_t> sums(static_cast<size_t>(w) * 3);
  for (int by = 0; by < h; ++by) {
    std::fill(sums.begin(), sums.end(), 0u);
    for (int dy = 0; dy < f; dy += step) {
      const Pixel* row = picture.row(by * f + dy);
      std::uint32_t* s = sums.data();
      for (int bx = 0; bx < w; ++bx, s += 3) {
        const Pixel* p = row + static_cast<std::ptrdiff_t>(bx) * f;
        std::uint32_t b = 0, g = 0, red = 0;
        for (int dx = 0; dx < f; dx += step) {
          const Pixel px = p[dx];
          const std::uint32_t a = AlphaOf(px);
          if (a == 255) {
            b += BlueOf(px);
            g += GreenOf(px);
            red += RedOf(px);
          } else {  // over white, as the page canvas shows it
            const std::uint32_t white = 255 * (255 - a);
            b += (BlueOf(px) * a + white) / 255;
            g += (GreenOf(px) * a + white) / 255;
            red += (RedOf(px) * a + white) / 255;
          }
        }
        s[0] += b;
        s[1] += g;
        s[2] += red;
      }
    }
    auto* out = r.bgr.ptr<std::uint8_t>(by);
    // Half the count is added to round to nearest: a sum of 11 over 4 samples gives 3, not 2.
    for (size_t i = 0; i < sums.size(); ++i) out[i] = static_cast<std::uint8_t>((sums[i] + count / 2) / count);
  }
  return r;
}

}  // namespace quarvel::detect
