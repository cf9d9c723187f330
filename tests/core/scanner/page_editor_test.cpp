#include "scanner/page_editor.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "codec/image_decode.hpp"
#include "codec/jpeg.hpp"
#include "pixel_assert.hpp"
#include "raster/draw.hpp"
#include "raster/magic_filter.hpp"
#include "raster/photo_recipe.hpp"
#include "raster/resample.hpp"
#include "scanner/display.hpp"
#include "scanner/placement.hpp"

namespace quarvel {
namespace {

// A picture whose every pixel tells where it came from.
Bitmap Pattern(int w, int h) {
  Bitmap b(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) b.at(x, y) = MakePixel(255, x * 7 % 256, y * 5 % 256, (x + y) % 256);
  return b;
}

Bitmap Solid(int w, int h, Pixel p) { return Bitmap(w, h, p); }

TEST(A4Fit, TiersShrinkAndPosition) {
  struct Case {
    int w, h;
    bool turned;
    int scan_w, page_w, page_h;
    double x, y;
  } cases[] = {
      {500, 400, true, 595, 400, 500, 97.5, 171},      {800, 600, true, 793, 600, 800, 96.5, 161},
      {700, 1000, false, 793, 700, 1000, 46.5, 61},    {600, 2000, false, 793, 336, 1122, 228.5, 0},
      {3000, 4000, false, 2480, 1860, 2480, 310, 514}, {4000, 3000, true, 2480, 1860, 2480, 310, 514},
      {2600, 4000, false, 2480, 2280, 3508, 100, 0},   {1000, 1000, false, 2480, 1000, 1000, 740, 1254},
      {594, 5000, false, 595, 100, 842, 247.5, 0},     {595, 595, false, 793, 595, 595, 99, 263.5},
  };
  for (auto& c : cases) {
    const A4Fit f = PlanA4Fit(c.w, c.h);
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    EXPECT_EQ(f.turned, c.turned);
    EXPECT_EQ(f.tier.scan_width, c.scan_w);
    EXPECT_EQ(f.page_width, c.page_w);
    EXPECT_EQ(f.page_height, c.page_h);
    EXPECT_DOUBLE_EQ(f.x, c.x);
    EXPECT_DOUBLE_EQ(f.y, c.y);
  }
}

TEST(StageLayoutTest, CanvasAreaAndPlaceholder) {
  PageEditor e(EditorKind::PaperSingle, 1080, 1920);
  EXPECT_EQ(e.layout().paddingSize, 19);
  EXPECT_EQ(e.layout().SpinnerMaxSize, 174);
  EXPECT_DOUBLE_EQ(e.layout().canvas_area_width, 996);
  EXPECT_DOUBLE_EQ(e.layout().canvas_area_height, 1450);
  ASSERT_TRUE(e.a4_text);
  EXPECT_EQ(e.a4_text->text, "A4 Page");
  EXPECT_DOUBLE_EQ(e.a4_text->font_size, 119.52);
  EXPECT_DOUBLE_EQ(e.Editdisplay.width, 996);
  EXPECT_EQ(e.Editdisplay.display_scale, 1);

  PageEditor multi(EditorKind::PaperMulti, 1080, 1920);
  EXPECT_DOUBLE_EQ(multi.layout().canvas_area_height, 1920 * 0.7 - 86);
  PageEditor photo(EditorKind::Photo, 1080, 1920);
  EXPECT_FALSE(photo.a4_text);

  // A tier-1 page is shown at 996 / 595 on that stage.
  e.loaderCompleted(Pattern(400, 500));
  EXPECT_DOUBLE_EQ(e.Editdisplay.display_scale, 996.0 / 595);
  EXPECT_FALSE(e.a4_text);
}

TEST(Placing, TurnsLandscapeClockwiseAndResetsState) {
  PageEditor e(EditorKind::PaperSingle, 1080, 1920);
  e.myFilters.push_back(kIdentityColorMatrix);
  e.Croprect = CropRect{1, 2, 3, 4};
  const Bitmap src = Pattern(7, 5);
  e.loaderCompleted(src);
  ASSERT_TRUE(e.has_page());
  const Bitmap& page = e.EditdisplayBitmap->bitmap;
  ASSERT_EQ(page.width(), 5);
  ASSERT_EQ(page.height(), 7);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 7; ++x) EXPECT_EQ(page.at(5 - 1 - y, x), src.at(x, y)) << x << "," << y;
  EXPECT_EQ(e.scan_width, 595);
  EXPECT_EQ(e.scan_height, 842);
  EXPECT_TRUE(e.myFilters.empty());
  EXPECT_FALSE(e.Croprect);
  ASSERT_TRUE(e.temp_BitmapData);
  EXPECT_TRUE(test::SamePixelsAs(*e.temp_BitmapData, page));

