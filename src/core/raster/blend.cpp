/*
 * Draws one view onto another of equal size, picking the mode once per call so that the pixel loop
 * carries no mode test. Blend checks sizes, copies the source if writing would disturb it, then
 * hands row ranges to the loop compiled for that mode. The single-pixel version shares the same
 * dispatch.
 */
#include "raster/blend.hpp"

#include <stdexcept>

#include "raster/parallel.hpp"

namespace quarvel {

namespace {

template <BlendMode M>
void BlendRows(BitmapView dst, ConstBitmapView src) {
  // Each output row depends only on the same row of both views, so ranges need no order among
  // themselves.
  ParallelRanges(dst.height(), 64, [&](int, int y0, int y1) {
    for (int y = y0; y < y1; ++y) {
      Pixel* d = dst.row(y);
      const Pixel* s = src.row(y);
      for (int x = 0; x < dst.width(); ++x) d[x] = detail::BlendPixel<M>(d[x], s[x]);
    }
  });
}

// f.operator()<M>() for the mode M that `mode` names, so that each mode runs its own
// compiled loop; `otherwise()` for a value that names no mode.
template <class F, class G>
auto WithBlendMode(BlendMode mode, const F& f, const G& otherwise) {
  // The return type is deduced, so `f` and `otherwise` must return the same type.
  switch (mode) {
    case BlendMode::Normal: return f.template operator()<BlendMode::Normal>();
    case BlendMode::Add: return f.template operator()<BlendMode::Add>();
    case BlendMode::Subtract: return f.template operator()<BlendMode::Subtract>();
    case BlendMode::Multiply: return f.template operator()<BlendMode::Multiply>();
    case BlendMode::Screen: return f.template operator()<BlendMode::Screen>();
    case BlendMode::Overlay: return f.template operator()<BlendMode::Overlay>();
    case BlendMode::HardLight: return f.template operator()<BlendMode::HardLight>();
    case BlendMode::Invert: return f.template operator()<BlendMode::Invert>();
    case BlendMode::Alpha: return f.template operator()<BlendMode::Alpha>();
  }
  return otherwise();
}

}  // namespace

namespace detail {
Pixel BlendPixelDynamic(BlendMode mode, Pixel d, Pixel s) {
  // An unknown mode gives back d unchanged.
  return WithBlendMode(
      mode, [&]<BlendMode M>() { return BlendPixel<M>(d, s); }, [&] { return d; });
}
}  // namespace detail

void Blend(BitmapView dst, ConstBitmapView src, BlendMode mode) {
  if (dst.width() != src.width() || dst.height() != src.height()) {
    throw std::invalid_argument("blend source and destination differ in size");
  }
  if (dst.empty()) return;
  Bitmap copy;
  // The stride must match too: with the same start but another stride, later rows would read
  // pixels already overwritten.
  const bool self = src.data() == dst.data() && src.stride() == dst.stride();
  if (!self && Overlaps(src, dst)) {
    // `copy` is declared outside this block because src points into it until the blend ends.
    copy = Bitmap::CopyOf(src);
    src = copy.view();
  }
  WithBlendMode(
      mode, [&]<BlendMode M>() { BlendRows<M>(dst, src); }, [] {});
}

}  // namespace quarvel
