#include "raster/bevel_glow.hpp"

#include <gtest/gtest.h>

#include "raster/parallel.hpp"
#include "raster_reference.hpp"

namespace quarvel {
namespace {

// An opaque grey square on a transparent ground.
Bitmap Square(int size, int x0, int y0, int side) {
  Bitmap b(size, size, 0x00000000u);
  for (int y = y0; y < y0 + side; ++y)
    for (int x = x0; x < x0 + side; ++x) b.at(x, y) = MakePixel(255, 128, 128, 128);
  return b;
}

TEST(Glow, OuterGlowPaintsAroundTheShapeAndLeavesItsPixels) {
  Bitmap b = Square(40, 12, 12, 16);
  const Bitmap before = b.Clone();
  GlowParams g;
  g.colour = 0x00FF00;
  g.alpha = 0.5;
  g.blur_x = g.blur_y = 5;
  g.strength = 2;
  g.passes = 1;
  Glow(b, g);
  // The square's own pixels stay.
  for (int y = 12; y < 28; ++y)
    for (int x = 12; x < 28; ++x) ASSERT_EQ(b.at(x, y), before.at(x, y));
  // Just outside the edge: green, partly transparent, at most alpha 0.5.
  const Pixel near = b.at(11, 20);
  EXPECT_EQ(near & 0xFFFFFF, 0x00FF00u);
  EXPECT_GT(AlphaOf(near), 40);
  EXPECT_LE(AlphaOf(near), 128);
  // Fading outward, nothing far away.
  EXPECT_GT(AlphaOf(b.at(11, 20)), AlphaOf(b.at(10, 20)));
  EXPECT_EQ(AlphaOf(b.at(2, 2)), 0);
  // Knockout keeps only the glow: the square itself goes transparent.
  Bitmap k = Square(40, 12, 12, 16);
  g.knockout = true;
  Glow(k, g);
  EXPECT_EQ(AlphaOf(k.at(20, 20)), 0);
  EXPECT_GT(AlphaOf(k.at(11, 20)), 40);
}

TEST(Bevel, LitEdgesGetTheHighlightAndTheOthersTheShadow) {
  Bitmap b = Square(40, 10, 10, 20);
  BevelParams p;
  p.distance = 2;
  p.angle_degrees = 0;  // light travels along +x: it falls on the edges facing -x
  p.highlight_colour = 0xFFFFFF;
  p.highlight_alpha = 1;
  p.shadow_colour = 0x000000;
  p.shadow_alpha = 1;
  p.blur_x = p.blur_y = 3;
  p.passes = 1;
  p.type = BevelType::Full;
  Bevel(b, p);
  EXPECT_GT(RedOf(b.at(10, 20)), 128);  // left edge, inside: lighter
  EXPECT_LT(RedOf(b.at(29, 20)), 128);  // right edge, inside: darker
  EXPECT_EQ(b.at(20, 20), MakePixel(255, 128, 128, 128));  // middle: untouched
  EXPECT_GT(AlphaOf(b.at(9, 20)), 0);   // full: also painted outside
  EXPECT_EQ(b.at(9, 20) & 0xFFFFFF, 0xFFFFFFu);
  EXPECT_EQ(AlphaOf(b.at(2, 20)), 0);
  // Inner paints nothing outside.
  Bitmap inner = Square(40, 10, 10, 20);
  p.type = BevelType::Inner;
  Bevel(inner, p);
  EXPECT_EQ(AlphaOf(inner.at(9, 20)), 0);
  EXPECT_GT(RedOf(inner.at(10, 20)), 128);
}

TEST(BevelGlow, SameResultOnOneThreadAndOnMany) {
  Bitmap src(60, 900, 0);
  for (int y = 0; y < 900; ++y)
    for (int x = 0; x < 60; ++x)
      if ((y / 13 + x / 7) % 3 == 0) src.at(x, y) = MakePixel(255, 40, 60, 80);
  BevelParams p;
  p.distance = 5.5;
  p.angle_degrees = 120;
  p.blur_x = p.blur_y = 4.5;
  p.passes = 3;
  p.type = BevelType::Full;
  GlowParams g;
  g.blur_x = g.blur_y = 10;
  g.passes = 3;
  for (int which = 0; which < 2; ++which) {
    Bitmap one = src.Clone(), many = src.Clone();
    SetRasterThreads(1);
    which == 0 ? Bevel(one, p) : Glow(one, g);
    SetRasterThreads(5);
    which == 0 ? Bevel(many, p) : Glow(many, g);
    SetRasterThreads(0);
    EXPECT_TRUE(SamePixels(one, many)) << which;
  }
}

}  // namespace
}  // namespace quarvel
