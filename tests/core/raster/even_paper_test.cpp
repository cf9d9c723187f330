#include "raster/even_paper.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <mutex>
#include <opencv2/core/mat.hpp>
#include <opencv2/imgproc.hpp>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "mat_allocation_counter.hpp"
#include "pixel_assert.hpp"
#include "raster/cv_view.hpp"
#include "raster/magic_filter.hpp"
#include "raster/parallel.hpp"

namespace quarvel {
namespace {

constexpr int kW = 620, kH = 877;  // a page of about 75 DPI; scaled by 4 for 300 DPI
constexpr int kCleanColour = 8, kCleanBW = 9;

// What the flat page holds where: paper, black marks, or a colour mark.
enum class Kind : std::uint8_t { kPaper, kBlack, kRed, kYellow, kBlue, kNear };

struct FlatPage {
  int scale = 1;
  Bitmap page{kW, kH};
  cv::Mat kind = cv::Mat(kH, kW, CV_8U, cv::Scalar(0));
  int width() const { return page.width(); }
  int height() const { return page.height(); }
  Kind at(int x, int y) const { return static_cast<Kind>(kind.at<std::uint8_t>(y, x)); }
};

// Off-white paper with lines of black "text", a box, a red stamp ring, a yellow highlighter
// band and a blue signature curve. Paper pixels within 4 pixels of a mark are marked kNear.
// `scale` enlarges it all (nearest pixel).
FlatPage MakeFlatPage(int scale = 1) {
  FlatPage f;
  cv::Mat m = AsMat(f.page);
  m.setTo(cv::Scalar(214, 228, 236, 255));  // B, G, R, A
  cv::Mat black(kH, kW, CV_8U, cv::Scalar(0)), red = black.clone(), yellow = black.clone(), blue = black.clone();
  const char* words[] = {"Invoice 2041 paid", "Total due: 318.40", "Shadows never win", "Quick brown fox"};
  for (int line = 0; line < 16; ++line) {
    const cv::Point at(40 + (line % 3) * 12, 90 + line * 46);
    cv::putText(black, words[line % 4], at, cv::FONT_HERSHEY_SIMPLEX, 0.9, 255, 2, cv::LINE_8);
  }
  cv::rectangle(black, {360, 700}, {560, 820}, 255, 3);
  cv::rectangle(yellow, {36, 220}, {330, 246}, 255, cv::FILLED);
  cv::circle(red, {480, 180}, 60, 255, 7);
  for (int x = 330; x < 560; ++x) {
    const int y = 600 + static_cast<int>(22 * std::sin(x / 14.0));
    cv::circle(blue, {x, y}, 2, 255, cv::FILLED);
  }
  cv::Mat any = black | red | yellow | blue, near;
  cv::dilate(any, near, cv::getStructuringElement(cv::MORPH_RECT, {9, 9}));
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      Kind k = near.at<std::uint8_t>(y, x) ? Kind::kNear : Kind::kPaper;
      Pixel& p = f.page.at(x, y);
      if (yellow.at<std::uint8_t>(y, x)) {
        k = Kind::kYellow;
        p = MakePixel(255, 232, 226, 70);
      }
      if (black.at<std::uint8_t>(y, x)) {
        k = Kind::kBlack;
        p = MakePixel(255, 34, 32, 36);
      }
      if (red.at<std::uint8_t>(y, x)) {
        k = Kind::kRed;
        p = MakePixel(255, 200, 40, 45);
      }
      if (blue.at<std::uint8_t>(y, x)) {
        k = Kind::kBlue;
        p = MakePixel(255, 30, 50, 160);
      }
      f.kind.at<std::uint8_t>(y, x) = static_cast<std::uint8_t>(k);
    }
  }
  if (scale > 1) {
    FlatPage big;
    big.scale = scale;
    big.page = Bitmap(kW * scale, kH * scale);
    cv::Mat out = AsMat(big.page);
    cv::resize(AsConstMat(f.page), out, out.size(), 0, 0, cv::INTER_NEAREST);
    cv::resize(f.kind, big.kind, out.size(), 0, 0, cv::INTER_NEAREST);
    return big;
  }
  return f;
}

