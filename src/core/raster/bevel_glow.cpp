#include "raster/bevel_glow.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#include "raster/blend.hpp"
#include "raster/box_blur.hpp"
#include "raster/detail/simd.hpp"
#include "raster/detail/streaming_blur.hpp"
#include "raster/parallel.hpp"

namespace quarvel {

namespace {

constexpr int kBandRows = 256;
// Shape bands of all threads together stay within this many bytes.
constexpr std::size_t kShapeScratchBudget = std::size_t{24} << 20;

// A band of the shape: rows [first, first + rows) of a float plane (0..255 per pixel).
struct Plane {
  int width = 0, rows = 0, first = 0;
  std::vector<float> data;
  float* row(int j) { return data.data() + static_cast<std::size_t>(j) * width; }
  const float* row_at_virtual(int vr) const {
    const int j = std::clamp(vr - first, 0, rows - 1);
    return data.data() + static_cast<std::size_t>(j) * width;
  }
};

// Prefix sums of one row, eight at a time: out[i] = in[0] + ... + in[i-1], out[0] = 0.
QUARVEL_VECTOR_CLONES
void PrefixSums(const float* in, std::size_t count, float* out) {
  using f8 = float __attribute__((vector_size(32)));
  const f8 zero = {};
  f8 carry = {};
  out[0] = 0;
  std::size_t i = 0;
  for (; i + 8 <= count; i += 8) {
    f8 v;
    std::memcpy(&v, in + i, sizeof v);
    v += __builtin_shufflevector(zero, v, 0, 8, 9, 10, 11, 12, 13, 14);
    v += __builtin_shufflevector(zero, v, 0, 1, 8, 9, 10, 11, 12, 13);
    v += __builtin_shufflevector(zero, v, 0, 1, 2, 3, 8, 9, 10, 11);
    v += carry;
    std::memcpy(out + i + 1, &v, sizeof v);
    carry = __builtin_shufflevector(v, v, 7, 7, 7, 7, 7, 7, 7, 7);
  }
  float acc = carry[0];
  for (; i < count; ++i) out[i + 1] = acc += in[i];
}

QUARVEL_VECTOR_CLONES
void WindowRow(const float* hi, const float* lo, const float* left, const float* right, float fw, float inv,
               float* out, int width) {
  for (int x = 0; x < width; ++x) out[x] = (hi[x] - lo[x] + fw * (left[x] + right[x])) * inv;
}

QUARVEL_VECTOR_CLONES
bool AllZero(const float* r, int width) {
  int nonzero = 0;
  for (int x = 0; x < width; ++x) nonzero |= r[x] != 0.0f;
  return nonzero == 0;
}

// `passes` box passes of window w along one row of the plane (the row stays in cache for
// all of them; the passes along rows and along columns commute).
class RowPasses {
 public:
  RowPasses(int width, detail::BoxWindow w, int passes)
      : width_(width), n_(w.n), pad_(w.n + 1), passes_(w.identity() ? 0 : std::max(passes, 0)),
        fw_(static_cast<float>(w.fw) / 256.0f), inv_(256.0f / static_cast<float>(w.total)) {
    if (passes_ > 0) {
      padded_.resize(static_cast<std::size_t>(width + 2 * pad_));
      prefix_.resize(padded_.size() + 1);
    }
  }

  void Run(float* r) {
    // A row of zeros stays zeros (the usual transparent ground after a cut).
    if (passes_ == 0 || AllZero(r, width_)) return;
    const int width = width_, n = n_, pad = pad_;
    for (int p = 0; p < passes_; ++p) {
      std::fill_n(padded_.begin(), pad, r[0]);
      std::copy_n(r, width, padded_.begin() + pad);
      std::fill_n(padded_.begin() + pad + width, pad, r[width - 1]);
      PrefixSums(padded_.data(), padded_.size(), prefix_.data());
      WindowRow(prefix_.data() + pad + n + 1, prefix_.data() + pad - n, padded_.data() + pad - n - 1,
                padded_.data() + pad + n + 1, fw_, inv_, r, width);
    }
  }

