#include "raster/draw.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include "pixel_assert.hpp"
#include "raster_reference.hpp"

namespace quarvel {
namespace {

using test::Channel;

TEST(Draw, QuarterTurnsPlacePixelsWhereTheTurnSends) {
  const int w = 5, h = 3;
  const Bitmap src = test::RandomBitmap(w, h, 11, true);
  struct Case {
    int turns, out_w, out_h;
    std::function<std::pair<int, int>(int, int)> where;  // source (x, y) -> destination
  } cases[] = {
      {0, w, h,
       [](int x, int y) {
         return std::pair{x, y};
       }},
      {1, h, w,
       [](int x, int y) {
         return std::pair{h - 1 - y, x};
       }},  // 90 degrees clockwise
      {2, w, h,
       [](int x, int y) {
         return std::pair{w - 1 - x, h - 1 - y};
       }},
      {3, h, w,
       [](int x, int y) {
         return std::pair{y, w - 1 - x};
       }},  // 90 degrees anticlockwise
      {-1, h, w,
       [](int x, int y) {
         return std::pair{y, w - 1 - x};
       }},
  };
  for (const auto& c : cases) {
    for (bool smooth : {false, true}) {
      Bitmap dst(c.out_w, c.out_h, 0);
      Draw(dst, src, Transform::Turned(c.turns, w, h), smooth);
      for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
          const auto [dx, dy] = c.where(x, y);
          ASSERT_EQ(dst.at(dx, dy), src.at(x, y))
              << "turns " << c.turns << " smooth " << smooth << " at " << x << "," << y;
        }
      }
    }
  }
}

TEST(Draw, TranslationAndScaleSampleNearestOrBilinear) {
  Bitmap src(2, 1);
  src.at(0, 0) = MakePixel(255, 0, 0, 0);
  src.at(1, 0) = MakePixel(255, 200, 100, 50);
  {
    // Integer translation: an exact copy at the new place; the rest untouched.
    Bitmap dst(4, 3, 0xFF0000FFu);
    Draw(dst, src, Transform::Translated(1, 2), true);
    EXPECT_EQ(dst.at(1, 2), src.at(0, 0));
    EXPECT_EQ(dst.at(2, 2), src.at(1, 0));
    EXPECT_EQ(dst.at(0, 2), 0xFF0000FFu);
    EXPECT_EQ(dst.at(1, 1), 0xFF0000FFu);
  }
  {
    // Half a pixel to the right: with smoothing the covered centre lies between the two pixels.
    Bitmap dst(3, 1, 0xFF000000u);
    Draw(dst, src, Transform::Translated(0.5, 0), true);
    EXPECT_EQ(dst.at(1, 0), MakePixel(255, 100, 50, 25));
    Bitmap near(3, 1, 0xFF000000u);
    Draw(near, src, Transform::Translated(0.5, 0), false);
    EXPECT_EQ(near.at(1, 0), src.at(1, 0));  // centre 1.5 lands on source 1.0: pixel 1
  }
  {
    // Scale 2 without smoothing repeats pixels; with smoothing it ramps between them.
    Bitmap dst(4, 1, 0);
    Draw(dst, src, Transform::Scaled(2, 1), false);
    EXPECT_EQ(dst.at(0, 0), src.at(0, 0));
    EXPECT_EQ(dst.at(1, 0), src.at(0, 0));
    EXPECT_EQ(dst.at(2, 0), src.at(1, 0));
    Bitmap smooth(4, 1, 0);
    Draw(smooth, src, Transform::Scaled(2, 1), true);
    // Centres map to source 0.25, 0.75, 1.25, 1.75: weights 0, .25, .75, 1 of the second pixel.
    EXPECT_EQ(RedOf(smooth.at(0, 0)), 0);
    EXPECT_EQ(RedOf(smooth.at(1, 0)), 50);
    EXPECT_EQ(RedOf(smooth.at(2, 0)), 150);
    EXPECT_EQ(RedOf(smooth.at(3, 0)), 200);
  }
}

TEST(Draw, ComposesSourceOver) {
  Bitmap dst(1, 1, MakePixel(255, 100, 100, 100));
  Bitmap src(1, 1, MakePixel(64, 255, 0, 100));
  Draw(dst, src, {}, false);
  const double a = 64 / 255.0;
  EXPECT_NEAR(RedOf(dst.at(0, 0)), a * 255 + (1 - a) * 100, 1);
  EXPECT_NEAR(GreenOf(dst.at(0, 0)), (1 - a) * 100, 1);
  EXPECT_EQ(AlphaOf(dst.at(0, 0)), 255);
  Bitmap clear(1, 1, MakePixel(0, 0, 0, 0));
  Bitmap half(1, 1, MakePixel(100, 10, 20, 30));
  Draw(clear, half, {}, true);
  EXPECT_EQ(clear.at(0, 0), half.at(0, 0));  // over nothing, the source as it is
}

TEST(Draw, ShrinkingKeepsTheMeanAndSelfDrawReadsTheOldPixels) {
  // A fitting-style shrink: a flat picture stays flat.
  Bitmap flat(40, 30, MakePixel(255, 90, 120, 150));
  Bitmap small(24, 18);
  Draw(small, flat, Transform::Scaled(0.6, 0.6), true);
  EXPECT_TRUE(test::SamePixelsAs(small, Bitmap(24, 18, MakePixel(255, 90, 120, 150))));
  // Drawing a bitmap onto itself one pixel to the right shifts the old content.
  Bitmap b(4, 1);
  for (int x = 0; x < 4; ++x) b.at(x, 0) = MakePixel(255, x, 0, 0);
  Draw(b, b, Transform::Translated(1, 0), false);
  for (int x = 1; x < 4; ++x) EXPECT_EQ(RedOf(b.at(x, 0)), x - 1);
  EXPECT_THROW(Draw(b, flat, Transform::Scaled(0, 1), true), std::invalid_argument);
}

}  // namespace
}  // namespace quarvel
