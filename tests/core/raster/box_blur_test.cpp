#include "raster/box_blur.hpp"

#include <gtest/gtest.h>

#include "pixel_assert.hpp"
#include "raster/parallel.hpp"
#include "raster_reference.hpp"

namespace quarvel {
namespace {

class ThreadCount {
 public:
  explicit ThreadCount(int n) { SetRasterThreads(n); }
  ~ThreadCount() { SetRasterThreads(0); }
};

TEST(BoxBlur, MatchesTheWindowMeanForWholeEvenFractionalAndHugeSizes) {
  const Bitmap src = test::RandomBitmap(37, 29, 5, false);
  struct Case {
    double bx, by;
    int passes;
  } cases[] = {{1, 1, 1},     {3, 3, 1},   {2, 2, 1},     {4, 7, 1}, {4.5, 2.25, 1}, {10, 10, 1},
               {100, 100, 1}, {200, 3, 1}, {129, 130, 1}, {3, 3, 3}, {9, 9, 3},      {0, 5, 1}};
  for (const auto& c : cases) {
    Bitmap b = src.Clone();
    BoxBlur(b, c.bx, c.by, c.passes);
    Bitmap want = src.Clone();
    for (int p = 0; p < c.passes; ++p) want = test::RefBlurOnce(want, c.bx, c.by);
    EXPECT_LE(test::MaxChannelDiff(b, want), c.passes) << c.bx << " x " << c.by << " passes " << c.passes;
  }
}

TEST(BoxBlur, WideAndOneWayBlursMatchTheWindowMean) {
  // Windows past the 16-bit lanes: some fit inside the bitmap (columns or rows far from
  // both edges read no repeated edge pixel), some leave it on one side, some on both.
  // Sizes of 1 blur only the other direction.
  struct Case {
    int w, h;
    double bx, by;
  } cases[] = {{311, 23, 200.5, 3},
               {301, 17, 150.25, 1},
               {23, 311, 3, 200.5},
               {17, 290, 1, 131.75},
               {260, 40, 257, 60.25},
               {45, 260, 61, 259},
               {120, 9, 1000, 1000},
               {64, 20, 10, 1},
               {20, 64, 1, 10},
               // Windows past both ends of every column, in 16-bit and 32-bit sums.
               {30, 12, 5, 31},
               {30, 12, 5, 40.5}};
  for (const auto& c : cases) {
    const Bitmap src = test::RandomBitmap(c.w, c.h, 11, false);
    Bitmap b = src.Clone();
    BoxBlur(b, c.bx, c.by, 1);
    EXPECT_LE(test::MaxChannelDiff(b, test::RefBlurOnce(src, c.bx, c.by)), 1)
        << c.w << "x" << c.h << " blurred " << c.bx << " x " << c.by;
  }
}

TEST(BoxBlur, MirroredRowsBlurToTheMirroredResult) {
  // A window and its edge rule are symmetric, so both ends of a row must be treated alike,
  // also where a bright row's running sums have wrapped many times before its right end.
  const int w = 900, h = 64;
  Bitmap src = test::RandomBitmap(w, h, 21, false);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) src.at(x, y) |= 0xC0C0C0C0u;  // bright: sums wrap often
  Bitmap mirrored(w, h);
  for (int x = 0; x < w; ++x)
    for (int y = 0; y < h; ++y) mirrored.at(w - 1 - x, y) = src.at(x, y);
  for (double size : {9.0, 63.0, 100.0, 127.0, 201.0, 255.0}) {
    Bitmap a = src.Clone(), b = mirrored.Clone();
    BoxBlur(a, size, 1, 1);
    BoxBlur(b, size, 1, 1);
    int asymmetric = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) asymmetric += a.at(x, y) != b.at(w - 1 - x, y);
    EXPECT_EQ(asymmetric, 0) << size;
  }
}

TEST(BoxBlur, SameResultOnOneThreadAndOnMany) {
  // Tall enough for several bands, so band halos are exercised.
  const Bitmap src = test::RandomBitmap(50, 700, 6, false);
  for (double size : {5.0, 40.0, 150.0}) {
    Bitmap one = src.Clone(), many = src.Clone();
    {
      ThreadCount t(1);
      BoxBlur(one, size, size, 1);
    }
    {
      ThreadCount t(7);
      BoxBlur(many, size, size, 1);
    }
    EXPECT_TRUE(test::SamePixelsAs(one, many)) << size;
  }
}

TEST(BoxBlur, FlatBitmapStaysFlatAndSubViewsStayInside) {
  Bitmap flat(20, 20, 0x80402010u);
  BoxBlur(flat, 7, 7, 3);
  EXPECT_TRUE(test::SamePixelsAs(flat, Bitmap(20, 20, 0x80402010u)));
  // The widest windows over the brightest pixels: their sums need every bit.
  for (double size : {40000.0, 65536.0, 1e9}) {
    Bitmap white(9, 7, 0xFFFFFFFFu);
    BoxBlur(white, size, size, 1);
    EXPECT_TRUE(test::SamePixelsAs(white, Bitmap(9, 7, 0xFFFFFFFFu))) << size;
  }
  // Blurring a view of the middle leaves the frame alone.
  Bitmap b = test::RandomBitmap(12, 12, 8, true);
  const Bitmap before = b.Clone();
  BoxBlur(b.view().Sub({2, 2, 8, 8}), 5, 5, 1);
  for (int i = 0; i < 12; ++i) {
    EXPECT_EQ(b.at(i, 0), before.at(i, 0));
    EXPECT_EQ(b.at(0, i), before.at(0, i));
    EXPECT_EQ(b.at(i, 11), before.at(i, 11));
    EXPECT_EQ(b.at(11, i), before.at(11, i));
  }
  EXPECT_FALSE(test::SamePixelsAs(b, before));
}

}  // namespace
}  // namespace quarvel
