#include "scanner/display.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "raster/draw.hpp"
#include "raster/parallel.hpp"

namespace quarvel {
namespace {

// For each output index along one axis, the two page pixels sampled at a quarter and three
// quarters of its box, or -1 where the output pixel's centre misses the page. k: page
// pixels to output pixels; offset: the page's position in output pixels.
struct Taps {
  int a = -1, b = -1;
};

std::vector<Taps> Sampling(int out_n, int page_n, double k, double offset) {
  std::vector<Taps> taps(static_cast<std::size_t>(out_n));
  for (int i = 0; i < out_n; ++i) {
    const double centre = (i + 0.5 - offset) / k;
    if (!(centre >= 0 && centre < page_n)) continue;
    const auto at = [&](double f) { return std::clamp(static_cast<int>(std::floor((i + f - offset) / k)), 0, page_n - 1); };
    taps[static_cast<std::size_t>(i)] = {at(0.25), at(0.75)};
  }
  return taps;
}

unsigned Clamp255(float v) { return v <= 0 ? 0u : v >= 255 ? 255u : static_cast<unsigned>(v + 0.5f); }

}  // namespace

Bitmap RenderDisplay(const PageEditor& editor, double scale) {
  const Canvas& canvas = editor.Editdisplay;
  const double s = scale > 0 ? scale : canvas.display_scale;
  const int ow = std::max(1, static_cast<int>(canvas.width * s));
  const int oh = std::max(1, static_cast<int>(canvas.height * s));
  Bitmap out(ow, oh);
  if (!editor.EditdisplayBitmap) return out;
  const Page& page = *editor.EditdisplayBitmap;
  const double kx = s * page.scale_x, ky = s * page.scale_y;
  const ColorMatrix* effect = editor.ColorEffect();

  if (kx >= 1 || ky >= 1) {
    // Enlarging (small tiers on large screens): the page is small, so filter and draw.
    const Transform t = Transform::Scaled(kx, ky, page.x * s, page.y * s);
    if (!effect) {
      Draw(out, page.bitmap, t, page.smoothing);
    } else {
      Bitmap shown = page.bitmap.Clone();
      ApplyColorMatrix(shown, *effect);
      Draw(out, shown, t, page.smoothing);
    }
    return out;
  }

  // Shrinking: four samples per output pixel, averaged with alpha weights, then the colour
  // effect, then over the canvas's white.
  const std::vector<Taps> cols = Sampling(ow, page.bitmap.width(), kx, page.x * s);
  const std::vector<Taps> rows = Sampling(oh, page.bitmap.height(), ky, page.y * s);
  const ColorMatrix m = effect ? *effect : kIdentityColorMatrix;
  // For opaque samples the effect is an affine map of R, G, B: fixed point, 1/1024.
  int fx[4][4];
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 3; ++c) fx[r][c] = static_cast<int>(std::lround(m[r * 5 + c] * 1024));
    fx[r][3] = static_cast<int>(std::lround((m[r * 5 + 3] * 255 + m[r * 5 + 4]) * 1024));
  }
  // A transparent sample stays transparent (white on screen) when alpha ignores colour.
  const bool clear_stays_clear = m[15] == 0 && m[16] == 0 && m[17] == 0 && m[19] <= 0;
  ParallelRanges(oh, 32, [&](int, int y0, int y1) {
    for (int y = y0; y < y1; ++y) {
      const Taps rt = rows[static_cast<std::size_t>(y)];
      if (rt.a < 0) continue;  // the row misses the page: white
      const Pixel* ra = page.bitmap.row(rt.a);
      const Pixel* rb = page.bitmap.row(rt.b);
      Pixel* dst = out.row(y);
      for (int x = 0; x < ow; ++x) {
        const Taps ct = cols[static_cast<std::size_t>(x)];
        if (ct.a < 0) continue;
        const Pixel p0 = ra[ct.a], p1 = ra[ct.b], p2 = rb[ct.a], p3 = rb[ct.b];
        if ((p0 & p1 & p2 & p3) >> 24 == 0xFF) {
          const int R = static_cast<int>(((p0 >> 16) & 0xFF) + ((p1 >> 16) & 0xFF) + ((p2 >> 16) & 0xFF) + ((p3 >> 16) & 0xFF) + 2) >> 2;
          const int G = static_cast<int>(((p0 >> 8) & 0xFF) + ((p1 >> 8) & 0xFF) + ((p2 >> 8) & 0xFF) + ((p3 >> 8) & 0xFF) + 2) >> 2;
          const int B = static_cast<int>((p0 & 0xFF) + (p1 & 0xFF) + (p2 & 0xFF) + (p3 & 0xFF) + 2) >> 2;
          if (!effect) {
            dst[x] = MakePixel(255, static_cast<unsigned>(R), static_cast<unsigned>(G), static_cast<unsigned>(B));
            continue;
          }
          auto ch = [&](const int* f) { return std::clamp((f[0] * R + f[1] * G + f[2] * B + f[3] + 512) >> 10, 0, 255); };
          const int r2 = ch(fx[0]), g2 = ch(fx[1]), b2 = ch(fx[2]), a2 = ch(fx[3]);
          const int white = (255 - a2) * 255;
          dst[x] = MakePixel(255, static_cast<unsigned>((a2 * r2 + white + 127) / 255),
                             static_cast<unsigned>((a2 * g2 + white + 127) / 255),
                             static_cast<unsigned>((a2 * b2 + white + 127) / 255));
          continue;
        }
        if (((p0 | p1 | p2 | p3) >> 24) == 0 && clear_stays_clear) continue;  // transparent: white
        const Pixel p[4] = {p0, p1, p2, p3};
        unsigned a = 0, r = 0, g = 0, b = 0;
        for (Pixel q : p) {
          const unsigned qa = q >> 24;
          a += qa, r += ((q >> 16) & 0xFF) * qa, g += ((q >> 8) & 0xFF) * qa, b += (q & 0xFF) * qa;
        }
        float A = a / 4.f, R = 0, G = 0, B = 0;
        if (a > 0) {
          const float inv = 1.f / static_cast<float>(a);
          R = r * inv, G = g * inv, B = b * inv;
        }
        const float r0 = R, g0 = G, b0 = B, a0 = A;
        R = std::clamp(m[0] * r0 + m[1] * g0 + m[2] * b0 + m[3] * a0 + m[4], 0.f, 255.f);
        G = std::clamp(m[5] * r0 + m[6] * g0 + m[7] * b0 + m[8] * a0 + m[9], 0.f, 255.f);
        B = std::clamp(m[10] * r0 + m[11] * g0 + m[12] * b0 + m[13] * a0 + m[14], 0.f, 255.f);
        A = std::clamp(m[15] * r0 + m[16] * g0 + m[17] * b0 + m[18] * a0 + m[19], 0.f, 255.f);
        const float t = A / 255.f, white = (1 - t) * 255;  // over the canvas's white
        dst[x] = MakePixel(255, Clamp255(t * R + white), Clamp255(t * G + white), Clamp255(t * B + white));
      }
    }
  });
  return out;
}

}  // namespace quarvel
