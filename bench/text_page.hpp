#pragma once
// A made-up page for the benchmarks of PDF writing and page operations.
#include <algorithm>
#include <random>

#include "raster/bitmap.hpp"

namespace quarvel::bench {

// A scanned page after the magic filter: white ground and lines of dark words whose edges
// are a little ragged, as the filtered tier-3 pages are (about 0.5 to 1 MB at 80).
inline Bitmap TextPage(int w, int h, unsigned seed) {
  Bitmap b(w, h);
  std::mt19937 rng(seed);
  for (int line = 200; line + 40 < h - 200; line += 70)
    for (int x = 150; x < w - 150;) {
      const int word = 40 + static_cast<int>(rng() % 200);
      for (int y = line; y < line + 36; ++y) {
        const int x0 = x + static_cast<int>(rng() % 3), x1 = std::min(x + word - static_cast<int>(rng() % 3), w - 150);
        for (int xx = x0; xx < x1; ++xx) b.at(xx, y) = MakePixel(255, 30, 30, 30);
      }
      x += word + 30;
    }
  return b;
}

}  // namespace quarvel::bench