  // A picture with transparency lands on white.
  e.loaderCompleted(Solid(3, 4, 0x00123456));
  EXPECT_EQ(e.EditdisplayBitmap->bitmap.at(1, 1), kOpaqueWhite);

  e.Reset_Editdisplay();
  EXPECT_FALSE(e.has_page());
  EXPECT_TRUE(e.a4_text);
  EXPECT_TRUE(e.temp_BitmapData) << "the working copy is left as it was";
}

// Handing the picture over places exactly what placing a copy of it does: taken over as the
// page when it already is one (opaque, upright, of its fitted size), drawn otherwise.
TEST(Placing, AHandedOverPictureIsPlacedAsACopyOfItIs) {
  struct Case {
    const char* what;
    Bitmap picture;
    int original_width = 0, original_height = 0;
  };
  Bitmap transparent = Pattern(700, 1000);
  transparent.at(3, 3) = 0x80102030;
  Case cases[] = {
      {"page-sized", Pattern(700, 1000)},         {"page-sized, declared so", Pattern(1860, 2480), 1860, 2480},
      {"shrunk when placed", Pattern(600, 2000)}, {"turned when placed", Pattern(1000, 700)},
      {"not opaque", std::move(transparent)},     {"decoded reduced", Pattern(750, 1000), 3000, 4000},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    PageEditor copied(EditorKind::PaperSingle, 1080, 1920), handed(EditorKind::PaperSingle, 1080, 1920);
    copied.loaderCompleted(c.picture, 0, c.original_width, c.original_height);
    handed.loaderCompleted(std::move(c.picture), 0, c.original_width, c.original_height);
    ASSERT_TRUE(handed.has_page());
    EXPECT_TRUE(test::SamePixelsAs(handed.EditdisplayBitmap->bitmap, copied.EditdisplayBitmap->bitmap));
    EXPECT_EQ(handed.EditdisplayBitmap->x, copied.EditdisplayBitmap->x);
    EXPECT_EQ(handed.EditdisplayBitmap->y, copied.EditdisplayBitmap->y);
    EXPECT_EQ(handed.scan_width, copied.scan_width);
    EXPECT_EQ(handed.Editdisplay.width, copied.Editdisplay.width);
    EXPECT_EQ(handed.Editdisplay.display_scale, copied.Editdisplay.display_scale);
    EXPECT_FALSE(handed.a4_text);
    ASSERT_TRUE(handed.temp_BitmapData);
    EXPECT_TRUE(test::SamePixelsAs(*handed.temp_BitmapData, handed.EditdisplayBitmap->bitmap));
  }
}

TEST(Placing, ShrinksWithTheFactorOfTheLongerSide) {
  PageEditor e(EditorKind::PaperSingle, 1080, 1920);
  e.loaderCompleted(Solid(600, 2000, 0xFF808080));
  EXPECT_EQ(e.EditdisplayBitmap->bitmap.width(), 336);
  EXPECT_EQ(e.EditdisplayBitmap->bitmap.height(), 1122);
  EXPECT_EQ(e.EditdisplayBitmap->x, 228.5);
  EXPECT_EQ(e.EditdisplayBitmap->bitmap.at(100, 500), 0xFF808080u);
  Bitmap r = PageEditor::resizeBitmap(Solid(10, 4, kOpaqueWhite), 5, 100);
  EXPECT_EQ(r.width(), 5);
  EXPECT_EQ(r.height(), 2);
}

TEST(Placing, TiledResampleAgreesWithTheGeneralDraw) {
  // The scale-then-turn for opaque pictures against Draw's bilinear transform.
  const Bitmap src = Pattern(300, 190);
  for (bool turned : {false, true}) {
    for (auto [w, h] : {std::pair{180, 113}, {97, 151}, {300, 190}}) {
      const int dw = turned ? h : w, dh = turned ? w : h;
      Bitmap fast(dw, dh), reference(dw, dh), scratch(dw, dh);
      ResampleOpaque(fast, src, turned, scratch);
      const double kx = (turned ? dw : dw) / static_cast<double>(turned ? src.height() : src.width());
      const double ky = dh / static_cast<double>(turned ? src.width() : src.height());
      Draw(reference, src, turned ? Transform::Turned(1, src.width(), src.height(), kx, ky) : Transform::Scaled(kx, ky),
           true);
      int worst = 0;
      for (int y = 0; y < dh; ++y)
        for (int x = 0; x < dw; ++x)
          for (int shift : {0, 8, 16}) {
            worst = std::max(worst, std::abs(static_cast<int>((fast.at(x, y) >> shift) & 0xFF) -
                                             static_cast<int>((reference.at(x, y) >> shift) & 0xFF)));
          }
      EXPECT_LE(worst, 2) << "turned " << turned << " " << dw << "x" << dh;
      EXPECT_EQ(AlphaOf(fast.at(dw - 1, dh - 1)), 255);
    }
  }
}

TEST(Placing, ReducedDecodeGivesThePageOfAFullDecode) {
  // 700 x 2000 is shrunk to 392 x 1122: a 5/8 DCT decode (438 x 1250) still covers it.
  Bitmap src(700, 2000);
  for (int y = 0; y < 2000; ++y)
    for (int x = 0; x < 700; ++x) src.at(x, y) = MakePixel(255, (x / 40) % 2 ? 40 : 220, (y / 50) % 2 ? 30 : 200, 128);
  const std::string jpeg = EncodeJpeg(src, 90);
  const auto bytes = std::as_bytes(std::span(jpeg.data(), jpeg.size()));
  const EditorPicture pic = DecodeForEditor(bytes, EditorKind::PaperSingle);
  ASSERT_TRUE(pic.ok()) << pic.error;
  EXPECT_EQ(pic.original_width, 700);
  EXPECT_EQ(pic.bitmap.width(), 438) << "decoded at 5/8";

  PageEditor reduced(EditorKind::PaperSingle, 1080, 1920), full(EditorKind::PaperSingle, 1080, 1920);
  ASSERT_EQ(PlacePicture(reduced, bytes), "");
  full.loaderCompleted(DecodeForEditor(bytes, EditorKind::Photo).bitmap);  // no reduction for photos
  const Bitmap& a = reduced.EditdisplayBitmap->bitmap;
  const Bitmap& b = full.EditdisplayBitmap->bitmap;
  ASSERT_EQ(a.width(), 392);
  ASSERT_EQ(a.height(), 1122);
  ASSERT_EQ(b.width(), 392);
  double diff = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) diff += std::abs(RedOf(a.at(x, y)) - RedOf(b.at(x, y)));
  EXPECT_LT(diff / (a.width() * a.height()), 6.0) << "mean red difference";

