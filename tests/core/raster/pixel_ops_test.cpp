// Threshold, colour matrix and copy pixels.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "pixel_assert.hpp"
#include "raster/color_matrix.hpp"
#include "raster/copy_pixels.hpp"
#include "raster/threshold.hpp"
#include "raster_reference.hpp"

namespace quarvel {
namespace {

// The mask applies to the value as well as the pixel: with mask 0 both sides become 0, so even
// 0x12345678 compares as equal.
TEST(Threshold, ComparesMaskedThirtyTwoBitValues) {
  struct Case {
    ThresholdOp op;
    std::uint32_t value, mask;
    Pixel p;
    bool hit;
  } cases[] = {
      {ThresholdOp::GreaterEqual, 0xF50000, 0xFF0000, 0xFFF50000, true},   // red 245 >= 245
      {ThresholdOp::GreaterEqual, 0xF50000, 0xFF0000, 0xFFF4FFFF, false},  // red 244; other bytes ignored
      {ThresholdOp::Greater, 0xE00000, 0xFF0000, 0x00E10000, true},
      {ThresholdOp::Greater, 0xE00000, 0xFF0000, 0xFFE0FFFF, false},
      {ThresholdOp::Less, 0x80000000, 0xFF000000, 0x7FFFFFFF, true},  // alpha 127 < 128, unsigned compare
      {ThresholdOp::Less, 0x80000000, 0xFF000000, 0x80000000, false},
      {ThresholdOp::LessEqual, 0x00000010, 0x000000FF, 0x12345610, true},
      {ThresholdOp::Equal, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, true},
      {ThresholdOp::Equal, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFE, false},
      {ThresholdOp::NotEqual, 0x00FF00, 0x00FF00, 0xFF00FE00, true},
      {ThresholdOp::GreaterEqual, 0x12345678, 0, 0x00000000, true},  // mask 0: 0 >= 0 always
  };
  for (const auto& c : cases) {
    Bitmap b(2, 1, 0x01020304);
    b.at(0, 0) = c.p;
    const Pixel other_before = b.at(1, 0);
    // The second pixel is not part of the table, and some rows hit it too, such as alpha 1 < 128.
    // ThresholdHolds gives its expected outcome, which the returned count must include.
    const bool other_hit = ThresholdHolds(c.op, other_before, c.value, c.mask);
    const auto n = Threshold(b, c.op, c.value, c.mask, 0xAB000000u);
    EXPECT_EQ(b.at(0, 0), c.hit ? 0xAB000000u : c.p) << std::hex << c.p;
    EXPECT_EQ(b.at(1, 0), other_hit ? 0xAB000000u : other_before);
    EXPECT_EQ(n, int{c.hit} + int{other_hit});
  }
}

// The third pixel has alpha 0 but its colours still count: red is 127.5 + 0 + 10, rounded to 138,
// blue is 510 - 300 = 210, and alpha becomes 255.
TEST(ColorMatrix, AppliesRowsWithOffsetsAndLimits) {
  Bitmap b(3, 1);
  b.at(0, 0) = MakePixel(255, 10, 20, 30);
  b.at(1, 0) = MakePixel(128, 200, 100, 50);
  b.at(2, 0) = MakePixel(0, 255, 0, 255);
  // R' = 0.5 R + 0.25 G + 10; G' = B; B' = 2 B - 300 (limits at 0) ; A' = 255 - A (via -1 and offset)
  const ColorMatrix m = {0.5f, 0.25f, 0, 0,  10,    //
                         0,    0,     1, 0,  0,     //
                         0,    0,     2, 0,  -300,  //
                         0,    0,     0, -1, 255};
  // The matrix is applied in place, so the inputs are kept here for working out the expected
  // values.
  const Bitmap src = b.Clone();
  ApplyColorMatrix(b, m);
  for (int x = 0; x < 3; ++x) {
    const Pixel p = src.at(x, 0);
    auto lim = [](double v) { return static_cast<int>(std::clamp(std::round(v), 0.0, 255.0)); };
    EXPECT_EQ(RedOf(b.at(x, 0)), lim(0.5 * RedOf(p) + 0.25 * GreenOf(p) + 10)) << x;
    EXPECT_EQ(GreenOf(b.at(x, 0)), BlueOf(p)) << x;
    EXPECT_EQ(BlueOf(b.at(x, 0)), lim(2.0 * BlueOf(p) - 300)) << x;
    EXPECT_EQ(AlphaOf(b.at(x, 0)), 255 - AlphaOf(p)) << x;
  }
  // Random alpha too: the identity must return translucent pixels bit for bit.
  Bitmap id = test::RandomBitmap(9, 5, 4, false);
  const Bitmap id0 = id.Clone();
  ApplyColorMatrix(id, kIdentityColorMatrix);
  EXPECT_TRUE(test::SamePixelsAs(id, id0));
  ColorMatrix nan = kIdentityColorMatrix;
  // Entry 0 is red's weight in the red row. NaN makes that whole sum NaN, whatever the pixel, and
  // the result must be 0.
  nan[0] = std::numeric_limits<float>::quiet_NaN();
  ApplyColorMatrix(id, nan);
  EXPECT_EQ(RedOf(id.at(0, 0)), 0);
}

TEST(CopyPixels, CopiesValuesUnblendedAndCutsToBothBitmaps) {
  Bitmap src(4, 3);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) src.at(x, y) = MakePixel(x * 10 + y, 1, 2, 3);  // translucent values
  Bitmap dst(5, 5, 0xFF000000u);
  // Rectangle hanging off the source's left and top; target partly off the destination's right.
  CopyPixels(dst, src, {-1, -1, 3, 3}, 3, 1);
  // Source rect cut to (0,0,2,2), target moved to (4,2); only column 4 fits.
  for (int y = 0; y < 5; ++y) {
    for (int x = 0; x < 5; ++x) {
      Pixel want = 0xFF000000u;
      // Source column 0 lands in column 4 and column 1 would land in column 5, off the bitmap.
      // Source rows 0 and 1 land in rows 2 and 3, hence y - 2.
      if (x == 4 && (y == 2 || y == 3)) want = src.at(0, y - 2);
      EXPECT_EQ(dst.at(x, y), want) << x << "," << y;
    }
  }
}

TEST(CopyPixels, OverlappingCopyWithinOneBitmapMovesTheOldValues) {
  // The offsets overlap in different directions, so no single fixed copy order works for all.
  // Moving by (1, 1) from the top left would overwrite (3, 3) with (2, 2) before (3, 3) had been
  // read. The (2, 0) case overlaps within each row.
  for (const auto& [dx, dy] : {std::pair{1, 1}, std::pair{-1, -1}, std::pair{2, 0}, std::pair{0, -2}}) {
    Bitmap b = test::RandomBitmap(8, 8, 9, false);
    const Bitmap old = b.Clone();
    CopyPixels(b, b, {2, 2, 4, 4}, 2 + dx, 2 + dy);
    // Compared with the clone, since b's own source area has been partly overwritten by now.
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x) ASSERT_EQ(b.at(2 + dx + x, 2 + dy + y), old.at(2 + x, 2 + y)) << dx << dy;
  }
}

}  // namespace
}  // namespace quarvel
