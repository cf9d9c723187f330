#include "exif/exif_info.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "exif_fixture.hpp"

namespace quarvel {
namespace {

using test::AsSpan;
using test::Bytes;
using test::CameraTiff;
using test::Jpeg;
using test::TiffWriter;

std::vector<ExifNumber> Numbers(const ExifValue& v) {
  if (auto* l = std::get_if<ExifList>(&v)) return l->numbers();
  ADD_FAILURE() << "not a list: " << FormatValue(v);
  return {};
}

// Reads a TIFF structure wrapped into a JPEG.
ExifInfo Read(const Bytes& tiff, bool jfif = false) { return ExifInfo(AsSpan(Jpeg(tiff, jfif))); }

const IFD& Primary(const ExifInfo& info) {
  EXPECT_TRUE(info.ifds());
  return *info.ifds()->primary;
}

TEST(ExifValidation, MarkerLayoutsDecideWhetherTheSegmentIsRead) {
  Bytes tiff = CameraTiff(true);
  Bytes app1 = Jpeg(tiff);
  app1.erase(app1.begin(), app1.begin() + 2);  // APP1 segment onwards, without SOI
  auto cat = [](std::initializer_list<Bytes> parts) {
    Bytes r;
    for (auto& p : parts) r.insert(r.end(), p.begin(), p.end());
    return r;
  };
  Bytes soi{0xff, 0xd8}, jfif = test::JfifApp0();
  Bytes longJfif = jfif;  // a JFIF APP0 with a 2x1 thumbnail: 22 bytes long
  longJfif[3] = 0x16;
  longJfif.insert(longJfif.end(), {2, 1, 0, 0, 0, 0, 0, 0});
  longJfif[16] = 2, longJfif[17] = 1;
  Bytes dqt{0xff, 0xdb, 0x00, 0x04, 0x00, 0x00};
  Bytes badHeader = app1;
  badHeader[7] = 0x01;  // "Exif" 00 01

  struct Case {
    const char* what;
    Bytes input;
    bool valid;
    std::uint32_t position;
  } cases[] = {
      {"APP1 right after SOI", cat({soi, app1}), true, 12},
      {"minimal JFIF APP0 before APP1", cat({soi, jfif, app1}), true, 30},
      {"APP0 longer than 16 bytes", cat({soi, longJfif, app1}), false, 0},
      {"second APP0", cat({soi, jfif, jfif, app1}), false, 0},
      {"another segment before APP1", cat({soi, dqt, app1}), false, 0},
      {"another segment after APP0", cat({soi, jfif, dqt, app1}), false, 0},
      {"no SOI", app1, false, 0},
      {"PNG signature", Bytes{0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a, 0, 0, 0, 0}, false, 0},
      {"APP1 that is not Exif", cat({soi, Bytes{0xff, 0xe1, 0, 8, 'h', 't', 't', 'p', ':', '/'}}), false, 0},
      {"Exif header with wrong padding", cat({soi, badHeader}), false, 0},
      // The first differing byte decides; nothing behind it has to exist.
      {"SOI then a non-marker byte", Bytes{0xff, 0xd8, 0x00}, false, 0},
      {"APP1 test fails on its second byte", Bytes{0xff, 0xd8, 0xff, 0xdb}, false, 0},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    ExifInfo info{AsSpan(c.input)};
    EXPECT_EQ(info.tiffHeader().has_value(), c.valid);
    EXPECT_EQ(info.ifds().has_value(), c.valid);
    if (c.valid) {
      EXPECT_EQ(info.tiffHeader()->position(), c.position);
      EXPECT_EQ(ToInt((*info.ifds()->primary)["Orientation"]), 6);
      EXPECT_TRUE(info.thumbnailData());
    } else {
      EXPECT_FALSE(info.thumbnailData());
    }
  }
}

TEST(ExifValidation, BytesRunningOutBeforeATestIsDecidedAreAnError) {
  Bytes full = Jpeg(CameraTiff(true));
  // Every cut inside the markers, the length field, the Exif header and the TIFF header.
  for (std::size_t n = 0; n < 20; ++n) {
    Bytes cut(full.begin(), full.begin() + n);
    EXPECT_THROW(ExifInfo{AsSpan(cut)}, ExifEndOfDataError) << n << " bytes";
  }
  // The JFIF skip moves past the end: the APP1 test there has no bytes.
  Bytes jfifOnly{0xff, 0xd8, 0xff, 0xe0, 0, 16, 'J', 'F'};
  EXPECT_THROW(ExifInfo{AsSpan(jfifOnly)}, ExifEndOfDataError);
}

TEST(ExifTiffHeader, ByteOrderIsLittleOnlyForII) {
  struct Case {
    std::uint8_t a, b;
    Endian endian;
  } cases[] = {{'I', 'I', Endian::Little}, {'M', 'M', Endian::Big}, {'I', 'M', Endian::Big},
               {'M', 'I', Endian::Big},    {0, 0, Endian::Big},     {'i', 'i', Endian::Big}};
  for (auto& c : cases) {
    // A big-endian structure with one SHORT; only "II" may turn it little-endian.
    TiffWriter w(c.endian == Endian::Little);
    w.shorts(0, 0x0112, {3});
    Bytes tiff = w.build();
    tiff[0] = c.a, tiff[1] = c.b;
    ExifInfo info = Read(tiff);
    ASSERT_TRUE(info.tiffHeader());
    EXPECT_EQ(info.tiffHeader()->endian(), c.endian) << c.a << c.b;
    EXPECT_EQ(info.tiffHeader()->mark(), 42);
    EXPECT_EQ(info.tiffHeader()->firstIFDOffset(), 8u);
    EXPECT_EQ(ToInt(Primary(info)["Orientation"]), 3);
  }
}

TEST(ExifTiffHeader, StreamIsLeftInTheTiffByteOrder) {
  Bytes jpeg = Jpeg(CameraTiff(true));
  ExifStream stream(AsSpan(jpeg));
  ExifInfo info(stream);
  EXPECT_EQ(stream.endian(), Endian::Little);
  EXPECT_TRUE(info.thumbnailData());
}

class ExifFullRead : public ::testing::TestWithParam<std::tuple<bool, bool>> {};

TEST_P(ExifFullRead, AllFiveDirectoriesAndTheThumbnail) {
  auto [little, jfif] = GetParam();
  Bytes thumb{0xff, 0xd8, 0xff, 0xdb, 9, 8, 7, 6, 5, 0xff, 0xd9};
  ExifInfo info = Read(CameraTiff(little, 6, thumb), jfif);
  ASSERT_TRUE(info.tiffHeader());
  EXPECT_EQ(info.tiffHeader()->endian(), little ? Endian::Little : Endian::Big);
  EXPECT_EQ(info.tiffHeader()->position(), jfif ? 30u : 12u);
  ASSERT_TRUE(info.ifds());
  const IFDSet& s = *info.ifds();
  ASSERT_TRUE(s.primary && s.thumbnail && s.exif && s.gps && s.interoperability);
  EXPECT_EQ(s.primary->level(), "0th IFD TIFF Tags");
  EXPECT_EQ(s.thumbnail->level(), "1th IFD TIFF Tags");
  EXPECT_EQ(s.exif->level(), "0th IFD Exif Private Tags");
  EXPECT_EQ(s.gps->level(), "0th IFD GPS Info Tags");
  EXPECT_EQ(s.interoperability->level(), "0th IFD Interoperability Tags");
  EXPECT_EQ(&s.primary->tagSet(), &Tags_PRIMARY);

  // 0th IFD: texts at offsets, a SHORT in the value field, RATIONALs.
  const IFD& p = *s.primary;
  EXPECT_EQ(p.numEnt(), 9);
  EXPECT_EQ(p.entries().size(), 9u);
  EXPECT_EQ(std::get<std::string>(p["Make"]), "Quarvel Camera");
  EXPECT_EQ(std::get<std::string>(p["Model"]), "QC-1");
  EXPECT_EQ(std::get<std::uint32_t>(p["Orientation"]), 6u);
  EXPECT_EQ(std::get<double>(p["XResolution"]), 72.0);
  EXPECT_EQ(std::get<std::string>(p["DateTime"]), "2026:12:22 10:00:00");

  // Pointer fields are gone from the named fields, their entries stay.
  EXPECT_FALSE(p.has("ExifIFDPointer"));
  EXPECT_FALSE(p.has("GPSInfoIFDPointer"));
  EXPECT_TRUE(std::holds_alternative<std::monostate>(p["ExifIFDPointer"]));
  ASSERT_NE(p.getEntryByTagID(0x8769), nullptr);
  EXPECT_EQ(p.getEntryByTagID(0x8769)->tagName(), "ExifIFDPointer");
  EXPECT_NE(p.getEntryByTagName("GPSInfoIFDPointer"), nullptr);
  EXPECT_FALSE(s.exif->has("InteroperabilityIFDPointer"));
  EXPECT_NE(s.exif->getEntryByTagID(0xa005), nullptr);

  // 1st IFD: the thumbnail fields are taken out; the bytes are there.
  EXPECT_FALSE(s.thumbnail->has("JPEGInterchangeFormat"));
  EXPECT_FALSE(s.thumbnail->has("JPEGInterchangeFormatLength"));
  EXPECT_NE(s.thumbnail->getEntryByTagID(0x0201), nullptr);
  EXPECT_NE(s.thumbnail->getEntryByTagID(0x0202), nullptr);
  EXPECT_EQ(ToInt((*s.thumbnail)["Compression"]), 6);
  ASSERT_TRUE(info.thumbnailData());
  EXPECT_EQ(*info.thumbnailData(), std::vector<std::byte>(AsSpan(thumb).begin(), AsSpan(thumb).end()));

  // Exif IFD: UNDEFINED in the value field, SRATIONAL, two SHORTs, an unknown tag.
  const IFD& e = *s.exif;
  EXPECT_EQ(Numbers(e["ExifVersion"]), (std::vector<ExifNumber>{48u, 50u, 50u, 48u}));
  EXPECT_DOUBLE_EQ(std::get<double>(e["ExposureTime"]), 1.0 / 125);
  EXPECT_DOUBLE_EQ(std::get<double>(e["ExposureBiasValue"]), -1.0 / 3);
  EXPECT_EQ(Numbers(e["SubjectArea"]), (std::vector<ExifNumber>{10u, 20u}));
  EXPECT_EQ(std::get<std::uint32_t>(e["PixelXDimension"]), 4000u);
  EXPECT_EQ(std::get<std::string>(e["UnknownTag_0xa431"]), "SN42");
  const IFDEntry* unknown = e.getEntryByTagID(0xa431);
  ASSERT_NE(unknown, nullptr);
  EXPECT_TRUE(unknown->tag().empty());
  EXPECT_EQ(unknown->tagName(), "UnknownTag_0xa431");
  EXPECT_EQ(e.getEntryByTagName("UnknownTag_0xa431"), unknown);
  EXPECT_EQ(unknown->type()->name, "ASCII");
  EXPECT_EQ(unknown->numData(), 5u);

  // GPS IFD: GPSAltitudeRef = 0 is an entry, not a named field.
  const IFD& g = *s.gps;
  EXPECT_NE(g.getEntryByTagName("GPSAltitudeRef"), nullptr);
  EXPECT_FALSE(g.has("GPSAltitudeRef"));
  EXPECT_EQ(Numbers(g["GPSVersionID"]), (std::vector<ExifNumber>{2u, 2u, 0u, 0u}));
  EXPECT_EQ(std::get<std::string>(g["GPSLatitudeRef"]), "N");
  EXPECT_EQ(Numbers(g["GPSLatitude"]), (std::vector<ExifNumber>{52.0, 30.0, 0.0}));

  EXPECT_EQ(std::get<std::string>((*s.interoperability)["InteroperabilityIndex"]), "R98");

  // Named fields follow stream order.
  std::vector<std::string_view> names;
  for (const IFDEntry* f : p.fields()) names.push_back(f->tagName());
  EXPECT_EQ(names, (std::vector<std::string_view>{"Make", "Model", "Orientation", "XResolution", "YResolution",
                                                  "ResolutionUnit", "DateTime"}));
}

INSTANTIATE_TEST_SUITE_P(EndianAndApp0, ExifFullRead, ::testing::Combine(::testing::Bool(), ::testing::Bool()));

TEST(ExifEntry, LiteralOrientationEntryBytes) {
  // II*, one entry 12 01 03 00 01 00 00 00 06 00 00 00, next offset 0.
  Bytes tiff{'I',  'I',  42,   0,    8,    0,    0,    0,    1,    0, 0x12, 0x01, 0x03,
             0x00, 0x01, 0x00, 0x00, 0x00, 0x06, 0x00, 0x00, 0x00, 0, 0,    0,    0};
  ExifInfo info = Read(tiff);
  const IFD& p = Primary(info);
  EXPECT_EQ(std::get<std::uint32_t>(p["Orientation"]), 6u);
  const IFDEntry& e = p.entries().at(0);
  EXPECT_EQ(e.tagID(), 0x0112);
  EXPECT_EQ(e.typeID(), 3);
  EXPECT_EQ(e.numData(), 1u);
  EXPECT_EQ(e.tag().size(), 1u);
  EXPECT_EQ(e.tag()[0].tag_name, "Orientation of image");
  EXPECT_FALSE(info.ifds()->thumbnail);
  EXPECT_FALSE(info.ifds()->exif);
  EXPECT_FALSE(info.thumbnailData());
}

TEST(ExifEntry, ValuesInTheFieldOrAtTheOffset) {
  for (bool little : {true, false}) {
    SCOPED_TRACE(little ? "II" : "MM");
    TiffWriter w(little);
    Bytes eight;  // two SHORTs 8, 0: as an offset they would point at the 0th IFD
    w.put16(eight, 8);
    w.put16(eight, 0);
    w.raw(0, 0x0102, 3, 2, eight)
        .shorts(0, 0x0212, {2, 1, 7})  // 6 bytes: at the offset
        .ascii(0, 0x0131, "abc")       // 4 bytes with its zero: in the field
        .ascii(0, 0x013b, "abcd")      // 5 bytes: at the offset
        .bytes(0, 0x0214, 1, {1, 2, 3, 4, 5})
        .longs(0, 0x013e, {7, 9})
        .longs(0, 0x013f, {0xffffffffu, 5}, 9);
    ExifInfo info1 = Read(w.build());
    const IFD& p = Primary(info1);
    EXPECT_EQ(Numbers(p["BitsPerSample"]), (std::vector<ExifNumber>{8u, 0u}));
    EXPECT_EQ(Numbers(p["YCbCrSubSampling"]), (std::vector<ExifNumber>{2u, 1u, 7u}));
    EXPECT_EQ(std::get<std::string>(p["Software"]), "abc");
    EXPECT_EQ(std::get<std::string>(p["Artist"]), "abcd");
    EXPECT_EQ(Numbers(p["ReferenceBlackWhite"]), (std::vector<ExifNumber>{1u, 2u, 3u, 4u, 5u}));
    EXPECT_EQ(Numbers(p["WhitePoint"]), (std::vector<ExifNumber>{7u, 9u}));
    EXPECT_EQ(Numbers(p["PrimaryChromaticities"]), (std::vector<ExifNumber>{-1, 5}));
  }
}

TEST(ExifEntry, WhatCountsAsSet) {
  TiffWriter w(true);
  w.shorts(0, 0x0100, {0})                           // zero: not set
      .ascii(0, 0x010e, "")                          // empty text: not set
      .raw(0, 0x0110, 2, 0, {})                      // ASCII count 0: empty text
      .raw(0, 0x0102, 3, 0, {})                      // count 0: an empty list, which is set
      .rationals(0, 0x011a, {{0, 0}})                // NaN: not set
      .rationals(0, 0x011b, {{1, 0}})                // +inf
      .rationals(0, 0x0211, {{0xfffffffeu, 0}}, 10)  // -2/0: -inf
      .longs(0, 0x0116, {0xffffffffu}, 9)            // -1
      .rationals(0, 0x0128, {{0, 5}})                // 0.0: not set
      .bytes(0, 0x0131, 7, {0})                      // a list? no: one UNDEFINED 0, not set
      .field(0, 0x0115, 11, 1, 0x3f800000)           // FLOAT: no descriptor, no value
      .shorts(0, 0x0112, {3});                       // still read after the FLOAT entry
  ExifInfo info2 = Read(w.build());
  const IFD& p = Primary(info2);
  EXPECT_EQ(p.entries().size(), 12u);
  for (auto name :
       {"ImageWidth", "ImageDescription", "Model", "XResolution", "ResolutionUnit", "Software", "SamplesPerPixel"})
    EXPECT_FALSE(p.has(name)) << name;
  EXPECT_TRUE(Numbers(p["BitsPerSample"]).empty());
  EXPECT_TRUE(p.has("BitsPerSample"));
  EXPECT_TRUE(std::isnan(std::get<double>(p.getEntryByTagName("XResolution")->data())));
  EXPECT_EQ(std::get<double>(p["YResolution"]), INFINITY);
  EXPECT_EQ(std::get<double>(p["YCbCrCoefficients"]), -INFINITY);
  EXPECT_EQ(std::get<std::int32_t>(p["RowsPerStrip"]), -1);
  const IFDEntry* f = p.getEntryByTagID(0x0115);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->type(), nullptr);
  EXPECT_TRUE(std::holds_alternative<std::monostate>(f->data()));
  EXPECT_EQ(ToInt(p["Orientation"]), 3);
}

TEST(ExifEntry, LaterDuplicateWinsUnlessItIsNotSet) {
  TiffWriter w(true);
  w.shorts(0, 0x0112, {3})
      .ascii(0, 0x010f, "A")
      .shorts(0, 0x0112, {8})
      .ascii(0, 0x010f, "")
      .ascii(0, 0x0001, "x")
      .ascii(0, 0x0001, "y");
  ExifInfo info3 = Read(w.build());
  const IFD& p = Primary(info3);
  EXPECT_EQ(ToInt(p["Orientation"]), 8);
  EXPECT_EQ(std::get<std::string>(p["Make"]), "A");  // the later empty text is not set
  EXPECT_EQ(std::get<std::string>(p["UnknownTag_0x1"]), "y");
  EXPECT_EQ(p.getEntryByTagID(0x0112), &p.entries()[0]);  // first entry of that id
  EXPECT_EQ(p.fields().size(), 3u);
}

TEST(ExifEntry, UnknownTagNamesUseLowerCaseHexWithoutLeadingZeros) {
  TiffWriter w(false);
  w.shorts(0, 0x0001, {1}).shorts(0, 0x0000, {1}).shorts(0, 0x00ab, {1}).shorts(0, 0xA431, {1}).shorts(0, 0x0f00, {1});
  ExifInfo info4 = Read(w.build());
  const IFD& p = Primary(info4);
  std::vector<std::string_view> names;
  for (auto& e : p.entries()) names.push_back(e.tagName());
  EXPECT_EQ(names, (std::vector<std::string_view>{"UnknownTag_0x1", "UnknownTag_0x0", "UnknownTag_0xab",
                                                  "UnknownTag_0xa431", "UnknownTag_0xf00"}));
  // Copies keep their names.
  std::vector<IFDEntry> copy = p.entries();
  EXPECT_EQ(copy[3].tagName(), "UnknownTag_0xa431");
}

TEST(ExifEntry, TextIsUtf8UpToTheFirstZero) {
  struct Case {
    Bytes raw;
    std::string text;
  } cases[] = {
      {{'a', 'b', 0, 'c', 'd'}, "ab"},
      {{0xc3, 0xa9, 't', 0xc3, 0xa9}, "\xc3\xa9t\xc3\xa9"},
      {{'a', 0xff, 'b', 0xc3},
       "a\xef\xbf\xbd"
       "b\xef\xbf\xbd"},
      {{0xe2, 0x82, 'x', 'y', 'z'}, "\xef\xbf\xbdxyz"},
      {{0xed, 0xa0, 0x80, 'q', 'r'}, "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbdqr"},  // no surrogates
  };
  for (auto& c : cases) {
    TiffWriter w(true);
    w.raw(0, 0x010e, 2, static_cast<std::uint32_t>(c.raw.size()), c.raw);
    ExifInfo info = Read(w.build());
    EXPECT_EQ(std::get<std::string>(Primary(info)["ImageDescription"]), c.text);
  }
}

TEST(ExifDirectories, NextOffsetZeroMeansNoFirstIfdAndNoThumbnail) {
  TiffWriter w(true);
  w.shorts(0, 0x0112, {1});
  ExifInfo info = Read(w.build());
  EXPECT_FALSE(info.ifds()->thumbnail);
  EXPECT_FALSE(info.thumbnailData());

  // A 1st IFD with only one of the two thumbnail fields keeps it and has no thumbnail.
  TiffWriter v(true);
  int ifd1 = v.dir();
  v.next(0, ifd1).longs(ifd1, 0x0202, {100}).shorts(ifd1, 0x0103, {6});
  ExifInfo half = Read(v.build());
  ASSERT_TRUE(half.ifds()->thumbnail);
  EXPECT_TRUE(half.ifds()->thumbnail->has("JPEGInterchangeFormatLength"));
  EXPECT_FALSE(half.thumbnailData());
}

TEST(ExifDirectories, PointersInsideTheFirstIfdAndItsNextOffsetAreNotFollowed) {
  TiffWriter w(true);
  int ifd1 = w.dir(), exif = w.dir();
  w.next(0, ifd1).shorts(0, 0x0112, {1});
  // The 1st IFD points at an Exif IFD and back to the 0th as its next IFD.
  w.pointer(ifd1, 0x8769, exif).next(ifd1, 0);
  w.shorts(exif, 0xa001, {1});
  ExifInfo info = Read(w.build());
  EXPECT_TRUE(info.ifds()->thumbnail);
  EXPECT_FALSE(info.ifds()->exif);
  EXPECT_TRUE(info.ifds()->thumbnail->has("ExifIFDPointer"));
}

TEST(ExifDirectories, LoopingPointersAreReadOnceEach) {
  // The Exif pointer points at the 0th IFD itself, whose 0xa005 entry then points there
  // again as the Interoperability pointer; the 0th's next offset points at itself.
  TiffWriter w(true);
  w.pointer(0, 0x8769, 0).pointer(0, 0x8825, 0).pointer(0, 0xa005, 0).next(0, 0).shorts(0, 0x0112, {5});
  ExifInfo info = Read(w.build());
  const IFDSet& s = *info.ifds();
  ASSERT_TRUE(s.primary && s.thumbnail && s.exif && s.gps && s.interoperability);
  for (const IFD* d : {&*s.primary, &*s.thumbnail, &*s.exif, &*s.gps, &*s.interoperability})
    EXPECT_EQ(d->entries().size(), 4u);
  EXPECT_EQ(ToInt((*s.thumbnail)["Orientation"]), 5);
  EXPECT_EQ(ToInt((*s.exif)["UnknownTag_0x112"]), 5);
  EXPECT_FALSE(s.exif->has("InteroperabilityIFDPointer"));
}

// Mutations of a valid camera fixture that must all fail as a whole.
TEST(ExifFailures, ReadsPastTheEndRaiseEndOfData) {
  struct Case {
    const char* what;
    Bytes tiff;
  };
  std::vector<Case> cases;
  // Behind the JFIF APP0 the TIFF header stands at 30; 30 + kWraps wraps in 32 bits to 18,
  // where the APP0's last two bytes (00 00) read as an empty directory.
  constexpr std::uint32_t kWraps = 0xfffffff4u;
  auto cut = [](Bytes b, std::size_t n) {
    b.resize(n);
    return b;
  };
  {
    TiffWriter w(true);
    int exif = w.dir();
    w.shorts(0, 0x0112, {6}).pointer(0, 0x8769, exif).pad(exif, 100);
    w.shorts(exif, 0xa001, {1});
    Bytes t = w.build();
    cases.push_back({"Exif IFD beyond the data", cut(t, t.size() - 20)});
  }
  {
    TiffWriter w(false);
    int ifd1 = w.dir();
    w.next(0, ifd1).thumbnail(ifd1, Bytes(300, 0xab));
    Bytes t = w.build();
    cases.push_back({"thumbnail beyond the data", cut(t, t.size() - 1)});
  }
  {
    TiffWriter w(true);
    w.ascii(0, 0x010f, "a long manufacturer name");
    Bytes t = w.build();
    cases.push_back({"value at an offset beyond the data", cut(t, t.size() - 3)});
  }
  {
    TiffWriter w(true);
    w.shorts(0, 0x0112, {6}).shorts(0, 0x0128, {2});
    Bytes t = w.build();
    cases.push_back({"next-IFD offset missing", cut(t, t.size() - 2)});
    cases.push_back({"second entry cut", cut(t, 8 + 2 + 12 + 5)});
    cases.push_back({"entry count cut", cut(t, 9)});
    t[8] = 200;  // 200 entries announced, 2 there
    cases.push_back({"entry count larger than the data", t});
  }
  {
    TiffWriter w(true);
    w.field(0, 0x0112, 3, 0xffffffffu, 8);  // 4 billion SHORTs at offset 8
    cases.push_back({"count of 4 billion SHORTs", w.build()});
  }
  {
    TiffWriter w(true);
    w.field(0, 0x0111, 5, 0x20000000u, 8);  // 2^29 RATIONALs: 4 GiB, which a 32-bit product wraps to 0
    cases.push_back({"count whose byte size wraps in 32 bits", w.build()});
  }
  {
    TiffWriter w(false);
    w.field(0, 0x010f, 2, 10, kWraps);  // position + offset passes 2^32
    cases.push_back({"offset that wraps in 32 bits", w.build()});
  }
  {
    TiffWriter w(true);
    w.field(0, 0x8769, 4, 1, kWraps);
    cases.push_back({"Exif pointer that wraps in 32 bits", w.build()});
  }
  {
    TiffWriter w(true);
    w.ascii(0, 0x8769, "abc");  // a pointer that is a text
    cases.push_back({"Exif pointer that is no number", w.build()});
  }
  {
    TiffWriter w(true);
    int ifd1 = w.dir();
    w.next(0, ifd1).longs(ifd1, 0x0201, {8}).longs(ifd1, 0x0202, {0xffffffffu});
    cases.push_back({"thumbnail length of 4 GiB", w.build()});
  }
  {
    TiffWriter w(true);
    int ifd1 = w.dir();
    // A length of 0.5 is set but reads no byte; the offset still has to lie in the data.
    w.next(0, ifd1).longs(ifd1, 0x0201, {0x00ff0000}).rationals(ifd1, 0x0202, {{1, 2}});
    cases.push_back({"empty thumbnail past the end", w.build()});
  }
  {
    TiffWriter w(true);
    w.nextRaw(0, kWraps);
    cases.push_back({"next-IFD offset that wraps in 32 bits", w.build()});
  }
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Nothing follows the TIFF data, so a cut of one byte is felt.
    // A reader that allocated before checking would fail here with bad_alloc instead.
    EXPECT_THROW(ExifInfo{AsSpan(Jpeg(c.tiff, true, 0, false))}, ExifEndOfDataError);
  }
}

TEST(ExifFailures, OverlappingValuesCannotBlowUpMemory) {
  // 5,000 entries that all point at the same 60,000 bytes right behind the directory
  // would decode 300 MB of values.
  const std::uint32_t behind = 8 + 2 + 12 * 5000 + 4;
  TiffWriter many(true);
  for (int i = 0; i < 5000; ++i) many.field(0, 0x927c, 7, 60000, behind);
  Bytes m = many.build();
  ASSERT_EQ(m.size(), behind);
  m.resize(m.size() + 60000, 'x');
  EXPECT_THROW(Read(m), ExifLimitError);

  // One such value reads fine.
  TiffWriter one(true);
  one.raw(0, 0x927c, 7, 60000, Bytes(60000, 'x'));
  ExifInfo info = Read(one.build());
  EXPECT_EQ(Numbers(Primary(info).getEntryByTagID(0x927c)->data()).size(), 60000u);
}

}  // namespace
}  // namespace quarvel