  std::string junk = "not a picture";
  EXPECT_EQ(PlacePicture(reduced, std::as_bytes(std::span(junk.data(), junk.size()))),
            "The picture is not a JPEG, PNG, WebP, BMP or TIFF image.");
  EXPECT_TRUE(reduced.has_page()) << "a failed decode leaves the page alone";
}

TEST(Crop, RegionsByEdge) {
  struct Case {
    int edge;
    double v, W, H;
    CropRect r;
  } cases[] = {
      {0, 100, 1860, 2480, {0, 248, 1860, 2480}}, {1, 100, 1860, 2480, {0, 0, 1860, 1984}},
      {3, 100, 2000, 100, {200, 0, 2000, 100}},   {2, 100, 2000, 100, {0, 0, 1600, 100}},
      {7, 100, 2000, 100, {0, 0, 2000, 100}},     {0, 0, 50, 60, {0, 0, 50, 60}},
  };
  for (auto& c : cases) EXPECT_EQ(PageEditor::CropRegion(c.edge, c.v, c.W, c.H), c.r) << c.edge;
  EXPECT_EQ(PageEditor::CropPixels({0, 248, 1860, 2480}, 1860, 2480), (Rect{0, 248, 1860, 2232}));
  EXPECT_EQ(PageEditor::CropPixels({0, 81.84, 100, 2480}, 100, 2480), (Rect{0, 82, 100, 2398}));
  EXPECT_EQ(PageEditor::CropPixels({81.3, 0, 2000, 10}, 2000, 10), (Rect{81, 0, 1918, 10}));
}

class CropSteps : public ::testing::Test {
 protected:
  PageEditor e{EditorKind::PaperSingle, 1080, 1920};
  Bitmap original = Pattern(40, 80);  // tier 1, not shrunk
  void SetUp() override { e.loaderCompleted(original); }
  const Bitmap& page() { return e.EditdisplayBitmap->bitmap; }
};

