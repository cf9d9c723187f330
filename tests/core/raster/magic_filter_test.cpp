/*
 * Runs HDRWorking on small synthetic pages and checks the result in two ways. FormulaPixel and
 * CheckAgainstFormulas recompute filters 0 to 2 in floating point from a reference blur and allow
 * small rounding differences, while other tests rebuild a filter from the raster operations (blur,
 * subtract, screen, invert, threshold, multiply) and demand equal pixels. The remaining tests hold
 * the rules around a run: with an opaque working copy the page's earlier content leaves no trace,
 * the working copy stays unchanged, the thread count does not alter the pixels, and a size
 * mismatch throws.
 */
#include "raster/magic_filter.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <stdexcept>

#include "pixel_assert.hpp"
#include "raster/bevel_glow.hpp"
#include "raster/blend.hpp"
#include "raster/box_blur.hpp"
#include "raster/draw.hpp"
#include "raster/parallel.hpp"
#include "raster/threshold.hpp"
#include "raster_reference.hpp"

namespace quarvel {
namespace {

using test::Channel;

constexpr int kW = 48, kH = 40;

// Filters 0-2 for an opaque pixel, from the per-channel formulas: X = max(0, Bl - P),
// Z = (255 - X)^2 / 255, cut where red Z >= (155 + v) & 0xFF, then Z^2/255 per multiply.
struct Expect {
  bool cut;
  int channel[3];
};
// Every step is rounded, as it would be when stored in a byte. With blur 200 and pixel 180, X is
// 20 and Z is 235 * 235 / 255 = 217; one multiply then gives 185. A dark mark with blur 150 and
// pixel 50 has X = 100 and Z = 94, well under a threshold of 155, so it is kept.
Expect FormulaPixel(Pixel bl, Pixel p, int threshold_red, bool greater_equal, int multiplies) {
  Expect e{};
  double z[3];
  for (int c = 0; c < 3; ++c) {
    const double x = std::max(0, Channel(bl, c) - Channel(p, c));
    z[c] = std::round((255 - x) * (255 - x) / 255);
    double f = z[c];
    for (int k = 0; k < multiplies; ++k) f = std::round(f * f / 255);
    e.channel[c] = static_cast<int>(f);
  }
  // Channel 2 is red. The test reads Z from before the multiplies, so the same pixels are cut
  // whatever the multiply count.
  e.cut = greater_equal ? z[2] >= threshold_red : z[2] > threshold_red;
  return e;
}

void CheckAgainstFormulas(const Bitmap& page, const Bitmap& working, double blur, int threshold_red, bool ge,
                          int multiplies, int* cut_count = nullptr) {
  const Bitmap bl = test::RefBlurOnce(working, blur, blur);
  int cuts = 0, near_threshold = 0;
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      const Expect e = FormulaPixel(bl.at(x, y), working.at(x, y), threshold_red, ge, multiplies);
      const Pixel got = page.at(x, y);
      // The cut compares one rounded value with the threshold: one unit either side may
      // fall either way after the blur's rounding.
      const Expect lo = FormulaPixel(bl.at(x, y) + 0x010101, working.at(x, y), threshold_red, ge, multiplies);
      // The shift moves each colour byte by one and leaves alpha alone. It cannot carry into a
      // neighbouring byte here, because the synthetic page keeps its colours between 36 and 246.
      const Expect hi = FormulaPixel(bl.at(x, y) - 0x010101, working.at(x, y), threshold_red, ge, multiplies);
      if (lo.cut != hi.cut) {
        ++near_threshold;
        continue;
      }
      if (e.cut) {
        ++cuts;
        // A failed ASSERT returns from this helper only, before cut_count is written, so the
        // caller carries on with the count it started with.
        ASSERT_EQ(got, 0u) << "expected cut at " << x << "," << y;
        continue;
      }
      ASSERT_EQ(AlphaOf(got), 255) << x << "," << y;
      // One unit of blur rounding can move Z by 2: X = 0 gives 255 and X = 1 gives 253. Exact
      // equality would be too strict.
      for (int c = 0; c < 3; ++c) ASSERT_NEAR(Channel(got, c), e.channel[c], 2) << x << "," << y << " c" << c;
    }
  }
  // Skipped pixels are not checked at all, so they must stay under 192 of the 1920 or the
  // comparison would prove little.
  EXPECT_LT(near_threshold, kW * kH / 10);
  if (cut_count) *cut_count = cuts;
}

