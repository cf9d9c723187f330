// The pixel comparison the tests use: what it reports when bitmaps differ.
#include "pixel_assert.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace quarvel {
namespace {

// The messages are compared word for word, so rewording the helper's output means changing this
// table too. The third case lists (0, 2) before (4, 0), yet (4, 0) is reported, because row 0
// comes first.
TEST(SamePixelsAs, NamesTheFirstDifferingPixelBothValuesAndTheCount) {
  const Bitmap base(5, 4, 0xFF102030u);
  struct Case {
    const char* what;
    int w, h;
    std::vector<std::pair<int, int>> changed;  // pixels of b set to 0x00ABCDEF
    bool same;
    std::string message;
  } cases[] = {
      {"equal", 5, 4, {}, true, "all 20 pixels are the same"},
      {"one pixel", 5, 4, {{3, 1}}, false, "pixel (3, 1) differs: 0xFF102030 vs 0x00ABCDEF; 1 of 20 pixels differ"},
      {"first in row order",
       5,
       4,
       {{0, 2}, {4, 0}},
       false,
       "pixel (4, 0) differs: 0xFF102030 vs 0x00ABCDEF; 2 of 20 pixels differ"},
      {"transposed size", 4, 5, {}, false, "sizes differ: 5 x 4 vs 4 x 5"},
      {"empty", 0, 0, {}, false, "sizes differ: 5 x 4 vs 0 x 0"},
  };
  for (const auto& c : cases) {
    // The transposed case also has 20 pixels of the same colour, so only a check of width and
    // height can tell it apart.
    Bitmap b(c.w, c.h, 0xFF102030u);
    for (auto [x, y] : c.changed) b.at(x, y) = 0x00ABCDEFu;
    const testing::AssertionResult r = test::SamePixelsAs(base, b);
    EXPECT_EQ(static_cast<bool>(r), c.same) << c.what;
    EXPECT_EQ(std::string(r.message()), c.message) << c.what;
  }
}

TEST(SamePixelsAs, ComparesViewsWithTheirOwnStrides) {
  // The middle 3 x 2 of a 5 x 4 bitmap against a packed copy of it.
  Bitmap big(5, 4, 0xFF000000u);
  // Each low byte spells its position, row in the high digit and column in the low one, so a wrong
  // stride shows up as a wrong value.
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 5; ++x) big.at(x, y) = 0xFF000000u | static_cast<Pixel>(y * 16 + x);
  }
  const ConstBitmapView middle = std::as_const(big).view().Sub({1, 1, 3, 2});
  Bitmap copy = Bitmap::CopyOf(middle);
  EXPECT_TRUE(test::SamePixelsAs(middle, copy));
  copy.at(2, 1) = 0xFF000000u;
  // Pixel (2, 1) of the view is (3, 2) of the big bitmap: 2 * 16 + 3 = 0x23.
  EXPECT_EQ(std::string(test::SamePixelsAs(middle, copy).message()),
            "pixel (2, 1) differs: 0xFF000023 vs 0xFF000000; 1 of 6 pixels differ");
}

}  // namespace
}  // namespace quarvel