TEST_F(CropSteps, PreviewsStartFromTheWorkingCopy) {
  ASSERT_TRUE(e.PreviewCrop(0, 250));  // top 20 rows go
  EXPECT_EQ(AlphaOf(page().at(5, 19)), 0);
  EXPECT_EQ(page().at(5, 20), original.at(5, 20));
  ASSERT_TRUE(e.PreviewCrop(2, 250));  // second preview: only the right cut shows
  EXPECT_EQ(page().at(5, 19), original.at(5, 19));
  EXPECT_EQ(AlphaOf(page().at(20, 50)), 0);
  EXPECT_EQ(page().at(19, 50), original.at(19, 50));
  EXPECT_EQ(e.Croprect, (CropRect{0, 0, 20, 80}));
  // Saving now shows white outside the region, nothing stretched.
  const Bitmap saved = e.RenderCanvas();
  EXPECT_EQ(saved.at(static_cast<int>(e.EditdisplayBitmap->x) + 30, static_cast<int>(e.EditdisplayBitmap->y) + 10),
            kOpaqueWhite);
}

TEST_F(CropSteps, ApplyStretchesTheRestAndRenewsTheWorkingCopy) {
  EXPECT_FALSE(e.ApplyCrop()) << "nothing pending";
  EXPECT_TRUE(test::SamePixelsAs(page(), original));
  ASSERT_TRUE(e.PreviewCrop(0, 500));  // top half
  ASSERT_TRUE(e.ApplyCrop());
  EXPECT_FALSE(e.Croprect);
  EXPECT_EQ(page().width(), 40);
  EXPECT_EQ(page().height(), 80);
  // Row 40 of the original is now at the top, stretched twice as tall.
  for (int x : {0, 13, 39}) {
    EXPECT_EQ(AlphaOf(page().at(x, 0)), 255);
    EXPECT_NEAR(GreenOf(page().at(x, 79)), GreenOf(original.at(x, 79)), 3);
  }
  EXPECT_NEAR(GreenOf(page().at(3, 41)), GreenOf(original.at(3, 60)), 3);
  ASSERT_TRUE(e.temp_BitmapData);
  EXPECT_TRUE(test::SamePixelsAs(*e.temp_BitmapData, page()));
  // A later preview works from the cropped page.
  Bitmap cropped = page().Clone();
  ASSERT_TRUE(e.PreviewCrop(3, 0));
  EXPECT_TRUE(test::SamePixelsAs(page(), cropped));
}

TEST(MagicFilterStep, RunsFromTheWorkingCopyUntilSetHDR) {
  PageEditor e(EditorKind::PaperSingle, 1080, 1920);
  Bitmap page(60, 80, 0xFFE0E0E0);
  for (int y = 30; y < 34; ++y)
    for (int x = 10; x < 50; ++x) page.at(x, y) = 0xFF202020;
  e.loaderCompleted(page);
  ASSERT_TRUE(e.RunMagicFilter(2, 90));
  ASSERT_TRUE(e.RunMagicFilter(5, 90));
  Bitmap expect = page.Clone(), scratch = page.Clone();
  HDRWorking(expect, scratch, 5, 90);
  EXPECT_TRUE(test::SamePixelsAs(e.EditdisplayBitmap->bitmap, expect)) << "filter 5 starts from the working copy";

  ASSERT_TRUE(e.RunMagicFilter(1, 90));
  EXPECT_EQ(AlphaOf(e.EditdisplayBitmap->bitmap.at(2, 2)), 0) << "light ground cut";
  const Bitmap rendered = e.RenderCanvas();
  EXPECT_EQ(rendered.at(static_cast<int>(e.EditdisplayBitmap->x) + 2, static_cast<int>(e.EditdisplayBitmap->y) + 2),
            kOpaqueWhite)
      << "transparent ground renders white";

  auto sliders = e.SetHDR();
  ASSERT_TRUE(sliders);
  EXPECT_FALSE(e.temp_BitmapData);
  EXPECT_FALSE(e.RunMagicFilter(1, 90)) << "no run after the step is confirmed";
}

