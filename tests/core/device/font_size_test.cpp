/*
 * Follows a font size from the row stored in Font.dat to the size in use. AppSetFontSize writes
 * the row, AppReadFontSize reads it back, and ChooseFontSize weighs the stored number against the
 * stage size and density. Reading answers 0 when there is no usable size, and the choice then
 * passes over it.
 */
#include "device/font_size.hpp"

#include <gtest/gtest.h>

#include "test_support.hpp"

namespace quarvel::device {
namespace {

TEST(ShellFontFile, WritesTheExactRowAndReadsItBack) {
  test::TempLibrary lib;
  EXPECT_TRUE(AppSetFontSize(lib.storage, 32));
  const std::string bytes = test::ReadFile(lib.storage.PrivateFile("Font.dat"));
  EXPECT_EQ(bytes, "<row><fontsize==32></row>");
  // 25 bytes is exactly the row, with no line break after it.
  EXPECT_EQ(bytes.size(), 25u);
  EXPECT_EQ(AppReadFontSize(lib.storage), 32);
  // Written whole each time: a second size replaces the first.
  AppSetFontSize(lib.storage, 14);
  EXPECT_EQ(test::ReadFile(lib.storage.PrivateFile("Font.dat")), "<row><fontsize==14></row>");
}

TEST(ShellFontFile, MissingFileReadsZeroAndSetCreatesThePrivateFolder) {
  test::TempDir root;
  Storage storage{root / "not-yet" / "private", root / "docs"};
  EXPECT_EQ(AppReadFontSize(storage), 0);
  // Neither level of the private path exists yet, so the write has to make both.
  EXPECT_TRUE(AppSetFontSize(storage, 22));
  EXPECT_EQ(AppReadFontSize(storage), 22);
}

// Fractions are cut toward zero, so 22.7 gives 22 and -3.9 gives -3. Text that is no number, or a
// number too large for an int such as 1e300, gives 0.
TEST(ShellFontFile, StoredTextsAndTheSizeTheyGive) {
  struct Case {
    const char* text;
    int size;
  } cases[] = {
      {"<row><fontsize==32></row>", 32},
      {"<row><fontsize==22.7></row>", 22},
      {"<row><fontsize==-3.9></row>", -3},
      {"<row><fontsize==9></row>", 9},
      {"<row><fontsize==></row>", 0},
      {"<row><fontsize==big></row>", 0},
      {"<row><fontsize==Infinity></row>", 0},
      {"<row><fontsize==1e300></row>", 0},
      {"<row><size==32></row>", 0},
      {"", 0},
      {"no rows at all", 0},
      // A row broken over two lines is not found.
      {"<row><fontsize==\r\n32></row>", 0},
      {"<row>\n<fontsize==32></row>", 0},
      // The first row on one line counts, even after a broken one.
      {"<row>\n</row><row><fontsize==26></row><row><fontsize==40></row>", 26},
      {"\xEF\xBB\xBF<row><fontsize==18></row>", 18},
  };
  for (const auto& c : cases) EXPECT_EQ(FontSizeFromText(c.text), c.size) << c.text;
}

TEST(ShellFontSizeChoice, StoredSizeAboveNineWinsElseTheRules) {
  constexpr int kDefault = 15;
  struct Case {
    int stored;
    double w, h, dpi;
    int expected;
  } cases[] = {
      {0, 1080, 1920, 480, 38},  // the stage alone gives 32; a density above 380 gives 38
      {0, 1080, 1920, 320, 32},       {0, 800, 1280, 213, 22}, {0, 480, 800, 240, kDefault}, {0, 2048, 1536, 264, 38},
      {0, 1000, 1000, 380, kDefault},  // every bound is strict
      {0, 1001, 600, 160, 22},        {0, 600, 1801, 160, 32}, {0, 2001, 600, 160, 38},      {0, 400, 600, 381, 38},
      {14, 2560, 1600, 320, 14},      {10, 480, 800, 500, 10}, {9, 1080, 1920, 320, 32},  // a stored 9 is ignored
      {-5, 480, 800, 160, kDefault},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ChooseFontSize(c.stored, c.w, c.h, c.dpi, kDefault), c.expected)
        << c.stored << " " << c.w << "x" << c.h << "@" << c.dpi;
  // No rule fits this stage, and the empty answer lets ChooseFontSize fall back to the caller's
  // default.
  EXPECT_EQ(FontSizeByRules(480, 800, 240), std::nullopt);
}

}  // namespace
}  // namespace quarvel::device

namespace quarvel::device {
namespace {
// The size grows as 14 per 160 dpi, so 240 gives 21, but stays within 14 and 112: 96 dpi would
// work out at 8.4 and still gives 14.
TEST(ShellFontSizeChoice, FrameworkDefaultFollowsTheDensity) {
  struct Case {
    double dpi;
    int size;
  } cases[] = {{96, 14}, {160, 14}, {240, 21}, {320, 28}, {480, 42}, {1e6, 112}};
  for (const auto& c : cases) EXPECT_EQ(FrameworkDefaultFontSize(c.dpi), c.size) << c.dpi;
}
}  // namespace
}  // namespace quarvel::device
