#include "scanner/display.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "raster/draw.hpp"
#include "raster/parallel.hpp"

namespace quarvel {
namespace {

struct Span {
  int begin = 0, end = 0;  // source pixels [begin, end); empty when the output pixel misses the page
};

// For each output index along one axis, the page pixels its box covers. k: page pixels to
// output pixels; offset: the page's position in output pixels.
std::vector<Span> Spans(int out_n, int page_n, double k, double offset) {
  std::vector<Span> spans(static_cast<std::size_t>(out_n));
  for (int i = 0; i < out_n; ++i) {
    const double centre = (i + 0.5 - offset) / k;
    if (!(centre >= 0 && centre < page_n)) continue;
    int b = static_cast<int>(std::floor((i - offset) / k));
    int e = static_cast<int>(std::ceil((i + 1 - offset) / k));
    b = std::clamp(b, 0, page_n - 1);
    e = std::clamp(e, b + 1, page_n);
    spans[static_cast<std::size_t>(i)] = {b, e};
  }
  return spans;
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

  const std::vector<Span> cols = Spans(ow, page.bitmap.width(), kx, page.x * s);
  const std::vector<Span> rows = Spans(oh, page.bitmap.height(), ky, page.y * s);
  ParallelRanges(oh, 16, [&](int, int y0, int y1) {
    // Per output column: sums of alpha and of alpha-weighted colour over the box.
    std::vector<std::uint64_t> sa(static_cast<std::size_t>(ow)), sr(sa.size()), sg(sa.size()), sb(sa.size());
    for (int y = y0; y < y1; ++y) {
      const Span rs = rows[static_cast<std::size_t>(y)];
      if (rs.begin == rs.end) continue;  // the row misses the page: white
      std::fill(sa.begin(), sa.end(), 0);
      std::fill(sr.begin(), sr.end(), 0);
      std::fill(sg.begin(), sg.end(), 0);
      std::fill(sb.begin(), sb.end(), 0);
      for (int r = rs.begin; r < rs.end; ++r) {
        const Pixel* src = page.bitmap.row(r);
        for (int x = 0; x < ow; ++x) {
          const Span cs = cols[static_cast<std::size_t>(x)];
          std::uint64_t a = 0, cr = 0, cg = 0, cb = 0;
          for (int c = cs.begin; c < cs.end; ++c) {
            const Pixel p = src[c];
            const unsigned pa = p >> 24;
            a += pa;
            cr += ((p >> 16) & 0xFFu) * pa;
            cg += ((p >> 8) & 0xFFu) * pa;
            cb += (p & 0xFFu) * pa;
          }
          sa[static_cast<std::size_t>(x)] += a;
          sr[static_cast<std::size_t>(x)] += cr;
          sg[static_cast<std::size_t>(x)] += cg;
          sb[static_cast<std::size_t>(x)] += cb;
        }
      }
      Pixel* dst = out.row(y);
      const std::uint64_t rows_n = static_cast<std::uint64_t>(rs.end - rs.begin);
      for (int x = 0; x < ow; ++x) {
        const Span cs = cols[static_cast<std::size_t>(x)];
        if (cs.begin == cs.end) continue;
        const std::size_t i = static_cast<std::size_t>(x);
        const std::uint64_t n = rows_n * static_cast<std::uint64_t>(cs.end - cs.begin);
        if (sa[i] == 0 && !effect) continue;  // fully transparent: the white shows
        float a = static_cast<float>(sa[i]) / static_cast<float>(n);  // 0..255
        float r = 0, g = 0, b = 0;
        if (sa[i] > 0) {
          r = static_cast<float>(sr[i]) / static_cast<float>(sa[i]);
          g = static_cast<float>(sg[i]) / static_cast<float>(sa[i]);
          b = static_cast<float>(sb[i]) / static_cast<float>(sa[i]);
        }
        if (effect) {
          const ColorMatrix& m = *effect;
          const float R = r, G = g, B = b, A = a;
          r = std::clamp(m[0] * R + m[1] * G + m[2] * B + m[3] * A + m[4], 0.f, 255.f);
          g = std::clamp(m[5] * R + m[6] * G + m[7] * B + m[8] * A + m[9], 0.f, 255.f);
          b = std::clamp(m[10] * R + m[11] * G + m[12] * B + m[13] * A + m[14], 0.f, 255.f);
          a = std::clamp(m[15] * R + m[16] * G + m[17] * B + m[18] * A + m[19], 0.f, 255.f);
        }
        const float t = a / 255.f;  // over the canvas's white
        dst[x] = MakePixel(255, Clamp255(t * r + (1 - t) * 255), Clamp255(t * g + (1 - t) * 255),
                           Clamp255(t * b + (1 - t) * 255));
      }
    }
  });
  return out;
}

}  // namespace quarvel