TEST(ScaleStep, SliderBoundsAndCentring) {
  PageEditor e(EditorKind::PaperSingle, 1080, 1920);
  e.Editdisplay = {2480, 3508, 1};
  e.EditdisplayBitmap = Page{};
  e.EditdisplayBitmap->bitmap = Bitmap(1860, 2480);
  e.temp_BitmapData = Bitmap(1, 1);
  auto s = e.SetHDR();
  ASSERT_TRUE(s);
  EXPECT_EQ(s->minimum, 10);
  EXPECT_DOUBLE_EQ(s->width_max, 2480.0 / 1860 * 100);
  EXPECT_NEAR(s->width_max, 133.333, 1e-3);
  EXPECT_NEAR(s->height_max, 141.452, 1e-3);
  EXPECT_EQ(s->width_value, s->width_max);
  const Page& p = *e.EditdisplayBitmap;
  EXPECT_NEAR(p.displayed_width(), 2480, 1e-9);
  EXPECT_NEAR(p.displayed_height(), 3508, 1e-9);
  EXPECT_NEAR(p.x, 0, 1e-9);
  EXPECT_NEAR(p.y, 0, 1e-9);

  e.PopSizePhoto_change(100, s->height_value);
  EXPECT_DOUBLE_EQ(p.x, 310);
  EXPECT_NEAR(p.displayed_height(), 3508, 1e-9);
  e.PopSizePhoto_change(10, 10);
  EXPECT_DOUBLE_EQ(p.displayed_width(), 186);
  EXPECT_DOUBLE_EQ(p.x, 1240 - 93);
  EXPECT_DOUBLE_EQ(p.y, 1754 - 124);

  PageEditor narrow(EditorKind::PaperSingle, 1080, 1920);
  narrow.loaderCompleted(Solid(594, 5000, kOpaqueWhite));  // 100 x 842 on 595 x 842
  auto n = narrow.SetHDR();
  EXPECT_DOUBLE_EQ(n->width_max, 595);
  EXPECT_DOUBLE_EQ(n->height_max, 100);
}

TEST(ScaleStep, RenderedAtTheMaximaTheCanvasIsFilled) {
  PageEditor e(EditorKind::PaperSingle, 1080, 1920);
  e.loaderCompleted(Solid(40, 80, 0xFF102030));  // tier 1, far smaller than the canvas
  e.SetHDR();
  const Bitmap out = e.RenderCanvas();
  ASSERT_EQ(out.width(), 595);
  ASSERT_EQ(out.height(), 842);
  for (auto [x, y] : {std::pair{0, 0}, {594, 841}, {300, 400}, {0, 841}}) EXPECT_EQ(out.at(x, y), 0xFF102030u);
}

TEST(ColorEffects, SliderPresetsAndMatrices) {
  EXPECT_EQ(EffectValueSlider(2), (SliderSetting{1, 7, 1, 1}));
  EXPECT_EQ(EffectValueSlider(4), (SliderSetting{1, 100, 1, 33}));
  EXPECT_EQ(EffectValueSlider(0), (SliderSetting{-100, 100, 1, 0}));
  EXPECT_EQ(EffectValueSlider(8), (SliderSetting{0, 100, 1, 0}));
  EXPECT_FALSE(BuildColorMatrix(9, 0, 0));

  struct Case {
    int index;
    double v, c;
    Pixel in, out;
  } cases[] = {
      {1, 50, 20, 0xFF102030, MakePixel(255, 0x10 * 1.5 + 40, 0x20 * 1.5 + 40, 0x30 * 1.5 + 40)},
      {1, 50, 20, 0xFFF0F0F0, 0xFFFFFFFF},                                         // limited to 255
      {4, 33, 0, 0xFF102030, MakePixel(255, 31.68 + .5, 31.68 + .5, 31.68 + .5)},  // 0.33 x (R+G+B)
      {5, 100, 0, 0xFF102030, 0x00102030},                                         // alpha 0
      {2, 1, 50, 0xFF102030, 0xFF102030},                                          // identity
      {0, 0, 0, 0xFF102030, 0xFF102030},
      {1, 0, 0, 0xFF102030, 0xFF102030},
      {2, 3, 0, 0xFF102030, 0xFF203010},     // G, B, R
      {2, 7, 0, 0xFF102030, 0xFF303018},     // B, B, (R+G)/2
      {6, 100, 10, 0xFF102030, 0xFF240000},  // keep red (+20), others gone
      {3, 0, 0, 0xFF102030, 0xFF102030},
      {0, 0, 100, 0x00000000, 0x00000000},  // transparent stays transparent
      {1, 0, 100, 0x00000000, 0x00C8C8C8},
  };
  for (auto& c : cases) {
    auto m = BuildColorMatrix(c.index, c.v, c.c);
    ASSERT_TRUE(m);
    EXPECT_EQ(ColorMatrixPixel(c.in, *m), c.out) << "index " << c.index << " v " << c.v << " c " << c.c;
  }
}

