#include "raster/bevel_glow.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "pixel_assert.hpp"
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
  EXPECT_GT(RedOf(b.at(10, 20)), 128);                     // left edge, inside: lighter
  EXPECT_LT(RedOf(b.at(29, 20)), 128);                     // right edge, inside: darker
  EXPECT_EQ(b.at(20, 20), MakePixel(255, 128, 128, 128));  // middle: untouched
  EXPECT_GT(AlphaOf(b.at(9, 20)), 0);                      // full: also painted outside
  EXPECT_EQ(b.at(9, 20) & 0xFFFFFF, 0xFFFFFFu);
  EXPECT_EQ(AlphaOf(b.at(2, 20)), 0);
  // Inner paints nothing outside.
  Bitmap inner = Square(40, 10, 10, 20);
  p.type = BevelType::Inner;
  Bevel(inner, p);
  EXPECT_EQ(AlphaOf(inner.at(9, 20)), 0);
  EXPECT_GT(RedOf(inner.at(10, 20)), 128);
}

// The effects straight from their definitions, in doubles: the shape is the alpha (or its
// inverse) blurred by `passes` box means along x and then along y with edge pixels
// repeated, times the strength and at most 255; the bevel's relief is the shape sampled
// bilinearly at p + d*u less the shape at p - d*u.
struct RefShape {
  int w, h;
  std::vector<double> v;
  double at(int x, int y) const {
    return v[static_cast<std::size_t>(std::clamp(y, 0, h - 1)) * w + std::clamp(x, 0, w - 1)];
  }
  double Sample(double x, double y) const {
    const int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
    const double tx = x - x0, ty = y - y0;
    const double a = at(x0, y0) + tx * (at(x0 + 1, y0) - at(x0, y0));
    const double b = at(x0, y0 + 1) + tx * (at(x0 + 1, y0 + 1) - at(x0, y0 + 1));
    return a + ty * (b - a);
  }
};

RefShape MakeRefShape(const Bitmap& b, double bx, double by, int passes, double strength, bool invert) {
  RefShape s{b.width(), b.height(), {}};
  for (int y = 0; y < s.h; ++y)
    for (int x = 0; x < s.w; ++x) s.v.push_back(invert ? 255 - AlphaOf(b.at(x, y)) : AlphaOf(b.at(x, y)));
  auto pass = [&](double size, bool along_x) {
    const int reach = static_cast<int>(std::ceil(size / 2)) + 1;
    std::vector<double> out(s.v.size());
    for (int y = 0; y < s.h; ++y)
      for (int x = 0; x < s.w; ++x) {
        double sum = 0, total = 0;
        for (int o = -reach; o <= reach; ++o) {
          const double wt = test::WindowWeight(size, o);
          sum += wt * (along_x ? s.at(x + o, y) : s.at(x, y + o));
          total += wt;
        }
        out[static_cast<std::size_t>(y) * s.w + x] = sum / total;
      }
    s.v = out;
  };
  for (int p = 0; p < passes; ++p) pass(bx, true);
  for (int p = 0; p < passes; ++p) pass(by, false);
  for (double& x : s.v) x = std::min(255.0, x * strength);
  return s;
}

int Mix(double e, int c, int d) { return static_cast<int>(std::lround(e * c + (1 - e) * d)); }

// Opaque and fully transparent pixels only.
Bitmap RefBevel(const Bitmap& src, const BevelParams& p) {
  const RefShape s = MakeRefShape(src, p.blur_x, p.blur_y, p.passes, p.strength, false);
  const double t = p.angle_degrees * std::numbers::pi / 180;
  const double ox = p.distance * std::cos(t), oy = p.distance * std::sin(t);
  Bitmap out = src.Clone();
  for (int y = 0; y < s.h; ++y)
    for (int x = 0; x < s.w; ++x) {
      const double relief = (s.Sample(x + ox, y + oy) - s.Sample(x - ox, y - oy)) / 255;
      const bool lit = relief > 0;
      const double e =
          std::lround(std::min(1.0, lit ? p.highlight_alpha * relief : -p.shadow_alpha * relief) * 255) / 255.0;
      const Pixel c = lit ? p.highlight_colour : p.shadow_colour, d = src.at(x, y);
      if (e == 0) continue;
      if (AlphaOf(d) == 255 && p.type != BevelType::Outer) {
        out.at(x, y) =
            MakePixel(255, Mix(e, RedOf(c), RedOf(d)), Mix(e, GreenOf(c), GreenOf(d)), Mix(e, BlueOf(c), BlueOf(d)));
      } else if (AlphaOf(d) == 0 && p.type != BevelType::Inner) {
        out.at(x, y) = (static_cast<Pixel>(std::lround(e * 255)) << 24) | (c & 0xFFFFFF);
      }
    }
  return out;
}

