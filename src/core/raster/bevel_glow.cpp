#include "raster/bevel_glow.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

#include "raster/blend.hpp"
#include "raster/box_blur.hpp"
#include "raster/detail/lanes.hpp"
#include "raster/detail/simd.hpp"
#include "raster/detail/streaming_blur.hpp"
#include "raster/parallel.hpp"

namespace quarvel {

namespace {

constexpr int kBandRows = 256;
// Shape bands of all threads together stay within this many bytes.
constexpr std::size_t kShapeScratchBudget = std::size_t{24} << 20;

// A band of the shape: rows [first, first + rows), values 0..255 scaled by 2^frac (at most
// 2^7, so they fit 15 bits).
struct Plane {
  int width = 0, rows = 0, first = 0, frac = 0;
  std::vector<std::uint16_t> data;
  std::uint16_t* row(int j) { return data.data() + static_cast<std::size_t>(j) * width; }
  const std::uint16_t* row_at_virtual(int vr) const {
    const int j = std::clamp(vr - first, 0, rows - 1);
    return data.data() + static_cast<std::size_t>(j) * width;
  }
};

// The shape is blurred in fixed point: values 0..255 scaled by 2^frac, in 16-bit lanes
// wherever a whole window's sum fits them (32-bit lanes for very wide windows). Sums of a
// window are running sums that may wrap around: their differences are still exact, as
// every true window sum fits the lane. A window's mean is taken with high-half products
// by ceil(2^bits * weight / total): a flat shape stays exactly flat under whole windows,
// and within a step of 2^-frac under fractional ones.
template <class T>
struct Lanes;
template <>
struct Lanes<std::uint16_t> {
  using Wide = std::uint32_t;
  static constexpr int kBits = 16;
};
template <>
struct Lanes<std::uint32_t> {
  using Wide = std::uint64_t;
  static constexpr int kBits = 32;
};

// The largest scale (at most 2^7) at which `span` values of 255 fit below 2^bits; -1 if none.
int FixedPointFrac(int span, int bits) {
  for (int f = 7; f >= 0; --f) {
    if (static_cast<double>(span) * 255.0 * static_cast<double>(1 << f) < std::ldexp(1.0, bits)) return f;
  }
  return -1;
}

// Multipliers of one window: mean = hi(full * q) + hi(ends * r).
template <class T>
struct WindowMul {
  T q = 0, r = 0;
  explicit WindowMul(detail::BoxWindow w) {
    const double one = std::ldexp(1.0, Lanes<T>::kBits);
    q = static_cast<T>(std::min(one - 1.0, std::ceil(one * 256.0 / w.total)));
    r = w.fw == 0 ? T{0} : static_cast<T>(std::min(one - 1.0, std::ceil(one * w.fw / w.total)));
  }
};

template <class T>
inline T MulHigh(T a, T m) {
  return static_cast<T>((static_cast<typename Lanes<T>::Wide>(a) * m) >> Lanes<T>::kBits);
}

// Prefix sums of one row, wrapping: out[i] = in[0] + ... + in[i-1], out[0] = 0; 32 bytes
// of lanes at a time, summed within the vector in log2(lanes) shifted adds.
template <class T>
inline void PrefixSumsT(const T* in, std::size_t count, T* out) {
  using V = detail::Vec<T, 32>;
  constexpr int N = detail::kLanesOf<V>;
  V carry = {};
  out[0] = 0;
  std::size_t i = 0;
  for (; i + N <= count; i += N) {
    V v;
    detail::LoadLanes(v, in + i);
    detail::PrefixSumGroups<1>(v);
    v += carry;
    detail::StoreLanes(out + i + 1, v);
    detail::RepeatLast<1>(v, carry);
  }
  T acc = carry[0];
  for (; i < count; ++i) out[i + 1] = acc = static_cast<T>(acc + in[i]);
}
QUARVEL_VECTOR_CLONES void PrefixSums(const std::uint16_t* in, std::size_t count, std::uint16_t* out) {
  PrefixSumsT(in, count, out);
}
QUARVEL_VECTOR_CLONES void PrefixSums(const std::uint32_t* in, std::size_t count, std::uint32_t* out) {
  PrefixSumsT(in, count, out);
}

// out[x] = mean of the window whose full part sums to hi[x] - lo[x] and whose end values
// are left[x] and right[x].
template <class T>
inline void WindowRowT(const T* hi, const T* lo, const T* left, const T* right, WindowMul<T> m, T* out, int width) {
  if (m.r == 0) {
    for (int x = 0; x < width; ++x) out[x] = MulHigh(static_cast<T>(hi[x] - lo[x]), m.q);
    return;
  }
  for (int x = 0; x < width; ++x) {
    out[x] =
        static_cast<T>(MulHigh(static_cast<T>(hi[x] - lo[x]), m.q) + MulHigh(static_cast<T>(left[x] + right[x]), m.r));
  }
}
QUARVEL_VECTOR_CLONES void WindowRow(const std::uint16_t* hi, const std::uint16_t* lo, const std::uint16_t* left,
                                     const std::uint16_t* right, WindowMul<std::uint16_t> m, std::uint16_t* out,
                                     int width) {
  WindowRowT(hi, lo, left, right, m, out, width);
}
QUARVEL_VECTOR_CLONES void WindowRow(const std::uint32_t* hi, const std::uint32_t* lo, const std::uint32_t* left,
                                     const std::uint32_t* right, WindowMul<std::uint32_t> m, std::uint32_t* out,
                                     int width) {
  WindowRowT(hi, lo, left, right, m, out, width);
}

// One step down the columns: out = mean of the window (full part s, end rows top and
// bot), then the window moves a row on: s += bot - leaving.
template <class T>
inline void SlideColumnsT(T* s, const T* top, const T* bot, const T* leaving, WindowMul<T> m, T* out, int width) {
  if (m.r == 0) {
    for (int x = 0; x < width; ++x) {
      out[x] = MulHigh(s[x], m.q);
      s[x] = static_cast<T>(s[x] + bot[x] - leaving[x]);
    }
    return;
  }
  for (int x = 0; x < width; ++x) {
    out[x] = static_cast<T>(MulHigh(s[x], m.q) + MulHigh(static_cast<T>(top[x] + bot[x]), m.r));
    s[x] = static_cast<T>(s[x] + bot[x] - leaving[x]);
  }
}
QUARVEL_VECTOR_CLONES void SlideColumns(std::uint16_t* s, const std::uint16_t* top, const std::uint16_t* bot,
                                        const std::uint16_t* leaving, WindowMul<std::uint16_t> m, std::uint16_t* out,
                                        int width) {
  SlideColumnsT(s, top, bot, leaving, m, out, width);
}
QUARVEL_VECTOR_CLONES void SlideColumns(std::uint32_t* s, const std::uint32_t* top, const std::uint32_t* bot,
                                        const std::uint32_t* leaving, WindowMul<std::uint32_t> m, std::uint32_t* out,
                                        int width) {
  SlideColumnsT(s, top, bot, leaving, m, out, width);
}

template <class T>
inline bool AllZeroT(const T* r, int width) {
  T any = 0;
  for (int x = 0; x < width; ++x) any |= r[x];
  return any == 0;
}
QUARVEL_VECTOR_CLONES bool AllZero(const std::uint16_t* r, int width) { return AllZeroT(r, width); }
QUARVEL_VECTOR_CLONES bool AllZero(const std::uint32_t* r, int width) { return AllZeroT(r, width); }

// out[x] = alpha of row[x] (or 255 - alpha) scaled by 2^frac; answers whether some pixel
// of the row is neither opaque nor fully transparent.
template <class T>
inline bool AlphaToLanesT(const Pixel* row, int width, bool invert, int frac, T* out) {
  std::uint32_t translucent = 0;
  const std::uint32_t flip = invert ? 255u : 0u;
  for (int x = 0; x < width; ++x) {
    const std::uint32_t a = row[x] >> 24;
    translucent |= static_cast<std::uint32_t>((a != 0) & (a != 255));
    out[x] = static_cast<T>((a ^ flip) << frac);
  }
  return translucent != 0;
}
QUARVEL_VECTOR_CLONES bool AlphaToLanes(const Pixel* row, int width, bool invert, int frac, std::uint16_t* out) {
  return AlphaToLanesT(row, width, invert, frac, out);
}
QUARVEL_VECTOR_CLONES bool AlphaToLanes(const Pixel* row, int width, bool invert, int frac, std::uint32_t* out) {
  return AlphaToLanesT(row, width, invert, frac, out);
}

// The final shape row: min(cap, v * gain), rounded (gain 1: the values as they are).
template <class T>
inline void ToPlaneT(const T* in, int width, float gain, float cap, std::uint16_t* out) {
  for (int x = 0; x < width; ++x) {
    out[x] =
        static_cast<std::uint16_t>(std::min(cap, static_cast<float>(static_cast<std::int32_t>(in[x])) * gain + 0.5f));
  }
}
QUARVEL_VECTOR_CLONES void ToPlane(const std::uint16_t* in, int width, float gain, float cap, std::uint16_t* out) {
  ToPlaneT(in, width, gain, cap, out);
}
QUARVEL_VECTOR_CLONES void ToPlane(const std::uint32_t* in, int width, float gain, float cap, std::uint16_t* out) {
  ToPlaneT(in, width, gain, cap, out);
}

// The blur of one band's shape, streamed: input rows are pushed one at a time and blurred
// along x at once; each pass down the columns follows the one before it a few rows behind,
// keeping only the rows the next pass still reads in a ring; final rows go to the plane in
// its 16-bit fixed point, times the gain and capped (see ToPlane). Rows beyond the band
// repeat its edge rows (the halo makes that matter only at the bitmap's edges).
template <class T>
class ShapeBlur {
 public:
  ShapeBlur(int width, detail::BoxWindow wx, detail::BoxWindow wy, int passes, int frac, float gain)
      : width_(width),
        nx_(wx.n),
        ny_(wy.n),
        hpasses_(wx.identity() ? 0 : passes),
        vpasses_(wy.identity() ? 0 : passes),
        ring_rows_(2 * wy.n + 3),
        mx_(wx),
        my_(wy),
        gain_(gain),
        cap_(static_cast<float>(255 << frac)) {
    const std::size_t padded = static_cast<std::size_t>(width) + 2 * static_cast<std::size_t>(nx_ + 1);
    a_.resize(padded);
    b_.resize(padded);
    prefix_.resize(padded + 1);
    out_.resize(static_cast<std::size_t>(width));
    rings_.resize(static_cast<std::size_t>(vpasses_), std::vector<T>(static_cast<std::size_t>(ring_rows_) * width));
    sums_.resize(static_cast<std::size_t>(vpasses_), std::vector<T>(static_cast<std::size_t>(width)));
    next_.resize(static_cast<std::size_t>(vpasses_));
  }