TEST(MagicFilter, FiltersZeroToTwoFollowTheFormulasAndCutTheGround) {
  const Bitmap working = test::SyntheticPage(kW, kH);
  for (int filter = 0; filter <= 2; ++filter) {
    for (int v : {0, 20, 90}) {
      Bitmap page(kW, kH, 0x12345678u);  // whatever the page held before
      HDRWorking(page, working, filter, v);
      int cuts = 0;
      // The filter number doubles as the multiply count. For v = 90 the blur is 100 wide and the
      // red threshold is 245.
      CheckAgainstFormulas(page, working, 10 + v, (155 + v) & 0xFF, true, filter, &cuts);
      // The light ground goes; the marks stay.
      EXPECT_GT(cuts, kW * kH / 3) << "filter " << filter << " v " << v;
      int kept = 0;
      for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) kept += AlphaOf(page.at(x, y)) == 255;
      EXPECT_GT(kept, kW * kH / 20) << "the marks stay";
    }
  }
}

TEST(MagicFilter, ThresholdUsesOnlyTheLowEightBitsOf155PlusV) {
  const Bitmap working = test::SyntheticPage(kW, kH);
  struct Case {
    int v, red;
  } cases[] = {{100, 255}, {101, 0}, {120, 19}, {0, 155}};
  for (const auto& c : cases) {
    Bitmap page(kW, kH);
    HDRWorking(page, working, 0, c.v);
    CheckAgainstFormulas(page, working, 10 + c.v, c.red, true, 0);
  }
  // 155 + 101 = 256: its low byte is 0, so every pixel passes red >= 0 and is cut.
  Bitmap page(kW, kH);
  HDRWorking(page, working, 0, 101);
  EXPECT_TRUE(test::SamePixelsAs(page, Bitmap(kW, kH, 0)));
  // v = 100: only red exactly 255 is cut.
  HDRWorking(page, working, 0, 100);
  int cut = 0, kept255 = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      // Red Z is 255 only where the blur is no brighter than the pixel, since X = 1 already gives
      // 253. Such pixels must be cut, so none may remain with red 255.
      if (page.at(x, y) == 0)
        ++cut;
      else if (RedOf(page.at(x, y)) == 255)
        ++kept255;
    }
  EXPECT_GT(cut, 0);
  EXPECT_EQ(kept255, 0);
}

