#include "raster/bevel_glow.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "raster/box_blur.hpp"
#include "raster/detail/streaming_blur.hpp"
#include "raster/parallel.hpp"

namespace quarvel {

namespace {

constexpr int kBandRows = 128;

// A band of the shape: rows [first, first + rows) of a float plane (0..255 per pixel).
struct Plane {
  int width = 0, rows = 0, first = 0;
  std::vector<float> data, scratch;
  float* row(int j) { return data.data() + static_cast<std::size_t>(j) * width; }
  const float* row_at_virtual(int vr) const {
    const int j = std::clamp(vr - first, 0, rows - 1);
    return data.data() + static_cast<std::size_t>(j) * width;
  }
};

// One box pass of window w along each row of the plane.
void BlurRows(Plane& pl, detail::BoxWindow w) {
  if (w.identity()) return;
  const int width = pl.width, n = w.n, pad = n + 1;
  const float fw = static_cast<float>(w.fw) / 256.0f;
  const float inv = 256.0f / static_cast<float>(w.total);
  std::vector<float> padded(static_cast<std::size_t>(width + 2 * pad));
  std::vector<double> prefix(padded.size() + 1);
  for (int j = 0; j < pl.rows; ++j) {
    float* r = pl.row(j);
    std::fill_n(padded.begin(), pad, r[0]);
    std::copy_n(r, width, padded.begin() + pad);
    std::fill_n(padded.begin() + pad + width, pad, r[width - 1]);
    double s = 0;
    prefix[0] = 0;
    for (std::size_t i = 0; i < padded.size(); ++i) prefix[i + 1] = s += padded[i];
    const double* hi = prefix.data() + pad + n + 1;
    const double* lo = prefix.data() + pad - n;
    const float* left = padded.data() + pad - n - 1;
    const float* right = padded.data() + pad + n + 1;
    for (int x = 0; x < width; ++x) {
      r[x] = (static_cast<float>(hi[x] - lo[x]) + fw * (left[x] + right[x])) * inv;
    }
  }
}

// One box pass of window w down the columns; rows beyond the plane repeat its edge rows.
void BlurColumns(Plane& pl, detail::BoxWindow w) {
  if (w.identity()) return;
  const int width = pl.width, n = w.n, rows = pl.rows;
  const float fw = static_cast<float>(w.fw) / 256.0f;
  const float inv = 256.0f / static_cast<float>(w.total);
  pl.scratch.resize(pl.data.size());
  std::vector<float> sums(static_cast<std::size_t>(width), 0.0f);
  auto src = [&](int j) { return pl.data.data() + static_cast<std::size_t>(std::clamp(j, 0, rows - 1)) * width; };
  for (int j = -n; j <= n; ++j) {
    const float* r = src(j);
    for (int x = 0; x < width; ++x) sums[x] += r[x];
  }
  for (int j = 0; j < rows; ++j) {
    const float* top = src(j - n - 1);
    const float* bot = src(j + n + 1);
    const float* leaving = src(j - n);
    float* out = pl.scratch.data() + static_cast<std::size_t>(j) * width;
    float* s = sums.data();
    for (int x = 0; x < width; ++x) {
      out[x] = (s[x] + fw * (top[x] + bot[x])) * inv;
      s[x] += bot[x] - leaving[x];
    }
  }
  pl.data.swap(pl.scratch);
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

// Paints one band's rows [y0, y1) given the blurred shape plane (covering the halo).
using BandPainter = std::function<void(int y, Pixel* row, const Plane& shape)>;

// Runs an alpha-shape effect over the whole bitmap in bands. `halo` rows above and below a
// band are read (as original alpha) so the blur and offsets see their neighbours.
void RunShapeEffect(BitmapView v, int halo, bool invert_alpha, double bx, double by, int passes, double strength,
                    const BandPainter& paint, const detail::RowHook& then) {
  const int width = v.width(), height = v.height();
  const detail::BoxWindow wx = detail::BoxWindow::For(bx), wy = detail::BoxWindow::For(by);
  const int threads = RangeCount(height, std::max(kBandRows, 2 * halo));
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
      height, 1,
      [&](int part, int begin, int end) {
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
      height, 1,
      [&](int part, int begin, int end) {
        const Halo& h = halos[part];
        Plane pl;
        pl.width = width;
        std::vector<std::uint8_t> carry(static_cast<std::size_t>(halo) * width), next_carry(carry.size());
        std::vector<std::uint8_t> alpha_row(static_cast<std::size_t>(width));
        int carry_first = begin;  // carry holds rows [carry_first - halo, carry_first)
        for (int y0 = begin; y0 < end; y0 += kBandRows) {
          const int y1 = std::min(end, y0 + kBandRows);
          pl.first = y0 - halo;
          pl.rows = (y1 - y0) + 2 * halo;
          pl.data.resize(static_cast<std::size_t>(pl.rows) * width);
          for (int j = 0; j < pl.rows; ++j) {
            const int r = std::clamp(pl.first + j, 0, height - 1);
            const std::uint8_t* a;
            if (r < begin) {
              a = h.top.data() + static_cast<std::size_t>(r - (begin - halo)) * width;
            } else if (r >= end) {
              a = h.bottom.data() + static_cast<std::size_t>(r - end) * width;
            } else if (r < y0) {
              a = carry.data() + static_cast<std::size_t>(r - (carry_first - halo)) * width;
            } else {
              take_alpha(r, alpha_row.data());
              a = alpha_row.data();
            }
            float* out = pl.row(j);
            if (invert_alpha) {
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
          }
          carry.swap(next_carry);
          carry_first = y1;
          for (int p = 0; p < passes; ++p) {
            BlurRows(pl, wx);
            BlurColumns(pl, wy);
          }
          for (float& s : pl.data) s = std::min(255.0f, s * gain);
          for (int y = y0; y < y1; ++y) {
            Pixel* row = v.row(y);
            paint(y, row, pl);
            if (then) then(y, row);
          }
        }
      },
      threads);
}

int BlurReach(double b, int passes) { return (detail::BoxWindow::For(b).n + 1) * std::max(passes, 0); }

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
  // Bilinear sample of the shape at (x + dx, y + dy), columns clamped to the bitmap.
  auto sample = [width](const Plane& s, int x, int y, double dx, double dy) {
    const double fx = x + dx, fy = y + dy;
    const double x0f = std::floor(fx), y0f = std::floor(fy);
    const float tx = static_cast<float>(fx - x0f), ty = static_cast<float>(fy - y0f);
    const int x0 = std::clamp(static_cast<int>(x0f), 0, width - 1), x1 = std::clamp(static_cast<int>(x0f) + 1, 0, width - 1);
    const float* r0 = s.row_at_virtual(static_cast<int>(y0f));
    const float* r1 = s.row_at_virtual(static_cast<int>(y0f) + 1);
    const float a = r0[x0] + tx * (r0[x1] - r0[x0]);
    const float b = r1[x0] + tx * (r1[x1] - r1[x0]);
    return (a + ty * (b - a)) / 255.0f;
  };
  const bool inner = p.type != BevelType::Outer, outer = p.type != BevelType::Inner;
  const bool knockout = p.knockout;
  RunShapeEffect(
      v, halo, false, p.blur_x, p.blur_y, passes, p.strength,
      [&](int y, Pixel* row, const Plane& s) {
        for (int x = 0; x < width; ++x) {
          const float relief = sample(s, x, y, ox, oy) - sample(s, x, y, -ox, -oy);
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
  RunShapeEffect(
      v, halo, inner, p.blur_x, p.blur_y, passes, p.strength,
      [&](int y, Pixel* row, const Plane& s) {
        const float* shape = s.row_at_virtual(y);
        for (int x = 0; x < width; ++x) {
          const float e = ga * shape[x] / 255.0f;
          row[x] = inner ? PaintInside(row[x], e, cr, cg, cb, knockout) : PaintOutside(row[x], e, cr, cg, cb, knockout);
        }
      },
      then);
}

}  // namespace detail

void Bevel(BitmapView v, const BevelParams& p) { detail::Bevel(v, p, {}); }
void Glow(BitmapView v, const GlowParams& p) { detail::Glow(v, p, {}); }

}  // namespace quarvel