  void Begin(Plane* pl) {
    pl_ = pl;
    pushed_ = 0;
    emitted_ = 0;
    std::fill(next_.begin(), next_.end(), 0);
  }

  // The next input row may be pushed (the first column pass has read what it would replace).
  bool HasRoom() const { return pushed_ < pl_->rows && (vpasses_ == 0 || pushed_ < next_[0] + ny_ + 2); }
  // Where the caller writes the next input row (width values).
  T* Input() { return a_.data() + nx_ + 1; }

  void Push() {
    const int j = pushed_++;
    T* row = Input();
    T* dst = vpasses_ == 0 ? FinalRow(j) : RingRow(0, j);
    if (hpasses_ == 0 || AllZero(row, width_)) {
      std::copy_n(row, width_, dst);
    } else {
      RowPasses(dst);
    }
    if (vpasses_ == 0) Emit(j, dst);
  }

  // Steps each column pass once if it can; answers whether any did.
  bool Step() {
    bool progressed = false;
    for (int p = 0; p < vpasses_; ++p) {
      const int j = next_[p];
      if (j >= pl_->rows) continue;
      const int produced = p == 0 ? pushed_ : next_[p - 1];
      if (std::min(j + ny_ + 1, pl_->rows - 1) >= produced) continue;  // input not ready
      const bool last = p + 1 == vpasses_;
      if (!last && j >= next_[p + 1] + ny_ + 2) continue;  // the next pass still reads that slot
      T* s = sums_[p].data();
      if (j == 0) {
        std::fill_n(s, width_, T{0});
        for (int k = -ny_; k <= ny_; ++k) {
          const T* r = In(p, k);
          for (int x = 0; x < width_; ++x) s[x] = static_cast<T>(s[x] + r[x]);
        }
      }
      T* out = last ? FinalRow(j) : RingRow(p + 1, j);
      SlideColumns(s, In(p, j - ny_ - 1), In(p, j + ny_ + 1), In(p, j - ny_), my_, out, width_);
      ++next_[p];
      if (last) Emit(j, out);
      progressed = true;
    }
    return progressed;
  }

