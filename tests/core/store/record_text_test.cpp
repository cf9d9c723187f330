#include "store/record_text.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace quarvel::records {
namespace {

std::vector<std::string> Strings(const std::vector<std::string_view>& v) { return {v.begin(), v.end()}; }

TEST(RowSearch, AcrossLinesAndWithinLines) {
  struct Case {
    std::string text;
    std::vector<std::string> across, within;
  } cases[] = {
      {"", {}, {}},
      {"<row></row>", {"<row></row>"}, {"<row></row>"}},
      // separator lines and stray text between rows are ignored
      {"junk<row><a==1></row>\r\n*****\r\nmore<row><b==2></row>tail",
       {"<row><a==1></row>", "<row><b==2></row>"},
       {"<row><a==1></row>", "<row><b==2></row>"}},
      // a row over two lines is found only across lines
      {"<row><a==1>\r\n<b==2></row>", {"<row><a==1>\r\n<b==2></row>"}, {}},
      // the shortest row: from the first <row> to the first </row>
      {"<row><a==1><row><b==2></row>", {"<row><a==1><row><b==2></row>"}, {"<row><a==1><row><b==2></row>"}},
      // within lines, a broken row is skipped and a later one on its own line is found
      {"<row><a==1>\n<row><b==2></row>", {"<row><a==1>\n<row><b==2></row>"}, {"<row><b==2></row>"}},
      {"<row><a==1>", {}, {}},
      {"</row><row>", {}, {}},
  };
  for (auto& c : cases) {
    EXPECT_EQ(Strings(FindRows(c.text)), c.across) << c.text;
    EXPECT_EQ(Strings(FindRowsInLines(c.text)), c.within) << c.text;
  }
}

TEST(FieldReaders, Table) {
  struct Case {
    std::string key, text, val, line_val;
  } cases[] = {
      {"Type", "<row><Type==Single></row>", "Single", "Single"},
      {"Type", "<row><Type==></row>", "", ""},
      {"Type", "<row></row>", "", ""},
      // key text only inside another key
      {"Name", "<row><File_Name==Tax 2023></row>", "", ""},
      // first of two fields with the same key
      {"a", "<row><a==1><a==2></row>", "1", "1"},
      // values may span lines for getValString only; the line reader goes on to a later field
      {"a", "<row><a==x\ny><a==2></row>", "x\ny", "2"},
      {"a", "<row><a==x\ny></row>", "x\ny", ""},
      // no closing ">"
      {"a", "<row><a==1", "", ""},
      // keys are case-sensitive
      {"type", "<row><Type==Single></row>", "", ""},
      // a value never holds ">"
      {"a", "<row><a==1>2></row>", "1", "1"},
  };
  for (auto& c : cases) {
    EXPECT_EQ(getValString(c.key, c.text), c.val) << c.key << " in " << c.text;
    EXPECT_EQ(this_getValString(c.key, c.text), c.line_val) << c.key << " in " << c.text;
    // The one-pass reader of several keys answers the same for each.
    const std::string_view keys[] = {"b", c.key, "Type", "a"};
    std::string_view values[4];
    getValStrings(keys, c.text, values);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(values[i], getValString(keys[i], c.text)) << keys[i] << " in " << c.text;
  }
}

TEST(FieldReaders, TwoRowOpeningsMakeOneRow) {
  auto rows = FindRows("<row><a==1><row><b==2></row>");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(getValString("b", rows[0]), "2");
  EXPECT_EQ(getValString("a", rows[0]), "1");
}

TEST(ParseNumber, OrdinaryTextToNumberRule) {
  struct Case {
    std::string text;
    double value;  // NaN for not-a-number
  } cases[] = {
      {"", 0},
      {"  ", 0},
      {"32", 32},
      {" 22.7 ", 22.7},
      {"-4", -4},
      {"+5", 5},
      {".5", 0.5},
      {"5.", 5},
      {"1e3", 1000},
      {"0x1A", 26},
      {"Infinity", INFINITY},
      {"-Infinity", -INFINITY},
      {"1e400", INFINITY},
      {"abc", NAN},
      {"12abc", NAN},
      {"1 2", NAN},
      {"e5", NAN},
      {".", NAN},
      {"inf", NAN},
      {"nan", NAN},
      {"0x", NAN},
      {"1e", NAN},
  };
  for (auto& c : cases) {
    double v = ParseNumber(c.text);
    if (std::isnan(c.value)) {
      EXPECT_TRUE(std::isnan(v)) << '"' << c.text << "\" gave " << v;
    } else {
      EXPECT_EQ(v, c.value) << '"' << c.text << '"';
    }
  }
  EXPECT_EQ(this_getValNumber("fontsize", "<row><fontsize==32></row>"), 32);
  EXPECT_EQ(this_getValNumber("fontsize", "<row></row>"), 0);
  EXPECT_TRUE(std::isnan(this_getValNumber("fontsize", "<row><fontsize==big></row>")));
}

TEST(TextUnits, LengthsAndUtf8Repair) {
  EXPECT_EQ(Utf16Length("ab"), 2u);
  EXPECT_EQ(Utf16Length("\xC3\xA9"), 1u);          // é
  EXPECT_EQ(Utf16Length("\xF0\x9F\x93\x84"), 2u);  // one character outside the BMP: two units
  EXPECT_FALSE(HasTableLength("123456789"));
  EXPECT_TRUE(HasTableLength("1234567890"));
  // nine characters of three bytes each are still nine characters
  EXPECT_FALSE(
      HasTableLength("\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC"
                     "\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC"));

  EXPECT_TRUE(IsValidUtf8("plain \xC3\xA9"));
  for (std::string bad : {"\xFF", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xE2\x82"}) {
    EXPECT_FALSE(IsValidUtf8(bad));
  }
  EXPECT_EQ(SanitizeUtf8("a\xFF"
                         "b"),
            "a\xEF\xBF\xBD"
            "b");
  EXPECT_EQ(SanitizeUtf8("ok \xC3\xA9"), "ok \xC3\xA9");
}

}  // namespace
}  // namespace quarvel::records
