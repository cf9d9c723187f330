// The library rows' rules and the folders screen's sizes, the latter against the record
// store's own sums on a real table.
#include "listing/row_rules.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "library_fixture.hpp"
#include "store/files.hpp"
#include "test_support.hpp"

namespace quarvel::library {
namespace {

// The share is cut, not rounded: 999 of 1000 is 99.9 and gives 99, so a nearly full folder does
// not show 100. A zero or infinite total and a NaN give 0; converting a NaN to an int would be
// undefined.
TEST(LibraryRows, FolderShareCutsTheFraction) {
  struct Case {
    double used, total;
    int share;
  } cases[] = {
      {0, 0, 0},
      {5, 0, 0},
      {0, 10, 0},
      {10, 10, 100},
      {999, 1000, 99},
      {1, 3, 33},
      {2, 3, 66},
      {1, 1e12, 0},
      {1, std::numeric_limits<double>::infinity(), 0},
      {std::numeric_limits<double>::quiet_NaN(), 10, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(FolderShare(c.used, c.total), c.share) << c.used << "/" << c.total;
}

// Kinds and resolutions match as whole strings, and an unknown one gives an empty text.
TEST(LibraryRows, KindResolutionAndPageTexts) {
  EXPECT_EQ(TypeText("Single"), "A4 Single Page");
  EXPECT_EQ(TypeText("Multi"), "A4 Multi Pages");
  EXPECT_EQ(TypeText("SinglePhoto"), "Photo");
  EXPECT_EQ(TypeText("single"), "");
  EXPECT_EQ(TypeText(""), "");
  EXPECT_EQ(QualityText("300"), "300 DPI");
  EXPECT_EQ(QualityText("96"), "96 DPI");
  EXPECT_EQ(QualityText("72"), "72 DPI");
  EXPECT_EQ(QualityText("150"), "");
  EXPECT_EQ(QualityText(" 72"), "");
  EXPECT_EQ(PagesText("4"), "Pages :4");
  EXPECT_EQ(PagesText(""), "Pages :");
}

// Above nine the title is six larger and the small text four smaller, so 10 gives 16 and 6. At
// nine and below both keep the global size; subtracting there would turn 0 into -4.
TEST(LibraryRows, FontsFollowTheGlobalSizeOnlyAboveNine) {
  struct Case {
    int global, title, small;
  } cases[] = {{38, 44, 34}, {10, 16, 6}, {9, 9, 9}, {0, 0, 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(RowTitleFontSize(c.global), c.title);
    EXPECT_EQ(RowSmallFontSize(c.global), c.small);
  }
}

// 1 of 200 is 0.5 and becomes 1, while 1 of 201 falls just short and stays 0. 199 of 200 already
// gives 100, so that figure does not prove the work is done. More done than the total is capped at
// 100. In the last case, multiplying the count by 100 first would overflow 64 bits.
TEST(LibraryRows, ProgressRoundsHalvesUp) {
  struct Case {
    std::uint64_t done, total;
    int percent;
  } cases[] = {
      {0, 0, 0},
      {0, 100, 0},
      {1, 200, 1},
      {1, 201, 0},
      {199, 200, 100},
      {397, 400, 99},
      {200, 200, 100},
      {300, 200, 100},
      {1, 3, 33},
      {2, 3, 67},
      {std::numeric_limits<std::uint64_t>::max() / 2, std::numeric_limits<std::uint64_t>::max(), 50},
  };
  for (const auto& c : cases) EXPECT_EQ(PercentDone(c.done, c.total), c.percent) << c.done << "/" << c.total;
  EXPECT_EQ(UncompressingText(42), " Uncompressing  42%");
}

// The height is the stage divided by the second argument, 1920 / 5 = 384. A stage of exactly 100
// gives 0, not 20.
TEST(LibraryRows, RowHeightOnlyForAStageTallerThan100) {
  EXPECT_DOUBLE_EQ(RowHeight(1920, 5), 384);
  EXPECT_DOUBLE_EQ(RowHeight(1280, 4), 320);
  EXPECT_DOUBLE_EQ(RowHeight(100, 5), 0);
}

TEST(FoldersWithSizes, SumsEqualTheStoresOwnPerFolderSums) {
  test::TempLibrary lib;
  RecordStore store(lib.storage);
  store.Get_Folder_category();
  ASSERT_TRUE(store.AppendFolder({"Mine", "1700000000000"}));
  test::AddDocument(store, test::Doc("1700000000001", "a", "1000000", "1048576"), false);
  test::AddDocument(store, test::Doc("1700000000002", "b", "1000000", "2000"), false);
  test::AddDocument(store, test::Doc("1700000000003", "c", "1700000000000", "300"), false);
  test::AddDocument(store, test::Doc("1700000000004", "d", "9999", "7"), false);  // no such folder
  // A size that is not a number, or is empty, adds nothing to the sums.
  test::AddDocument(store, test::Doc("1700000000005", "e", "4000000", "not a size"), false);
  test::AddDocument(store, test::Doc("1700000000006", "f", "4000000", ""), false);

  const auto folders = FoldersWithSizes(store, 1920);
  ASSERT_EQ(folders.size(), 7u);
  EXPECT_EQ(folders.back().name, "Mine");
  for (const auto& f : folders) {
    EXPECT_DOUBLE_EQ(f.AppHeight, 1920);
    EXPECT_DOUBLE_EQ(f.TotalUsedSpace, store.GetDocsSize()) << f.name;
    EXPECT_DOUBLE_EQ(f.UsedSpace, store.GetDocsSize(f.iddir)) << f.name;
  }
  EXPECT_DOUBLE_EQ(folders[0].UsedSpace, 1050576);
  // The total also counts the document whose folder does not exist: 1048576 + 2000 + 300 + 7 =
  // 1050883. The folders' own sums therefore add up to 7 less.
  EXPECT_DOUBLE_EQ(folders[0].TotalUsedSpace, 1050883);
  EXPECT_DOUBLE_EQ(folders[6].UsedSpace, 300);
}

TEST(FoldersWithSizes, NoDocumentTableAndNoFolderTable) {
  test::TempLibrary lib;
  RecordStore store(lib.storage);
  // With no folder table yet, asking for the sizes also writes one, so this call is not read-only.
  const auto folders = FoldersWithSizes(store, 800);
  ASSERT_EQ(folders.size(), 6u);  // the defaults are written
  EXPECT_TRUE(files::Exists(lib.storage.PrivateFile(kFolderTable)));
  for (const auto& f : folders) {
    EXPECT_EQ(f.UsedSpace, 0);
    EXPECT_EQ(f.TotalUsedSpace, 0);
  }
}

}  // namespace
}  // namespace quarvel::library