  // Rows [0, final_rows()) of the plane are final.
  int final_rows() const { return emitted_; }

 private:
  T* RingRow(int ring, int j) {
    return rings_[static_cast<std::size_t>(ring)].data() + static_cast<std::size_t>(j % ring_rows_) * width_;
  }
  // Input row k of column pass p, rows beyond the band repeating its edge rows.
  const T* In(int p, int k) { return RingRow(p, std::clamp(k, 0, pl_->rows - 1)); }

  void Emit(int j, const T* row) {
    std::uint16_t* out = pl_->row(j);
    if (gain_ != 1.0f || !std::is_same_v<T, std::uint16_t>) {
      ToPlane(row, width_, gain_, cap_, out);
    } else if (static_cast<const void*>(row) != out) {
      std::copy_n(row, width_, out);
    }
    emitted_ = j + 1;
  }

  // Where the last pass writes row j: straight into the plane when nothing is left to do.
  T* FinalRow(int j) {
    if constexpr (std::is_same_v<T, std::uint16_t>) {
      if (gain_ == 1.0f) return pl_->row(j);
    }
    return out_.data();
  }

  // The passes along the row in Input(), the result written to dst.
  void RowPasses(T* dst) {
    const int pad = nx_ + 1, n = nx_;
    T* cur = a_.data();
    T* other = b_.data();
    for (int p = 0; p < hpasses_; ++p) {
      std::fill_n(cur, pad, cur[pad]);
      std::fill_n(cur + pad + width_, pad, cur[pad + width_ - 1]);
      PrefixSums(cur, a_.size(), prefix_.data());
      T* out = p + 1 == hpasses_ ? dst : other + pad;
      WindowRow(prefix_.data() + pad + n + 1, prefix_.data() + pad - n, cur + pad - n - 1, cur + pad + n + 1, mx_, out,
                width_);
      std::swap(cur, other);
    }
  }

  int width_, nx_, ny_, hpasses_, vpasses_, ring_rows_;
  WindowMul<T> mx_, my_;
  float gain_, cap_;
  Plane* pl_ = nullptr;
  int pushed_ = 0, emitted_ = 0;
  std::vector<T> a_, b_, prefix_, out_;
  std::vector<std::vector<T>> rings_, sums_;  // ring p: input rows of column pass p
  std::vector<int> next_;                     // the next row each column pass writes
};

// Rounded a * t / 2^15 for |a| < 2^15, 0 <= t < 2^15: one rounding high-half multiply.
inline std::int16_t MulQ15(std::int16_t a, std::int16_t t) {
  // (((a * t) >> 14) + 1) >> 1 is (a * t + 2^14) >> 15, written so that it vectorises as
  // one rounding high-half multiply.
  return static_cast<std::int16_t>((((std::int32_t{a} * t) >> 14) + 1) >> 1);
}
// a + (b - a) * t, all in 16 bits (the shape's values fit 15).
inline std::int16_t LerpQ15(std::int16_t a, std::int16_t b, std::int16_t t) {
  return static_cast<std::int16_t>(a + MulQ15(static_cast<std::int16_t>(b - a), t));
}

// One bilinear tap of the shape at (x + dx, y + dy), weights in 1/2^15; columns beyond the
// edges repeat the edge column.
struct ShapeTap {
  const std::int16_t* r0;
  const std::int16_t* r1;
  std::int16_t tx, ty;
  int ix;
  int x_begin, x_end;  // x + ix and x + ix + 1 both inside the row

