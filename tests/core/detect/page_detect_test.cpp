// Finding the sheet in made-up photos whose corners are known, and saying so when there is
// none.
#include "detect/page_detect.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <opencv2/core.hpp>
#include <string>
#include <vector>

#include "detect/detect_reduce.hpp"
#include "page_photo.hpp"
#include "raster/cv_view.hpp"

namespace quarvel::detect {
namespace {

using test::PhotoKind;

// The largest distance between corresponding corners.
double WorstCorner(const Quad& a, const Quad& b) {
  double worst = 0;
  for (size_t i = 0; i < 4; ++i) worst = std::max(worst, std::hypot(a[i].x - b[i].x, a[i].y - b[i].y));
  return worst;
}

std::string Describe(const Quad& q) {
  std::string s;
  for (const Point& p : q) s += "(" + std::to_string(p.x) + ", " + std::to_string(p.y) + ") ";
  return s;
}

void ExpectNotFound(const PageDetection& d, int w, int h) {
  EXPECT_FALSE(d.found);
  EXPECT_TRUE(IsWholePicture(d.quad, w, h)) << Describe(d.quad);
  EXPECT_GE(d.confidence, 0);
  EXPECT_LT(d.confidence, 0.5);
}

struct KindCase {
  PhotoKind kind;
  unsigned seed;
};

class DetectKinds : public ::testing::TestWithParam<KindCase> {};

// Every background kind, a few seeds each: the corners within 1 % of the diagonal, in order.
TEST_P(DetectKinds, FindsTheCornersOfTheSheet) {
  const int w = 1200, h = 900;
  const auto photo = test::MakePagePhoto(GetParam().kind, GetParam().seed, w, h);
  const PageDetection d = DetectPage(photo.photo.view());
  ASSERT_TRUE(d.found);
  EXPECT_GE(d.confidence, 0.5);
  EXPECT_LE(d.confidence, 1);
  EXPECT_TRUE(IsClockwise(d.quad));
  EXPECT_LT(WorstCorner(d.quad, photo.truth), 0.01 * std::hypot(w, h))
      << "found " << Describe(d.quad) << "\ntruth " << Describe(photo.truth);
}

std::vector<KindCase> AllKinds() {
  std::vector<KindCase> cases;
  for (const PhotoKind kind : test::kPhotoKinds)
    for (const unsigned seed : {3u, 4u, 5u}) cases.push_back({kind, seed});
  return cases;
}

std::string CaseName(const ::testing::TestParamInfo<KindCase>& param_info) {
  std::string name(test::PhotoKindName(param_info.param.kind));
  std::replace(name.begin(), name.end(), ' ', '_');
  return name + "_" + std::to_string(param_info.param.seed);
}

INSTANTIATE_TEST_SUITE_P(Photos, DetectKinds, ::testing::ValuesIn(AllKinds()), CaseName);

// The sides are fitted on the full picture, not only on the reduced copy: on plain desks the
// corners land within a pixel or two, far finer than one reduced pixel.
TEST(DetectPage, FitsTheSidesFinerThanTheReducedCopy) {
  const int w = 2400, h = 1800;  // reduced by 4
  for (const PhotoKind kind : {PhotoKind::kDarkDesk, PhotoKind::kWood}) {
    const auto photo = test::MakePagePhoto(kind, 11, w, h);
    const PageDetection d = DetectPage(photo.photo.view());
    ASSERT_TRUE(d.found) << test::PhotoKindName(kind);
    EXPECT_LT(WorstCorner(d.quad, photo.truth), 2.5)
        << test::PhotoKindName(kind) << "\nfound " << Describe(d.quad) << "\ntruth " << Describe(photo.truth);
  }
}

// A phone's full-size picture.
TEST(DetectPage, FindsTheSheetInATwelveMegapixelPhoto) {
  const int w = 4000, h = 3000;
  const auto photo = test::MakePagePhoto(PhotoKind::kWood, 7, w, h);
  const PageDetection d = DetectPage(photo.photo.view());
  ASSERT_TRUE(d.found);
  EXPECT_LT(WorstCorner(d.quad, photo.truth), 0.01 * std::hypot(w, h))
      << "found " << Describe(d.quad) << "\ntruth " << Describe(photo.truth);
}

// The corner cut off by the frame comes back outside the picture, where the sides meet.
TEST(DetectPage, PutsACornerCutOffByTheFrameOutsideThePicture) {
  const int w = 1200, h = 900;
  for (const unsigned seed : {1u, 2u}) {
    const auto photo = test::MakePagePhoto(PhotoKind::kCornerOut, seed, w, h);
    const PageDetection d = DetectPage(photo.photo.view());
    ASSERT_TRUE(d.found);
    const auto outside = [w, h](const Point& p) { return p.x < 0 || p.y < 0 || p.x > w || p.y > h; };
    EXPECT_TRUE(std::any_of(photo.truth.begin(), photo.truth.end(), outside));
    EXPECT_TRUE(std::any_of(d.quad.begin(), d.quad.end(), outside)) << Describe(d.quad);
    EXPECT_LT(WorstCorner(d.quad, photo.truth), 0.01 * std::hypot(w, h));
  }
}

// Pictures without a sheet: a desk or a wall with a mug and a pen, one colour, pure noise.
TEST(DetectPage, FindsNothingWhereThereIsNoSheet) {
  const int w = 1200, h = 900;
  for (const unsigned seed : {0u, 1u, 2u, 3u, 4u, 5u}) {
    SCOPED_TRACE(seed);
    const Bitmap photo = test::MakePagelessPhoto(seed, w, h);
    ExpectNotFound(DetectPage(photo.view()), w, h);
  }
  const Bitmap grey(w, h, MakePixel(255, 128, 128, 128));
  ExpectNotFound(DetectPage(grey.view()), w, h);
  Bitmap noise = Bitmap::ForOverwrite(w, h);
  cv::Mat m = AsMat(noise.view());
  cv::RNG(7).fill(m, cv::RNG::UNIFORM, 0, 256);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) noise.at(x, y) |= 0xFF000000u;
  ExpectNotFound(DetectPage(noise.view()), w, h);
}

// Odd shapes and transparency: an answer, quickly, and no page.
TEST(DetectPage, CopesWithOddPictures) {
  struct Size {
    int w, h;
  };
  for (const Size s : {Size{1, 1}, Size{1, 10000}, Size{10000, 1}, Size{3, 3}, Size{17, 17}, Size{640, 2}}) {
    SCOPED_TRACE(std::to_string(s.w) + "x" + std::to_string(s.h));
    const Bitmap b(s.w, s.h, MakePixel(255, 90, 60, 30));
    ExpectNotFound(DetectPage(b.view()), s.w, s.h);
  }
  const PageDetection empty = DetectPage(ConstBitmapView());
  EXPECT_FALSE(empty.found);
  const Bitmap clear(800, 600, kTransparent);  // shows as white
  ExpectNotFound(DetectPage(clear.view()), 800, 600);
}

// Transparent pixels are seen as they show, over white: a sheet on a desk whose top rows
// are transparent is still found.
TEST(DetectPage, SeesTransparentPixelsOverWhite) {
  const int w = 1200, h = 900;
  auto photo = test::MakePagePhoto(PhotoKind::kDarkDesk, 2, w, h);
  double top = h;
  for (const Point& p : photo.truth) top = std::min(top, p.y);
  ASSERT_GT(top, 20);
  for (int y = 0; y < static_cast<int>(top) - 10; ++y)
    for (int x = 0; x < w; ++x) photo.photo.at(x, y) &= 0x00FFFFFFu;
  const PageDetection d = DetectPage(photo.photo.view());
  ASSERT_TRUE(d.found);
  EXPECT_LT(WorstCorner(d.quad, photo.truth), 0.01 * std::hypot(w, h));
}

// The reduced copy: the smallest integer factor, whole blocks only, each pixel its block's
// mean, transparency over white.
TEST(ReduceForDetection, AveragesWholeBlocks) {
  struct Case {
    int w, h, long_side, factor, out_w, out_h;
  };
  for (const Case c : {Case{1300, 700, 640, 3, 433, 233}, Case{640, 480, 640, 1, 640, 480},
                       Case{4000, 3000, 640, 7, 571, 428}, Case{5, 2000, 640, 4, 1, 500}}) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    Bitmap b(c.w, c.h);
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < c.w; ++x) b.at(x, y) = MakePixel(255, (x / c.factor) % 7 * 30, (y / c.factor) % 5 * 50, 9);
    const Reduced r = ReduceForDetection(b.view(), c.long_side);
    EXPECT_EQ(r.factor, c.factor);
    ASSERT_EQ(r.bgr.cols, c.out_w);
    ASSERT_EQ(r.bgr.rows, c.out_h);
    for (const auto& [x, y] :
         {std::pair{0, 0}, std::pair{c.out_w - 1, c.out_h - 1}, std::pair{c.out_w / 2, c.out_h / 3}}) {
      const cv::Vec3b p = r.bgr.at<cv::Vec3b>(y, x);
      EXPECT_EQ(p[0], 9);
      EXPECT_EQ(p[1], y % 5 * 50);
      EXPECT_EQ(p[2], x % 7 * 30);
    }
  }
  // Half a block black, half transparent: the mean of black and white.
  Bitmap b(8, 8, kTransparent);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 4; ++x) b.at(x, y) = MakePixel(255, 0, 0, 0);
  const Reduced r = ReduceForDetection(b.view(), 1);
  ASSERT_EQ(r.bgr.cols, 1);
  EXPECT_NEAR(r.bgr.at<cv::Vec3b>(0, 0)[1], 128, 1);
}

}  // namespace
}  // namespace quarvel::detect
