#pragma once
// Blends: a source of the destination's size drawn onto it at the identity transform.
//
// Per colour channel, with D the destination's and S the source's value (0..255):
//   add        B = min(255, D + S)
//   subtract   B = max(0, D - S)
//   multiply   B = D*S/255
//   screen     B = 255 - (255-D)*(255-S)/255
//   overlay    B = 2*D*S/255 where D < 128, else 255 - 2*(255-D)*(255-S)/255
//   hard light the same two formulas, chosen by S < 128 instead
//   invert     B = 255 - D (the source only lends its alpha)
//   normal     B = S (plain source-over drawing)
// and the pixel becomes, with as and ad the alphas as fractions,
//   colour = as*B + (1-as)*D,  alpha = as + ad*(1-as),
// so a transparent source pixel leaves the destination pixel alone. Normal over a
// translucent destination weighs D by ad as well: colour = (as*S + (1-as)*ad*D) / alpha,
// the same as above when the destination is opaque. The alpha blend is
// different: colours stay, and the destination's alpha is multiplied by the source's.
//
// Every quotient is rounded to the nearest integer. A self-blend (source and destination
// the same pixels) reads each pixel before writing it, so it sees the bitmap as it was;
// a source that only partly overlaps the destination is copied first.
#include <cstdint>

#include "raster/bitmap.hpp"

namespace quarvel {

enum class BlendMode { Normal, Add, Subtract, Multiply, Screen, Overlay, HardLight, Invert, Alpha };

// Blends src onto dst. Throws std::invalid_argument when the sizes differ.
void Blend(BitmapView dst, ConstBitmapView src, BlendMode mode);

namespace detail {

// x / 255 rounded to nearest (halves up), exact for 0 <= x <= 65535.
constexpr unsigned Div255(unsigned x) {
  x += 128;
  return (x + (x >> 8)) >> 8;
}

template <BlendMode M>
constexpr unsigned BlendChannel(unsigned d, unsigned s) {
  if constexpr (M == BlendMode::Normal) {
    return s;
  } else if constexpr (M == BlendMode::Add) {
    return d + s > 255 ? 255 : d + s;
  } else if constexpr (M == BlendMode::Subtract) {
    return d > s ? d - s : 0;
  } else if constexpr (M == BlendMode::Multiply) {
    return Div255(d * s);
  } else if constexpr (M == BlendMode::Screen) {
    return 255 - Div255((255 - d) * (255 - s));
  } else if constexpr (M == BlendMode::Overlay) {
    return d < 128 ? Div255(2 * d * s) : 255 - Div255(2 * (255 - d) * (255 - s));
  } else if constexpr (M == BlendMode::HardLight) {
    return s < 128 ? Div255(2 * d * s) : 255 - Div255(2 * (255 - d) * (255 - s));
  } else if constexpr (M == BlendMode::Invert) {
    return 255 - d;
  } else {
    return d;
  }
}

template <BlendMode M>
constexpr Pixel BlendPixel(Pixel d, Pixel s) {
  const unsigned as = AlphaOf(s);
  if constexpr (M == BlendMode::Alpha) {
    return (d & 0x00FFFFFFu) | (Pixel{Div255(AlphaOf(d) * as)} << 24);
  } else {
    if (as == 0) return d;
    const unsigned br = BlendChannel<M>(RedOf(d), RedOf(s));
    const unsigned bg = BlendChannel<M>(GreenOf(d), GreenOf(s));
    const unsigned bb = BlendChannel<M>(BlueOf(d), BlueOf(s));
    if (as == 255) return MakePixel(255, br, bg, bb);
    const unsigned ad = AlphaOf(d);
    if constexpr (M == BlendMode::Normal) {
      // Plain drawing over a translucent destination: weigh the destination's colour by its
      // own alpha too, or a translucent source drawn over nothing would come out darkened.
      // Over an opaque destination this is the formula above.
      if (ad != 255) {
        const unsigned ws = as * 255, wd = ad * (255 - as);  // shares in 1/65025
        const unsigned wt = ws + wd;
        if (wt == 0) return 0;
        auto mix = [&](unsigned sv, unsigned dv) {
          return static_cast<unsigned>((std::uint64_t{ws} * sv + std::uint64_t{wd} * dv + wt / 2) / wt);
        };
        return MakePixel((wt + 127) / 255, mix(RedOf(s), RedOf(d)), mix(GreenOf(s), GreenOf(d)),
                         mix(BlueOf(s), BlueOf(d)));
      }
    }
    const unsigned rest = 255 - as;
    return MakePixel(as + Div255(ad * rest), Div255(as * br + rest * RedOf(d)), Div255(as * bg + rest * GreenOf(d)),
                     Div255(as * bb + rest * BlueOf(d)));
  }
}

// The same, chosen at run time (slower; for tests and odd callers).
Pixel BlendPixelDynamic(BlendMode mode, Pixel d, Pixel s);

}  // namespace detail
}  // namespace quarvel