  static std::int16_t Weight(double t) {
    return static_cast<std::int16_t>(std::min(32767, static_cast<int>(t * 32768.0 + 0.5)));
  }

  ShapeTap(const Plane& s, int y, double dx, double dy) {
    const double fy = std::floor(y + dy), fx = std::floor(dx);
    ty = Weight(y + dy - fy);
    tx = Weight(dx - fx);
    // Values below 2^15 read the same as signed 16-bit numbers.
    r0 = reinterpret_cast<const std::int16_t*>(s.row_at_virtual(static_cast<int>(fy)));
    r1 = reinterpret_cast<const std::int16_t*>(s.row_at_virtual(static_cast<int>(fy) + 1));
    ix = static_cast<int>(std::clamp(fx, -1e6, 1e6));
    x_begin = std::clamp(-ix, 0, s.width);
    x_end = std::clamp(s.width - 1 - ix, x_begin, s.width);
  }
  std::int16_t At(int x, int width) const {
    const int x0 = std::clamp(x + ix, 0, width - 1), x1 = std::clamp(x + ix + 1, 0, width - 1);
    return LerpQ15(LerpQ15(r0[x0], r0[x1], tx), LerpQ15(r1[x0], r1[x1], tx), ty);
  }
};

QUARVEL_VECTOR_CLONES
void ReliefInterior(const ShapeTap& lit, const ShapeTap& dark, int x_begin, int x_end, std::int16_t* out) {
  const std::int16_t *l0 = lit.r0 + lit.ix, *l1 = lit.r1 + lit.ix, *d0 = dark.r0 + dark.ix, *d1 = dark.r1 + dark.ix;
  const std::int16_t ltx = lit.tx, lty = lit.ty, dtx = dark.tx, dty = dark.ty;
  for (int x = x_begin; x < x_end; ++x) {
    const std::int16_t l = LerpQ15(LerpQ15(l0[x], l0[x + 1], ltx), LerpQ15(l1[x], l1[x + 1], ltx), lty);
    const std::int16_t d = LerpQ15(LerpQ15(d0[x], d0[x + 1], dtx), LerpQ15(d1[x], d1[x + 1], dtx), dty);
    out[x] = static_cast<std::int16_t>(l - d);
  }
}

// The relief of row y: the shape at p + (dx, dy) less the shape at p - (dx, dy), in the
// plane's scale (-255..255 times 2^frac).
void SampleRelief(const Plane& s, int y, double dx, double dy, std::int16_t* out) {
  const int width = s.width;
  const ShapeTap lit(s, y, dx, dy), dark(s, y, -dx, -dy);
  const int x_begin = std::max(lit.x_begin, dark.x_begin);
  const int x_end = std::max(x_begin, std::min(lit.x_end, dark.x_end));
  for (int x = 0; x < x_begin; ++x) out[x] = static_cast<std::int16_t>(lit.At(x, width) - dark.At(x, width));
  ReliefInterior(lit, dark, x_begin, x_end, out);
  for (int x = x_end; x < width; ++x) out[x] = static_cast<std::int16_t>(lit.At(x, width) - dark.At(x, width));
}

// Inside / outside painting of one effect sample; e in 0..1.
inline Pixel PaintInside(Pixel d, float e, float cr, float cg, float cb, bool knockout) {
  if (knockout) {
    const unsigned a = static_cast<unsigned>(e * AlphaOf(d) + 0.5f);
    return MakePixel(a, static_cast<unsigned>(cr + 0.5f), static_cast<unsigned>(cg + 0.5f),
                     static_cast<unsigned>(cb + 0.5f));
  }
  if (e <= 0.0f) return d;
  const float k = 1.0f - e;
  return MakePixel(AlphaOf(d), static_cast<unsigned>(e * cr + k * RedOf(d) + 0.5f),
                   static_cast<unsigned>(e * cg + k * GreenOf(d) + 0.5f),
                   static_cast<unsigned>(e * cb + k * BlueOf(d) + 0.5f));
}

inline Pixel PaintOutside(Pixel d, float e, float cr, float cg, float cb, bool knockout) {
  const float ad = AlphaOf(d) / 255.0f;
  if (knockout) {
    const unsigned a = static_cast<unsigned>(e * (1.0f - ad) * 255.0f + 0.5f);
    return MakePixel(a, static_cast<unsigned>(cr + 0.5f), static_cast<unsigned>(cg + 0.5f),
                     static_cast<unsigned>(cb + 0.5f));
  }
  const float eo = e * (1.0f - ad);
  if (eo <= 0.0f) return d;
  const float a = ad + eo;
  const float inv = 1.0f / a;
  return MakePixel(static_cast<unsigned>(a * 255.0f + 0.5f),
                   static_cast<unsigned>((ad * RedOf(d) + eo * cr) * inv + 0.5f),
                   static_cast<unsigned>((ad * GreenOf(d) + eo * cg) * inv + 0.5f),
                   static_cast<unsigned>((ad * BlueOf(d) + eo * cb) * inv + 0.5f));
}

// The bevel on a row whose pixels are opaque or fully transparent (the others are left
// for the caller): inside, the colour mixes toward the effect's; outside, behind nothing,
// the effect alone. Integer arithmetic with selects, so that it vectorises; red and blue
// mix in the two halves of one 32-bit lane (no product or sum there exceeds 16 bits).
template <bool Inner, bool Outer>
inline void PaintBevelRowT(Pixel* row, const std::int16_t* relief_row, int width, std::int32_t hk, std::int32_t sk,
                           Pixel hi8, Pixel sh8) {
  const std::uint32_t hi_rb = hi8 & 0x00FF00FFu, sh_rb = sh8 & 0x00FF00FFu;
  const std::uint32_t hi_g = (hi8 >> 8) & 0xFFu, sh_g = (sh8 >> 8) & 0xFFu;
  for (int x = 0; x < width; ++x) {
    const Pixel d = row[x];
    const std::uint32_t ad = d >> 24;
    // Lit where the relief is above zero; there the shadow's value is 0 or below,
    // elsewhere the highlight's.
    const std::int32_t e_lit = (relief_row[x] * hk + (1 << 19)) >> 20;
    const std::int32_t e_dark = (relief_row[x] * -sk + (1 << 19)) >> 20;
    const bool lit = e_lit > e_dark;
    const std::int32_t e_raw = lit ? e_lit : e_dark;
    const std::uint32_t e8 = static_cast<std::uint32_t>(e_raw > 255 ? 255 : e_raw), k = 255 - e8;
    const std::uint32_t c_rb = lit ? hi_rb : sh_rb, c_g = lit ? hi_g : sh_g;
    std::uint32_t t_rb = e8 * c_rb + k * (d & 0x00FF00FFu) + 0x00800080u;
    t_rb = ((t_rb + ((t_rb >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
    std::uint32_t t_g = e8 * c_g + k * ((d >> 8) & 0xFFu) + 128;
    t_g = (t_g + (t_g >> 8)) >> 8;
    const std::uint32_t mixed = (ad << 24) | t_rb | (t_g << 8);
    const std::uint32_t behind = (e8 << 24) | (lit ? hi8 : sh8);
    std::uint32_t res = d;
    if constexpr (Inner) res = mixed;
    if constexpr (Outer) res = ad == 0 ? behind : res;
    const bool keep = (e8 == 0) | ((ad != 0) & (ad != 255));
    row[x] = keep ? d : res;
  }
}

// hk, sk: the highlight's and shadow's alpha times 2^(20 - frac), so that relief * hk / 2^20
// is the effect's 8-bit alpha.
QUARVEL_VECTOR_CLONES
void PaintBevelRow(Pixel* row, const std::int16_t* relief, int width, std::int32_t hk, std::int32_t sk, Pixel hi8,
                   Pixel sh8, bool inner, bool outer) {
  if (inner && outer) {
    PaintBevelRowT<true, true>(row, relief, width, hk, sk, hi8, sh8);
  } else if (inner) {
    PaintBevelRowT<true, false>(row, relief, width, hk, sk, hi8, sh8);
  } else {
    PaintBevelRowT<false, true>(row, relief, width, hk, sk, hi8, sh8);
  }
}

// The outer glow on opaque or fully transparent pixels: behind nothing, the glow alone.
// gk: the glow's alpha times 2^(20 - frac).
QUARVEL_VECTOR_CLONES
void PaintGlowRow(Pixel* row, const std::uint16_t* shape, int width, std::int32_t gk, Pixel glow8) {
  for (int x = 0; x < width; ++x) {
    const Pixel d = row[x];
    const std::int32_t e_raw = (shape[x] * gk + (1 << 19)) >> 20;
    const std::int32_t e8 = e_raw > 255 ? 255 : e_raw;
    const std::int32_t painted = (e8 << 24) | static_cast<std::int32_t>(glow8);
    row[x] = (((d >> 24) == 0) & (e8 != 0)) ? static_cast<Pixel>(painted) : d;
  }
}

// Paints row y given the blurred shape plane (covering the halo); `translucent` tells
// whether some pixel of the row is neither opaque nor fully transparent.
using BandPainter = std::function<void(int y, Pixel* row, const Plane& shape, bool translucent)>;

// One run of an alpha-shape effect. `halo` rows above and below a band are read (as
// original alpha) so the blur and offsets see their neighbours; painting row y reads shape
// rows y - reach .. y + reach.
struct ShapeJob {
  BitmapView v;
  int halo = 0, reach = 0;
  bool invert_alpha = false;
  double bx = 0, by = 0, strength = 1;
  int passes = 0;
  BandPainter paint;
  detail::RowHook then;
};

ShapeJob MakeShapeJob(BitmapView v, int halo, int reach, bool invert_alpha, double bx, double by, int passes,
                      double strength, detail::RowHook then) {
  ShapeJob job;
  job.v = v;
  job.halo = halo;
  job.reach = reach;
  job.invert_alpha = invert_alpha;
  job.bx = bx;
  job.by = by;
  job.passes = passes;
  job.strength = strength;
  job.then = std::move(then);
  return job;
}

// Original alpha of the rows just outside a part of the bitmap, as bytes.
struct Halo {
  std::vector<std::uint8_t> top, bottom;  // rows [begin-halo, begin), [end, end+halo), clamped
};

// The effect over rows [begin, end) of the bitmap, in bands of kBandRows rows, resumable:
// Advance(available) does all the work that reads only rows below `available` (rows in
// the part from there on do not hold their final input yet) and returns.
template <class T>
class Sweep {
 public:
  Sweep(const ShapeJob& job, int frac, int begin, int end, const Halo& h)
      : job_(job),
        wx_(detail::BoxWindow::For(job.bx)),
        wy_(detail::BoxWindow::For(job.by)),
        frac_(frac),
        width_(job.v.width()),
        height_(job.v.height()),
        begin_(begin),
        end_(end),
        h_(h),
        blur_(width_, wx_, wy_, job.passes, frac, static_cast<float>(std::max(0.0, job.strength))),
        carry_(static_cast<std::size_t>(job.halo) * width_),
        next_carry_(carry_.size()),
        carry_first_(begin),
        y0_(begin) {
    pl_.width = width_;
    pl_.frac = frac;
  }

  void Advance(int available) {
    while (y0_ < end_) {
      if (!band_) StartBand();
      Run(available);
      if (y_ < y1_) {
        if (available >= height_) throw std::logic_error("shape effect sweep stalled");
        return;  // waits for rows
      }
      carry_.swap(next_carry_);
      carry_first_ = y1_;
      y0_ = y1_;
      band_ = false;
    }
  }

 private:
  void StartBand() {
    const int halo = job_.halo;
    y1_ = std::min(end_, y0_ + kBandRows);
    // The band and its halo within the bitmap: beyond its edges the passes repeat the edge
    // rows, as along the rows they repeat the edge columns.
    pl_.first = std::max(0, y0_ - halo);
    pl_.rows = std::min(height_, y1_ + halo) - pl_.first;
    pl_.data.resize(static_cast<std::size_t>(pl_.rows) * width_);
    // Rows of the band are read from the bitmap before they are painted.
    translucent_.assign(static_cast<std::size_t>(pl_.rows), 0);
    blur_.Begin(&pl_);
    filled_ = 0;
    y_ = y0_;
    band_ = true;
  }

  // One streamed sweep down the band: a row is read and blurred along its length, the
  // passes down the columns follow a few rows behind, and a row is painted once every
  // shape row it reads is final; so each row is still in cache when the next step
  // reaches it.
  void Run(int available) {
    const int halo = job_.halo, width = width_;
    const BitmapView v = job_.v;
    const unsigned flip = job_.invert_alpha ? 255u : 0u;
    for (bool progressed = true; progressed;) {
      progressed = false;
      const int r = pl_.first + filled_;
      if (blur_.HasRoom() && (r < y0_ || r >= end_ || r < available)) {
        const int j = filled_++;
        const std::uint8_t* a;
        if (r < begin_) {
          a = h_.top.data() + static_cast<std::size_t>(r - (begin_ - halo)) * width;
        } else if (r >= end_) {
          a = h_.bottom.data() + static_cast<std::size_t>(r - end_) * width;
        } else if (r < y0_) {
          a = carry_.data() + static_cast<std::size_t>(r - (carry_first_ - halo)) * width;
        } else {
          a = nullptr;  // straight from the bitmap below
        }
        T* in = blur_.Input();
        if (!a) {
          translucent_[static_cast<std::size_t>(j)] = AlphaToLanes(v.row(r), width, job_.invert_alpha, frac_, in);
        } else {
          for (int x = 0; x < width; ++x) in[x] = static_cast<T>((a[x] ^ flip) << frac_);
        }
        // Rows this band is about to paint that the next band still reads.
        if (r >= y1_ - halo && r < y1_ && r >= begin_) {
          std::uint8_t* c = next_carry_.data() + static_cast<std::size_t>(r - (y1_ - halo)) * width;
          if (a) {
            std::copy_n(a, width, c);
          } else {
            const Pixel* px = v.row(r);
            for (int x = 0; x < width; ++x) c[x] = AlphaOf(px[x]);
          }
        }
        blur_.Push();
        progressed = true;
      }
      if (blur_.Step()) progressed = true;
      while (y_ < y1_ && std::min(pl_.rows - 1, y_ + job_.reach - pl_.first) < blur_.final_rows()) {
        Pixel* row = v.row(y_);
        job_.paint(y_, row, pl_, translucent_[static_cast<std::size_t>(y_ - pl_.first)] != 0);
        if (job_.then) job_.then(y_, row);
        ++y_;
        progressed = true;
      }
    }
  }

  const ShapeJob& job_;
  detail::BoxWindow wx_, wy_;
  int frac_, width_, height_, begin_, end_;
  const Halo& h_;
  Plane pl_;
  ShapeBlur<T> blur_;
  std::vector<char> translucent_;  // by plane row
  std::vector<std::uint8_t> carry_, next_carry_;
  int carry_first_;  // carry holds rows [carry_first - halo, carry_first)
  int y0_, y1_ = 0, filled_ = 0, y_ = 0;
  bool band_ = false;
};

// The fixed-point scale of the shape's lanes, -1 when 16-bit lanes cannot hold its sums.
int Frac16(const ShapeJob& job) {
  const int span = 2 * std::max(detail::BoxWindow::For(job.bx).n, detail::BoxWindow::For(job.by).n) + 1;
  return FixedPointFrac(span, 16);
}
int Frac32(const ShapeJob& job) {
  const int span = 2 * std::max(detail::BoxWindow::For(job.bx).n, detail::BoxWindow::For(job.by).n) + 1;
  return FixedPointFrac(span, 32);
}

// The effect over the whole bitmap on all threads: parts of whole blocks of kBandRows rows,
// so every band is the same whatever the thread count.
template <class T>
void RunShapeEffectT(const ShapeJob& job, int frac) {
  const BitmapView v = job.v;
  const int width = v.width(), height = v.height(), halo = job.halo;
  const int blocks = (height + kBandRows - 1) / kBandRows;
  const std::size_t band_bytes = static_cast<std::size_t>(kBandRows + 2 * halo) * width * sizeof(std::uint16_t);
  const int budget_threads =
      static_cast<int>(std::max<std::size_t>(1, kShapeScratchBudget / std::max<std::size_t>(1, band_bytes)));
  const int threads = RangeCount(blocks, std::max(1, 2 * halo / kBandRows), std::min(RasterThreads(), budget_threads));
  std::vector<Halo> halos(static_cast<std::size_t>(threads));
  auto take_alpha = [&](int r, std::uint8_t* out) {
    const Pixel* p = v.row(std::clamp(r, 0, height - 1));
    for (int x = 0; x < width; ++x) out[x] = AlphaOf(p[x]);
  };
  // Every part's halo is taken before any part paints.
  ParallelRanges(
      blocks, 1,
      [&](int part, int b0, int b1) {
        const int begin = b0 * kBandRows, end = std::min(height, b1 * kBandRows);
        Halo& h = halos[part];
        if (begin > 0) {
          h.top.resize(static_cast<std::size_t>(halo) * width);
          for (int i = 0; i < halo; ++i)
            take_alpha(begin - halo + i, h.top.data() + static_cast<std::size_t>(i) * width);
        }
        if (end < height) {
          h.bottom.resize(static_cast<std::size_t>(halo) * width);
          for (int i = 0; i < halo; ++i) take_alpha(end + i, h.bottom.data() + static_cast<std::size_t>(i) * width);
        }
      },
      threads);
  ParallelRanges(
      blocks, 1,
      [&](int part, int b0, int b1) {
        Sweep<T> sweep(job, frac, b0 * kBandRows, std::min(height, b1 * kBandRows), halos[part]);
        sweep.Advance(height);
      },
      threads);
}

void RunShapeEffect(const ShapeJob& job) {
  if (job.v.empty()) return;
  const int frac16 = Frac16(job);
  if (frac16 >= 0) {
    RunShapeEffectT<std::uint16_t>(job, frac16);
  } else {
    RunShapeEffectT<std::uint32_t>(job, Frac32(job));
  }
}

// The effect on the calling thread as the bitmap's rows become final: one part, the whole
// bitmap, so the bands are those of RunShapeEffect and so are the results.
template <class T>
class ShapeStream : public detail::EffectStream {
 public:
  ShapeStream(ShapeJob job, int frac) : job_(std::move(job)), sweep_(job_, frac, 0, job_.v.height(), none_) {}
  void Advance(int rows) override { sweep_.Advance(rows); }

 private:
  ShapeJob job_;
  Halo none_;
  Sweep<T> sweep_;
};

class NoStream : public detail::EffectStream {
 public:
  void Advance(int) override {}
};

std::unique_ptr<detail::EffectStream> StreamShapeEffect(ShapeJob job) {
  if (job.v.empty()) return std::make_unique<NoStream>();
  const int frac16 = Frac16(job);
  if (frac16 >= 0) return std::make_unique<ShapeStream<std::uint16_t>>(std::move(job), frac16);
  const int frac32 = Frac32(job);
  return std::make_unique<ShapeStream<std::uint32_t>>(std::move(job), frac32);
}

// Rows a blur of size b reaches beyond its centre, over all passes (the end rows of a
// whole, odd-sized window weigh nothing).
int BlurReach(double b, int passes) {
  const detail::BoxWindow w = detail::BoxWindow::For(b);
  return (w.n + (w.fw != 0 ? 1 : 0)) * std::max(passes, 0);
}

void Rgb(Pixel c, float& r, float& g, float& b) {
  r = RedOf(c);
  g = GreenOf(c);
  b = BlueOf(c);
}

}  // namespace

namespace detail {

ShapeJob BevelJob(BitmapView v, const BevelParams& p, RowHook then) {
  const double theta = p.angle_degrees * std::numbers::pi / 180.0;
  const double dist = std::isfinite(p.distance) ? std::clamp(p.distance, -4096.0, 4096.0) : 0.0;
  const double ox = dist * std::cos(theta), oy = dist * std::sin(theta);
  const int passes = std::max(p.passes, 0);
  const int halo = BlurReach(p.blur_y, passes) + static_cast<int>(std::ceil(std::abs(oy))) + 2;
  float hr, hg, hb, sr, sg, sb;
  Rgb(p.highlight_colour, hr, hg, hb);
  Rgb(p.shadow_colour, sr, sg, sb);
  const float ha = static_cast<float>(std::clamp(p.highlight_alpha, 0.0, 1.0));
  const float sa = static_cast<float>(std::clamp(p.shadow_alpha, 0.0, 1.0));
  const int width = v.width();
  const bool inner = p.type != BevelType::Outer, outer = p.type != BevelType::Inner;
  const bool knockout = p.knockout;
  const Pixel hi8 = p.highlight_colour & 0xFFFFFFu, sh8 = p.shadow_colour & 0xFFFFFFu;
  ShapeJob job = MakeShapeJob(v, halo, static_cast<int>(std::ceil(std::abs(oy))) + 1, false, p.blur_x, p.blur_y, passes,
                              p.strength, std::move(then));
  job.paint = [=](int y, Pixel* row, const Plane& s, bool mixed) {
    thread_local std::vector<std::int16_t> relief_row;
    relief_row.resize(static_cast<std::size_t>(width));
    SampleRelief(s, y, ox, oy, relief_row.data());
    const double unit = std::ldexp(1.0, 20 - s.frac);  // relief * alpha * unit / 2^20: 8-bit alpha
    const auto hk = static_cast<std::int32_t>(std::lround(ha * unit));
    const auto sk = static_cast<std::int32_t>(std::lround(sa * unit));
    const float to_unit = 1.0f / (255.0f * static_cast<float>(1 << s.frac));
    thread_local std::vector<Pixel> before;
    if (!knockout) {
      // The row painter takes opaque and transparent pixels; translucent ones, if any,
      // are painted one by one from their values before.
      if (mixed) before.assign(row, row + width);
      PaintBevelRow(row, relief_row.data(), width, hk, sk, hi8, sh8, inner, outer);
      if (!mixed) return;
    }
    for (int x = 0; x < width; ++x) {
      // Left by the row painter: translucent pixels (and everything with knockout).
      if (!knockout && (AlphaOf(before[x]) == 0 || AlphaOf(before[x]) == 255)) continue;
      const float relief = relief_row[x] * to_unit;
      // Flat shape (inside or outside alike): nothing to paint.
      if (std::abs(relief) < 1.0f / 1024.0f && !knockout) continue;
      const bool lit = relief > 0.0f;
      const float e = lit ? ha * relief : sa * -relief;
      const float cr = lit ? hr : sr, cg = lit ? hg : sg, cb = lit ? hb : sb;
      Pixel d = row[x];
      if (knockout) {
        // Only the effect stays: inside and outside parts added.
        Pixel in = inner ? PaintInside(d, e, cr, cg, cb, true) : 0;
        Pixel out = outer ? PaintOutside(d, e, cr, cg, cb, true) : 0;
        const unsigned a = std::min(255u, unsigned{AlphaOf(in)} + AlphaOf(out));
        row[x] = (Pixel{a} << 24) | ((in | out) & 0x00FFFFFFu);
        continue;
      }
      const unsigned ad = AlphaOf(d);
      if (ad == 255 || ad == 0) {
        // The usual case after a cut: in 8-bit steps.
        const unsigned e8 = static_cast<unsigned>(std::min(e, 1.0f) * 255.0f + 0.5f), k = 255 - e8;
        const Pixel c = lit ? hi8 : sh8;
        if (ad == 0 && outer) {
          row[x] = (Pixel{e8} << 24) | c;  // painted behind nothing: the effect alone
        } else if (inner) {
          row[x] = MakePixel(ad, detail::Div255(e8 * RedOf(c) + k * RedOf(d)),
                             detail::Div255(e8 * GreenOf(c) + k * GreenOf(d)),
                             detail::Div255(e8 * BlueOf(c) + k * BlueOf(d)));
        }
        continue;
      }
      if (inner) d = PaintInside(d, e, cr, cg, cb, false);
      if (outer) d = PaintOutside(d, e, cr, cg, cb, false);
      row[x] = d;
    }
  };
  return job;
}

ShapeJob GlowJob(BitmapView v, const GlowParams& p, RowHook then) {
  const int passes = std::max(p.passes, 0);
  const int halo = BlurReach(p.blur_y, passes) + 1;
  float cr, cg, cb;
  Rgb(p.colour, cr, cg, cb);
  const float ga = static_cast<float>(std::clamp(p.alpha, 0.0, 1.0));
  const int width = v.width();
  const bool inner = p.inner, knockout = p.knockout;
  const Pixel glow8 = p.colour & 0xFFFFFFu;
  ShapeJob job = MakeShapeJob(v, halo, 0, inner, p.blur_x, p.blur_y, passes, p.strength, std::move(then));
  job.paint = [=](int y, Pixel* row, const Plane& s, bool mixed) {
    const std::uint16_t* shape = s.row_at_virtual(y);
    const auto gk = static_cast<std::int32_t>(std::lround(ga * std::ldexp(1.0, 20 - s.frac)));
    const float to_unit = 1.0f / static_cast<float>(1 << s.frac);
    const bool rowwise = !knockout && !inner;
    thread_local std::vector<Pixel> before;
    if (rowwise) {
      if (mixed) before.assign(row, row + width);
      PaintGlowRow(row, shape, width, gk, glow8);
      if (!mixed) return;
    }
    for (int x = 0; x < width; ++x) {
      if (rowwise && (AlphaOf(before[x]) == 0 || AlphaOf(before[x]) == 255)) continue;
      const float e = ga * (shape[x] * to_unit) / 255.0f;
      // Outside painting cannot show through an opaque pixel, nor paint nothing.
      if (!knockout && (inner ? e <= 0.0f : (e <= 0.0f || AlphaOf(row[x]) == 255))) continue;
      if (!knockout && !inner && AlphaOf(row[x]) == 0) {
        // Behind nothing: the glow alone.
        row[x] = (Pixel{static_cast<unsigned>(std::min(e, 1.0f) * 255.0f + 0.5f)} << 24) | glow8;
        continue;
      }
      row[x] = inner ? PaintInside(row[x], e, cr, cg, cb, knockout) : PaintOutside(row[x], e, cr, cg, cb, knockout);
    }
  };
  return job;
}

void Bevel(BitmapView v, const BevelParams& p, const RowHook& then) { RunShapeEffect(BevelJob(v, p, then)); }
void Glow(BitmapView v, const GlowParams& p, const RowHook& then) { RunShapeEffect(GlowJob(v, p, then)); }
std::unique_ptr<EffectStream> StreamBevel(BitmapView v, const BevelParams& p, RowHook then) {
  return StreamShapeEffect(BevelJob(v, p, std::move(then)));
}
std::unique_ptr<EffectStream> StreamGlow(BitmapView v, const GlowParams& p, RowHook then) {
  return StreamShapeEffect(GlowJob(v, p, std::move(then)));
}

}  // namespace detail

void Bevel(BitmapView v, const BevelParams& p) { detail::Bevel(v, p, {}); }
void Glow(BitmapView v, const GlowParams& p) { detail::Glow(v, p, {}); }

}  // namespace quarvel
