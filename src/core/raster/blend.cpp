#include "raster/blend.hpp"

#include <stdexcept>

#include "raster/parallel.hpp"

namespace quarvel {

namespace {

template <BlendMode M>
void BlendRows(BitmapView dst, ConstBitmapView src) {
  ParallelRanges(dst.height(), 64, [&](int, int y0, int y1) {
    for (int y = y0; y < y1; ++y) {
      Pixel* d = dst.row(y);
      const Pixel* s = src.row(y);
      for (int x = 0; x < dst.width(); ++x) d[x] = detail::BlendPixel<M>(d[x], s[x]);
    }
  });
}

}  // namespace

namespace detail {
Pixel BlendPixelDynamic(BlendMode mode, Pixel d, Pixel s) {
  switch (mode) {
    case BlendMode::Normal: return BlendPixel<BlendMode::Normal>(d, s);
    case BlendMode::Add: return BlendPixel<BlendMode::Add>(d, s);
    case BlendMode::Subtract: return BlendPixel<BlendMode::Subtract>(d, s);
    case BlendMode::Multiply: return BlendPixel<BlendMode::Multiply>(d, s);
    case BlendMode::Screen: return BlendPixel<BlendMode::Screen>(d, s);
    case BlendMode::Overlay: return BlendPixel<BlendMode::Overlay>(d, s);
    case BlendMode::HardLight: return BlendPixel<BlendMode::HardLight>(d, s);
    case BlendMode::Invert: return BlendPixel<BlendMode::Invert>(d, s);
    case BlendMode::Alpha: return BlendPixel<BlendMode::Alpha>(d, s);
  }
  return d;
}
}  // namespace detail

void Blend(BitmapView dst, ConstBitmapView src, BlendMode mode) {
  if (dst.width() != src.width() || dst.height() != src.height()) {
    throw std::invalid_argument("blend source and destination differ in size");
  }
  if (dst.empty()) return;
  Bitmap copy;
  const bool self = src.data() == dst.data() && src.stride() == dst.stride();
  if (!self && Overlaps(src, dst)) {
    copy = Bitmap::CopyOf(src);
    src = copy.view();
  }
  switch (mode) {
    case BlendMode::Normal: return BlendRows<BlendMode::Normal>(dst, src);
    case BlendMode::Add: return BlendRows<BlendMode::Add>(dst, src);
    case BlendMode::Subtract: return BlendRows<BlendMode::Subtract>(dst, src);
    case BlendMode::Multiply: return BlendRows<BlendMode::Multiply>(dst, src);
    case BlendMode::Screen: return BlendRows<BlendMode::Screen>(dst, src);
    case BlendMode::Overlay: return BlendRows<BlendMode::Overlay>(dst, src);
    case BlendMode::HardLight: return BlendRows<BlendMode::HardLight>(dst, src);
    case BlendMode::Invert: return BlendRows<BlendMode::Invert>(dst, src);
    case BlendMode::Alpha: return BlendRows<BlendMode::Alpha>(dst, src);
  }
}

}  // namespace quarvel
