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

// A picture, the orientation the probe gives it, and part of the reason when that is 0.
struct ProbeCase {
  const char* what;
  Bytes picture;
  int orientation;
  std::string failure;  // "" when none
};

template <std::size_t N>
void ExpectProbes(const ProbeCase (&cases)[N]) {
  for (const ProbeCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::string failure = "stale";
    EXPECT_EQ(ProbeOrientation(AsSpan(c.picture), &failure), c.orientation);
    if (c.failure.empty())
      EXPECT_EQ(failure, "");
    else
      EXPECT_NE(failure.find(c.failure), std::string::npos) << failure;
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
  const ProbeCase cases[] = {
      {"little-endian camera JPEG", Padded(Jpeg(CameraTiff(true, 8)), 70000), 8, ""},
      {"big-endian with JFIF APP0", Padded(Jpeg(CameraTiff(false, 3), true), 70000), 3, ""},
      {"Orientation as a LONG", withOrientation([](TiffWriter& w) { w.longs(0, 0x0112, {5}); }), 5, ""},
      {"Orientation as a RATIONAL", withOrientation([](TiffWriter& w) {
         w.rationals(0, 0x0112, {{13, 2}});
       }),
       6, ""},
      {"Orientation as a text", withOrientation([](TiffWriter& w) { w.ascii(0, 0x0112, " 7"); }), 7, ""},
      {"Orientation as a list", withOrientation([](TiffWriter& w) {
         w.shorts(0, 0x0112, {6, 6});
       }),
       0, ""},
      {"Orientation 0", withOrientation([](TiffWriter& w) { w.shorts(0, 0x0112, {0}); }), 0, "no Orientation"},
      {"no Orientation", withOrientation([](TiffWriter&) {}), 0, "no Orientation"},
      {"PNG", Padded(png, 70000), 0, "no Exif"},
      {"JPEG without Exif", Padded(jfifOnly, 70000), 0, "no Exif"},
      {"Exif IFD past the first 64 KiB", ReachingPast64K(false), 0, "end of the Exif data"},
      {"thumbnail past the first 64 KiB", ReachingPast64K(true), 0, "end of the Exif data"},
  };
  ExpectProbes(cases);
  // The pictures that reach past 64 KiB read fine as a whole: only the cut fails them.
  for (bool thumbnail : {false, true}) {
    Bytes whole = ReachingPast64K(thumbnail);
    ExifInfo info{AsSpan(whole)};
    EXPECT_EQ(ToInt((*info.ifds()->primary)["Orientation"]), 6);
    EXPECT_EQ(info.thumbnailData().has_value(), thumbnail);
  }
}

// A marker segment: FF, the marker, the 2-byte big-endian length (payload + 2), the payload.
Bytes Segment(std::uint8_t marker, const Bytes& payload) {
  const std::size_t len = payload.size() + 2;
  Bytes out{0xff, marker, std::uint8_t(len >> 8), std::uint8_t(len)};
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}

Bytes ExifApp1(const Bytes& tiff) {
  Bytes payload{'E', 'x', 'i', 'f', 0, 0};
  payload.insert(payload.end(), tiff.begin(), tiff.end());
  return Segment(0xe1, payload);
}

// SOI, the parts in order, then filler and EOI up to 70000 bytes (so the picture is probed).
Bytes Picture(std::initializer_list<Bytes> parts) {
  Bytes out{0xff, 0xd8};
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  if (out.size() < 69998) out.resize(69998, 0x55);
  out.insert(out.end(), {0xff, 0xd9});
  return out;
}

TEST(ExifProbe, WalksTheMarkerSegmentsToTheExifSegment) {
  const Bytes jfif = test::JfifApp0();
  const Bytes icc =
      Segment(0xe2, Padded(Bytes{'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', 0, 1, 1}, 2048, 0x11));
  const Bytes exif = ExifApp1(CameraTiff(false, 6));
  const Bytes xmp = Segment(0xe1, Padded(Bytes{'h', 't', 't', 'p', ':', '/', '/', 'n', 's', 0}, 300, 'x'));
  const Bytes dqt = Segment(0xdb, Bytes(65, 0x01));
  const Bytes sos = Segment(0xda, {1, 1, 0, 0, 63, 0});
  // Other segments filling the first 64 KiB up to `end`, in pieces of at most 65535 bytes.
  auto filler = [](std::size_t from, std::size_t end) {
    Bytes out;
    while (end - from > 0) {
      const std::size_t take = std::min<std::size_t>(end - from, 60000);
      Bytes seg = Segment(0xe3, Bytes(take - 4, 0x22));
      out.insert(out.end(), seg.begin(), seg.end());
      from += take;
    }
    return out;
  };
  // A tiny Exif segment whose 0th IFD (Orientation 6) lies behind its declared end.
  Bytes short_exif = ExifApp1(CameraTiff(true, 6));
  short_exif[2] = 0;
  short_exif[3] = 2 + 6 + 8;  // the length, "Exif" 00 00 and the TIFF header only
  // An Exif segment of 1034 bytes whose 0th IFD (Orientation 6) comes first.
  TiffWriter small(true);
  small.shorts(0, 0x0112, {6});
  const Bytes long_exif = ExifApp1(Padded(small.build(), 1024, 0));
  const ProbeCase cases[] = {
      {"JFIF, ICC profile, Exif", Picture({jfif, icc, exif}), 6, ""},
      {"ICC profile first", Picture({icc, jfif, exif}), 6, ""},
      {"fill bytes before markers", Picture({Bytes{0xff, 0xff}, jfif, Bytes{0xff}, icc, Bytes{0xff, 0xff, 0xff}, exif}),
       6, ""},
      {"XMP APP1 before the Exif APP1", Picture({jfif, xmp, exif}), 6, ""},
      {"Exif right after the SOI", Picture({exif}), 6, ""},
      {"tables before the Exif", Picture({jfif, dqt, exif}), 6, ""},
      {"Exif near the end of the first 64 KiB", Picture({jfif, filler(20, 65536 - 700), exif}), 6, ""},
      {"Exif running past the first 64 KiB, its 0th IFD within", Picture({jfif, filler(20, 65536 - 100), long_exif}), 6,
       ""},
      {"Exif starting past the first 64 KiB", Picture({jfif, filler(20, 65536), exif}), 0,
       "no Exif segment in the first 64 KiB"},
      {"a length running past the first 64 KiB", Picture({jfif, Segment(0xe2, Bytes(65533 - 2, 0x11)), exif}), 0,
       "runs past the first 64 KiB"},
      {"a zero length", Picture({jfif, Bytes{0xff, 0xe2, 0, 0}, exif}), 0, "length below 2"},
      {"a length of one", Picture({jfif, Bytes{0xff, 0xe2, 0, 1}, exif}), 0, "length below 2"},
      {"SOS before any APP1", Picture({jfif, dqt, sos, exif}), 0, "before the image data"},
      {"EOI before any APP1", Picture({jfif, Bytes{0xff, 0xd9}, exif}), 0, "before the image data"},
      {"a marker without a length", Picture({jfif, Bytes{0xff, 0xd0}, exif}), 0, "unexpected marker"},
      {"no marker behind a segment", Picture({jfif, Bytes{0x00}, exif}), 0, "no marker where one must be"},
      // Offsets are read as far as the first 64 KiB go, not only up to the segment's own end,
      // as the reader always has for a segment right behind a minimal JFIF segment.
      {"a directory behind the Exif's declared end", Picture({jfif, short_exif}), 6, ""},
      {"the same behind an ICC profile", Picture({jfif, icc, short_exif}), 6, ""},
  };
  ExpectProbes(cases);
  // The reader itself still wants the Exif segment right after the SOI or a minimal APP0.
  const Bytes behind_icc = Picture({jfif, icc, exif});
  EXPECT_FALSE(ExifInfo{AsSpan(behind_icc)}.ifds().has_value());
}

}  // namespace
}  // namespace quarvel