Bitmap RefGlow(const Bitmap& src, const GlowParams& p) {
  const RefShape s = MakeRefShape(src, p.blur_x, p.blur_y, p.passes, p.strength, p.inner);
  Bitmap out = src.Clone();
  for (int y = 0; y < s.h; ++y)
    for (int x = 0; x < s.w; ++x) {
      const double e = std::min(1.0, p.alpha * s.at(x, y) / 255);
      const Pixel c = p.colour, d = src.at(x, y);
      if (p.inner && AlphaOf(d) == 255) {
        out.at(x, y) =
            MakePixel(255, Mix(e, RedOf(c), RedOf(d)), Mix(e, GreenOf(c), GreenOf(d)), Mix(e, BlueOf(c), BlueOf(d)));
      } else if (!p.inner && AlphaOf(d) == 0 && std::lround(e * 255) > 0) {
        out.at(x, y) = (static_cast<Pixel>(std::lround(e * 255)) << 24) | (c & 0xFFFFFF);
      }
    }
  return out;
}

// Largest difference of alpha or of alpha-weighted colour (the colour of a transparent
// pixel shows nowhere).
int MaxVisibleDiff(const Bitmap& a, const Bitmap& b) {
  int d = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      const Pixel p = a.at(x, y), q = b.at(x, y);
      d = std::max(d, std::abs(int{AlphaOf(p)} - int{AlphaOf(q)}));
      for (int c = 0; c < 3; ++c) {
        const double wp = test::Channel(p, c) * AlphaOf(p) / 255.0, wq = test::Channel(q, c) * AlphaOf(q) / 255.0;
        d = std::max(d, static_cast<int>(std::ceil(std::abs(wp - wq) - 1e-9)));
      }
    }
  return d;
}

// Opaque blobs of several greys on a transparent ground, `margin` pixels from every edge.
Bitmap Blobs(int size, int margin, unsigned seed) {
  Bitmap b(size, size, 0);
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> pos(margin, size - margin - 1), len(2, 14), grey(20, 235);
  for (int k = 0; k < 12; ++k) {
    const int x0 = pos(rng), y0 = pos(rng), w = len(rng), h = len(rng), g = grey(rng);
    for (int y = y0; y < std::min(y0 + h, size - margin); ++y)
      for (int x = x0; x < std::min(x0 + w, size - margin); ++x) b.at(x, y) = MakePixel(255, g, 255 - g, g / 2);
  }
  return b;
}

// The effect paints something, and within 2 of its reference everywhere.
template <class Params>
void ExpectNearReference(const Bitmap& src, const Params& p, void (*effect)(BitmapView, const Params&),
                         Bitmap (*reference)(const Bitmap&, const Params&)) {
  Bitmap got = src.Clone();
  effect(got, p);
  EXPECT_LE(MaxVisibleDiff(got, reference(src, p)), 2) << "blur " << p.blur_x << ", " << p.passes << " passes";
  EXPECT_FALSE(test::SamePixelsAs(got, src));
}

TEST(BevelGlow, MatchTheirDefinitionsWithinTwoSteps) {
  struct BevelCase {
    double blur, distance, angle, strength;
    int passes;
    BevelType type;
  };
  // The magic filter's own bevel, fractional windows, other angles and types.
  for (const BevelCase& c :
       {BevelCase{9, 10, 120, 1, 3, BevelType::Full}, BevelCase{4.5, 5.5, 120, 1, 3, BevelType::Full},
        BevelCase{2.3, 2, 45, 1.5, 1, BevelType::Inner}, BevelCase{6, 3, 300, 0.8, 2, BevelType::Outer},
        BevelCase{10, 1, 200, 1, 3, BevelType::Full}}) {
    const Bitmap src = Blobs(100, 2, static_cast<unsigned>(c.blur * 10));
    BevelParams p;
    p.blur_x = p.blur_y = c.blur;
    p.distance = c.distance;
    p.angle_degrees = c.angle;
    p.strength = c.strength;
    p.passes = c.passes;
    p.type = c.type;
    p.highlight_colour = 0xF0F0F0;
    p.highlight_alpha = 0.7;
    p.shadow_colour = 0x202020;
    p.shadow_alpha = 0.7;
    ExpectNearReference(src, p, Bevel, RefBevel);
  }
  struct GlowCase {
    double blur, strength;
    int passes;
    bool inner;
  };
  // The magic filter's glow, a fractional window, an inner glow, and a window too wide
  // for 16-bit sums.
  for (const GlowCase& c :
       {GlowCase{19, 2, 3, false}, GlowCase{5.5, 1.5, 2, false}, GlowCase{3, 1, 1, true}, GlowCase{300, 3, 1, false}}) {
    const Bitmap src = Blobs(100, 2, static_cast<unsigned>(c.blur * 10) + 1);
    GlowParams p;
    p.blur_x = p.blur_y = c.blur;
    p.strength = c.strength;
    p.passes = c.passes;
    p.inner = c.inner;
    p.colour = 0xE0E0E0;
    p.alpha = 0.7;
    ExpectNearReference(src, p, Glow, RefGlow);
  }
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
    EXPECT_TRUE(test::SamePixelsAs(one, many)) << which;
  }
}

}  // namespace
}  // namespace quarvel
