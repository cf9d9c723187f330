// quarvel-cli detect, and edit and scan flattening the page out of a photo (--detect,
// --corners, --rotate), on generated photos whose page corners are known.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <numbers>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "cli_runner.hpp"
#include "codec/image_decode.hpp"
#include "codec/jpeg.hpp"
#include "comma_locale.hpp"
#include "detect/quad.hpp"
#include "pixel_assert.hpp"
#include "raster/cv_view.hpp"
#include "test_support.hpp"

namespace quarvel::test {
namespace {

using detect::Point;
using detect::Quad;
using nlohmann::json;

constexpr int kPageW = 420, kPageH = 594;  // A4's proportions

// The flat page: near white, a dark block by its top-left corner, a grey bar along its
// bottom and rules of growing length, so that a turn, a mirror or a shift shows.
Bitmap FlatPage() {
  Bitmap page(kPageW, kPageH, MakePixel(255, 245, 245, 240));
  const auto fill = [&](int x0, int y0, int x1, int y1, Pixel p) {
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) page.at(x, y) = p;
  };
  fill(40, 40, 160, 140, MakePixel(255, 30, 30, 40));
  fill(40, 500, 380, 540, MakePixel(255, 120, 120, 120));
  for (int i = 0; i < 6; ++i) fill(200, 60 + i * 60, 230 + 30 * i, 75 + i * 60, MakePixel(255, 40, 40, 40));
  return page;
}

// Where a pinhole camera (focal length 1000 px, looking at the photo's centre) sees the
// page's corners when the sheet, `scale` pixels per page pixel at the focal distance, is
// turned by `turn` degrees in its plane, tilted by `tilt` degrees about its horizontal axis
// and its centre moved by (dx, dy); rounded to hundredths, as the CLI prints corners.
Quad Seen(int photo_w, int photo_h, double scale, double turn, double tilt, double dx, double dy) {
  constexpr double kFocal = 1000;
  const double t = turn * std::numbers::pi / 180, a = tilt * std::numbers::pi / 180;
  Quad quad;
  const double xs[4] = {-1, 1, 1, -1}, ys[4] = {-1, -1, 1, 1};
  for (std::size_t i = 0; i < 4; ++i) {
    const double x0 = xs[i] * kPageW * scale / 2, y0 = ys[i] * kPageH * scale / 2;
    const double x = x0 * std::cos(t) - y0 * std::sin(t), y1 = x0 * std::sin(t) + y0 * std::cos(t);
    const double y = y1 * std::cos(a), z = kFocal + y1 * std::sin(a);
    const auto hundredths = [](double v) { return std::round(v * 100) / 100; };
    quad[i] = Point{hundredths(photo_w / 2.0 + dx + kFocal * x / z), hundredths(photo_h / 2.0 + dy + kFocal * y / z)};
  }
  return quad;
}

// The page drawn onto a dark desk with a faint grain by the homography that takes the page's
// corners onto `quad`.
Bitmap Photo(const Bitmap& page, int w, int h, const Quad& quad) {
  Bitmap photo(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const auto g = static_cast<unsigned>(55 + 8 * std::sin(x / 7.0 + 3 * std::sin(y / 40.0)));
      photo.at(x, y) = MakePixel(255, g + 10, g, g - 8);
    }
  const float pw = static_cast<float>(page.width()), ph = static_cast<float>(page.height());
  // OpenCV puts pixel centres at whole coordinates; the quad runs along pixel edges.
  const cv::Point2f from[4] = {{-0.5f, -0.5f}, {pw - 0.5f, -0.5f}, {pw - 0.5f, ph - 0.5f}, {-0.5f, ph - 0.5f}};
  cv::Point2f to[4];
  for (std::size_t i = 0; i < 4; ++i)
    to[i] = {static_cast<float>(quad[i].x - 0.5), static_cast<float>(quad[i].y - 0.5)};
  cv::Mat out = AsMat(photo);
  cv::warpPerspective(AsConstMat(page), out, cv::getPerspectiveTransform(from, to), out.size(), cv::INTER_LINEAR,
                      cv::BORDER_TRANSPARENT);
  return photo;
}

std::string Number(double v) {
  char buf[32];
  return std::string(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
}

std::string CornersArg(const Quad& q) {
  std::string s;
  for (const Point& p : q) s += (s.empty() ? "" : ",") + Number(p.x) + "," + Number(p.y);
  return s;
}

// How far the farthest corner of a lies from its counterpart in b.
double CornerError(const Quad& a, const Quad& b) {
  double worst = 0;
  for (std::size_t i = 0; i < 4; ++i) worst = std::max(worst, std::hypot(a[i].x - b[i].x, a[i].y - b[i].y));
  return worst;
}

Quad QuadOfJson(const json& corners) {
  Quad q;
  EXPECT_EQ(corners.size(), 4u) << corners;
  for (std::size_t i = 0; i < 4 && i < corners.size(); ++i)
    q[i] = Point{corners[i].at(0).get<double>(), corners[i].at(1).get<double>()};
  return q;
}

// The bitmap's grey levels averaged over a grid of cells (21 x 30 for a portrait page): what
// a page shows, with resampling and JPEG noise smoothed away.
cv::Mat Cells(ConstBitmapView b) {
  cv::Mat grey, cells;
  cv::cvtColor(AsConstMat(b), grey, cv::COLOR_BGRA2GRAY);
  const bool wide = b.width() > b.height();
  cv::resize(grey, cells, wide ? cv::Size(30, 21) : cv::Size(21, 30), 0, 0, cv::INTER_AREA);
  return cells;
}

// The mean difference of the cells of two pictures, in grey levels.
double CellDifference(ConstBitmapView a, ConstBitmapView b) {
  const cv::Mat ca = Cells(a), cb = Cells(b);
  return cv::norm(ca, cb, cv::NORM_L1) / static_cast<double>(ca.total());
}

// The bitmap turned by quarter_turns clockwise.
Bitmap Turned(ConstBitmapView b, int quarter_turns) {
  if (quarter_turns % 4 == 0) return Bitmap::CopyOf(b);
  const bool odd = quarter_turns % 2 == 1;
  Bitmap out(odd ? b.height() : b.width(), odd ? b.width() : b.height());
  cv::Mat dst = AsMat(out);
  const int code = quarter_turns % 4 == 1   ? cv::ROTATE_90_CLOCKWISE
                   : quarter_turns % 4 == 2 ? cv::ROTATE_180
                                            : cv::ROTATE_90_COUNTERCLOCKWISE;
  cv::rotate(AsConstMat(b), dst, code);
  return out;
}

Bitmap Decoded(const fs::path& file) {
  DecodedImage d = DecodeImageFile(file);
  EXPECT_TRUE(d.ok()) << file << ": " << d.error;
  return std::move(d.bitmap);
}

// Every regular file below root.
std::vector<fs::path> FilesBelow(const fs::path& root) {
  std::vector<fs::path> files;
  std::error_code ec;
  if (!fs::exists(root, ec)) return files;
  for (const auto& e : fs::recursive_directory_iterator(root))
    if (e.is_regular_file()) files.push_back(e.path());
  return files;
}

// A tilted page seen in perspective in a 1200 x 900 photo.
const Quad kTilted = Seen(1200, 900, 1.15, 9, 18, 20, -10);

class CliCorners : public ::testing::Test {
 protected:
  TempDir dir;
  Storage storage{dir / "p", dir / "d"};
  const Bitmap page = FlatPage();

  // The photo of the page at quad, written as a JPEG; its path.
  std::string PhotoFile(const std::string& name, int w, int h, const Quad& quad) {
    WriteFile(dir / name, EncodeJpeg(Photo(page, w, h, quad), 92));
    return (dir / name).string();
  }
  CliResult Cli(const std::vector<std::string>& args) { return RunCli(QUARVEL_CLI_PATH, storage, args); }

  struct Edited {
    Bitmap canvas;
    json report;
    Bitmap Page() const {  // the placed page, cut from the canvas
      const json& p = report.at("page");
      const int x = static_cast<int>(std::lround(p.at("x").get<double>()));
      const int y = static_cast<int>(std::lround(p.at("y").get<double>()));
      return Bitmap::CopyOf(canvas.view().Sub({x, y, p.at("width").get<int>(), p.at("height").get<int>()}));
    }
  };
  // quarvel-cli edit IN args --out OUT.png --report R.json, which must succeed.
  Edited Edit(const std::string& in, std::vector<std::string> args, CliResult* run = nullptr) {
    const std::string n = std::to_string(++edits_);
    const fs::path out = dir / ("edit" + n + ".png"), report = dir / ("edit" + n + ".json");
    args.insert(args.begin(), {"edit", in});
    args.insert(args.end(), {"--out", out.string(), "--report", report.string()});
    const CliResult r = Cli(args);
    EXPECT_EQ(r.status, 0) << r.err;
    if (run) *run = r;
    Edited e;
    if (r.status != 0) return e;
    e.canvas = Decoded(out);
    e.report = json::parse(ReadFile(report));
    return e;
  }

 private:
  int edits_ = 0;
};

TEST_F(CliCorners, DetectPrintsTheCornersInTextAndJson) {
  const std::string in = PhotoFile("tilted.jpg", 1200, 900, kTilted);
  const CliResult text = Cli({"detect", in});
  ASSERT_EQ(text.status, 0) << text.err;
  EXPECT_EQ(text.err, "");
  const std::string kFound = "found: yes\nconfidence: ", kCorners = "\ncorners: ";
  ASSERT_TRUE(text.out.starts_with(kFound)) << text.out;
  const auto at = text.out.find(kCorners);
  ASSERT_NE(at, std::string::npos) << text.out;
  ASSERT_TRUE(text.out.ends_with("\n"));
  // The corners line is what --corners takes.
  const std::string corners = text.out.substr(at + kCorners.size(), text.out.size() - at - kCorners.size() - 1);
  std::string error;
  const auto quad = detect::ParseCorners(corners, &error);
  ASSERT_TRUE(quad) << corners << ": " << error;
  EXPECT_LT(CornerError(*quad, kTilted), 6) << corners << " against " << CornersArg(kTilted);
  const double confidence = std::stod(text.out.substr(kFound.size(), at - kFound.size()));
  EXPECT_GT(confidence, 0);
  EXPECT_LE(confidence, 1);

  const CliResult js = Cli({"detect", in, "--json"});
  ASSERT_EQ(js.status, 0) << js.err;
  const json j = json::parse(js.out);
  EXPECT_EQ(j.at("found"), true);
  EXPECT_DOUBLE_EQ(j.at("confidence").get<double>(), confidence);
  EXPECT_EQ(QuadOfJson(j.at("corners")), *quad) << "the same corners as the text";
}

TEST_F(CliCorners, NumbersKeepTheirPointUnderACommaLocale) {
  const std::string in = PhotoFile("tilted.jpg", 1200, 900, kTilted);
  const CliResult plain = Cli({"detect", in});
  ASSERT_EQ(plain.status, 0) << plain.err;
  CommaLocale comma(CommaLocale::kChildren);
  ASSERT_TRUE(comma.ok()) << comma.error();
  const CliResult text = Cli({"detect", in});
  EXPECT_EQ(text.out, plain.out);
  const Edited e = Edit(in, {"--corners", CornersArg(kTilted)});  // corners with decimals
  ASSERT_FALSE(e.canvas.empty());
  EXPECT_EQ(QuadOfJson(e.report.at("corners")), kTilted);
}

TEST_F(CliCorners, DetectOnAUniformPictureFindsNoPageAndAnswersTheWholePicture) {
  WriteFile(dir / "grey.jpg", EncodeJpeg(Bitmap(640, 480, MakePixel(255, 128, 128, 128)), 90));
  const std::string in = (dir / "grey.jpg").string();
  const CliResult text = Cli({"detect", in});
  ASSERT_EQ(text.status, 0) << text.err;
  const std::string kFound = "found: no\nconfidence: ", kCorners = "\ncorners: 0,0,640,0,640,480,0,480\n";
  ASSERT_TRUE(text.out.starts_with(kFound) && text.out.ends_with(kCorners)) << text.out;
  const double confidence = std::stod(text.out.substr(kFound.size()));
  EXPECT_GE(confidence, 0);
  EXPECT_LT(confidence, 1);
  const CliResult js = Cli({"--json", "detect", in});
  ASSERT_EQ(js.status, 0) << js.err;
  const json j = json::parse(js.out);
  EXPECT_EQ(j.at("found"), false);
  EXPECT_DOUBLE_EQ(j.at("confidence").get<double>(), confidence);
  EXPECT_EQ(j.at("corners"), json::parse("[[0,0],[640,0],[640,480],[0,480]]"));
}

TEST_F(CliCorners, DetectRefusesWhatIsNoPicture) {
  WriteFile(dir / "text.jpg", "not a picture");
  struct Case {
    std::string file;
    std::string message;
  } cases[] = {{(dir / "missing.jpg").string(), "cannot read"}, {(dir / "text.jpg").string(), "is not a JPEG"}};
  for (const Case& c : cases) {
    const CliResult r = Cli({"detect", c.file});
    EXPECT_EQ(r.status, 1) << c.file;
    EXPECT_EQ(r.out, "") << c.file;
    EXPECT_NE(r.err.find("Image load failed: "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    const CliResult js = Cli({"detect", "--json", c.file});
    EXPECT_EQ(js.status, 1);
    EXPECT_TRUE(js.out.starts_with("{\"error\":\"Image load failed: ")) << js.out;
  }
  const CliResult none = Cli({"detect"});
  EXPECT_EQ(none.status, 2);
  EXPECT_NE(none.err.find("usage: quarvel-cli detect IN"), std::string::npos) << none.err;
}

// Given the true corners, the page comes out as it was drawn: also from a picture so large
// that the editor decodes it reduced, where the corners given in its own pixels are scaled.
TEST_F(CliCorners, EditByTheTrueCornersGivesTheFlatPage) {
  struct Case {
    const char* name;
    int w, h;
    Quad truth;
  } cases[] = {
      {"tilted.jpg", 1200, 900, kTilted},
      {"strip.jpg", 7200, 720, Seen(7200, 720, 0.95, -6, 12, 2500, 0)},  // decoded at a quarter
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string in = PhotoFile(c.name, c.w, c.h, c.truth);
    const Edited flat = Edit(in, {"--corners", CornersArg(c.truth)});
    ASSERT_FALSE(flat.canvas.empty());
    const Bitmap placed = flat.Page();
    EXPECT_NEAR(static_cast<double>(placed.width()) / placed.height(), 1 / std::sqrt(2.0), 0.01);
    EXPECT_LT(CellDifference(placed, page), 6);
    // The page mirrored, and the photo placed whole, are told apart.
    cv::Mat mirrored;
    cv::flip(AsConstMat(page), mirrored, 1);
    Bitmap mirror(kPageW, kPageH);
    mirrored.copyTo(AsMat(mirror));
    EXPECT_GT(CellDifference(placed, mirror), 20);
    EXPECT_GT(CellDifference(Edit(in, {}).Page(), page), 20);
    EXPECT_EQ(QuadOfJson(flat.report.at("corners")), c.truth);
    EXPECT_EQ(flat.report.at("rotate"), 0);
    EXPECT_FALSE(flat.report.contains("page_found"));
  }
}

TEST_F(CliCorners, EditDetectFlattensThePageAsItsTrueCornersDo) {
  const std::string in = PhotoFile("tilted.jpg", 1200, 900, kTilted);
  CliResult run;
  const Edited detected = Edit(in, {"--detect"}, &run);
  ASSERT_FALSE(detected.canvas.empty());
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(detected.report.at("page_found"), true);
  EXPECT_LT(CornerError(QuadOfJson(detected.report.at("corners")), kTilted), 6);
  const Edited truth = Edit(in, {"--corners", CornersArg(kTilted)});
  const Bitmap a = detected.Page(), b = truth.Page();
  EXPECT_NEAR(a.width(), b.width(), 3);
  EXPECT_NEAR(a.height(), b.height(), 3);
  EXPECT_LT(CellDifference(a, b), 4);
  EXPECT_LT(CellDifference(a, page), 6);
}

TEST_F(CliCorners, EditDetectWithoutAPagePlacesTheWholePictureAsWithoutTheFlag) {
  WriteFile(dir / "grey.jpg", EncodeJpeg(Bitmap(700, 500, MakePixel(255, 128, 128, 128)), 90));
  const std::string in = (dir / "grey.jpg").string();
  CliResult run;
  const Edited detected = Edit(in, {"--detect"}, &run);
  EXPECT_NE(run.err.find("no page found; the whole picture is placed"), std::string::npos) << run.err;
  EXPECT_EQ(detected.report.at("page_found"), false);
  EXPECT_EQ(QuadOfJson(detected.report.at("corners")), detect::WholePicture(700, 500));
  const Edited plain = Edit(in, {});
  EXPECT_TRUE(SamePixelsAs(detected.canvas, plain.canvas));
  EXPECT_FALSE(plain.report.contains("corners")) << "nothing new in the report without the new flags";
}

// The page turned by the user, and then, when it is wide, turned upright by the canvas's
// fitting as every wide picture is: how far each result is turned from the unturned one.
TEST_F(CliCorners, RotateTurnsThePageBeforeTheFitting) {
  const std::string in = PhotoFile("tilted.jpg", 1200, 900, kTilted);
  struct Case {
    bool corners;  // the page by its corners, else the whole (wide) picture
    int degrees;
    int turns_on_canvas;  // quarter turns from the unturned result
  } cases[] = {
      {true, 90, 2},  {true, 180, 2},  {true, 270, 0},   // a tall page
      {false, 90, 0}, {false, 180, 2}, {false, 270, 2},  // a wide picture
  };
  const std::vector<std::string> by_corners = {"--corners", CornersArg(kTilted)};
  const Edited page_unturned = Edit(in, by_corners);
  const Edited whole_unturned = Edit(in, {"--rotate", "0"});
  EXPECT_TRUE(SamePixelsAs(whole_unturned.canvas, Edit(in, {}).canvas)) << "--rotate 0 alone changes nothing";
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.corners ? "page" : "whole picture") + " turned " + std::to_string(c.degrees));
    std::vector<std::string> args = c.corners ? by_corners : std::vector<std::string>{};
    args.insert(args.end(), {"--rotate", std::to_string(c.degrees)});
    const Edited turned = Edit(in, args);
    ASSERT_FALSE(turned.canvas.empty());
    EXPECT_EQ(turned.report.at("rotate"), c.degrees);
    const Bitmap expected = Turned((c.corners ? page_unturned : whole_unturned).Page(), c.turns_on_canvas);
    const Bitmap got = turned.Page();
    EXPECT_EQ(got.width(), expected.width());
    EXPECT_EQ(got.height(), expected.height());
    EXPECT_LT(CellDifference(got, expected), 1);
    EXPECT_GT(CellDifference(got, Turned(expected, 2)), 15) << "the other way up is told apart";
  }
}

TEST_F(CliCorners, ScanWithDetectSavesTheFlattenedPages) {
  const std::string one = PhotoFile("one.jpg", 1200, 900, kTilted);
  const std::string two = PhotoFile("two.jpg", 1200, 900, Seen(1200, 900, 1.1, -12, -15, -40, 15));
  const Bitmap pages[] = {Edit(one, {"--detect"}).canvas, Edit(two, {"--detect"}).canvas};
  ASSERT_GT(CellDifference(pages[0], pages[1]), 6) << "the two pages can be told apart";
  struct Case {
    std::vector<std::string> args;
    int pages;
  } cases[] = {
      {{"scan", one, "--name", "Single", "--detect", "--no-filter"}, 1},
      {{"scan", one, two, "--mode", "multi", "--name", "Multi", "--detect", "--no-filter"}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pages);
    std::vector<std::string> args = c.args;
    args.insert(args.begin(), "--json");
    const CliResult r = Cli(args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const json doc = json::parse(r.out).at("documents").at(0);
    const std::string pdf = doc.at("pdf").get<std::string>();
    EXPECT_EQ(Tool("qpdf --check " + Quote(pdf)).status, 0);
    EXPECT_EQ(doc.at("pdf_pages"), c.pages);
    // Each page of the PDF, drawn small, is its own photo's page as edit flattens it.
    for (int p = 1; p <= c.pages; ++p) {
      const fs::path drawn = dir / ("drawn" + std::to_string(p));
      const std::string n = std::to_string(p);
      ASSERT_EQ(
          Tool("pdftoppm -png -r 30 -f " + n + " -l " + n + " -singlefile " + Quote(pdf) + " " + Quote(drawn)).status,
          0);
      const Bitmap page_drawn = Decoded(drawn.string() + ".png");
      EXPECT_LT(CellDifference(page_drawn, pages[p - 1]), 3) << "page " << p;
    }
  }
}

TEST_F(CliCorners, BadCornerFlagsAreUsageErrorsThatWriteNothing) {
  const std::string in = PhotoFile("tilted.jpg", 1200, 900, kTilted);
  const std::string out = (dir / "page.png").string(), truth = CornersArg(kTilted);
  struct Case {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"edit", in, "--out", out, "--corners", "1,2,3"}, "expected eight numbers"},
      {{"edit", in, "--out", out, "--corners", "100,100,500,100,300,300,500,500"}, "convex"},
      {{"edit", in, "--out", out, "--corners", "100,100,100,500,500,500,500,100"}, "clockwise"},
      {{"edit", in, "--out", out, "--corners", "100,100,9000,100,9000,500,100,500"}, "far outside the 1200 x 900"},
      {{"edit", in, "--out", out, "--rotate", "45"}, "--rotate takes 90, 180 or 270"},
      {{"edit", in, "--out", out, "--detect", "--corners", truth}, "--detect or --corners, not both"},
      {{"edit", in, "--out", out, "--photo", "--detect"}, "--detect is a step of the paper screens, not of --photo"},
      {{"edit", in, "--out", out, "--rotate", "90", "--photo"}, "--rotate is a step of the paper screens"},
      {{"scan", in, "--name", "N", "--mode", "photo", "--corners", truth}, "--corners is a step of the paper screens"},
      {{"scan", in, in, "--name", "N", "--mode", "multi", "--corners", truth}, "give one picture"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const CliResult r = Cli(c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("\nusage: quarvel-cli " + c.args[0] + " "), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(out));
    EXPECT_EQ(FilesBelow(storage.documents_dir), std::vector<fs::path>{});
    EXPECT_EQ(FilesBelow(storage.private_dir), std::vector<fs::path>{});
  }
}

}  // namespace
}  // namespace quarvel::test