TEST(ColorEffects, OneFilterReplacedAndRenderedWhiteWhenFaded) {
  PageEditor e(EditorKind::PaperSingle, 1080, 1920);
  EXPECT_FALSE(e.colorMatrixFilterFun(1, 0, 0)) << "no page";
  e.loaderCompleted(Solid(40, 80, 0xFF102030));
  e.colorMatrixFilterFun(1, 50, 20);
  e.colorMatrixFilterFun(5, 100, 0);
  ASSERT_EQ(e.myFilters.size(), 1u);
  EXPECT_EQ(e.EditdisplayBitmap->filters.size(), 1u);
  EXPECT_EQ(e.EditdisplayBitmap->bitmap.at(0, 0), 0xFF102030u) << "pixels stay";
  const Bitmap out = e.RenderCanvas();
  for (int y = 0; y < out.height(); y += 97)
    for (int x = 0; x < out.width(); x += 61) ASSERT_EQ(out.at(x, y), kOpaqueWhite);
  e.colorMatrixFilterFun(42, 0, 0);
  EXPECT_TRUE(e.myFilters.empty());
}

TEST(DisplayPath, MatchesTheSavedRenderShrunk) {
  PageEditor e(EditorKind::PaperSingle, 1080, 1920);
  Bitmap src(1000, 1400, 0xFFD0D0D0);
  for (int y = 300; y < 700; ++y)
    for (int x = 100; x < 900; ++x) src.at(x, y) = 0xFF203040;
  e.loaderCompleted(src);  // tier 3: shown at 996 / 2480
  e.RunMagicFilter(1, 90);
  e.SetHDR();
  e.colorMatrixFilterFun(1, 0, 30);  // +60 on every channel
  const Bitmap shown = RenderDisplay(e);
  const Bitmap saved = e.RenderCanvas();
  ASSERT_EQ(shown.width(), static_cast<int>(2480 * e.Editdisplay.display_scale));
  const double s = e.Editdisplay.display_scale;
  int compared = 0;
  for (int y = 5; y < shown.height() - 5; y += 37) {
    for (int x = 5; x < shown.width() - 5; x += 29) {
      const Pixel a = shown.at(x, y), b = saved.at(static_cast<int>((x + 0.5) / s), static_cast<int>((y + 0.5) / s));
      // Away from edges the box average is the saved pixel.
      const Pixel b2 = saved.at(static_cast<int>((x + 0.5) / s) + 3, static_cast<int>((y + 0.5) / s) + 3);
      if (b != b2) continue;
      EXPECT_NEAR(RedOf(a), RedOf(b), 2) << x << "," << y;
      EXPECT_EQ(AlphaOf(a), 255);
      ++compared;
    }
  }
  EXPECT_GT(compared, 500);
  PageEditor empty(EditorKind::PaperSingle, 1080, 1920);
  EXPECT_EQ(RenderDisplay(empty).at(10, 10), kOpaqueWhite);
}

TEST(PhotoScreen, OrientationCanvasAndRecipes) {
  struct Case {
    int orientation, turns;
  } turns[] = {{1, 0}, {3, 2}, {6, 1}, {8, 3}, {0, 0}, {2, 0}, {4, 0}, {5, 0}, {7, 0}, {9, 0}};
  for (auto& c : turns) EXPECT_EQ(PhotoQuarterTurns(c.orientation), c.turns) << c.orientation;

  PageEditor e(EditorKind::Photo, 1080, 1920);
  const Bitmap src = Pattern(8, 6);
  e.loaderCompleted(src, 6);
  const Bitmap& page = e.EditdisplayBitmap->bitmap;
  ASSERT_EQ(page.width(), 6);
  ASSERT_EQ(page.height(), 8);
  EXPECT_EQ(page.at(6 - 1 - 0, 0), src.at(0, 0));
  EXPECT_EQ(e.Editdisplay.width, 6);
  EXPECT_EQ(e.Editdisplay.height, 8);
  EXPECT_EQ(e.EditdisplayBitmap->x, 0);
  e.loaderCompleted(src, 8);
  EXPECT_EQ(e.EditdisplayBitmap->bitmap.at(0, 8 - 1), src.at(0, 0));
  e.loaderCompleted(src, 1);
  EXPECT_TRUE(test::SamePixelsAs(e.EditdisplayBitmap->bitmap, src)) << "a landscape photo stays landscape";
  EXPECT_DOUBLE_EQ(e.Editdisplay.display_scale, 996.0 / 8);

  ASSERT_TRUE(e.ApplyRecipe(1));
  ASSERT_TRUE(e.ApplyRecipe(2));
  Bitmap alone = src.Clone(), working = src.Clone();
  ApplyPhotoRecipe(alone, working, 2);
  EXPECT_TRUE(test::SamePixelsAs(e.EditdisplayBitmap->bitmap, alone)) << "recipes do not accumulate";
  e.SetHDRPhoto();
  EXPECT_FALSE(e.ApplyRecipe(3));
  EXPECT_TRUE(test::SamePixelsAs(e.EditdisplayBitmap->bitmap, alone));

  e.Reset_Editdisplay();
  EXPECT_FALSE(e.has_page());
  EXPECT_FALSE(e.a4_text);
  EXPECT_EQ(e.RenderCanvas().width(), 996);
}

