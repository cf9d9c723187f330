/*
 * Cuts rectangles to a view, allocates and copies pixel buffers, and tests views for opacity and
 * shared memory. Both Sub versions go through the same clipping, so a window never reaches outside
 * its parent. Sized construction goes through the unfilled constructor, which checks the limits
 * and sets the dimensions before any fill runs.
 */
#include "raster/bitmap.hpp"

#include <algorithm>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>

#include "raster/detail/simd.hpp"

namespace quarvel {

namespace {

Rect Clip(Rect r, int width, int height) {
  const int x0 = std::max(r.x, 0), y0 = std::max(r.y, 0);
  // Added in 64 bits, so a large offset plus width cannot overflow before the cut. With x = -3 and
  // width 10 on a view 5 wide, x0 = 0 and x1 = min(7, 5) = 5.
  const int x1 = static_cast<int>(std::min<std::int64_t>(std::int64_t{r.x} + r.width, width));
  const int y1 = static_cast<int>(std::min<std::int64_t>(std::int64_t{r.y} + r.height, height));
  if (x1 <= x0 || y1 <= y0) return {};
  return {x0, y0, x1 - x0, y1 - y0};
}

}  // namespace

BitmapView BitmapView::Sub(Rect r) const {
  const Rect c = Clip(r, width_, height_);
  if (c.empty()) return {};
  return {row(c.y) + c.x, c.width, c.height, stride_};
}

ConstBitmapView ConstBitmapView::Sub(Rect r) const {
  const Rect c = Clip(r, width_, height_);
  if (c.empty()) return {};
  return {row(c.y) + c.x, c.width, c.height, stride_};
}

void BitmapView::Fill(Pixel p) const {
  for (int y = 0; y < height_; ++y) std::fill_n(row(y), width_, p);
}

Bitmap::Bitmap(int width, int height, Unset) {
  if (width < 0 || height < 0 || std::int64_t{width} * height > kMaxPixels) {
    throw std::invalid_argument("bitmap size " + std::to_string(width) + " x " + std::to_string(height) +
                                " is not allowed");
  }
  // One zero side leaves both at 0: a 5 x 0 request reports width 0 and holds no buffer.
  if (width == 0 || height == 0) return;
  pixels_ = std::make_unique_for_overwrite<Pixel[]>(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  width_ = width;
  height_ = height;
}

Bitmap::Bitmap(int width, int height, Pixel fill) : Bitmap(width, height, Unset{}) {
  std::fill_n(pixels_.get(), static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_), fill);
}

Bitmap Bitmap::ForOverwrite(int width, int height) { return Bitmap(width, height, Unset{}); }

Bitmap Bitmap::CopyOf(ConstBitmapView v) {
  if (v.empty()) return {};
  Bitmap b;
  const auto n = static_cast<std::size_t>(v.width()) * static_cast<std::size_t>(v.height());
  b.pixels_ = std::make_unique_for_overwrite<Pixel[]>(n);
  b.width_ = v.width();
  b.height_ = v.height();
  // Row by row, since the source's stride may exceed its width while the copy is packed.
  for (int y = 0; y < v.height(); ++y) std::memcpy(b.row(y), v.row(y), sizeof(Pixel) * v.width());
  return b;
}

QUARVEL_VECTOR_CLONES
bool RowIsOpaque(const Pixel* row, int width) {
  // An alpha bit survives the AND only if set in every pixel, so a single alpha of 0xFE fails the
  // row. A width of 0 counts as opaque.
  Pixel all = 0xFFFFFFFFu;
  for (int x = 0; x < width; ++x) all &= row[x];
  return all >> 24 == 0xFF;
}

bool IsOpaque(ConstBitmapView v) {
  for (int y = 0; y < v.height(); ++y) {
    if (!RowIsOpaque(v.row(y), v.width())) return false;
  }
  return true;
}

bool Overlaps(ConstBitmapView a, ConstBitmapView b) {
  if (a.empty() || b.empty()) return false;
  const auto* a0 = a.row(0);
  const auto* a1 = a.row(a.height() - 1) + a.width();
  const auto* b0 = b.row(0);
  const auto* b1 = b.row(b.height() - 1) + b.width();
  // Compares whole address spans, gaps between rows included: side-by-side windows of one bitmap,
  // each several rows high, count as overlapping. std::less orders pointers even from unrelated
  // buffers.
  return std::less<>{}(a0, b1) && std::less<>{}(b0, a1);
}

}  // namespace quarvel
