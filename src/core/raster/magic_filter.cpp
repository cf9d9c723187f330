#include "raster/magic_filter.hpp"

#include <array>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <vector>

#include "raster/bevel_glow.hpp"
#include "raster/blend.hpp"
#include "raster/detail/lanes.hpp"
#include "raster/detail/simd.hpp"
#include "raster/detail/streaming_blur.hpp"
#include "raster/draw.hpp"
#include "raster/even_paper.hpp"
#include "raster/parallel.hpp"
#include "raster/threshold.hpp"

namespace quarvel {

namespace {

using detail::BlendPixel;
using detail::Div255;

// Rounded x / 255 for x <= 65025: (t + (t >> 8)) >> 8 with t = x + 128 equals t * 257 >> 16
// there, one high-half multiply.
inline std::uint8_t Div255Byte(std::uint16_t x) {
  const auto t = static_cast<std::uint16_t>(x + 128);
  return static_cast<std::uint8_t>((std::uint32_t{t} * 257u) >> 16);
}

// Opaque pixels, every channel: X = max(0, Bl - P); Z = (255 - X)^2 / 255 (kept for the
// cut); then Mult times Z^2 / 255.
template <int Mult>
inline void OpaqueChannels(const std::uint8_t* bl, const std::uint8_t* p, std::uint8_t* out, std::uint8_t* z_row,
                           std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t xv = bl[i] > p[i] ? static_cast<std::uint8_t>(bl[i] - p[i]) : 0;
    const std::uint16_t inv = static_cast<std::uint16_t>(255 - xv);
    std::uint8_t f = Div255Byte(static_cast<std::uint16_t>(inv * inv));
    z_row[i] = f;
    if constexpr (Mult >= 1) f = Div255Byte(static_cast<std::uint16_t>(f * f));
    if constexpr (Mult >= 2) f = Div255Byte(static_cast<std::uint16_t>(f * f));
    out[i] = f;
  }
}
QUARVEL_VECTOR_CLONES void OpaqueChannels0(const std::uint8_t* bl, const std::uint8_t* p, std::uint8_t* out,
                                           std::uint8_t* z, std::size_t n) {
  OpaqueChannels<0>(bl, p, out, z, n);
}
QUARVEL_VECTOR_CLONES void OpaqueChannels1(const std::uint8_t* bl, const std::uint8_t* p, std::uint8_t* out,
                                           std::uint8_t* z, std::size_t n) {
  OpaqueChannels<1>(bl, p, out, z, n);
}
QUARVEL_VECTOR_CLONES void OpaqueChannels2(const std::uint8_t* bl, const std::uint8_t* p, std::uint8_t* out,
                                           std::uint8_t* z, std::size_t n) {
  OpaqueChannels<2>(bl, p, out, z, n);
}

// Clears out[x] where the red byte of pixel x of z_row lies in [lo, hi], lo <= hi.
QUARVEL_VECTOR_CLONES
void CutRange(Pixel* out, const std::uint8_t* z_row, int width, unsigned lo, unsigned hi) {
  const unsigned span = hi - lo;
  for (int x = 0; x < width; ++x) {
    Pixel z;
    std::memcpy(&z, z_row + 4 * static_cast<std::size_t>(x), sizeof z);
    const unsigned red = RedOf(z);
    out[x] = red - lo <= span ? 0u : out[x];
  }
}

// The per-pixel steps after the big blur: subtract the working copy, self-screen,
// self-invert, cut, then `multiplies` self-multiplies.
struct Chain {
  ThresholdOp op;
  std::uint32_t value;
  int multiplies;
  std::array<Pixel, 256> keep{};  // by the red channel's Z: 0 where the cut applies, else all ones
  // How many separate ranges of Z the cut applies to; for one (as with every ordering
  // test), [cut_lo, cut_hi] is a range check, else the table decides.
  int cut_runs = 0;
  unsigned cut_lo = 0, cut_hi = 0;

  Chain(ThresholdOp o, std::uint32_t val, int mult) : op(o), value(val), multiplies(mult) {
    for (unsigned z = 0; z < 256; ++z) {
      const bool cut = ThresholdHolds(op, Pixel{z} << 16, value, 0xFF0000u);
      keep[z] = cut ? 0u : ~0u;
      if (!cut) continue;
      if (z == 0 || keep[z - 1] != 0) {
        ++cut_runs;
        cut_lo = z;
      }
      cut_hi = z;
    }
  }

  Pixel General(Pixel bl, Pixel p) const {
    Pixel q = BlendPixel<BlendMode::Subtract>(bl, p);
    q = BlendPixel<BlendMode::Screen>(q, q);
    q = BlendPixel<BlendMode::Invert>(q, q);
    if (ThresholdHolds(op, q, value, 0xFF0000u)) q = kTransparent;
    for (int k = 0; k < multiplies; ++k) q = BlendPixel<BlendMode::Multiply>(q, q);
    return q;
  }