// Pictures far thinner than the page: the shrink would leave a side of no pixels.
TEST(ExtremeSizes, ThinPicturesKeepAPixelAndFiniteSliders) {
  struct Case {
    int w, h;
    bool turned;
    int page_w, page_h;
    double x, y;
  } cases[] = {
      {1, 1, false, 1, 1, 297, 420.5},   {3, 3000, false, 1, 842, 297, 0}, {1, 100000, false, 1, 842, 297, 0},
      {100000, 1, true, 1, 842, 297, 0}, {65535, 2, true, 1, 842, 297, 0}, {2, 70000, false, 1, 842, 297, 0},
      {5, 3000, false, 1, 842, 297, 0},  // 1.4 wide: one column already before
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    const A4Fit f = PlanA4Fit(c.w, c.h);
    EXPECT_EQ(f.turned, c.turned);
    EXPECT_EQ(f.tier.scan_width, 595);
    EXPECT_EQ(f.page_width, c.page_w);
    EXPECT_EQ(f.page_height, c.page_h);
    EXPECT_DOUBLE_EQ(f.x, c.x);
    EXPECT_DOUBLE_EQ(f.y, c.y);

    // Opaque pictures take the resampling path, translucent ones the general draw: both
    // must put the strip's colour into the one column.
    for (Pixel colour : {0xFF102030u, 0x80102030u}) {
      PageEditor e(EditorKind::PaperSingle, 1080, 1920);
      e.loaderCompleted(Solid(c.w, c.h, colour));
      ASSERT_TRUE(e.has_page());
      const Bitmap& page = e.EditdisplayBitmap->bitmap;
      ASSERT_EQ(page.width(), c.page_w);
      ASSERT_EQ(page.height(), c.page_h);
      ASSERT_TRUE(e.temp_BitmapData);
      EXPECT_TRUE(test::SamePixelsAs(*e.temp_BitmapData, page));
      EXPECT_NE(page.at(0, c.page_h / 2), kOpaqueWhite) << std::hex << colour;
      const Bitmap placed = e.RenderCanvas();
      const Pixel shown = placed.at(297, static_cast<int>(c.y) + c.page_h / 2);
      EXPECT_NE(shown, kOpaqueWhite);

      const auto s = e.SetHDR();
      ASSERT_TRUE(s);
      EXPECT_DOUBLE_EQ(s->width_max, 595.0 / c.page_w * 100);
      EXPECT_DOUBLE_EQ(s->height_max, 842.0 / c.page_h * 100);
      const Bitmap filled = e.RenderCanvas();  // at the maxima the strip covers the canvas
      EXPECT_EQ(filled.at(0, 0), shown);
      EXPECT_EQ(filled.at(594, 841), shown);
    }
  }
}

TEST(ExtremeSizes, ShrinkingNeverGivesAnEmptyBitmap) {
  // Thumbnails are shrunk to a tenth of the stage height, which may be tiny or not yet known.
  struct Case {
    int w, h;
    double bound;
    int out_w, out_h;
  } cases[] = {
      {3000, 3, 100, 100, 1}, {3, 3000, 0.5, 1, 1}, {40, 80, 0, 1, 1},
      {40, 80, -3, 1, 1},     {80, 40, NAN, 1, 1},  {80, 40, INFINITY, 1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " to " + std::to_string(c.bound));
    const Bitmap r = PageEditor::resizeBitmap(Solid(c.w, c.h, 0xFF102030), c.bound, c.bound);
    EXPECT_EQ(r.width(), c.out_w);
    EXPECT_EQ(r.height(), c.out_h);
    EXPECT_EQ(r.at(0, 0), 0xFF102030u);
  }
}