TEST(MagicFilter, FiltersThreeAndFourCutWhereRedExceeds224ThenDecorate) {
  const Bitmap working = test::SyntheticPage(kW, kH);
  for (int filter : {3, 4}) {
    Bitmap page(kW, kH);
    // The strength 90 is passed, but the steps below use a fixed blur of 80 and a fixed threshold
    // of 0xE0.
    HDRWorking(page, working, filter, 90);
    // The same steps one raster operation at a time.
    Bitmap want = working.Clone();
    BoxBlur(want, 80, 80, 1);
    Blend(want, working, BlendMode::Subtract);
    // Screening a bitmap with itself and then inverting gives (255 - X)^2 / 255: X = 20 becomes
    // 38, then 217.
    Blend(want, want, BlendMode::Screen);
    Blend(want, want, BlendMode::Invert);
    Threshold(want, ThresholdOp::Greater, 0xE00000, 0xFF0000, 0);
    // Counted before the decoration, because the glow puts colour back on part of the cut ground.
    int cut = 0;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) cut += want.at(x, y) == 0;
    EXPECT_GT(cut, kW * kH / 3);
    if (filter == 3) {
      BevelParams b;
      b.distance = 10;
      b.angle_degrees = 120;
      b.highlight_colour = 0xF0F0F0;
      b.highlight_alpha = 0.7;
      b.shadow_colour = 0x202020;
      b.shadow_alpha = 0.7;
      b.blur_x = b.blur_y = 9;
      b.passes = 3;
      b.type = BevelType::Full;
      Bevel(want, b);
    } else {
      GlowParams g;
      g.colour = 0xE0E0E0;
      g.alpha = 0.7;
      g.blur_x = g.blur_y = 19;
      g.strength = 2;
      g.passes = 3;
      Glow(want, g);
      // Outer glow over cut ground: light grey at most 0.7 opaque.
      int glowing = 0;
      for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
          if (AlphaOf(want.at(x, y)) > 0 && AlphaOf(want.at(x, y)) < 255) {
            ++glowing;
            // 0.7 * 255 is 178.5, which rounds up to 179.
            EXPECT_LE(AlphaOf(want.at(x, y)), 179);
          }
      EXPECT_GT(glowing, 0);
    }
    // The multiply comes last, so it darkens the bevel or glow as well as the marks.
    Blend(want, want, BlendMode::Multiply);
    EXPECT_TRUE(test::SamePixelsAs(page, want)) << "filter " << filter;
  }
}

TEST(MagicFilter, RunEqualsTheTableStepsComposedFromRasterOperations) {
  // A working copy with some translucent pixels takes the general path of every step.
  Bitmap working = test::SyntheticPage(kW, kH);
  for (int x = 0; x < kW; x += 5) working.at(x, 7) = (working.at(x, 7) & 0x00FFFFFF) | 0x80000000u;
  for (int filter = 0; filter <= 2; ++filter) {
    const int v = 35;
    Bitmap page(kW, kH, 0xFF00FF00u);
    HDRWorking(page, working, filter, v);
    Bitmap want(kW, kH, 0xFF00FF00u);
    // The green start colour shows through the translucent pixels of row 7, so both bitmaps must
    // begin with the same content.
    Draw(want, working, {}, true);
    BoxBlur(want, 10 + v, 10 + v, 1);
    Blend(want, working, BlendMode::Subtract);
    Blend(want, want, BlendMode::Screen);
    Blend(want, want, BlendMode::Invert);
    // 155 + 35 = 190 fits in the red byte, so no wrap to eight bits is needed here.
    Threshold(want, ThresholdOp::GreaterEqual, (155 + v) << 16, 0xFF0000, 0);
    for (int k = 0; k < filter; ++k) Blend(want, want, BlendMode::Multiply);
    EXPECT_TRUE(test::SamePixelsAs(page, want)) << filter;
  }
}

TEST(MagicFilter, PlainBlendFiltersIgnoreTheStrength) {
  const Bitmap working = test::SyntheticPage(kW, kH);
  // f5 is overlay of the pixel with itself (100 gives 78, 200 gives 231), f6 multiplies and then
  // adds the original back (100 gives 139, 200 stops at 255), and f7 inverts.
  auto f5 = [](double p) { return p < 128 ? 2 * p * p / 255 : 255 - 2 * (255 - p) * (255 - p) / 255; };
  auto f6 = [](double p) { return std::min(255.0, std::round(p * p / 255) + p); };
  auto f7 = [](double p) { return 255 - p; };
  const std::function<double(double)> formulas[] = {f5, f6, f7};
  for (int filter = 5; filter <= 7; ++filter) {
    Bitmap first(kW, kH);
    HDRWorking(first, working, filter, 0);
    for (int v : {37, 90, 100}) {
      Bitmap again(kW, kH);
      HDRWorking(again, working, filter, v);
      EXPECT_TRUE(test::SamePixelsAs(first, again)) << filter << " v " << v;
    }
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x)
        for (int c = 0; c < 3; ++c)
          ASSERT_NEAR(Channel(first.at(x, y), c), formulas[filter - 5](Channel(working.at(x, y), c)), 1)
              << filter << " at " << x << "," << y;
  }
}

