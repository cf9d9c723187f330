#include "raster/draw.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "raster/blend.hpp"
#include "raster/parallel.hpp"

namespace quarvel {

namespace {

// Where one destination column (or row) samples the source along one source axis.
struct AxisSample {
  int i0 = 0, i1 = 0;  // source indices (clamped)
  unsigned w1 = 0;     // weight of i1 in 1/256 (0 for nearest)
  bool inside = false;
};

// c: the destination pixel centre mapped to the source axis of length n.
AxisSample SampleAt(double c, int n, bool smoothing) {
  AxisSample s;
  if (!(c >= 0.0 && c < n)) return s;
  s.inside = true;
  if (!smoothing) {
    s.i0 = s.i1 = std::min(static_cast<int>(c), n - 1);
    return s;
  }
  const double t = c - 0.5;
  const double f0 = std::floor(t);
  int w1 = static_cast<int>(std::lround((t - f0) * 256.0));
  int i0 = static_cast<int>(f0);
  if (w1 == 256) {
    ++i0;
    w1 = 0;
  }
  s.i0 = std::clamp(i0, 0, n - 1);
  s.i1 = std::clamp(i0 + 1, 0, n - 1);
  s.w1 = static_cast<unsigned>(w1);
  if (s.i0 == s.i1) s.w1 = 0;
  return s;
}

Pixel Bilinear(Pixel p00, Pixel p01, Pixel p10, Pixel p11, unsigned fx, unsigned fy) {
  // p01 is the next column, p10 the next row. Weights sum to 65536.
  const std::uint64_t w[4] = {std::uint64_t{256 - fx} * (256 - fy), std::uint64_t{fx} * (256 - fy),
                              std::uint64_t{256 - fx} * fy, std::uint64_t{fx} * fy};
  const Pixel p[4] = {p00, p01, p10, p11};
  if (AlphaOf(p00 & p01 & p10 & p11) == 255) {
    std::uint64_t r = 0, g = 0, b = 0;
    for (int k = 0; k < 4; ++k) {
      r += w[k] * RedOf(p[k]);
      g += w[k] * GreenOf(p[k]);
      b += w[k] * BlueOf(p[k]);
    }
    return MakePixel(255, static_cast<unsigned>((r + 32768) >> 16), static_cast<unsigned>((g + 32768) >> 16),
                     static_cast<unsigned>((b + 32768) >> 16));
  }
  // Weight colours by alpha so transparent neighbours lend no colour.
  std::uint64_t a = 0, r = 0, g = 0, b = 0;
  for (int k = 0; k < 4; ++k) {
    const std::uint64_t wa = w[k] * AlphaOf(p[k]);
    a += wa;
    r += wa * RedOf(p[k]);
    g += wa * GreenOf(p[k]);
    b += wa * BlueOf(p[k]);
  }
  if (a == 0) return 0;
  return MakePixel(static_cast<unsigned>((a + 32768) >> 16), static_cast<unsigned>((r + a / 2) / a),
                   static_cast<unsigned>((g + a / 2) / a), static_cast<unsigned>((b + a / 2) / a));
}

bool IsIdentity(const Transform& t) {
  return (t.quarter_turns & 3) == 0 && t.sx == 1 && t.sy == 1 && t.tx == 0 && t.ty == 0;
}

}  // namespace

Transform Transform::Turned(int quarter_turns, int width, int height, double scale_x, double scale_y, double x,
                            double y) {
  const int k = ((quarter_turns % 4) + 4) % 4;
  Transform t;
  t.quarter_turns = k;
  t.sx = scale_x;
  t.sy = scale_y;
  // Turned extents before scaling: the turned box spans [-h,0] x [0,w] for one turn, etc.
  switch (k) {
    case 0:
      t.tx = x;
      t.ty = y;
      break;
    case 1:
      t.tx = x + height * scale_x;
      t.ty = y;
      break;
    case 2:
      t.tx = x + width * scale_x;
      t.ty = y + height * scale_y;
      break;
    case 3:
      t.tx = x;
      t.ty = y + width * scale_y;
      break;
  }
  return t;
}

void Draw(BitmapView dst, ConstBitmapView src, const Transform& t, bool smoothing) {
  if (!std::isfinite(t.sx) || !std::isfinite(t.sy) || t.sx == 0 || t.sy == 0 || !std::isfinite(t.tx) ||
      !std::isfinite(t.ty)) {
    throw std::invalid_argument("draw transform needs finite, non-zero scales and a finite translation");
  }
  if (dst.empty() || src.empty()) return;

  Bitmap copy;
  if (Overlaps(src, dst)) {
    const bool pointwise = IsIdentity(t) && src.data() == dst.data() && src.stride() == dst.stride();
    if (!pointwise) {
      copy = Bitmap::CopyOf(src);
      src = copy.view();
    }
  }

  const int k = ((t.quarter_turns % 4) + 4) % 4;
  const bool odd = (k & 1) != 0;
  // Destination column X samples source axis "u" for even turns, "v" for odd ones.
  const int col_axis_len = odd ? src.height() : src.width();
  const int row_axis_len = odd ? src.width() : src.height();
  std::vector<AxisSample> cols(static_cast<std::size_t>(dst.width()));
  std::vector<AxisSample> rows(static_cast<std::size_t>(dst.height()));
  int x_begin = dst.width(), x_end = 0, y_begin = dst.height(), y_end = 0;
  for (int X = 0; X < dst.width(); ++X) {
    const double a = (X + 0.5 - t.tx) / t.sx;
    // Inverse turn: k=0 u=a; k=1 v=-a; k=2 u=-a; k=3 v=a.
    const double c = (k == 0 || k == 3) ? a : -a;
    cols[X] = SampleAt(c, col_axis_len, smoothing);
    if (cols[X].inside) {
      x_begin = std::min(x_begin, X);
      x_end = X + 1;
    }
  }
  for (int Y = 0; Y < dst.height(); ++Y) {
    const double b = (Y + 0.5 - t.ty) / t.sy;
    // Inverse turn: k=0 v=b; k=1 u=b; k=2 v=-b; k=3 u=-b.
    const double c = (k == 0 || k == 1) ? b : -b;
    rows[Y] = SampleAt(c, row_axis_len, smoothing);
    if (rows[Y].inside) {
      y_begin = std::min(y_begin, Y);
      y_end = Y + 1;
    }
  }
  if (x_begin >= x_end || y_begin >= y_end) return;

  ParallelRanges(y_end - y_begin, 32, [&](int, int r0, int r1) {
    for (int Y = y_begin + r0; Y < y_begin + r1; ++Y) {
      const AxisSample& rs = rows[Y];
      if (!rs.inside) continue;
      Pixel* d = dst.row(Y);
      for (int X = x_begin; X < x_end; ++X) {
        const AxisSample& cs = cols[X];
        if (!cs.inside) continue;
        // (sx_: source column samples, sy_: source row samples)
        const AxisSample& su = odd ? rs : cs;
        const AxisSample& sv = odd ? cs : rs;
        Pixel s;
        if (su.w1 == 0 && sv.w1 == 0) {
          s = src.row(sv.i0)[su.i0];
        } else {
          const Pixel* r0p = src.row(sv.i0);
          const Pixel* r1p = src.row(sv.i1);
          s = Bilinear(r0p[su.i0], r0p[su.i1], r1p[su.i0], r1p[su.i1], su.w1, sv.w1);
        }
        d[X] = AlphaOf(s) == 255 ? s : detail::BlendPixel<BlendMode::Normal>(d[X], s);
      }
    }
  });
}

}  // namespace quarvel