TEST(ExtremeSizes, ScaleValuesThatCannotBeShownLeaveThePageAlone) {
  PageEditor e(EditorKind::PaperSingle, 1080, 1920);
  e.loaderCompleted(Solid(40, 80, 0xFF102030));
  ASSERT_TRUE(e.SetHDR());
  const Page& page = *e.EditdisplayBitmap;
  const double sx = page.scale_x, sy = page.scale_y, x = page.x;
  for (auto [w, h] : {std::pair{0.0, 100.0}, {100.0, -5.0}, {INFINITY, 100.0}, {100.0, NAN}}) {
    EXPECT_FALSE(e.PopSizePhoto_change(w, h)) << w << " " << h;
    EXPECT_EQ(page.scale_x, sx);
    EXPECT_EQ(page.scale_y, sy);
    EXPECT_EQ(page.x, x);
  }
  EXPECT_EQ(e.RenderCanvas().at(0, 0), 0xFF102030u);
}

// The photo screen keeps a picture at its size, but a side beyond what the JPEG encoder
// holds is shrunk to that limit, in proportion, so the page can still be saved.
TEST(ExtremeSizes, PhotoSidesBeyondTheJpegLimitAreShrunk) {
  struct Case {
    int w, h, orientation;
    int page_w, page_h;
  } cases[] = {
      {65500, 1, 0, 65500, 1},  // at the limit: kept as it is
      {1, 65500, 0, 1, 65500},  {70000, 1, 0, 65500, 1}, {65535, 2, 0, 65500, 2},
      {1, 100000, 0, 1, 65500}, {2, 65535, 6, 65500, 2},  // turned first, then shrunk
      {70000, 3, 8, 3, 65500},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " orientation " + std::to_string(c.orientation));
    // Left (top) half red, the rest blue: the shrink keeps the halves where they were.
    Bitmap src(c.w, c.h, 0xFF0000FF);
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < c.w; ++x)
        if ((c.w >= c.h ? x < c.w / 2 : y < c.h / 2)) src.at(x, y) = 0xFFFF0000;
    PageEditor e(EditorKind::Photo, 1080, 1920);
    e.loaderCompleted(src, c.orientation);
    ASSERT_TRUE(e.has_page());
    const Bitmap& page = e.EditdisplayBitmap->bitmap;
    ASSERT_EQ(page.width(), c.page_w);
    ASSERT_EQ(page.height(), c.page_h);
    EXPECT_EQ(e.Editdisplay.width, c.page_w);
    EXPECT_EQ(e.Editdisplay.height, c.page_h);
    ASSERT_TRUE(e.temp_BitmapData);
    EXPECT_TRUE(test::SamePixelsAs(*e.temp_BitmapData, page));
    const bool wide = c.page_w > c.page_h;
    const Pixel first = page.at(0, 0), last = page.at(c.page_w - 1, c.page_h - 1);
    const Pixel near_start = wide ? page.at(100, 0) : page.at(0, 100);
    const Pixel near_end = wide ? page.at(c.page_w - 100, 0) : page.at(0, c.page_h - 100);
    EXPECT_EQ(near_start, first);
    EXPECT_EQ(near_end, last);
    EXPECT_NE(first, last) << "both halves are still there";

    const Bitmap render = e.RenderCanvas();
    const std::string jpeg = EncodeJpeg(render, 80);  // what saving the page does
    const auto back = DecodeImage(std::as_bytes(std::span(jpeg.data(), jpeg.size())));
    ASSERT_TRUE(back.ok()) << back.error;
    EXPECT_EQ(back.bitmap.width(), c.page_w);
    EXPECT_EQ(back.bitmap.height(), c.page_h);
    EXPECT_TRUE(std::isfinite(e.Editdisplay.display_scale));
    EXPECT_GT(e.Editdisplay.display_scale, 0);
    const Bitmap shown = RenderDisplay(e);
    EXPECT_GE(shown.width(), 1);
    EXPECT_GE(shown.height(), 1);
  }
}

TEST(MissingPage, StepsLeaveItAlone) {
  PageEditor e(EditorKind::PaperSingle, 1080, 1920);
  EXPECT_FALSE(e.PreviewCrop(0, 10));
  EXPECT_FALSE(e.ApplyCrop());
  EXPECT_FALSE(e.RunMagicFilter(1, 90));
  EXPECT_FALSE(e.SetHDR());
  EXPECT_FALSE(e.PopSizePhoto_change(100, 100));
  EXPECT_FALSE(e.ApplyRecipe(1));
  EXPECT_FALSE(e.colorMatrixFilterFun(1, 1, 1));
  EXPECT_EQ(e.RenderCanvas().width(), 996);
}

}  // namespace
}  // namespace quarvel
