/*
 * Checks Blend against a slow reference in double arithmetic: Formula gives the blended value of
 * one channel, and Expected weighs it by the two alphas and packs a pixel. The first test compares
 * the two for each mode in kModes. The others use small hand-made bitmaps for transparent and
 * opaque sources, shared pixels and unequal sizes. Blend writes into its first argument, so
 * expected values come from constants or from a copy it has not touched.
 */
#include "raster/blend.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <stdexcept>

#include "pixel_assert.hpp"
#include "raster_reference.hpp"

namespace quarvel {
namespace {

using test::Channel;

// The per-channel formulas, in real arithmetic.
double Formula(BlendMode m, double d, double s) {
  switch (m) {
    case BlendMode::Normal: return s;
    case BlendMode::Add: return std::min(255.0, d + s);
    case BlendMode::Subtract: return std::max(0.0, d - s);
    case BlendMode::Multiply: return d * s / 255;
    case BlendMode::Screen: return 255 - (255 - d) * (255 - s) / 255;
    // The destination picks the branch here, the source in HardLight. With d = 127 and s = 128,
    // Overlay gives 127.498 and HardLight 127.502, which Expected rounds to 127 and 128.
    case BlendMode::Overlay: return d < 128 ? 2 * d * s / 255 : 255 - 2 * (255 - d) * (255 - s) / 255;
    case BlendMode::HardLight: return s < 128 ? 2 * d * s / 255 : 255 - 2 * (255 - d) * (255 - s) / 255;
    case BlendMode::Invert: return 255 - d;
    case BlendMode::Alpha: return d;
  }
  return d;
}

// The expected pixel: blend per channel, then compose with the source's alpha.
Pixel Expected(BlendMode m, Pixel d, Pixel s) {
  const double as = Channel(s, 3) / 255.0, ad = Channel(d, 3) / 255.0;
  if (m == BlendMode::Alpha) {
    // Colour bits stay and only the alphas multiply: 128 with 128 gives 64.
    return (d & 0xFFFFFF) | (static_cast<Pixel>(std::lround(ad * as * 255)) << 24);
  }
  const double ao = as + ad * (1 - as);
  Pixel out = static_cast<Pixel>(std::lround(ao * 255)) << 24;
  if (m == BlendMode::Normal) {
    // Plain source-over of unpremultiplied colours: the destination counts by its alpha.
    for (int c = 0; c < 3 && ao > 0; ++c) {
      // Dividing by ao makes the weighted sum an unpremultiplied colour again. The loop's ao > 0
      // test avoids 0/0 when both pixels are transparent, leaving pixel 0.
      const double v = (as * Channel(s, c) + (1 - as) * ad * Channel(d, c)) / ao;
      out |= static_cast<Pixel>(std::lround(v)) << (8 * c);
    }
    return out;
  }
  for (int c = 0; c < 3; ++c) {
    const double dv = Channel(d, c), sv = Channel(s, c);
    const double b = std::round(Formula(m, dv, sv));
    // The destination's weight ignores ad, unlike in Normal. Multiply with d = 100, s = 50 and
    // source alpha 128 gives b = 20, then 59.84, stored as 60. Both inputs lie in 0..255, so the
    // sum cannot spill into the next channel.
    out |= static_cast<Pixel>(std::lround(as * b + (1 - as) * dv)) << (8 * c);
  }
  return out;
}

const BlendMode kModes[] = {BlendMode::Normal,    BlendMode::Add,    BlendMode::Subtract,
                            BlendMode::Multiply,  BlendMode::Screen, BlendMode::Overlay,
                            BlendMode::HardLight, BlendMode::Invert, BlendMode::Alpha};

TEST(Blend, EveryModeFollowsItsFormulaWithAlphaComposition) {
  // Random pixels, opaque and not, plus values at the overlay/hard-light switch (127/128).
  Bitmap dst = test::RandomBitmap(23, 7, 1, false), src = test::RandomBitmap(23, 7, 2, false);
  for (int x = 0; x < 23; ++x) {
    dst.at(x, 0) = MakePixel(255, 127, 128, x * 11);
    src.at(x, 0) = MakePixel(x < 12 ? 255 : 0, 128, 127, 255 - x * 11);
    src.at(x, 1) |= 0xFF000000u;
  }
  for (BlendMode m : kModes) {
    Bitmap d = dst.Clone();
    Blend(d, src, m);
    for (int y = 0; y < 7; ++y) {
      for (int x = 0; x < 23; ++x) {
        const Pixel want = Expected(m, dst.at(x, y), src.at(x, y));
        for (int c = 0; c < 4; ++c) {
          ASSERT_NEAR(Channel(d.at(x, y), c), Channel(want, c), 1)
              << "mode " << static_cast<int>(m) << " at " << x << "," << y << " channel " << c << std::hex
              << " d=" << dst.at(x, y) << " s=" << src.at(x, y);
        }
      }
    }
  }
}

TEST(Blend, TransparentSourceLeavesDestinationAndOpaqueSourceGivesTheBlend) {
  for (BlendMode m : kModes) {
    // Alpha mode would multiply the destination's alpha by 0, so it cannot leave the pixel
    // unchanged.
    if (m == BlendMode::Alpha) continue;
    Bitmap d(1, 1, 0x80336699u), clear(1, 1, 0x00FFFFFFu);
    Blend(d, clear, m);
    EXPECT_EQ(d.at(0, 0), 0x80336699u) << static_cast<int>(m);
  }
  Bitmap d(1, 1, 0xFF804020u), s(1, 1, 0xFF102030u);
  Blend(d, s, BlendMode::Subtract);
  // 0x80 - 0x10 = 0x70, 0x40 - 0x20 = 0x20, and 0x20 - 0x30 stops at 0.
  EXPECT_EQ(d.at(0, 0), 0xFF702000u);
}

TEST(Blend, SelfBlendReadsTheBitmapAsItWas) {
  Bitmap b(256, 1);
  for (int x = 0; x < 256; ++x) b.at(x, 0) = MakePixel(255, x, 255 - x, x / 2);
  struct Case {
    BlendMode mode;
    std::function<double(double)> f;
  } cases[] = {
      {BlendMode::Multiply, [](double d) { return d * d / 255; }},
      {BlendMode::Screen, [](double d) { return 255 - (255 - d) * (255 - d) / 255; }},
      {BlendMode::Invert, [](double d) { return 255 - d; }},
      {BlendMode::Add, [](double d) { return std::min(255.0, 2 * d); }},
  };
  for (const auto& c : cases) {
    Bitmap s = b.Clone();
    Blend(s, s, c.mode);
    for (int x = 0; x < 256; ++x) {
      for (int ch = 0; ch < 3; ++ch) {
        // The expected value is unrounded, so only the nearest integer passes: Multiply at 100
        // gives 39.2, where 39 passes and 40 fails.
        ASSERT_NEAR(Channel(s.at(x, 0), ch), c.f(Channel(b.at(x, 0), ch)), 0.5 + 1e-9)
            << static_cast<int>(c.mode) << " x=" << x;
      }
      ASSERT_EQ(AlphaOf(s.at(x, 0)), 255);
    }
  }
  // A half-transparent pixel blended onto itself: alpha composes as a + a(1 - a).
  Bitmap h(1, 1, MakePixel(128, 200, 100, 50));
  Blend(h, h, BlendMode::Multiply);
  EXPECT_NEAR(AlphaOf(h.at(0, 0)), 128 + 128 * 127 / 255.0, 1);
}

TEST(Blend, OverlappingSourceIsReadBeforeItIsOverwritten) {
  // Source = the bitmap shifted one column: every pixel must see its right neighbour's old value.
  Bitmap b(8, 2);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 8; ++x) b.at(x, y) = MakePixel(255, 10 * x, 0, 0);
  const Bitmap before = b.Clone();
  BitmapView dst = b.view().Sub({0, 0, 7, 2});
  ConstBitmapView src = ConstBitmapView(b.view()).Sub({1, 0, 7, 2});
  Blend(dst, src, BlendMode::Add);
  // Working right to left in place would break this: at x = 5 the neighbour would already hold 130
  // instead of 60, giving 180 rather than 110.
  for (int x = 0; x < 7; ++x) EXPECT_EQ(RedOf(b.at(x, 0)), std::min(255, 10 * x + 10 * (x + 1))) << x;
  EXPECT_EQ(b.at(7, 0), before.at(7, 0));
}

TEST(Blend, SizeMismatchIsRefusedAndChangesNothing) {
  Bitmap d(4, 4, 0xFF112233u), s(3, 4);
  EXPECT_THROW(Blend(d, s, BlendMode::Multiply), std::invalid_argument);
  // Comparing the whole bitmap shows that the size check comes before the first write.
  EXPECT_TRUE(test::SamePixelsAs(d, Bitmap(4, 4, 0xFF112233u)));
}

}  // namespace
}  // namespace quarvel