// Light falling on the page, 1 = full, at a point of the unscaled page.
struct Field {
  std::string name;
  std::function<double(double x, double y)> light;
  double tint[3] = {1, 1, 1};  // red, green, blue: the light's colour
};

double Smooth(double t) { return t <= 0 ? 0 : t >= 1 ? 1 : t * t * (3 - 2 * t); }

const std::vector<Field>& Fields() {
  static const std::vector<Field> fields = {
      {"gradient", [](double x, double) { return 1.0 - 0.55 * x / (kW - 1.0); }},
      // A hand's hard shadow over the lower left, at 40 %, with a 3-pixel penumbra along a slanted edge.
      {"hard shadow",
       [](double x, double y) {
         const double d = (0.8 * x + 0.6 * y - 520.0);  // signed distance to the edge
         return 0.4 + 0.6 * Smooth((d + 1.5) / 3.0);
       }},
      {"vignetting",
       [](double x, double y) {
         const double dx = (x - kW / 2.0) / (kW / 2.0), dy = (y - kH / 2.0) / (kH / 2.0);
         return 1.0 - 0.42 * (dx * dx + dy * dy) / 2.0;
       }},
  };
  return fields;
}

// The flat page under the field, with sensor noise.
Bitmap Photograph(const FlatPage& flat, const Field& field, unsigned seed = 5) {
  std::mt19937 rng(seed);
  std::normal_distribution<double> noise(0, 2.0);
  Bitmap photo(flat.width(), flat.height());
  const double s = flat.scale;
  for (int y = 0; y < flat.height(); ++y) {
    for (int x = 0; x < flat.width(); ++x) {
      const double l = field.light((x + 0.5) / s - 0.5, (y + 0.5) / s - 0.5);
      const Pixel p = flat.page.at(x, y);
      const auto ch = [&](int c, double tint) {
        return std::clamp(static_cast<int>(std::lround(c * l * tint + noise(rng))), 0, 255);
      };
      photo.at(x, y) =
          MakePixel(255, ch(RedOf(p), field.tint[0]), ch(GreenOf(p), field.tint[1]), ch(BlueOf(p), field.tint[2]));
    }
  }
  return photo;
}

Bitmap Filtered(const Bitmap& working, int filter, int v = kDefaultMagicStrength) {
  Bitmap page(working.width(), working.height());
  HDRWorking(page, working, filter, v);
  return page;
}

// Luminance of a pixel drawn on the white canvas.
double Luma(Pixel p) {
  const double a = AlphaOf(p) / 255.0;
  const auto on_white = [a](int c) { return a * c + (1 - a) * 255; };
  return 0.299 * on_white(RedOf(p)) + 0.587 * on_white(GreenOf(p)) + 0.114 * on_white(BlueOf(p));
}

double Hue(Pixel p) {
  const double r = RedOf(p), g = GreenOf(p), b = BlueOf(p);
  return std::atan2(std::sqrt(3.0) * (g - b), 2 * r - g - b) * 180 / M_PI;
}

double HueDistance(double a, double b) {
  const double d = std::fmod(std::abs(a - b), 360.0);
  return std::min(d, 360 - d);
}

struct Stats {
  double mean = 0, spread = 0;
};
Stats Measure(const Bitmap& b, const FlatPage& flat, Kind kind) {
  double sum = 0, sq = 0;
  int n = 0;
  for (int y = 0; y < flat.height(); ++y)
    for (int x = 0; x < flat.width(); ++x)
      if (flat.at(x, y) == kind) {
        const double l = Luma(b.at(x, y));
        sum += l;
        sq += l * l;
        ++n;
      }
  Stats s;
  s.mean = sum / n;
  s.spread = std::sqrt(std::max(0.0, sq / n - s.mean * s.mean));
  return s;
}