 private:
  int width_, n_, pad_, passes_;
  float fw_, inv_;
  std::vector<float> padded_, prefix_;
};

QUARVEL_VECTOR_CLONES
void SlideColumns(float* s, const float* top, const float* bot, const float* leaving, float fw, float inv, float* out,
                  int width) {
  if (fw == 0.0f) {  // whole windows: the end rows add nothing
    for (int x = 0; x < width; ++x) {
      out[x] = s[x] * inv;
      s[x] += bot[x] - leaving[x];
    }
    return;
  }
  for (int x = 0; x < width; ++x) {
    out[x] = (s[x] + fw * (top[x] + bot[x])) * inv;
    s[x] += bot[x] - leaving[x];
  }
}

// One box pass of window w down the columns of the plane, in place, a row per step; rows
// beyond the plane repeat its edge rows. The n+2 latest input rows are kept in a ring
// before they are overwritten.
class ColumnPass {
 public:
  ColumnPass(Plane& pl, detail::BoxWindow w)
      : pl_(pl), n_(w.n), ring_rows_(w.n + 2), fw_(static_cast<float>(w.fw) / 256.0f),
        inv_(256.0f / static_cast<float>(w.total)),
        ring_(static_cast<std::size_t>(ring_rows_) * pl.width), sums_(static_cast<std::size_t>(pl.width), 0.0f) {}

  int next() const { return next_; }
  bool done() const { return next_ >= pl_.rows; }
  // The last input row the next step reads.
  int needs() const { return std::min(next_ + n_ + 1, pl_.rows - 1); }

  void Step() {
    const int width = pl_.width, j = next_;
    if (j == 0) {
      for (int k = -n_; k <= n_; ++k) {
        const float* r = Src(k);
        for (int x = 0; x < width; ++x) sums_[x] += r[x];
      }
    }
    std::copy_n(pl_.row(j), width, ring_.data() + static_cast<std::size_t>(j % ring_rows_) * width);
    copied_ = j;
    SlideColumns(sums_.data(), Src(j - n_ - 1), Src(j + n_ + 1), Src(j - n_), fw_, inv_, pl_.row(j), width);
    ++next_;
  }

 private:
  const float* Src(int j) {
    const int c = std::clamp(j, 0, pl_.rows - 1);
    if (c <= copied_) return ring_.data() + static_cast<std::size_t>(c % ring_rows_) * pl_.width;
    return pl_.row(c);
  }

  Plane& pl_;
  int n_, ring_rows_;
  float fw_, inv_;
  std::vector<float> ring_, sums_;
  int copied_ = -1;  // input rows <= copied_ live in the ring
  int next_ = 0;
};

// One bilinear tap of the shape at (x + dx, y + dy), as 0..1; columns beyond the edges
// repeat the edge column.
struct ShapeTap {
  const float* r0;
  const float* r1;
  float tx, ty;
  int ix;
  int x_begin, x_end;  // x + ix and x + ix + 1 both inside the row