  // z_row: scratch of width*4 bytes.
  // known_opaque: every working row of the blur window is opaque, so the blurred row is too
  // (a mean of 255s) and so is row y of the working copy.
  void Row(const std::uint8_t* blurred, const Pixel* working, Pixel* out, int width, std::uint8_t* z_row,
           bool known_opaque) const {
    const auto* wb = reinterpret_cast<const std::uint8_t*>(working);
    auto* ob = reinterpret_cast<std::uint8_t*>(out);
    // Whole row opaque in both? Then every channel, alpha included, follows the same
    // formulas (alpha: X = 0, so it stays 255) and the row runs in plain byte loops.
    Pixel all = 0xFFFFFFFFu;
    for (int x = 0; x < width && !known_opaque; ++x) {
      Pixel b;
      std::memcpy(&b, blurred + 4 * x, 4);
      all &= b & working[x];
    }
    if (all >> 24 != 0xFF) {
      for (int x = 0; x < width; ++x) {
        Pixel bl;
        std::memcpy(&bl, blurred + 4 * x, 4);
        out[x] = General(bl, working[x]);
      }
      return;
    }
    const std::size_t count = static_cast<std::size_t>(width) * 4;
    switch (multiplies) {
      case 0: OpaqueChannels0(blurred, wb, ob, z_row, count); break;
      case 1: OpaqueChannels1(blurred, wb, ob, z_row, count); break;
      default: OpaqueChannels2(blurred, wb, ob, z_row, count); break;
    }
    // The cut looks at red only and clears the whole pixel.
    if (cut_runs == 1) {
      CutRange(out, z_row, width, cut_lo, cut_hi);
    } else if (cut_runs > 1) {
      for (int x = 0; x < width; ++x) out[x] &= keep[z_row[4 * x + 2]];
    }
  }
};

// The first draw (the working copy over the page), the blur and the chain in one streaming
// pass, in place: each source row is the working copy's row where that is opaque (the draw
// then just copies it), else the draw's result computed from the page row, which the blur
// reads before the row is overwritten. With `row_done`, on one thread only: the blur then
// runs as one band from the top, and row_done(y) follows the chain's row y.
void BlurAndChain(BitmapView page, ConstBitmapView working, double blur, const Chain& chain,
                  const std::function<void(int)>& row_done = {}) {
  const int width = page.width();
  const auto source = [&](int r, Pixel* scratch, bool* opaque) -> const Pixel* {
    const Pixel* w = working.row(r);
    if (RowIsOpaque(w, width)) {
      *opaque = true;
      return w;
    }
    *opaque = false;
    const Pixel* p = page.row(r);
    for (int x = 0; x < width; ++x) scratch[x] = BlendPixel<BlendMode::Normal>(p[x], w[x]);
    return scratch;
  };
  detail::BlurPass(
      page, page, blur, blur,
      [&](int y, int x0, int count, const std::uint8_t* blurred, Pixel* row, bool window_opaque) {
        thread_local std::vector<std::uint8_t> z;
        z.resize(static_cast<std::size_t>(count) * 4);
        // Every working row of the window opaque: the blur and row y of the
        // working copy are opaque.
        chain.Row(blurred, working.row(y) + x0, row, count, z.data(), window_opaque);
        if (row_done && x0 + count == width) row_done(y);
      },
      source);
}

// Self-multiply of a row: B = D^2/255, composed by the pixel's own alpha a:
// colour C' = (a*B + (255-a)*C)/255 = C - a*(C - B)/255 (the same rounding, as 255 is odd),
// alpha a' = a + a*(255-a)/255. Eight pixels at a time, two channels to a 32-bit lane
// (red and blue, alpha and green) so that no byte shuffles are needed; every product and
// sum fits its 16 bits.
QUARVEL_VECTOR_CLONES
void SelfMultiplyRow(Pixel* row, int width) {
  using u32x8 = detail::Vec<std::uint32_t, 32>;
  using u16x16 = detail::Vec<std::uint16_t, 32>;
  int x = 0;
  for (; x + 8 <= width; x += 8) {
    u32x8 p;
    detail::LoadLanes(p, row + x);
    const auto rb = (u16x16)(p & 0x00FF00FFu);
    const auto ag = (u16x16)((p >> 8) & 0x00FF00FFu);
    const u32x8 a32 = p >> 24;
    const auto a = (u16x16)(a32 | (a32 << 16));
    u16x16 t = rb * rb + 128;
    const u16x16 sq_rb = (t + (t >> 8)) >> 8;
    t = ag * ag + 128;
    const u16x16 sq_ag = (t + (t >> 8)) >> 8;
    // Green's lane: G - G^2/255; alpha's lane: 255 - a.
    const auto d_ag = (u16x16)(((u32x8)(ag - sq_ag) & 0xFFFFu) | ((u32x8)(255 - a) & 0xFFFF0000u));
    t = a * (rb - sq_rb) + 128;
    const u16x16 m_rb = (t + (t >> 8)) >> 8;
    t = a * d_ag + 128;
    const u16x16 m_ag = (t + (t >> 8)) >> 8;
    const auto out_rb = (u32x8)(rb - m_rb);
    const u32x8 out_ag = ((u32x8)(ag - m_ag) & 0xFFFFu) | ((u32x8)(ag + m_ag) & 0xFFFF0000u);
    const u32x8 out = out_rb | (out_ag << 8);
    detail::StoreLanes(row + x, out);
  }
  for (; x < width; ++x) {
    const Pixel p = row[x];
    const std::uint32_t a = AlphaOf(p), rest = 255 - a;
    const std::uint32_t r = RedOf(p), g = GreenOf(p), b = BlueOf(p);
    const std::uint32_t nr = Div255(a * Div255(r * r) + rest * r);
    const std::uint32_t ng = Div255(a * Div255(g * g) + rest * g);
    const std::uint32_t nb = Div255(a * Div255(b * b) + rest * b);
    const std::uint32_t na = a + Div255(a * rest);
    row[x] = MakePixel(na, nr, ng, nb);
  }
}

}  // namespace