// Share of the black marks found dark, and of the paper found light, with the threshold half
// way between paper and ink.
struct Shape {
  double marks_kept = 0, paper_clear = 0;
};
Shape MeasureShape(const Bitmap& b, const FlatPage& flat) {
  int marks = 0, kept = 0, paper = 0, clear = 0;
  for (int y = 0; y < flat.height(); ++y)
    for (int x = 0; x < flat.width(); ++x) {
      const bool dark = Luma(b.at(x, y)) < 128;
      if (flat.at(x, y) == Kind::kBlack) {
        ++marks;
        kept += dark;
      } else if (flat.at(x, y) == Kind::kPaper) {
        ++paper;
        clear += !dark;
      }
    }
  return {static_cast<double>(kept) / marks, static_cast<double>(clear) / paper};
}

// Every light field on the small page; the hard shadow in a warm light on the page of 300 DPI
// too, whose cells are as wide as the filter's vectors.
struct LitPage {
  int scale;
  const Field* field;
};
std::vector<LitPage> LitPages() {
  std::vector<LitPage> pages;
  for (const Field& field : Fields()) pages.push_back({1, &field});
  static const Field warm = [] {
    Field f = Fields()[1];
    f.name = "hard shadow in warm light";
    f.tint[1] = 0.85;
    f.tint[2] = 0.62;
    return f;
  }();
  pages.push_back({4, &warm});
  return pages;
}

TEST(EvenPaper, CleanColourEvensThePaperAndKeepsTheMarks) {
  for (const LitPage& lit : LitPages()) {
    SCOPED_TRACE(lit.field->name + " at scale " + std::to_string(lit.scale));
    const FlatPage flat = MakeFlatPage(lit.scale);
    const Bitmap photo = Photograph(flat, *lit.field);
    ASSERT_GT(Measure(photo, flat, Kind::kPaper).spread, 15);  // the light really is uneven
    const Bitmap clean = Filtered(photo, kCleanColour);
    const Stats paper = Measure(clean, flat, Kind::kPaper);
    EXPECT_GT(paper.mean, 250);
    EXPECT_LT(paper.spread, 3);
    const Shape shape = MeasureShape(clean, flat);
    EXPECT_GT(shape.marks_kept, 0.97);
    EXPECT_GT(shape.paper_clear, 0.999);
    EXPECT_LT(Measure(clean, flat, Kind::kBlack).mean, 40);  // pushed toward black
    for (int y = 0; y < flat.height(); ++y)
      for (int x = 0; x < flat.width(); ++x) ASSERT_EQ(AlphaOf(clean.at(x, y)), 255) << x << "," << y;
  }
}

TEST(EvenPaper, CleanColourKeepsTheHueOfColourMarks) {
  const FlatPage flat = MakeFlatPage();
  for (const Field& field : Fields()) {
    SCOPED_TRACE(field.name);
    const Bitmap clean = Filtered(Photograph(flat, field), kCleanColour);
    for (Kind kind : {Kind::kRed, Kind::kYellow, Kind::kBlue}) {
      SCOPED_TRACE(static_cast<int>(kind));
      int n = 0, off = 0, grey = 0;
      for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
          if (flat.at(x, y) != kind) continue;
          const Pixel want = flat.page.at(x, y), got = clean.at(x, y);
          ++n;
          off += HueDistance(Hue(want), Hue(got)) > 12;
          const int spread =
              std::max({RedOf(got), GreenOf(got), BlueOf(got)}) - std::min({RedOf(got), GreenOf(got), BlueOf(got)});
          grey += spread < 60;
        }
      ASSERT_GT(n, 100);
      EXPECT_LT(off, n / 20);   // the hue stays
      EXPECT_LT(grey, n / 20);  // and so does the colour: no greying out
    }
  }
}

