#pragma once
// Bevel and glow: effects worked out from a bitmap's alpha channel, in place.
//
// Both start from the shape: the alpha channel, blurred bx by by with the given number of
// box passes (see BoxBlur; beyond the edges the edge rows and columns repeat) and
// multiplied by the strength, limited to 0..1. Effects are painted in two ways:
//   - inside (over the bitmap's own pixels): colour = e*C + (1-e)*D, alpha unchanged;
//   - outside (behind them): alpha' = ad + e*(1-ad), colour = (ad*D + e*(1-ad)*C) / alpha',
// with e the effect's alpha at the pixel, C its colour, D and ad the pixel's colour and
// alpha. Without knockout the bitmap's own pixels stay under (or over) the effect; with it
// only the effect remains (inside: colour C, alpha e*ad; outside: colour C, alpha e*(1-ad)).
//
// The work goes band by band with a few rows of scratch memory, never a copy of the bitmap.
#include <cstdint>
#include <functional>
#include <memory>

#include "raster/bitmap.hpp"

namespace quarvel {

enum class BevelType { Inner, Outer, Full };

struct BevelParams {
  double distance = 4;                        // pixels
  double angle_degrees = 45;                  // direction the light travels, clockwise from +x (y points down)
  std::uint32_t highlight_colour = 0xFFFFFF;  // 0xRRGGBB
  double highlight_alpha = 1;                 // 0..1
  std::uint32_t shadow_colour = 0x000000;
  double shadow_alpha = 1;
  double blur_x = 4, blur_y = 4;
  double strength = 1;
  int passes = 1;
  BevelType type = BevelType::Inner;
  bool knockout = false;
};

// The bevel: with S the shape and u the light's unit direction, the relief at p is
// R = S(p + distance*u) - S(p - distance*u) (sampled bilinearly). Edges the light falls on
// (R > 0) get the highlight at alpha highlight_alpha*R, the others the shadow at
// shadow_alpha*(-R). Inner paints inside, outer outside, full both.
void Bevel(BitmapView v, const BevelParams& p);

struct GlowParams {
  std::uint32_t colour = 0xFF0000;  // 0xRRGGBB
  double alpha = 1;                 // 0..1
  double blur_x = 6, blur_y = 6;
  double strength = 2;
  int passes = 1;
  bool inner = false;
  bool knockout = false;
};

// The glow: outer, the shape painted outside at alpha*S; inner, the shape of the
// transparent part (1 - alpha, blurred and strengthened the same way) painted inside.
void Glow(BitmapView v, const GlowParams& p);

namespace detail {
// Runs on each finished row after the effect (used to chain per-pixel steps).
using RowHook = std::function<void(int y, Pixel* row)>;
void Bevel(BitmapView v, const BevelParams& p, const RowHook& then);
void Glow(BitmapView v, const GlowParams& p, const RowHook& then);

// The same effects on the calling thread while the bitmap is still being written from the
// top: Advance(rows) says rows [0, rows) hold their final input, and every row whose
// effect reads only those is painted (then handed to `then`) at once; Advance(height)
// finishes. The results are Bevel's and Glow's.
class EffectStream {
 public:
  virtual ~EffectStream() = default;
  virtual void Advance(int rows) = 0;
};
std::unique_ptr<EffectStream> StreamBevel(BitmapView v, const BevelParams& p, RowHook then);
std::unique_ptr<EffectStream> StreamGlow(BitmapView v, const GlowParams& p, RowHook then);
}  // namespace detail

}  // namespace quarvel