void HDRWorking(BitmapView page, ConstBitmapView working, int filter, int v) {
  if (page.width() != working.width() || page.height() != working.height()) {
    throw std::invalid_argument("the working copy does not have the page's size");
  }
  if (page.empty()) return;
  // Filters 0 to 4 do the first draw inside their first streaming pass; 8 and 9 replace
  // every pixel from the working copy alone.
  if (filter < 0 || (filter > 4 && filter < 8) || filter >= kMagicFilterCount) {
    if (IsOpaque(working)) {
      // Drawing an opaque bitmap at the identity replaces every pixel: a plain copy.
      ParallelRanges(page.height(), 64, [&](int, int y0, int y1) {
        for (int y = y0; y < y1; ++y) std::memcpy(page.row(y), working.row(y), sizeof(Pixel) * page.width());
      });
    } else {
      Draw(page, working, Transform{}, true);
    }
  }

  const double vd = v;
  switch (filter) {
    case 0:
    case 1:
    case 2: {
      const std::uint32_t t = (static_cast<std::uint32_t>(155 + v) << 16) & 0xFF0000u;
      const Chain chain(ThresholdOp::GreaterEqual, t, filter);
      BlurAndChain(page, working, 10.0 + vd, chain);
      return;
    }
    case 3:
    case 4: {
      const Chain chain(ThresholdOp::Greater, 0xE00000u, 0);
      const auto multiply = [w = page.width()](int, Pixel* row) { SelfMultiplyRow(row, w); };
      BevelParams b;
      GlowParams g;
      if (filter == 3) {
        b.distance = 1.0 + vd / 10.0;
        b.angle_degrees = 120;
        b.highlight_colour = 0xF0F0F0;
        b.highlight_alpha = 0.7;
        b.shadow_colour = 0x202020;
        b.shadow_alpha = 0.7;
        b.blur_x = b.blur_y = vd / 10.0;
        b.strength = 1;
        b.passes = 3;
        b.type = BevelType::Full;
        b.knockout = false;
      } else {
        g.colour = 0xE0E0E0;
        g.alpha = 0.7;
        g.blur_x = g.blur_y = 1.0 + vd / 5.0;
        g.strength = 2;
        g.passes = 3;
        g.inner = false;
        g.knockout = false;
      }
      if (RasterThreads() == 1) {
        // One thread: the effect follows the chain down the page a few rows behind, while
        // the rows it reads are still in cache.
        const auto effect =
            filter == 3 ? detail::StreamBevel(page, b, multiply) : detail::StreamGlow(page, g, multiply);
        BlurAndChain(page, working, 80.0, chain, [&](int y) { effect->Advance(y + 1); });
        effect->Advance(page.height());
      } else {
        BlurAndChain(page, working, 80.0, chain);
        filter == 3 ? detail::Bevel(page, b, multiply) : detail::Glow(page, g, multiply);
      }
      return;
    }
    case 5: Blend(page, working, BlendMode::Overlay); return;
    case 6:
      Blend(page, working, BlendMode::Multiply);
      Blend(page, working, BlendMode::Add);
      return;
    case 7: Blend(page, working, BlendMode::Invert); return;
    case 8: CleanColour(page, working, v); return;
    case 9: CleanBlackWhite(page, working, v); return;
    default: return;
  }
}

}  // namespace quarvel