TEST(EvenPaper, CleanBlackAndWhiteGivesOpaqueBlackMarksOnTransparentGround) {
  for (const LitPage& lit : LitPages()) {
    SCOPED_TRACE(lit.field->name + " at scale " + std::to_string(lit.scale));
    const FlatPage flat = MakeFlatPage(lit.scale);
    const Bitmap clean = Filtered(Photograph(flat, *lit.field), kCleanBW);
    for (int y = 0; y < flat.height(); ++y)
      for (int x = 0; x < flat.width(); ++x) {
        const Pixel p = clean.at(x, y);
        ASSERT_TRUE(p == 0xFF000000u || p == kTransparent) << std::hex << p << " at " << std::dec << x << "," << y;
      }
    const Shape shape = MeasureShape(clean, flat);
    EXPECT_GT(shape.marks_kept, 0.95);
    EXPECT_GT(shape.paper_clear, 0.999);
  }
}

TEST(EvenPaper, StrengthPushesMarksTowardBlackAndSetsTheSensitivity) {
  FlatPage flat = MakeFlatPage();
  // A faint pencil line at 62 % of the paper's brightness.
  for (int x = 40; x < 300; ++x)
    for (int y = 800; y < 803; ++y) {
      const Pixel p = flat.page.at(x, y);
      flat.page.at(x, y) = MakePixel(255, RedOf(p) * 62 / 100, GreenOf(p) * 62 / 100, BlueOf(p) * 62 / 100);
    }
  const Bitmap photo = Photograph(flat, Fields()[0]);
  double last = 256;
  for (int v : {0, 50, 100}) {
    const double ink = Measure(Filtered(photo, kCleanColour, v), flat, Kind::kBlack).mean;
    EXPECT_LT(ink, last) << v;
    last = ink;
  }
  const auto pencil_found = [&](int v) {
    const Bitmap clean = Filtered(photo, kCleanBW, v);
    int dark = 0;
    for (int x = 40; x < 300; ++x) dark += clean.at(x, 801) == 0xFF000000u;
    return dark / 260.0;
  };
  EXPECT_LT(pencil_found(0), 0.2);
  EXPECT_GT(pencil_found(100), 0.8);
}

TEST(EvenPaper, PlainPaperComesOutBlankWhateverTheLight) {
  FlatPage blank;
  AsMat(blank.page).setTo(cv::Scalar(210, 225, 238, 255));
  for (const Field& field : Fields()) {
    SCOPED_TRACE(field.name);
    const Bitmap photo = Photograph(blank, field, 11);
    int grey = 0, marks = 0;
    for (int filter : {kCleanColour, kCleanBW}) {
      const Bitmap clean = Filtered(photo, filter);
      for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) (filter == kCleanColour ? grey : marks) += Luma(clean.at(x, y)) < 245;
    }
    EXPECT_LT(grey, kW * kH / 1000);
    // At most the last few pixels of a shadow that runs out in a corner of the page.
    EXPECT_LT(marks, kW * kH / 20000);
  }
}

TEST(EvenPaper, ResultDependsOnTheWorkingCopyAlone) {
  // Translucent working pixels are taken as drawn on white: whatever the page held before
  // does not show through, and a transparent working copy is blank paper.
  Bitmap working = Photograph(MakeFlatPage(), Fields()[1]);
  for (int y = 0; y < kH; y += 7)
    for (int x = 0; x < kW; x += 3) working.at(x, y) = (working.at(x, y) & 0x00FFFFFFu) | 0x80000000u;
  const Bitmap before = working.Clone();
  for (int filter : {kCleanColour, kCleanBW}) {
    Bitmap page(kW, kH, 0xFF102030u), fresh(kW, kH, 0x00000000u);
    HDRWorking(page, working, filter, 90);
    HDRWorking(fresh, working, filter, 90);
    EXPECT_TRUE(test::SamePixelsAs(page, fresh)) << filter;
    HDRWorking(page, working, 2, 90);
    HDRWorking(page, working, filter, 90);
    EXPECT_TRUE(test::SamePixelsAs(page, fresh)) << filter;
    Bitmap clear(40, 30, kTransparent), out(40, 30, 0xFF000000u);
    HDRWorking(out, clear, filter, 90);
    for (int y = 0; y < 30; ++y)
      for (int x = 0; x < 40; ++x) ASSERT_GE(Luma(out.at(x, y)), 254.5) << filter << " at " << x << "," << y;
  }
  EXPECT_TRUE(test::SamePixelsAs(working, before));
}