  ShapeTap(const Plane& s, int y, double dx, double dy) {
    const double fy = std::floor(y + dy), fx = std::floor(dx);
    ty = static_cast<float>(y + dy - fy);
    tx = static_cast<float>(dx - fx);
    r0 = s.row_at_virtual(static_cast<int>(fy));
    r1 = s.row_at_virtual(static_cast<int>(fy) + 1);
    ix = static_cast<int>(std::clamp(fx, -1e6, 1e6));
    x_begin = std::clamp(-ix, 0, s.width);
    x_end = std::clamp(s.width - 1 - ix, x_begin, s.width);
  }
  float At(int x, int width) const {
    const int x0 = std::clamp(x + ix, 0, width - 1), x1 = std::clamp(x + ix + 1, 0, width - 1);
    const float a = r0[x0] + tx * (r0[x1] - r0[x0]);
    const float b = r1[x0] + tx * (r1[x1] - r1[x0]);
    return (a + ty * (b - a)) * (1.0f / 255.0f);
  }
};

QUARVEL_VECTOR_CLONES
void ReliefInterior(const ShapeTap& lit, const ShapeTap& dark, int x_begin, int x_end, float* out) {
  const float *l0 = lit.r0 + lit.ix, *l1 = lit.r1 + lit.ix, *d0 = dark.r0 + dark.ix, *d1 = dark.r1 + dark.ix;
  const float ltx = lit.tx, lty = lit.ty, dtx = dark.tx, dty = dark.ty;
  for (int x = x_begin; x < x_end; ++x) {
    const float la = l0[x] + ltx * (l0[x + 1] - l0[x]);
    const float lb = l1[x] + ltx * (l1[x + 1] - l1[x]);
    const float da = d0[x] + dtx * (d0[x + 1] - d0[x]);
    const float db = d1[x] + dtx * (d1[x + 1] - d1[x]);
    out[x] = (la + lty * (lb - la)) * (1.0f / 255.0f) - (da + dty * (db - da)) * (1.0f / 255.0f);
  }
}

// The relief of row y: the shape at p + (dx, dy) less the shape at p - (dx, dy), -1..1.
void SampleRelief(const Plane& s, int y, double dx, double dy, float* out) {
  const int width = s.width;
  const ShapeTap lit(s, y, dx, dy), dark(s, y, -dx, -dy);
  const int x_begin = std::max(lit.x_begin, dark.x_begin);
  const int x_end = std::max(x_begin, std::min(lit.x_end, dark.x_end));
  for (int x = 0; x < x_begin; ++x) out[x] = lit.At(x, width) - dark.At(x, width);
  ReliefInterior(lit, dark, x_begin, x_end, out);
  for (int x = x_end; x < width; ++x) out[x] = lit.At(x, width) - dark.At(x, width);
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
  return MakePixel(static_cast<unsigned>(a * 255.0f + 0.5f), static_cast<unsigned>((ad * RedOf(d) + eo * cr) * inv + 0.5f),
                   static_cast<unsigned>((ad * GreenOf(d) + eo * cg) * inv + 0.5f),
                   static_cast<unsigned>((ad * BlueOf(d) + eo * cb) * inv + 0.5f));
}

// The bevel on a row whose pixels are opaque or fully transparent (the others are left
// for the caller): inside, the colour mixes toward the effect's; outside, behind nothing,
// the effect alone. Integer arithmetic with selects, so that it vectorises; red and blue
// mix in the two halves of one 32-bit lane (no product or sum there exceeds 16 bits).
template <bool Inner, bool Outer>
inline void PaintBevelRowT(Pixel* row, const float* relief_row, int width, float ha, float sa, Pixel hi8, Pixel sh8) {
  const std::int32_t ha_q = static_cast<std::int32_t>(ha * 256.0f + 0.5f);
  const std::int32_t sa_q = static_cast<std::int32_t>(sa * 256.0f + 0.5f);
  const std::uint32_t hi_rb = hi8 & 0x00FF00FFu, sh_rb = sh8 & 0x00FF00FFu;
  const std::uint32_t hi_g = (hi8 >> 8) & 0xFFu, sh_g = (sh8 >> 8) & 0xFFu;
  for (int x = 0; x < width; ++x) {
    const Pixel d = row[x];
    const std::uint32_t ad = d >> 24;
    const std::int32_t relief = static_cast<std::int32_t>(relief_row[x] * 4096.0f);
    const bool lit = relief > 0;
    const std::int32_t e_q = lit ? ha_q * relief : -sa_q * relief;  // alpha in 1/(256*4096)
    const std::int32_t e_raw = (e_q * 255 + (1 << 19)) >> 20;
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

QUARVEL_VECTOR_CLONES
void PaintBevelRow(Pixel* row, const float* relief, int width, float ha, float sa, Pixel hi8, Pixel sh8, bool inner,
                   bool outer) {
  if (inner && outer) {
    PaintBevelRowT<true, true>(row, relief, width, ha, sa, hi8, sh8);
  } else if (inner) {
    PaintBevelRowT<true, false>(row, relief, width, ha, sa, hi8, sh8);
  } else {
    PaintBevelRowT<false, true>(row, relief, width, ha, sa, hi8, sh8);
  }
}

// The outer glow on opaque or fully transparent pixels: behind nothing, the glow alone.
QUARVEL_VECTOR_CLONES
void PaintGlowRow(Pixel* row, const float* shape, int width, float ga, Pixel glow8) {
  for (int x = 0; x < width; ++x) {
    const Pixel d = row[x];
    const std::int32_t e_raw = static_cast<std::int32_t>(ga * shape[x] + 0.5f);
    const std::int32_t e8 = e_raw > 255 ? 255 : e_raw;
    const std::int32_t painted = (e8 << 24) | static_cast<std::int32_t>(glow8);
    row[x] = (((d >> 24) == 0) & (e8 != 0)) ? static_cast<Pixel>(painted) : d;
  }
}

// out[x] = alpha of row[x] (or 255 - alpha), as float; answers whether some pixel of the
// row is neither opaque nor fully transparent.
QUARVEL_VECTOR_CLONES
bool AlphaToFloat(const Pixel* row, int width, bool invert, float* out) {
  int translucent = 0;
  for (int x = 0; x < width; ++x) {
    const std::int32_t a = static_cast<std::int32_t>(row[x] >> 24);
    translucent |= (a != 0) & (a != 255);
    out[x] = static_cast<float>(invert ? 255 - a : a);
  }
  return translucent != 0;
}

// r[x] = min(255, r[x] * gain).
QUARVEL_VECTOR_CLONES
void ScaleRow(float* r, int width, float gain) {
  for (int x = 0; x < width; ++x) r[x] = std::min(255.0f, r[x] * gain);
}

// Paints row y given the blurred shape plane (covering the halo); `translucent` tells
// whether some pixel of the row is neither opaque nor fully transparent.
using BandPainter = std::function<void(int y, Pixel* row, const Plane& shape, bool translucent)>;

// Runs an alpha-shape effect over the whole bitmap in bands. `halo` rows above and below a
// band are read (as original alpha) so the blur and offsets see their neighbours.
// Painting row y reads shape rows y - reach .. y + reach.
void RunShapeEffect(BitmapView v, int halo, int reach, bool invert_alpha, double bx, double by, int passes,
                    double strength, const BandPainter& paint, const detail::RowHook& then) {
  const int width = v.width(), height = v.height();
  const detail::BoxWindow wx = detail::BoxWindow::For(bx), wy = detail::BoxWindow::For(by);
  // Threads take whole blocks of kBandRows rows, so every band, and with it every float
  // sum, is the same whatever the thread count: results do not depend on it.
  const int blocks = (height + kBandRows - 1) / kBandRows;
  const std::size_t band_bytes = static_cast<std::size_t>(kBandRows + 2 * halo) * width * sizeof(float);
  const int budget_threads = static_cast<int>(std::max<std::size_t>(1, kShapeScratchBudget / std::max<std::size_t>(1, band_bytes)));
  const int threads = RangeCount(blocks, std::max(1, 2 * halo / kBandRows), std::min(RasterThreads(), budget_threads));
  auto rows_of = [&](int b0, int b1, int& begin, int& end) {
    begin = b0 * kBandRows;
    end = std::min(height, b1 * kBandRows);
  };
  // Alpha rows (original) as bytes.
  struct Halo {
    int begin = 0, end = 0;
    std::vector<std::uint8_t> top, bottom;  // rows [begin-halo, begin), [end, end+halo), clamped
  };
  std::vector<Halo> halos(static_cast<std::size_t>(threads));
  auto take_alpha = [&](int r, std::uint8_t* out) {
    const Pixel* p = v.row(std::clamp(r, 0, height - 1));
    for (int x = 0; x < width; ++x) out[x] = AlphaOf(p[x]);
  };
  ParallelRanges(
      blocks, 1,
      [&](int part, int b0, int b1) {
        int begin, end;
        rows_of(b0, b1, begin, end);
        Halo& h = halos[part];
        h.begin = begin;
        h.end = end;
        if (begin > 0) {
          h.top.resize(static_cast<std::size_t>(halo) * width);
          for (int i = 0; i < halo; ++i) take_alpha(begin - halo + i, h.top.data() + static_cast<std::size_t>(i) * width);
        }
        if (end < height) {
          h.bottom.resize(static_cast<std::size_t>(halo) * width);
          for (int i = 0; i < halo; ++i) take_alpha(end + i, h.bottom.data() + static_cast<std::size_t>(i) * width);
        }
      },
      threads);
  const float gain = static_cast<float>(std::max(0.0, strength));
  ParallelRanges(
      blocks, 1,
      [&](int part, int b0, int b1) {
        int begin, end;
        rows_of(b0, b1, begin, end);
        const Halo& h = halos[part];
        Plane pl;
        pl.width = width;
        RowPasses rows_blur(width, wx, passes);
        std::vector<char> translucent;  // by plane row
        std::vector<std::uint8_t> last_alpha(static_cast<std::size_t>(width));  // the bitmap's last row, before painting
        std::vector<std::uint8_t> carry(static_cast<std::size_t>(halo) * width), next_carry(carry.size());
        int carry_first = begin;  // carry holds rows [carry_first - halo, carry_first)
        for (int y0 = begin; y0 < end; y0 += kBandRows) {
          const int y1 = std::min(end, y0 + kBandRows);
          pl.first = y0 - halo;
          pl.rows = (y1 - y0) + 2 * halo;
          pl.data.resize(static_cast<std::size_t>(pl.rows) * width);
          // Rows of the band are read from the bitmap before they are painted.
          translucent.assign(static_cast<std::size_t>(pl.rows), 0);
          // One streamed sweep down the band: a row is filled with alpha and blurred along
          // its length, each pass down the columns follows the one before it a few rows
          // behind, and a row is painted once every shape row it reads is final; so each
          // row is still in cache when the next step reaches it. Every step computes just
          // what it would over the whole band at once.
          std::vector<ColumnPass> columns;
          if (!wy.identity()) {
            columns.reserve(static_cast<std::size_t>(passes));
            for (int p = 0; p < passes; ++p) columns.emplace_back(pl, wy);
          }
          const int gain_begin = std::max(0, y0 - reach - pl.first);
          const int gain_end = std::min(pl.rows, y1 + reach + 1 - pl.first);
          int filled = 0, final_rows = 0, y = y0;
          for (bool progressed = true; progressed;) {
            progressed = false;
            if (filled < pl.rows) {
              const int j = filled++;
              const int r = std::clamp(pl.first + j, 0, height - 1);
              const std::uint8_t* a;
              if (r < begin) {
                a = h.top.data() + static_cast<std::size_t>(r - (begin - halo)) * width;
              } else if (r >= end) {
                a = h.bottom.data() + static_cast<std::size_t>(r - end) * width;
              } else if (r < y0) {
                a = carry.data() + static_cast<std::size_t>(r - (carry_first - halo)) * width;
              } else if (pl.first + j > r) {
                a = last_alpha.data();  // below the bitmap: its last row, painted by now
              } else {
                a = nullptr;  // straight from the bitmap below
              }
              if (!a && r == height - 1) {
                const Pixel* p = v.row(r);
                for (int x = 0; x < width; ++x) last_alpha[x] = AlphaOf(p[x]);
              }
              float* out = pl.row(j);
              if (!a) {
                translucent[static_cast<std::size_t>(j)] = AlphaToFloat(v.row(r), width, invert_alpha, out);
              } else if (invert_alpha) {
                for (int x = 0; x < width; ++x) out[x] = 255.0f - a[x];
              } else {
                for (int x = 0; x < width; ++x) out[x] = a[x];
              }
              // Rows this band is about to paint that the next band still reads.
              const int vr = pl.first + j;
              if (vr >= y1 - halo && vr < y1 && r >= begin) {
                std::uint8_t* c = next_carry.data() + static_cast<std::size_t>(vr - (y1 - halo)) * width;
                if (invert_alpha) {
                  for (int x = 0; x < width; ++x) c[x] = static_cast<std::uint8_t>(255.0f - out[x]);
                } else {
                  for (int x = 0; x < width; ++x) c[x] = static_cast<std::uint8_t>(out[x]);
                }
              }
              rows_blur.Run(out);
              progressed = true;
            }
            for (std::size_t p = 0; p < columns.size(); ++p) {
              // Input rows up to those the previous step has finished are ready.
              const int ready = (p == 0 ? filled : columns[p - 1].next()) - 1;
              if (!columns[p].done() && columns[p].needs() <= ready) {
                columns[p].Step();
                progressed = true;
              }
            }
            for (const int done = columns.empty() ? filled : columns.back().next(); final_rows < done; ++final_rows) {
              if (gain != 1.0f && final_rows >= gain_begin && final_rows < gain_end) {
                ScaleRow(pl.row(final_rows), width, gain);
              }
            }
            while (y < y1 && std::min(pl.rows - 1, y + reach - pl.first) < final_rows) {
              Pixel* row = v.row(y);
              paint(y, row, pl, translucent[static_cast<std::size_t>(y - pl.first)] != 0);
              if (then) then(y, row);
              ++y;
              progressed = true;
            }
          }
          carry.swap(next_carry);
          carry_first = y1;
        }
      },
      threads);
}

// Rows a blur of size b reaches beyond its centre, over all passes (the end rows of a
// whole, odd-sized window weigh nothing).
int BlurReach(double b, int passes) {
  const detail::BoxWindow w = detail::BoxWindow::For(b);
  return (w.n + (w.fw != 0 ? 1 : 0)) * std::max(passes, 0);
}

void Rgb(std::uint32_t c, float& r, float& g, float& b) {
  r = static_cast<float>((c >> 16) & 0xFF);
  g = static_cast<float>((c >> 8) & 0xFF);
  b = static_cast<float>(c & 0xFF);
}

}  // namespace

namespace detail {

void Bevel(BitmapView v, const BevelParams& p, const RowHook& then) {
  if (v.empty()) return;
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
  RunShapeEffect(
      v, halo, static_cast<int>(std::ceil(std::abs(oy))) + 1, false, p.blur_x, p.blur_y, passes, p.strength,
      [&](int y, Pixel* row, const Plane& s, bool mixed) {
        thread_local std::vector<float> relief_row;
        relief_row.resize(static_cast<std::size_t>(width));
        SampleRelief(s, y, ox, oy, relief_row.data());
        thread_local std::vector<Pixel> before;
        if (!knockout) {
          // The row painter takes opaque and transparent pixels; translucent ones, if any,
          // are painted one by one from their values before.
          if (mixed) before.assign(row, row + width);
          PaintBevelRow(row, relief_row.data(), width, ha, sa, hi8, sh8, inner, outer);
          if (!mixed) return;
        }
        for (int x = 0; x < width; ++x) {
          // Left by the row painter: translucent pixels (and everything with knockout).
          if (!knockout && (AlphaOf(before[x]) == 0 || AlphaOf(before[x]) == 255)) continue;
          const float relief = relief_row[x];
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
      },
      then);
}

void Glow(BitmapView v, const GlowParams& p, const RowHook& then) {
  if (v.empty()) return;
  const int passes = std::max(p.passes, 0);
  const int halo = BlurReach(p.blur_y, passes) + 1;
  float cr, cg, cb;
  Rgb(p.colour, cr, cg, cb);
  const float ga = static_cast<float>(std::clamp(p.alpha, 0.0, 1.0));
  const int width = v.width();
  const bool inner = p.inner, knockout = p.knockout;
  const Pixel glow8 = p.colour & 0xFFFFFFu;
  RunShapeEffect(
      v, halo, 0, inner, p.blur_x, p.blur_y, passes, p.strength,
      [&](int y, Pixel* row, const Plane& s, bool mixed) {
        const float* shape = s.row_at_virtual(y);
        const bool rowwise = !knockout && !inner;
        thread_local std::vector<Pixel> before;
        if (rowwise) {
          if (mixed) before.assign(row, row + width);
          PaintGlowRow(row, shape, width, ga, glow8);
          if (!mixed) return;
        }
        for (int x = 0; x < width; ++x) {
          if (rowwise && (AlphaOf(before[x]) == 0 || AlphaOf(before[x]) == 255)) continue;
          const float e = ga * shape[x] / 255.0f;
          // Outside painting cannot show through an opaque pixel, nor paint nothing.
          if (!knockout && (inner ? e <= 0.0f : (e <= 0.0f || AlphaOf(row[x]) == 255))) continue;
          if (!knockout && !inner && AlphaOf(row[x]) == 0) {
            // Behind nothing: the glow alone.
            row[x] = (Pixel{static_cast<unsigned>(std::min(e, 1.0f) * 255.0f + 0.5f)} << 24) | glow8;
            continue;
          }
          row[x] = inner ? PaintInside(row[x], e, cr, cg, cb, knockout) : PaintOutside(row[x], e, cr, cg, cb, knockout);
        }
      },
      then);
}

}  // namespace detail

void Bevel(BitmapView v, const BevelParams& p) { detail::Bevel(v, p, {}); }
void Glow(BitmapView v, const GlowParams& p) { detail::Glow(v, p, {}); }

}  // namespace quarvel
