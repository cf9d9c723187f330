// quarvel-cli edit on generated photos, outputs decoded back.
#include <gtest/gtest.h>

#include <random>

#include "cli_runner.hpp"
#include "codec/image_decode.hpp"
#include "codec/jpeg.hpp"
#include "test_support.hpp"

namespace quarvel::test {
namespace {

// A photographed page: a light, uneven ground with dark strokes, landscape 1600 x 1200.
Bitmap PagePhoto(int w = 1600, int h = 1200) {
  Bitmap b(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // The ground's green runs from 200 at the top left to 200 + 29 + 19 = 248 at the bottom
      // right, since both divisions round down; blue is 10 lower.
      const unsigned g = 200 + (x * 30 / w) + (y * 20 / h);
      // Strokes take rows 46 to 51 of each hundred and columns 41 to 259 of each 300. The shadow
      // test below repeats these periods, so change both together.
      const bool stroke = (y % 100 > 45 && y % 100 < 52 && x % 300 > 40 && x % 300 < 260);
      b.at(x, y) = stroke ? 0xFF202020 : MakePixel(255, g, g, g - 10);
    }
  return b;
}

// A JPEG of more than 64 KiB whose Exif says orientation 6.
std::string JpegWithOrientation(int orientation) {
  Bitmap noise(640, 400);
  std::mt19937 rng(7);
  // Random colours hardly compress, which pushes the file past 64 KiB, and the fixed seed gives
  // the same pixels on each run.
  for (int y = 0; y < 400; ++y)
    for (int x = 0; x < 640; ++x) noise.at(x, y) = 0xFF000000u | (rng() & 0xFFFFFF);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) noise.at(x, y) = 0xFFFF0000;  // a red corner to follow through the turn
  const std::string jpeg = EncodeJpeg(noise, 95);
  // APP1: "Exif\0\0", little-endian TIFF header, IFD0 with one SHORT Orientation entry.
  std::string tiff = std::string("II*\0\x08\0\0\0", 8) + std::string("\x01\0", 2) +
                     std::string("\x12\x01\x03\0\x01\0\0\0", 8) + std::string(1, static_cast<char>(orientation)) +
                     std::string("\0\0\0", 3) + std::string(4, '\0');
  // The lengths are passed explicitly because a plain literal would end at its first zero byte.
  std::string app1 = std::string("Exif\0\0", 6) + tiff;
  // A JPEG segment's length is big-endian and counts its own two bytes: 6 + 26 bytes of payload
  // give 34, stored as 00 22.
  const std::size_t len = app1.size() + 2;
  std::string seg = std::string("\xFF\xE1", 2) + static_cast<char>(len >> 8) + static_cast<char>(len & 0xFF) + app1;
  // The segment goes straight after the two-byte start marker, ahead of the encoder's own
  // segments.
  return jpeg.substr(0, 2) + seg + jpeg.substr(2);
}

class CliEdit : public ::testing::Test {
 protected:
  // Must stay declared before storage and in, whose initialisers build paths from it.
  TempDir dir;
  Storage storage{dir / "p", dir / "d"};
  std::string in = (dir / "photo.jpg").string();
  void SetUp() override { WriteFile(in, EncodeJpeg(PagePhoto(), 92)); }
  // Puts the command and the fixture's photo ahead of the given options, so a test that wants
  // another picture overwrites the file at in before calling this.
  CliResult Edit(std::vector<std::string> args) {
    args.insert(args.begin(), {"edit", in});
    return RunCli(QUARVEL_CLI_PATH, storage, args);
  }
  Bitmap Out(const std::string& name) {
    auto d = DecodeImageFile(dir / name);
    EXPECT_TRUE(d.ok()) << d.error;
    return std::move(d.bitmap);
  }
};

TEST_F(CliEdit, PlacingAloneCentresTheUprightPictureOnWhite) {
  auto r = Edit({"--out", (dir / "placed.png").string(), "--report", (dir / "r.json").string()});
  ASSERT_EQ(r.status, 0) << r.err;
  const Bitmap out = Out("placed.png");
  ASSERT_EQ(out.width(), 2480);  // 1200 x 1600 upright: tier 3, not shrunk
  ASSERT_EQ(out.height(), 3508);
  EXPECT_EQ(out.at(100, 100), kOpaqueWhite);
  // The page starts at x = (2480 - 1200) / 2 = 640, so column 639 is the last one of the white
  // margin.
  EXPECT_EQ(out.at(639, 2000), kOpaqueWhite);
  // The canvas centre falls 600 across and 800 down the upright page, clear of the strokes, where
  // the ground's green is about 225.
  EXPECT_LT(GreenOf(out.at(1240, 1754)), 240) << "the page's ground";
  const std::string report = ReadFile(dir / "r.json");
  EXPECT_NE(report.find("\"scan_width\":2480,\"scan_height\":3508"), std::string::npos) << report;
  EXPECT_NE(report.find("\"page\":{\"width\":1200,\"height\":1600,\"x\":640,\"y\":954"), std::string::npos) << report;
  // The searched text stops after fourteen decimals, which leaves the digits that follow free.
  EXPECT_NE(report.find("\"display_scale\":0.40161290322580"), std::string::npos) << report;
  EXPECT_NE(report.find("\"status\":\"Photo Crop\""), std::string::npos);
}

TEST_F(CliEdit, MagicFilterAndScaleFillTheCanvasWithMarksOnWhite) {
  auto r = Edit({"--magic", "1", "--scale", "max", "--out", (dir / "page.jpg").string()});
  ASSERT_EQ(r.status, 0) << r.err;
  const Bitmap out = Out("page.jpg");
  ASSERT_EQ(out.width(), 2480);
  int white = 0, dark = 0;
  for (int y = 0; y < out.height(); y += 7)
    for (int x = 0; x < out.width(); x += 7) {
      const unsigned g = GreenOf(out.at(x, y));
      white += g > 245;
      dark += g < 100;
    }
  // Counts the samples of the loop above: 2480 x 3508 gives 502 x 355 = 178210. The + 1 stands for
  // the sample at 0 and holds while neither side is a multiple of 7.
  const int total = (out.height() / 7 + 1) * (out.width() / 7 + 1);
  EXPECT_GT(white, total * 8 / 10) << "the uneven ground became white";
  EXPECT_GT(dark, total / 100) << "the strokes stay dark";
  // The page reaches the canvas's corners: the top-left of the picture is ground.
  EXPECT_GT(GreenOf(out.at(2, 2)), 240);
}

TEST_F(CliEdit, CleanFiltersWhitenPaperUnderAHardShadow) {
  // Portrait, so that the page is placed unturned and unscaled at (640, 954); the left part
  // lies in a deep shadow.
  Bitmap photo = PagePhoto(1200, 1600);
  // At 45 percent the shaded ground's green is only 90 to 103, while the lit ground beside it
  // starts at 213. The edge at x = 520 is abrupt.
  for (int y = 0; y < 1600; ++y)
    for (int x = 0; x < 520; ++x) {
      const Pixel p = photo.at(x, y);
      photo.at(x, y) = MakePixel(255, RedOf(p) * 45 / 100, GreenOf(p) * 45 / 100, BlueOf(p) * 45 / 100);
    }
  // Replaces the photo that SetUp wrote, because Edit reads this same path.
  WriteFile(in, EncodeJpeg(photo, 92));
  for (const char* magic : {"8", "9:40"}) {
    SCOPED_TRACE(magic);
    auto r = Edit({"--magic", magic, "--out", (dir / "clean.png").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    const Bitmap out = Out("clean.png");
    ASSERT_EQ(out.width(), 2480);
    int ground = 0, white = 0, strokes = 0, dark = 0, other = 0;
    for (int y = 0; y < 1600; ++y)
      for (int x = 0; x < 1200; ++x) {
        // Drops the alpha byte so that pure black and white compare as 0 and 0xFFFFFF.
        const Pixel p = out.at(640 + x, 954 + y) & 0xFFFFFFu;
        // Only the core of each stroke is counted, one row and two columns inside what was
        // painted, as JPEG and the filter may soften the rim.
        const bool stroke = y % 100 > 46 && y % 100 < 51 && x % 300 > 42 && x % 300 < 258;
        // Five rows above and below the strokes belong to neither count, for the same reason.
        const bool near = y % 100 > 40 && y % 100 < 57;
        if (stroke) {
          ++strokes;
          dark += GreenOf(p) < 80;
        } else if (!near) {
          ++ground;
          white += GreenOf(p) > 245;
        }
        // Runs over the whole page, the rows near the strokes included, so one grey edge pixel is
        // enough to fail the check for 9:40.
        other += p != 0 && p != 0xFFFFFFu;
      }
    EXPECT_GT(white, ground * 99 / 100) << "the ground is white in and out of the shadow";
    EXPECT_GT(dark, strokes * 95 / 100) << "the strokes stay dark";
    // Made a std::string because comparing two char pointers would compare addresses.
    if (std::string(magic) == "9:40") {
      EXPECT_EQ(other, 0) << "only black marks on white";
    }
  }
}

TEST_F(CliEdit, CropPreviewColourAndReport) {
  auto r = Edit({"--crop", "0:100", "--color", "1:50:20", "--out", (dir / "crop.png").string(), "--report",
                 (dir / "r.json").string(), "--stage", "800x1280"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string report = ReadFile(dir / "r.json");
  // Slider 100 on edge 0 moves the top to 160, a tenth of the 1600 rows.
  EXPECT_NE(report.find("\"Croprect\":{\"left\":0,\"top\":160,\"right\":1200,\"bottom\":1600}"), std::string::npos)
      << report;
  EXPECT_NE(report.find("\"color_matrix\":[1.5,0,0,0,40,0,1.5,0,0,40,0,0,1.5,0,40,0,0,0,1,0]"), std::string::npos)
      << report;
  const Bitmap out = Out("crop.png");
  // Row 100 of the page lies within the 160 rows cut off, row 400 below them.
  EXPECT_EQ(out.at(1240, 954 + 100), kOpaqueWhite) << "above the kept region";
  EXPECT_EQ(out.at(1240, 954 + 400), kOpaqueWhite) << "the ground x 1.5 + 40 is white";
  EXPECT_LT(GreenOf(out.at(700, 954 + 1600 - 1)), 256u);
}

TEST_F(CliEdit, PhotoTakesTheExifOrientation) {
  const std::string tagged = (dir / "tagged.jpg").string();
  const std::string bytes = JpegWithOrientation(6);
  // The exif command's probe skips files of 65536 bytes or fewer, so a smaller file would not be a
  // fair test of the orientation.
  ASSERT_GT(bytes.size(), 65536u);
  WriteFile(tagged, bytes);
  auto r = RunCli(QUARVEL_CLI_PATH, storage,
                  {"edit", tagged, "--photo", "--recipe", "0", "--out", (dir / "ph.png").string()});
  ASSERT_EQ(r.status, 0) << r.err;
  const Bitmap out = Out("ph.png");
  EXPECT_EQ(out.width(), 400);
  EXPECT_EQ(out.height(), 640);
  // Orientation 6 is a quarter turn clockwise: source (x, y) lands at (399 - y, x), so (12, 12),
  // well inside the 32-pixel red block, arrives at (387, 12).
  EXPECT_GT(RedOf(out.at(399 - 12, 12)), 200) << "the red corner turned to the top right";
  EXPECT_LT(GreenOf(out.at(399 - 12, 12)), 60);
}

TEST_F(CliEdit, RefusalsAndUsage) {
  WriteFile(dir / "text.jpg", "this is no picture");
  auto r = RunCli(QUARVEL_CLI_PATH, storage, {"edit", (dir / "text.jpg").string(), "--out", (dir / "x.png").string()});
  // A picture that cannot be loaded ends with status 1, while the bad options below end with 2.
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "Image load failed: The picture is not a JPEG, PNG, WebP, BMP or TIFF image.\n");
  EXPECT_FALSE(std::filesystem::exists(dir / "x.png"));

  struct Case {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"--out", "x.gif"}, "--out must end in .png or .jpg"},
      {{}, "--out OUT is needed"},
      {{"--out", "x.png", "--scale", "max", "--magic", "2"}, "--magic after the magic-filter step is over"},
      {{"--out", "x.png", "--magic", "1", "--crop", "0:10"}, "--crop after the crop step is over"},
      {{"--out", "x.png", "--recipe", "1"}, "--recipe is a step of --photo"},
      {{"--out", "x.png", "--crop", "1:500"}, "the crop slider for edge 1 must lie between 0 and 499"},
      {{"--out", "x.png", "--magic", "10"}, "the index runs from 0 to 9"},
      {{"--out", "x.png", "--scale", "5:100"}, "the width slider must lie between 10 and"},
      {{"--out", "x.png", "--color", "2:9"}, "the colour value must lie between 1 and 7"},
      {{"--out", "x.png", "--stage", "big"}, "--stage takes WIDTHxHEIGHT"},
  };
  for (auto& c : cases) {
    // The input photo is valid here, so each refusal stems from the options alone.
    auto res = Edit(c.args);
    EXPECT_EQ(res.status, 2) << c.err;
    EXPECT_NE(res.err.find(c.err), std::string::npos) << res.err;
  }
}

}  // namespace
}  // namespace quarvel::test