TEST(EvenPaper, AnyPageSizeAndThreadCount) {
  struct Case {
    int w, h;
  };
  const Case cases[] = {{1, 1}, {1, 40}, {40, 1}, {2, 3}, {7, 9}, {17, 300}, {300, 17}, {595, 842}, {2480, 300}};
  for (const Case& c : cases) {
    Bitmap working(c.w, c.h);
    cv::Mat m = AsMat(working);
    cv::randu(m, cv::Scalar(0, 0, 0, 255), cv::Scalar(256, 256, 256, 256));
    for (int filter : {kCleanColour, kCleanBW}) {
      Bitmap one(c.w, c.h), many(c.w, c.h);
      SetRasterThreads(1);
      HDRWorking(one, working, filter, 90);
      SetRasterThreads(5);
      HDRWorking(many, working, filter, 90);
      SetRasterThreads(0);
      EXPECT_TRUE(test::SamePixelsAs(one, many)) << c.w << "x" << c.h << " filter " << filter;
    }
  }
  Bitmap page(10, 10);
  EXPECT_THROW(CleanColour(page, Bitmap(10, 11), 90), std::invalid_argument);
  EXPECT_THROW(CleanBlackWhite(page, Bitmap(11, 10), 90), std::invalid_argument);
  EXPECT_TRUE(test::SamePixelsAs(page, Bitmap(10, 10)));
}

// The largest OpenCV matrix and the most bytes of them alive at once while it exists: the
// filters' only large buffers are matrices (the grid of cells); everything else they make is
// a row or two.
class MatBytes {
 public:
  std::size_t largest() const { return largest_; }
  std::size_t peak() const { return peak_; }

 private:
  void Change(std::ptrdiff_t n) {
    const std::lock_guard lock(mutex_);
    if (n < 0) {
      live_ -= std::min(live_, static_cast<std::size_t>(-n));
      return;
    }
    largest_ = std::max(largest_, static_cast<std::size_t>(n));
    live_ += static_cast<std::size_t>(n);
    peak_ = std::max(peak_, live_);
  }
  std::mutex mutex_;
  std::size_t largest_ = 0, live_ = 0, peak_ = 0;
  test::MatAllocationCounter counter_{[this](std::ptrdiff_t n) { Change(n); }};
};

TEST(EvenPaper, MakesNoPageSizedBuffer) {
  // The A4 canvases of 72 and 300 DPI; one thread, so that the peak is one run's.
  for (const auto& [w, h] : {std::pair{595, 842}, std::pair{2480, 3508}}) {
    Bitmap working(w, h);
    cv::Mat m = AsMat(working);
    cv::randu(m, cv::Scalar(0, 0, 0, 255), cv::Scalar(256, 256, 256, 256));
    const std::size_t page_bytes = working.size_bytes();
    for (int filter : {kCleanColour, kCleanBW}) {
      Bitmap page(w, h);
      SetRasterThreads(1);
      std::size_t largest = 0, peak = 0;
      {
        MatBytes counted;
        HDRWorking(page, working, filter, 90);
        largest = counted.largest();
        peak = counted.peak();
      }
      SetRasterThreads(0);
      EXPECT_GT(largest, 0u) << "the grid is counted";
      EXPECT_LT(largest, page_bytes / 4) << w << "x" << h << " filter " << filter;
      EXPECT_LT(peak, page_bytes / 2) << w << "x" << h << " filter " << filter;
    }
  }
}

}  // namespace
}  // namespace quarvel