TEST(MagicFilter, RunsStartFromTheWorkingCopyAndNeverPileUp) {
  const Bitmap working = test::SyntheticPage(kW, kH);
  const Bitmap working_before = working.Clone();
  Bitmap page = working.Clone();
  HDRWorking(page, working, 2, 90);
  HDRWorking(page, working, 5, 90);
  Bitmap fresh = working.Clone();
  HDRWorking(fresh, working, 5, 90);
  EXPECT_TRUE(test::SamePixelsAs(page, fresh));
  // The two pages now have different histories, 2-5-1 and 5-1-1. Only the last filter may show.
  HDRWorking(page, working, 1, 90);
  HDRWorking(fresh, working, 1, 90);
  HDRWorking(fresh, working, 1, 90);
  EXPECT_TRUE(test::SamePixelsAs(page, fresh));
  // Numbers outside the filter range leave the plain working copy on the page.
  for (int other : {kMagicFilterCount, -1, 1000}) {
    HDRWorking(page, working, other, 90);
    EXPECT_TRUE(test::SamePixelsAs(page, working)) << other;
  }
  EXPECT_TRUE(test::SamePixelsAs(working, working_before));
}

TEST(MagicFilter, SameResultOnOneThreadAndOnMany) {
  // Tall enough for several bands; some working rows translucent, over an old page that
  // shows through them (the first draw then matters at band edges too).
  Bitmap working = test::SyntheticPage(64, 600, 9);
  for (int y = 0; y < 600; y += 37)
    for (int x = 0; x < 64; x += 3) working.at(x, y) = (working.at(x, y) & 0x00FFFFFF) | 0x60000000u;
  const Bitmap old_page = test::RandomBitmap(64, 600, 10, true);
  for (int filter = 0; filter < kMagicFilterCount; ++filter) {
    Bitmap one = old_page.Clone(), many = old_page.Clone();
    SetRasterThreads(1);
    HDRWorking(one, working, filter, 90);
    SetRasterThreads(6);
    HDRWorking(many, working, filter, 90);
    // The thread count is a global setting, so it goes back to its default before anything is
    // compared.
    SetRasterThreads(0);
    EXPECT_TRUE(test::SamePixelsAs(one, many)) << filter;
    // Equal results could still be equally wrong, so filter 1 is also compared with its separate
    // steps: blur 10 + 90 = 100 and threshold 155 + 90 = 245.
    if (filter == 1) {
      Bitmap want = old_page.Clone();
      Draw(want, working, {}, true);
      BoxBlur(want, 100, 100, 1);
      Blend(want, working, BlendMode::Subtract);
      Blend(want, want, BlendMode::Screen);
      Blend(want, want, BlendMode::Invert);
      Threshold(want, ThresholdOp::GreaterEqual, 245 << 16, 0xFF0000, 0);
      Blend(want, want, BlendMode::Multiply);
      EXPECT_TRUE(test::SamePixelsAs(one, want));
    }
  }
}

TEST(MagicFilter, WorkingCopyOfAnotherSizeIsRefused) {
  const Bitmap working = test::SyntheticPage(kW, kH);
  Bitmap page(kW + 1, kH, 0xFF445566u);
  EXPECT_THROW(HDRWorking(page, working, 1, 90), std::invalid_argument);
  // The refusal must come before any pixel is written: the page keeps its old colour throughout.
  EXPECT_TRUE(test::SamePixelsAs(page, Bitmap(kW + 1, kH, 0xFF445566u)));
}

}  // namespace
}  // namespace quarvel
