#include "exif/orientation_probe.hpp"

#include <gtest/gtest.h>

#include "exif/exif_info.hpp"
#include "exif_fixture.hpp"

namespace quarvel {
namespace {

using test::AsSpan;
using test::Bytes;
using test::CameraTiff;
using test::Jpeg;
using test::TiffWriter;

Bytes Padded(Bytes b, std::size_t size, std::uint8_t fill = 0x55) {
  b.resize(size, fill);
  return b;
}

// A JPEG whose 0th IFD (Orientation 6) lies in the first 64 KiB and whose Exif IFD or
// thumbnail lies behind it.
Bytes ReachingPast64K(bool thumbnail) {
  TiffWriter w(true);
  int d = w.dir();
  w.shorts(0, 0x0112, {6});
  if (thumbnail) {
    w.next(0, d).thumbnail(d, Bytes(70000, 0xab));
  } else {
    w.pointer(0, 0x8769, d).pad(d, 70000);
    w.shorts(d, 0xa001, {1});
  }
  return Jpeg(w.build(), false, 80000);
}

TEST(ExifProbe, OnlyPicturesLargerThan64KiBAreProbed) {
  Bytes small = Jpeg(CameraTiff(true, 6));
  struct Case {
    std::size_t size;
    std::optional<int> orientation;
  } cases[] = {{small.size(), std::nullopt}, {65535, std::nullopt}, {65536, std::nullopt}, {65537, 6}, {300000, 6}};
  for (auto& c : cases) {
    Bytes picture = Padded(small, c.size);
    EXPECT_EQ(ProbeOrientation(AsSpan(picture)), c.orientation) << c.size;
  }
}

TEST(ExifProbe, OrientationOrZero) {
  auto withOrientation = [](auto add) {
    TiffWriter w(false);
    w.ascii(0, 0x010f, "Maker");
    add(w);
    return Padded(Jpeg(w.build(), true), 70000);
  };
  Bytes png{0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a};
  Bytes jfifOnly{0xff, 0xd8};
  for (auto b : test::JfifApp0()) jfifOnly.push_back(b);
  jfifOnly.insert(jfifOnly.end(), {0xff, 0xdb, 0x00, 0x43});
  struct Case {
    const char* what;
    Bytes picture;
    int orientation;
    std::string failure;  // part of the reason, "" when none
  } cases[] = {
      {"little-endian camera JPEG", Padded(Jpeg(CameraTiff(true, 8)), 70000), 8, ""},
      {"big-endian with JFIF APP0", Padded(Jpeg(CameraTiff(false, 3), true), 70000), 3, ""},
      {"Orientation as a LONG", withOrientation([](TiffWriter& w) { w.longs(0, 0x0112, {5}); }), 5, ""},
      {"Orientation as a RATIONAL", withOrientation([](TiffWriter& w) { w.rationals(0, 0x0112, {{13, 2}}); }), 6, ""},
      {"Orientation as a text", withOrientation([](TiffWriter& w) { w.ascii(0, 0x0112, " 7"); }), 7, ""},
      {"Orientation as a list", withOrientation([](TiffWriter& w) { w.shorts(0, 0x0112, {6, 6}); }), 0, ""},
      {"Orientation 0", withOrientation([](TiffWriter& w) { w.shorts(0, 0x0112, {0}); }), 0, "no Orientation"},
      {"no Orientation", withOrientation([](TiffWriter&) {}), 0, "no Orientation"},
      {"PNG", Padded(png, 70000), 0, "no Exif"},
      {"JPEG without Exif", Padded(jfifOnly, 70000), 0, "no Exif"},
      {"Exif IFD past the first 64 KiB", ReachingPast64K(false), 0, "end of the Exif data"},
      {"thumbnail past the first 64 KiB", ReachingPast64K(true), 0, "end of the Exif data"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string failure = "stale";
    EXPECT_EQ(ProbeOrientation(AsSpan(c.picture), &failure), c.orientation);
    if (c.failure.empty()) EXPECT_EQ(failure, "");
    else EXPECT_NE(failure.find(c.failure), std::string::npos) << failure;
  }
  // The pictures that reach past 64 KiB read fine as a whole: only the cut fails them.
  for (bool thumbnail : {false, true}) {
    Bytes whole = ReachingPast64K(thumbnail);
    ExifInfo info{AsSpan(whole)};
    EXPECT_EQ(ToInt((*info.ifds()->primary)["Orientation"]), 6);
    EXPECT_EQ(info.thumbnailData().has_value(), thumbnail);
  }
}

}  // namespace
}  // namespace quarvel
