#pragma once
// Plain, slow reference versions of the pixel formulas, written straight from their
// definitions, for the raster tests to compare against.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>

#include "raster/bitmap.hpp"

namespace quarvel::test {

inline Bitmap RandomBitmap(int w, int h, unsigned seed, bool opaque) {
  Bitmap b(w, h);
  std::mt19937 rng(seed);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const Pixel p = rng();
      b.at(x, y) = opaque ? (p | 0xFF000000u) : p;
    }
  }
  return b;
}

inline int Channel(Pixel p, int c) { return static_cast<int>((p >> (8 * c)) & 0xFF); }  // 0 B, 1 G, 2 R, 3 A

// Naive box mean along one axis with the documented window: the box [-b/2, b/2] around
// the pixel centre, edge pixels repeating.
inline double WindowWeight(double b, int offset) {
  if (b <= 1) return offset == 0 ? 1.0 : 0.0;
  const double half = b / 2.0;
  // Overlap of the pixel [offset - 1/2, offset + 1/2] with [-half, half].
  const double lo = std::max(offset - 0.5, -half), hi = std::min(offset + 0.5, half);
  return std::max(0.0, hi - lo);
}

inline Bitmap RefBlurOnce(const Bitmap& src, double bx, double by) {
  const int w = src.width(), h = src.height();
  Bitmap mid(w, h), out(w, h);
  const int rx = static_cast<int>(std::ceil(bx / 2)) + 1, ry = static_cast<int>(std::ceil(by / 2)) + 1;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      Pixel p = 0;
      for (int c = 0; c < 4; ++c) {
        double s = 0, tw = 0;
        for (int o = -rx; o <= rx; ++o) {
          const double wt = WindowWeight(bx, o);
          s += wt * Channel(src.at(std::clamp(x + o, 0, w - 1), y), c);
          tw += wt;
        }
        p |= static_cast<Pixel>(std::lround(s / tw)) << (8 * c);
      }
      mid.at(x, y) = p;
    }
  }
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      Pixel p = 0;
      for (int c = 0; c < 4; ++c) {
        double s = 0, tw = 0;
        for (int o = -ry; o <= ry; ++o) {
          const double wt = WindowWeight(by, o);
          s += wt * Channel(mid.at(x, std::clamp(y + o, 0, h - 1)), c);
          tw += wt;
        }
        p |= static_cast<Pixel>(std::lround(s / tw)) << (8 * c);
      }
      out.at(x, y) = p;
    }
  }
  return out;
}

// Largest per-channel difference between two bitmaps of one size.
inline int MaxChannelDiff(ConstBitmapView a, ConstBitmapView b) {
  int d = 0;
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) {
      for (int c = 0; c < 4; ++c) d = std::max(d, std::abs(Channel(a.at(x, y), c) - Channel(b.at(x, y), c)));
    }
  }
  return d;
}

// A photographed page in small: a light, uneven ground (a gradient plus a little noise) and
// dark marks.
inline Bitmap SyntheticPage(int w, int h, unsigned seed = 3) {
  Bitmap b(w, h);
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> noise(-4, 4);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const int ground = 170 + 50 * x / w + 20 * y / h;
      const bool mark = ((y / 6) % 2 == 1 && (x % 9) < 5 && x > 4 && x < w - 4) || (x > w / 2 - 3 && x < w / 2 + 3);
      const int v = mark ? 50 + noise(rng) : ground + noise(rng);
      b.at(x, y) = MakePixel(255, std::clamp(v + 5, 0, 255), std::clamp(v, 0, 255), std::clamp(v - 10, 0, 255));
    }
  }
  return b;
}

}  // namespace quarvel::test
