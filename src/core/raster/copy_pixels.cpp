#include "raster/copy_pixels.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>

namespace quarvel {

void CopyPixels(BitmapView dst, ConstBitmapView src, Rect r, int dst_x, int dst_y) {
  // Cut the rectangle to the source, moving the target point along with it.
  std::int64_t x0 = r.x, y0 = r.y, x1 = std::int64_t{r.x} + r.width, y1 = std::int64_t{r.y} + r.height;
  std::int64_t tx = dst_x, ty = dst_y;
  if (x0 < 0) {
    tx -= x0;
    x0 = 0;
  }
  if (y0 < 0) {
    ty -= y0;
    y0 = 0;
  }
  x1 = std::min<std::int64_t>(x1, src.width());
  y1 = std::min<std::int64_t>(y1, src.height());
  // Then to the destination.
  if (tx < 0) {
    x0 -= tx;
    tx = 0;
  }
  if (ty < 0) {
    y0 -= ty;
    ty = 0;
  }
  x1 = std::min<std::int64_t>(x1, x0 + (dst.width() - tx));
  y1 = std::min<std::int64_t>(y1, y0 + (dst.height() - ty));
  if (x1 <= x0 || y1 <= y0) return;
  const auto w = static_cast<std::size_t>(x1 - x0);
  const int h = static_cast<int>(y1 - y0);
  // memmove handles overlap within a row; rows go bottom-up when the target lies later
  // in memory than the source, so no source row is overwritten before it is read.
  const Pixel* first_src = src.row(static_cast<int>(y0)) + x0;
  const Pixel* first_dst = dst.row(static_cast<int>(ty)) + tx;
  const bool down = Overlaps(src, dst) && std::less<>{}(first_src, first_dst);
  for (int i = 0; i < h; ++i) {
    const int k = down ? h - 1 - i : i;
    std::memmove(dst.row(static_cast<int>(ty) + k) + tx, src.row(static_cast<int>(y0) + k) + x0, w * sizeof(Pixel));
  }
}

}  // namespace quarvel
