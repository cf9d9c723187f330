// Flattening a page seen in perspective, the quad's helpers, and placing a flattened page.
#include "detect/straighten.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <opencv2/imgproc.hpp>

#include "detect/quad.hpp"
#include "pixel_assert.hpp"
#include "raster/cv_view.hpp"
#include "raster/resample.hpp"
#include "scanner/placement.hpp"

namespace quarvel::detect {
namespace {

// A page with smooth colour waves and a few dark blocks: resampling it twice changes little,
// and a wrong mapping (shifted, mirrored, turned) changes a lot.
Bitmap FlatPage(int w, int h) {
  Bitmap page(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const double r = 128 + 100 * std::sin(x / 23.0) * std::cos(y / 31.0);
      const double g = 128 + 100 * std::cos(x / 37.0 + y / 53.0);
      const double b = 128 + 100 * std::sin((x + 2 * y) / 41.0);
      page.at(x, y) = MakePixel(255, static_cast<unsigned>(r), static_cast<unsigned>(g), static_cast<unsigned>(b));
    }
  for (int y = h / 8; y < h / 4; ++y)
    for (int x = w / 8; x < w / 2; ++x) page.at(x, y) = MakePixel(255, 20, 20, 30);
  return page;
}

// Draws `page` into a w x h picture of grey so that its corners land on `quad`.
Bitmap PhotoOf(const Bitmap& page, const Quad& quad, int w, int h) {
  Bitmap photo(w, h);
  photo.view().Fill(MakePixel(255, 60, 70, 80));
  const float pw = static_cast<float>(page.width()), ph = static_cast<float>(page.height());
  const cv::Point2f from[4] = {{-0.5f, -0.5f}, {pw - 0.5f, -0.5f}, {pw - 0.5f, ph - 0.5f}, {-0.5f, ph - 0.5f}};
  cv::Point2f to[4];
  for (size_t i = 0; i < 4; ++i) to[i] = {static_cast<float>(quad[i].x - 0.5), static_cast<float>(quad[i].y - 0.5)};
  cv::Mat out = AsMat(photo);
  cv::warpPerspective(AsConstMat(page), out, cv::getPerspectiveTransform(from, to), out.size(), cv::INTER_LINEAR,
                      cv::BORDER_TRANSPARENT);
  return photo;
}

// Mean and largest channel difference over the inside of two same-sized bitmaps (a margin
// of `margin` pixels left out, where the picture's edge was resampled against background).
struct Difference {
  double mean = 0;
  double far_off = 0;  // the share of channel values more than 40 apart
};
Difference Compare(ConstBitmapView a, ConstBitmapView b, int margin) {
  Difference d;
  long long sum = 0, n = 0, far = 0;
  for (int y = margin; y < a.height() - margin; ++y)
    for (int x = margin; x < a.width() - margin; ++x) {
      const Pixel p = a.at(x, y), q = b.at(x, y);
      for (int shift : {0, 8, 16}) {
        const int diff = std::abs(static_cast<int>((p >> shift) & 0xFF) - static_cast<int>((q >> shift) & 0xFF));
        sum += diff;
        ++n;
        far += diff > 40;
      }
    }
  d.mean = n ? static_cast<double>(sum) / static_cast<double>(n) : 0;
  d.far_off = n ? static_cast<double>(far) / static_cast<double>(n) : 0;
  return d;
}

const Quad kTilted{Point{140, 60}, Point{690, 110}, Point{640, 560}, Point{90, 500}};
const Quad kPerspective{Point{220, 70}, Point{580, 90}, Point{700, 560}, Point{80, 520}};

TEST(Straighten, TakesThePageBackOutOfItsQuad) {
  const Bitmap page = FlatPage(300, 420);
  for (const Quad& quad : {kTilted, kPerspective}) {
    const Bitmap photo = PhotoOf(page, quad, 800, 620);
    const Bitmap flat = Straighten(photo, quad, 0, {300, 420});
    ASSERT_EQ(flat.width(), 300);
    ASSERT_EQ(flat.height(), 420);
    const Difference d = Compare(flat, page, 4);
    EXPECT_LT(d.mean, 0.3);       // half a pixel off gives about 0.6
    EXPECT_LT(d.far_off, 0.005);  // sharp edges only
    // Every pixel is opaque, as the editor's pages are.
    for (int y = 0; y < flat.height(); ++y)
      for (int x = 0; x < flat.width(); ++x) ASSERT_EQ(AlphaOf(flat.at(x, y)), 255);
  }
}

TEST(Straighten, QuarterTurnsTurnThePage) {
  const Bitmap page = FlatPage(300, 420);
  const Bitmap photo = PhotoOf(page, kPerspective, 800, 620);
  const Bitmap upright = Straighten(photo, kPerspective, 0, {300, 420});
  Bitmap expected = upright.Clone();
  for (int turns = 1; turns <= 4; ++turns) {
    Bitmap next(expected.height(), expected.width());
    TurnClockwise(next, expected);
    expected = std::move(next);
    const bool sideways = turns % 2 == 1;
    const Bitmap turned = Straighten(photo, kPerspective, turns, {sideways ? 420 : 300, sideways ? 300 : 420});
    SCOPED_TRACE(turns);
    ASSERT_EQ(turned.width(), expected.width());
    const Difference d = Compare(turned, expected, 0);
    EXPECT_LT(d.mean, 0.05);  // the same samples, up to rounding of the mapping
    EXPECT_EQ(d.far_off, 0);
  }
  // Counter-clockwise counts are the clockwise ones the other way round.
  EXPECT_TRUE(test::SamePixelsAs(Straighten(photo, kPerspective, -1, {420, 300}),
                                 Straighten(photo, kPerspective, 3, {420, 300})));
}

TEST(Straighten, PartsOutsideThePictureComeOutWhite) {
  Bitmap photo(200, 200);
  photo.view().Fill(MakePixel(255, 10, 10, 10));
  const Quad beyond{Point{100, 0}, Point{300, 0}, Point{300, 200}, Point{100, 200}};  // half outside
  const Bitmap flat = Straighten(photo, beyond, 0, {200, 200});
  EXPECT_EQ(flat.at(50, 100), MakePixel(255, 10, 10, 10));
  EXPECT_EQ(flat.at(150, 100), kOpaqueWhite);
}

// The four corners of a w x h sheet (centred on the origin) after a turn about x, y and z and a
// move to distance `distance`, seen by a camera of focal length f centred on a W x H picture.
Quad Projected(double w, double h, double ax, double ay, double az, double distance, double f, int W, int H) {
  const double rad = std::numbers::pi / 180;
  const double cx = std::cos(ax * rad), sx = std::sin(ax * rad), cy = std::cos(ay * rad), sy = std::sin(ay * rad);
  const double cz = std::cos(az * rad), sz = std::sin(az * rad);
  Quad q;
  const double xs[4] = {-w / 2, w / 2, w / 2, -w / 2}, ys[4] = {-h / 2, -h / 2, h / 2, h / 2};
  for (size_t i = 0; i < 4; ++i) {
    double x = xs[i] * cz - ys[i] * sz, y = xs[i] * sz + ys[i] * cz, z = 0;
    const double y1 = y * cx - z * sx, z1 = y * sx + z * cx;
    const double x2 = x * cy + z1 * sy, z2 = -x * sy + z1 * cy;
    q[i] = Point{W / 2.0 + f * x2 / (z2 + distance), H / 2.0 + f * y1 / (z2 + distance)};
  }
  return q;
}

TEST(Straighten, EstimatesTheSheetsProportionsFromItsPerspective) {
  struct Pose {
    double w, h, ax, ay, az;
  };
  // Sheets of A4, Letter, a receipt and a square card, tilted up to 35 degrees.
  const Pose poses[] = {{210, 297, 30, 0, 5},  {210, 297, 0, 35, -10},  {216, 279, 25, 20, 0},
                        {80, 250, -30, 10, 3}, {150, 150, 20, -25, 40}, {297, 210, 35, 5, 0}};
  for (const Pose& p : poses) {
    const Quad quad = Projected(p.w, p.h, p.ax, p.ay, p.az, 450, 3200, 4000, 3000);
    SCOPED_TRACE(testing::Message() << p.w << "x" << p.h << " turned " << p.ax << "," << p.ay << "," << p.az);
    ASSERT_TRUE(IsConvex(quad));
    EXPECT_NEAR(EstimateAspect(quad, 4000, 3000) / (p.w / p.h), 1.0, 0.02);
    // The mean of opposite sides alone is far off at these angles for some of them; the
    // estimate must not be.
  }
}

TEST(Straighten, SnapsToCommonProportionsOnlyWhenClose) {
  // An upright rectangle has no perspective: its sides give the ratio.
  const auto size_of = [](double w, double h) {
    return StraightenedSize(Quad{Point{100, 100}, Point{100 + w, 100}, Point{100 + w, 100 + h}, Point{100, 100 + h}},
                            5000, 5000);
  };
  const PageSize a4 = size_of(1000, 1000 * 1.43);  // within 3 % of A4: A4 exactly
  EXPECT_NEAR(static_cast<double>(a4.height) / a4.width, std::sqrt(2.0), 0.002);
  const PageSize letter = size_of(850, 1110);  // within 3 % of Letter
  EXPECT_NEAR(static_cast<double>(letter.height) / letter.width, 11 / 8.5, 0.002);
  const PageSize odd = size_of(1000, 1600);  // 1.6: kept as it is
  EXPECT_EQ(odd.width, 1000);
  EXPECT_EQ(odd.height, 1600);
  const PageSize wide = size_of(1414, 1000);  // landscape A4 stays landscape
  EXPECT_GT(wide.width, wide.height);
  // At least one pixel, however thin.
  const PageSize thin = size_of(0.2, 50);
  EXPECT_GE(thin.width, 1);
}

TEST(Quad, OrdersCornersClockwiseFromTheTopLeft) {
  const Quad expected = kPerspective;
  const Quad shuffled{kPerspective[2], kPerspective[0], kPerspective[3], kPerspective[1]};
  EXPECT_EQ(OrderCorners(shuffled), expected);
  EXPECT_TRUE(IsClockwise(expected));
  EXPECT_FALSE(IsClockwise(Quad{expected[0], expected[3], expected[2], expected[1]}));
  EXPECT_DOUBLE_EQ(QuadArea(WholePicture(30, 20)), 600);
  // Turning the page once makes its bottom-left the top-left.
  EXPECT_EQ(TurnCorners(expected, 1)[0], expected[3]);
  EXPECT_EQ(TurnCorners(expected, -1), TurnCorners(expected, 3));
  EXPECT_EQ(TurnCorners(expected, 4), expected);
}

TEST(Quad, ParsesEightNumbersOfAConvexClockwiseQuad) {
  std::string error;
  const auto quad = ParseCorners("10,20,110.5,20,110.5,220,10,220", &error);
  ASSERT_TRUE(quad) << error;
  EXPECT_EQ((*quad)[1], (Point{110.5, 20}));
  struct Bad {
    const char* text;
    const char* why;
  };
  const Bad bad[] = {
      {"", "eight numbers"},
      {"10,20,110,20,110,220,10", "eight numbers"},
      {"10,20,110,20,110,220,10,220,5", "eight numbers"},
      {"10,20,110,20,110,220,10,220,", "eight numbers"},
      {"10;20,110,20,110,220,10,220", "eight numbers"},
      {"10,20,110,20,110,220,10,nan", "eight numbers"},
      {"10,20,110,20,10,220,110,220", "convex"},     // crossed
      {"10,20,10,220,110,220,110,20", "clockwise"},  // counter-clockwise
      {"0,0,10,0,20,0,0,10", "convex"},              // three in a row
  };
  for (const Bad& b : bad) {
    error.clear();
    EXPECT_FALSE(ParseCorners(b.text, &error)) << b.text;
    EXPECT_NE(error.find(b.why), std::string::npos) << b.text << ": " << error;
  }
}

// ---- placing ----

EditorPicture PictureOf(Bitmap bitmap) {
  EditorPicture p;
  p.original_width = bitmap.width();
  p.original_height = bitmap.height();
  p.bitmap = std::move(bitmap);
  return p;
}

TEST(PlaceStraightened, TheWholePictureUnturnedIsPlacedAsTheFittingPlacesIt) {
  const Bitmap photo = PhotoOf(FlatPage(300, 420), kPerspective, 1600, 1200);
  PageEditor plain(EditorKind::PaperSingle, 1080, 1920), flattened(EditorKind::PaperSingle, 1080, 1920);
  plain.loaderCompleted(photo, 0, photo.width(), photo.height());
  PlaceStraightened(flattened, PictureOf(photo.Clone()), WholePicture(1600, 1200), 0);
  ASSERT_TRUE(flattened.has_page());
  EXPECT_EQ(flattened.scan_width, plain.scan_width);
  EXPECT_TRUE(test::SamePixelsAs(flattened.EditdisplayBitmap->bitmap, plain.EditdisplayBitmap->bitmap));
  EXPECT_EQ(flattened.EditdisplayBitmap->x, plain.EditdisplayBitmap->x);
}

TEST(PlaceStraightened, PlacesTheFlattenedPageUprightOnItsTierInOneResampling) {
  // An A4 sheet seen tilted by a camera, about 700 pixels across in a 1600 x 1200 picture.
  const Quad quad = Projected(210, 297, 25, -15, 8, 420, 1300, 1600, 1200);
  const Bitmap photo = PhotoOf(FlatPage(600, 850), quad, 1600, 1200);
  for (int turns : {0, 1, 2, 3}) {
    SCOPED_TRACE(turns);
    const EditorPicture placed = FlattenForPlacing(PictureOf(photo.Clone()), quad, turns);
    // A sideways result is turned upright by the fitting, so the page is always portrait, in
    // A4's proportions, and already of the size the fitting gives it.
    ASSERT_LT(placed.bitmap.width(), placed.bitmap.height());
    EXPECT_GE(placed.bitmap.width(), 595);
    EXPECT_LT(placed.bitmap.width(), 793);
    EXPECT_NEAR(static_cast<double>(placed.bitmap.height()) / placed.bitmap.width(), std::sqrt(2.0), 0.005);
    EXPECT_EQ(placed.original_width, placed.bitmap.width());
    PageEditor editor(EditorKind::PaperSingle, 1080, 1920);
    PlaceStraightened(editor, PictureOf(photo.Clone()), quad, turns);
    ASSERT_TRUE(editor.has_page());
    EXPECT_EQ(editor.scan_width, 793);  // 595 to 792 pixels wide
    EXPECT_TRUE(test::SamePixelsAs(editor.EditdisplayBitmap->bitmap, placed.bitmap));
    // Unturned and half-turned, the page's dark block is at its top or its bottom.
    if (turns % 2 == 0) {
      const Bitmap& b = editor.EditdisplayBitmap->bitmap;
      const int top = RedOf(b.at(b.width() / 4, b.height() * 3 / 16));
      const int bottom = RedOf(b.at(b.width() * 3 / 4, b.height() * 13 / 16));
      EXPECT_LT(turns == 0 ? top : bottom, 60) << top << " " << bottom;
      EXPECT_GT(turns == 0 ? bottom : top, 60) << top << " " << bottom;
    }
  }
}

}  // namespace
}  // namespace quarvel::detect
