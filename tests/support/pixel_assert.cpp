/*
 * Scans both bitmaps in full and turns the outcome into a GoogleTest result, so that one failure
 * message gives both the place of the first mismatch and the extent of the damage.
 */
#include "pixel_assert.hpp"

#include <cinttypes>
#include <cstdio>
#include <string>

namespace quarvel::test {

testing::AssertionResult SamePixelsAs(ConstBitmapView a, ConstBitmapView b) {
  // Must come first: the loops below index b with a's bounds.
  if (a.width() != b.width() || a.height() != b.height()) {
    return testing::AssertionFailure() << "sizes differ: " << a.width() << " x " << a.height() << " vs " << b.width()
                                       << " x " << b.height();
  }
  std::int64_t differing = 0;
  int first_x = -1, first_y = -1;
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) {
      if (a.at(x, y) == b.at(x, y)) continue;
      // The old count is 0 only at the first mismatch, so later ones leave the position alone.
      if (differing++ == 0) first_x = x, first_y = y;
    }
  }
  // Widened before multiplying, so the product is not computed in int.
  const std::int64_t total = std::int64_t{a.width()} * a.height();
  if (differing == 0) return testing::AssertionSuccess() << "all " << total << " pixels are the same";
  char values[48];
  std::snprintf(values, sizeof values, "0x%08" PRIX32 " vs 0x%08" PRIX32, a.at(first_x, first_y),
                b.at(first_x, first_y));
  return testing::AssertionFailure() << "pixel (" << first_x << ", " << first_y << ") differs: " << values << "; "
                                     << differing << " of " << total << " pixels differ";
}

}  // namespace quarvel::test
