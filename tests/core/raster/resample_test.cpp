#include "raster/resample.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <vector>

#include <opencv2/core/utility.hpp>

#include "pixel_assert.hpp"
#include "raster/blend.hpp"
#include "raster/parallel.hpp"
#include "raster_reference.hpp"

namespace quarvel {
namespace {

// The rounded mean, channel by channel, of the four pixels of src at (x, y), (x + d, y),
// (x, y + d) and (x + d, y + d).
Pixel MeanOfFour(const Bitmap& src, int x, int y, int d) {
  Pixel out = 0;
  for (int c = 0; c < 4; ++c) {
    const int s = test::Channel(src.at(x, y), c) + test::Channel(src.at(x + d, y), c) +
                  test::Channel(src.at(x, y + d), c) + test::Channel(src.at(x + d, y + d), c);
    out |= static_cast<Pixel>((s + 2) / 4) << (8 * c);
  }
  return out;
}
Pixel BlockMean(const Bitmap& src, int i, int j) { return MeanOfFour(src, 2 * i, 2 * j, 1); }

TEST(ShrinkOverWhite, EachShownPixelIsTheMeanOfFourSamplesWhereThePictureLies) {
  constexpr Pixel kGreen = 0xFF00FF00u;
  struct Case {
    int n;         // src is n times the shown size: n x n blocks
    int x, y;      // where the shown picture starts
    int at, step;  // within a block, the samples at offsets at and at + step on each axis
  } cases[] = {
      {2, 3, 2, 0, 1},  // a quarter and three quarters of 2 pixels: both of them
      {3, 0, 1, 0, 2},  // of 3 pixels: the first and the last
      {4, 1, 0, 1, 2},  // of 4 pixels: the second and the fourth
  };
  for (const auto& c : cases) {
    const int shown_w = 4, shown_h = 3;
    const Bitmap src = test::RandomBitmap(shown_w * c.n, shown_h * c.n, 21 + c.n, true);
    Bitmap dst(10, 10, kGreen);
    ShrinkOverWhite(dst, src, 1.0 / c.n, 1.0 / c.n, c.x, c.y, nullptr);
    Bitmap want(10, 10, kGreen);  // pixels off the picture are left as they were
    for (int j = 0; j < shown_h; ++j) {
      for (int i = 0; i < shown_w; ++i)
        want.at(c.x + i, c.y + j) = MeanOfFour(src, c.n * i + c.at, c.n * j + c.at, c.step);
    }
    EXPECT_TRUE(test::SamePixelsAs(dst, want)) << "1/" << c.n;
  }
}

TEST(ShrinkOverWhite, TransparentPixelsLendNoColourAndTheMeanLiesOverWhite) {
  constexpr Pixel kRed = 0xFFFF0000u, kClear = 0x000000FFu;  // transparent, blue beneath
  struct Case {
    const char* what;
    Pixel p[4];  // the 2 x 2 block: top-left, top-right, bottom-left, bottom-right
    Pixel want;
  } cases[] = {
      {"transparent", {kClear, kClear, kClear, kClear}, kOpaqueWhite},
      {"half red, half transparent: red at alpha 127.5", {kRed, kClear, kClear, kRed}, 0xFFFF8080u},
      {"translucent red at 128 over white", {0x80FF0000u, 0x80FF0000u, 0x80FF0000u, 0x80FF0000u}, 0xFFFF7F7Fu},
      {"opaque", {kRed, kRed, 0xFF0000FFu, 0xFF0000FFu}, 0xFF800080u},
  };
  for (const auto& c : cases) {
    Bitmap src(2, 2);
    src.at(0, 0) = c.p[0], src.at(1, 0) = c.p[1], src.at(0, 1) = c.p[2], src.at(1, 1) = c.p[3];
    Bitmap dst(1, 1);
    ShrinkOverWhite(dst, src, 0.5, 0.5, 0, 0, nullptr);
    EXPECT_EQ(dst.at(0, 0), c.want) << c.what << std::hex << " got " << dst.at(0, 0);
  }
}

TEST(ShrinkOverWhite, TheEffectIsTheColourMatrixOnTheMeanOverWhite) {
  // Coefficients that 1/1024 steps hold exactly: the integer path gives the matrix's own
  // rounding. Red halved plus 10, green inverted, blue kept, alpha halved.
  const ColorMatrix m = {0.5f, 0,  0, 0,    10,   //
                         0,    -1, 0, 0,    255,  //
                         0,    0,  1, 0,    0,    //
                         0,    0,  0, 0.5f, 0};
  const Bitmap src = test::RandomBitmap(8, 6, 5, true);
  Bitmap dst(4, 3);
  ShrinkOverWhite(dst, src, 0.5, 0.5, 0, 0, &m);
  Bitmap want(4, 3);
  for (int j = 0; j < 3; ++j) {
    for (int i = 0; i < 4; ++i) {
      want.at(i, j) = detail::BlendPixel<BlendMode::Normal>(kOpaqueWhite, ColorMatrixPixel(BlockMean(src, i, j), m));
    }
  }
  EXPECT_TRUE(test::SamePixelsAs(dst, want));

  // An effect that gives alpha to transparent pixels shows them: black, their colour
  // lends nothing, at alpha 128 over white.
  ColorMatrix lift = kIdentityColorMatrix;
  lift[19] = 128;
  Bitmap clear(2, 2, 0x00FF0000u), shown(1, 1);
  ShrinkOverWhite(shown, clear, 0.5, 0.5, 0, 0, &lift);
  EXPECT_EQ(shown.at(0, 0), 0xFF7F7F7Fu) << std::hex << shown.at(0, 0);
}

TEST(OpaqueColorMatrix, IsTheIdentityExactlyAndOtherMatricesWithinAStep) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> coef(-2, 2), offset(-255, 255);
  std::vector<ColorMatrix> matrices = {kIdentityColorMatrix};
  for (int k = 0; k < 20; ++k) {
    ColorMatrix m{};
    for (int i = 0; i < 20; ++i) m[i] = i % 5 == 4 ? offset(rng) : coef(rng);
    matrices.push_back(m);
  }
  for (std::size_t k = 0; k < matrices.size(); ++k) {
    const OpaqueColorMatrix fixed(matrices[k]);
    int worst = 0;
    for (int n = 0; n < 2000; ++n) {
      const Pixel p = rng() | 0xFF000000u;
      const Pixel want = ColorMatrixPixel(p, matrices[k]);
      for (int row = 0; row < 4; ++row) {
        const int c = row == 3 ? 3 : 2 - row;  // rows R, G, B, A; channels B, G, R, A
        worst = std::max(worst, std::abs(fixed.Channel(row, RedOf(p), GreenOf(p), BlueOf(p)) - test::Channel(want, c)));
      }
    }
    EXPECT_LE(worst, k == 0 ? 0 : 1) << "matrix " << k;
  }
}

// Resizing runs on OpenCV's pool: the one thread setting governs it as it governs ours.
TEST(RasterThreads, OneSettingGovernsOpenCvsPoolToo) {
  SetRasterThreads(0);
  const int every_core = cv::getNumThreads();
  for (int n : {1, 3}) {
    SetRasterThreads(n);
    EXPECT_EQ(RasterThreads(), n);
    EXPECT_EQ(cv::getNumThreads(), n);
  }
  SetRasterThreads(0);
  EXPECT_EQ(cv::getNumThreads(), every_core);
}

}  // namespace
}  // namespace quarvel
