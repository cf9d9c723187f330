/*
 * Pins the fixed data needed to read Exif: tag sets found by a text key, rows found within a set
 * by number, and descriptors of the value types. The first test walks every row of the keyed sets
 * for form and uniqueness, the second spot-checks rows and table order through the named sets, and
 * the third covers the type lookup. The tests only read the tables and pass nothing to one
 * another.
 */
#include "exif/tags.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "exif/ifd_entry.hpp"

namespace quarvel {
namespace {

TEST(ExifTags, FiveTablesWithTheirLevelsAndRowCounts) {
  struct Case {
    std::string key, level;
    std::size_t rows;
  } cases[] = {
      {"primary", "0th IFD TIFF Tags", 32},
      {"thumbnail", "1th IFD TIFF Tags", 32},
      {"exif", "0th IFD Exif Private Tags", 57},
      {"gps", "0th IFD GPS Info Tags", 31},
      {"interoperability", "0th IFD Interoperability Tags", 1},
  };
  for (auto& c : cases) {
    const TagSet* s = Tags::getSet(c.key);
    ASSERT_NE(s, nullptr) << c.key;
    EXPECT_EQ(s->level(), c.level);
    EXPECT_EQ(s->rows().size(), c.rows) << c.key;
    // Fresh sets for each table make ids and names unique within one table only: 0x0112 stands in
    // both the primary and the thumbnail one.
    std::set<std::uint16_t> ids;
    std::set<std::string_view> names;
    for (const TagRow& r : s->rows()) {
      // The text id is "0x" and four lower-case hex digits, and the number matches it.
      ASSERT_EQ(r.id.size(), 6u) << r.id;
      EXPECT_EQ(r.id.substr(0, 2), "0x");
      // Base 16 is given because the prefix is cut off: "0x0112" leaves "0112", which must parse
      // to 274. The length assertion above keeps the cut in range.
      EXPECT_EQ(std::stoul(std::string(r.id.substr(2)), nullptr, 16), r.tagID) << r.id;
      EXPECT_EQ(r.id.find_first_of("ABCDEF"), std::string_view::npos) << r.id;
      EXPECT_FALSE(r.tag_name.empty()) << r.id;
      for (auto letter : {r.chunky, r.planar, r.ycc, r.compressed})
        EXPECT_NE(std::string_view("MRONJ").find(letter), std::string_view::npos) << r.id;
      // Directories match field names by tag id; that needs unique ids and names that an
      // unknown tag's name can never equal.
      EXPECT_TRUE(ids.insert(r.tagID).second) << r.id;
      EXPECT_TRUE(names.insert(r.field_name).second) << r.field_name;
      EXPECT_FALSE(r.field_name.starts_with("UnknownTag_"));
    }
  }
  // The lookup takes a key whole and in its exact case; a near miss such as a trailing blank gives
  // null, not the closest table.
  for (auto key : {"", "Primary", "1st", "gps "}) EXPECT_EQ(Tags::getSet(key), nullptr) << key;
}

TEST(ExifTags, RowsTheReaderReliesOn) {
  struct Case {
    const TagSet* set;
    std::uint16_t id;
    std::string field;
  } cases[] = {
      {&Tags_PRIMARY, 0x0112, "Orientation"},
      {&Tags_THUMBNAIL, 0x0112, "Orientation"},
      {&Tags_PRIMARY, 0x8769, "ExifIFDPointer"},
      {&Tags_PRIMARY, 0x8825, "GPSInfoIFDPointer"},
      {&Tags_THUMBNAIL, 0x0201, "JPEGInterchangeFormat"},
      {&Tags_THUMBNAIL, 0x0202, "JPEGInterchangeFormatLength"},
      {&Tags_EXIF, 0xa005, "InteroperabilityIFDPointer"},
      {&Tags_EXIF, 0xa420, "ImageUniqueID"},
      {&Tags_GPS, 0x0005, "GPSAltitudeRef"},
      {&Tags_INTEROPERABILITY, 0x0001, "InteroperabilityIndex"},
  };
  for (auto& c : cases) {
    // The lookup returns a list, so an unknown id gives an empty one; the size is asserted before
    // the first row is read.
    auto rows = c.set->rowsFor(c.id);
    ASSERT_EQ(rows.size(), 1u) << c.field;
    EXPECT_EQ(rows[0].field_name, c.field);
  }
  EXPECT_TRUE(Tags_EXIF.rowsFor(0xa431).empty());
  // 0x0001 is a row of the interoperability table, yet the primary table has none: a lookup stays
  // within its own set.
  EXPECT_TRUE(Tags_PRIMARY.rowsFor(0x0001).empty());
  EXPECT_EQ(Tags_PRIMARY.rowsFor(0x0112)[0].tag_name, "Orientation of image");

  // The 0th and 1st IFD tables hold the same tags in the same order; GPS ids run 0..0x1e.
  ASSERT_EQ(Tags_PRIMARY.rows().size(), Tags_THUMBNAIL.rows().size());
  for (std::size_t i = 0; i < Tags_PRIMARY.rows().size(); ++i) {
    EXPECT_EQ(Tags_PRIMARY.rows()[i].id, Tags_THUMBNAIL.rows()[i].id);
    EXPECT_EQ(Tags_PRIMARY.rows()[i].field_name, Tags_THUMBNAIL.rows()[i].field_name);
  }
  for (std::size_t i = 0; i < Tags_GPS.rows().size(); ++i) EXPECT_EQ(Tags_GPS.rows()[i].tagID, i);
  EXPECT_EQ(Tags_PRIMARY.rows().front().field_name, "ImageWidth");
  EXPECT_EQ(Tags_PRIMARY.rows().back().field_name, "GPSInfoIFDPointer");
  EXPECT_EQ(Tags_EXIF.rows().front().field_name, "ExposureTime");
  EXPECT_EQ(Tags_GPS.rows().back().field_name, "GPSDifferential");
}

TEST(ExifTags, TypeDescriptors) {
  struct Case {
    std::uint16_t id;
    const char* name;
    int size;
  } cases[] = {{1, "BYTE", 1},     {2, "ASCII", 1},     {3, "SHORT", 2}, {4, "LONG", 4},
               {5, "RATIONAL", 8}, {7, "UNDEFINED", 1}, {9, "SLONG", 4}, {10, "SRATIONAL", 8}};
  for (auto& c : cases) {
    const TagType* t = IFDEntry::typeFor(c.id);
    ASSERT_NE(t, nullptr) << c.id;
    EXPECT_EQ(t->name, c.name);
    EXPECT_EQ(t->size, c.size);
  }
  // TIFF itself defines 6, 8, 11 and 12, but the lookup has no descriptor for them, so a caller
  // must be ready for null.
  for (std::uint16_t id : {0, 6, 8, 11, 12, 13, 0xffff}) EXPECT_EQ(IFDEntry::typeFor(id), nullptr) << id;
}

}  // namespace
}  // namespace quarvel
