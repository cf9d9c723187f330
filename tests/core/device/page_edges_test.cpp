#include "device/page_edges.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "test_support.hpp"

namespace quarvel::device {
namespace {

TEST(DetectEdgesFile, WritesTheExactRowAndReadsItBack) {
  test::TempLibrary lib;
  for (const bool on : {false, true, false}) {
    EXPECT_TRUE(WriteDetectPageEdges(lib.storage, on));
    EXPECT_EQ(test::ReadFile(lib.storage.PrivateFile("DetectEdges.dat")),
              on ? "<row><detect==1></row>" : "<row><detect==0></row>");
    EXPECT_EQ(ReadDetectPageEdges(lib.storage), on);
  }
}

TEST(DetectEdgesFile, MissingOrUnreadableIsOn) {
  test::TempDir root;
  const Storage storage{root / "private", root / "docs"};
  EXPECT_TRUE(ReadDetectPageEdges(storage));
  // A folder where the file should be cannot be read as one.
  std::filesystem::create_directories(storage.PrivateFile("DetectEdges.dat"));
  EXPECT_TRUE(ReadDetectPageEdges(storage));
}

TEST(DetectEdgesFile, AFailedWriteAnswersFalseAndTheOldFileStays) {
  test::TempDir root;
  // The private folder cannot be made: a file is in its place.
  test::WriteFile(root / "blocked", "x");
  EXPECT_FALSE(WriteDetectPageEdges(Storage{root / "blocked" / "private", root / "docs"}, false));

  test::TempLibrary lib;
  ASSERT_TRUE(WriteDetectPageEdges(lib.storage, false));
  // A folder in the way of the temporary file's rename: the write fails, the setting stays.
  const auto file = lib.storage.PrivateFile("DetectEdges.dat");
  std::filesystem::remove(file);
  std::filesystem::create_directories(file / "inside");
  EXPECT_FALSE(WriteDetectPageEdges(lib.storage, false));
  EXPECT_TRUE(std::filesystem::is_directory(file));
}

TEST(DetectEdgesFile, StoredTextsAndTheSettingTheyGive) {
  struct Case {
    const char* text;
    bool on;
  } cases[] = {
      {"<row><detect==0></row>", false},
      {"<row><detect==1></row>", true},
      {"<row><detect==0></row><row><detect==1></row>", false},  // the first row counts
      {"<row><detect==1></row><row><detect==0></row>", true},
      {"<row><other==0><detect==0></row>", false},
      {"<row><detect==></row>", true},
      {"<row><detect==no></row>", true},
      {"<row><detect==2></row>", true},
      {"<row><other==0></row>", true},
      {"<row>\n<detect==0></row>", true},  // a row over two lines is not read
      {"", true},
      {"detect==0", true},
  };
  for (const auto& c : cases) EXPECT_EQ(DetectEdgesFromText(c.text), c.on) << c.text;
}

}  // namespace
}  // namespace quarvel::device
