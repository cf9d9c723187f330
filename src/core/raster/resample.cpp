#include "raster/resample.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <initializer_list>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "raster/blend.hpp"
#include "raster/cv_view.hpp"
#include "raster/parallel.hpp"

namespace quarvel {

void TurnClockwise(BitmapView dst, ConstBitmapView src) {
  // dst is h x w: dst(X, Y) = src(Y, h - 1 - X).
  constexpr int kTile = 32;
  const int h = src.height();
  ParallelRanges((dst.height() + kTile - 1) / kTile, 1, [&](int, int t0, int t1) {
    for (int ty = t0; ty < t1; ++ty) {
      const int y0 = ty * kTile, y1 = std::min(dst.height(), y0 + kTile);
      for (int x0 = 0; x0 < dst.width(); x0 += kTile) {
        const int x1 = std::min(dst.width(), x0 + kTile);
        for (int x = x0; x < x1; ++x) {
          const Pixel* s = src.row(h - 1 - x);
          for (int y = y0; y < y1; ++y) dst.row(y)[x] = s[y];
        }
      }
    }
  });
}

void ResampleOpaque(BitmapView dst, ConstBitmapView src, bool turned, BitmapView scratch) {
  if (dst.empty() || src.empty()) return;
  const cv::Mat in = AsConstMat(src);
  if (!turned) {
    cv::Mat out = AsMat(dst);
    if (dst.width() == src.width() && dst.height() == src.height())
      in.copyTo(out);
    else
      cv::resize(in, out, out.size(), 0, 0, cv::INTER_LINEAR);
  } else {
    // Scale into the scratch pixels laid out in the picture's orientation, then turn.
    BitmapView along(scratch.data(), dst.height(), dst.width(), dst.height());
    cv::Mat mid = AsMat(along);
    if (along.width() == src.width() && along.height() == src.height())
      in.copyTo(mid);
    else
      cv::resize(in, mid, mid.size(), 0, 0, cv::INTER_LINEAR);
    TurnClockwise(dst, along);
  }
}

namespace {

// For each output index along one axis, the two source pixels sampled at a quarter and
// three quarters of its box, or -1 where the output pixel's centre misses the source.
// k: source pixels to output pixels; offset: the source's position in output pixels.
struct Taps {
  int a = -1, b = -1;
};

std::vector<Taps> QuarterTaps(int out_n, int src_n, double k, double offset) {
  std::vector<Taps> taps(static_cast<std::size_t>(out_n));
  for (int i = 0; i < out_n; ++i) {
    const double centre = (i + 0.5 - offset) / k;
    if (!(centre >= 0 && centre < src_n)) continue;
    const auto at = [&](double f) {
      return std::clamp(static_cast<int>(std::floor((i + f - offset) / k)), 0, src_n - 1);
    };
    taps[static_cast<std::size_t>(i)] = {at(0.25), at(0.75)};
  }
  return taps;
}

}  // namespace

void ShrinkOverWhite(BitmapView dst, ConstBitmapView src, double kx, double ky, double x, double y,
                     const ColorMatrix* effect) {
  if (dst.empty() || src.empty()) return;
  const std::vector<Taps> cols = QuarterTaps(dst.width(), src.width(), kx, x);
  const std::vector<Taps> rows = QuarterTaps(dst.height(), src.height(), ky, y);
  const ColorMatrix& m = effect ? *effect : kIdentityColorMatrix;
  const OpaqueColorMatrix opaque(m);
  // A transparent mean stays transparent, so white, when alpha ignores colour.
  const bool clear_stays_clear = m[15] == 0 && m[16] == 0 && m[17] == 0 && m[19] <= 0;
  const int width = dst.width();
  ParallelRanges(dst.height(), 32, [&](int, int y0, int y1) {
    for (int yy = y0; yy < y1; ++yy) {
      const Taps rt = rows[static_cast<std::size_t>(yy)];
      if (rt.a < 0) continue;  // the row misses the picture
      const Pixel* ra = src.row(rt.a);
      const Pixel* rb = src.row(rt.b);
      Pixel* out = dst.row(yy);
      for (int xx = 0; xx < width; ++xx) {
        const Taps ct = cols[static_cast<std::size_t>(xx)];
        if (ct.a < 0) continue;
        const Pixel p0 = ra[ct.a], p1 = ra[ct.b], p2 = rb[ct.a], p3 = rb[ct.b];
        if (AlphaOf(p0 & p1 & p2 & p3) == 255) {
          // Opaque samples: their rounded mean, the effect in integer steps, over white.
          const int r = (RedOf(p0) + RedOf(p1) + RedOf(p2) + RedOf(p3) + 2) >> 2;
          const int g = (GreenOf(p0) + GreenOf(p1) + GreenOf(p2) + GreenOf(p3) + 2) >> 2;
          const int b = (BlueOf(p0) + BlueOf(p1) + BlueOf(p2) + BlueOf(p3) + 2) >> 2;
          if (!effect) {
            out[xx] = MakePixel(255, static_cast<unsigned>(r), static_cast<unsigned>(g), static_cast<unsigned>(b));
            continue;
          }
          const auto ch = [&](int row) { return static_cast<unsigned>(opaque.Channel(row, r, g, b)); };
          out[xx] = detail::BlendPixel<BlendMode::Normal>(kOpaqueWhite, MakePixel(ch(3), ch(0), ch(1), ch(2)));
          continue;
        }
        if (AlphaOf(p0 | p1 | p2 | p3) == 0 && clear_stays_clear) continue;  // white already
        // The alpha-weighted mean, unrounded, the effect, then over white.
        unsigned a = 0, r = 0, g = 0, b = 0;
        for (const Pixel q : {p0, p1, p2, p3}) {
          const unsigned qa = AlphaOf(q);
          a += qa, r += RedOf(q) * qa, g += GreenOf(q) * qa, b += BlueOf(q) * qa;
        }
        float mr = 0, mg = 0, mb = 0;
        if (a > 0) {
          const float inv = 1.f / static_cast<float>(a);
          mr = r * inv, mg = g * inv, mb = b * inv;
        }
        const std::array<float, 4> e = ColorMatrixChannels(m, mr, mg, mb, a / 4.f);
        const float t = std::clamp(e[3], 0.f, 255.f) / 255.f, white = (1 - t) * 255;
        const auto over = [&](float c) { return RoundChannel(t * std::clamp(c, 0.f, 255.f) + white); };
        out[xx] = MakePixel(255, over(e[0]), over(e[1]), over(e[2]));
      }
    }
  });
}

}  // namespace quarvel
