/*
 * Checks how the library finds and tidies what a killed process left on disk. One test builds a
 * library with every kind of oddity, compares the report of CheckLibrary, runs TidyLeftovers and
 * then checks again to see what is gone and what stays. The process id inside a temporary name
 * decides the outcome: files of an ended process are tidied, those of a running one are left
 * alone. The second test covers the reading of that id from a name.
 */
#include "store/leftovers.hpp"

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "library_fixture.hpp"
#include "store/files.hpp"
#include "store/record_store.hpp"
#include "test_support.hpp"

namespace quarvel {
namespace {

namespace fs = std::filesystem;
using test::Doc;
using test::FileNames;
using test::WriteFile;

// The id of a process that has ended.
long EndedProcess() {
  const pid_t pid = ::fork();
  // The child leaves through _exit so that it runs none of the exit handlers and flushes none of
  // the buffers it shares with the test process. The parent then waits for it, because an ended
  // child that nobody has waited for still counts as an existing process.
  if (pid == 0) ::_exit(0);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return pid;
}

// Sorted, so that the comparisons do not depend on the order in which the paths were reported.
std::vector<std::string> Names(const std::vector<fs::path>& paths) {
  std::vector<std::string> out;
  for (const auto& p : paths) out.push_back(p.filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

TEST(Leftovers, TidiesWhatEndedProcessesLeftAndReportsTheRest) {
  test::TempLibrary lib;
  RecordStore store(lib.storage);
  test::AddDocument(store, Doc("11", "complete", "1000000", "1"));
  test::AddDocument(store, Doc("12", "deleted while killed", "1000000", "1"));
  test::AddDocument(store, Doc("13", "twice", "1000000", "1"));
  test::AddDocument(store, Doc("13", "twice again", "1000000", "1"), false);
  // Passing false adds the row without its files, so 14 is reported with both of them missing. The
  // second row of 13 above shares the files of the first and shows up as a duplicate id only.
  test::AddDocument(store, Doc("14", "no files", "1000000", "1"), false);
  const fs::path jpg = lib.storage.documents_dir / "ScannerJPG", pdf = lib.storage.documents_dir / "ScannerPDF";
  const fs::path priv = lib.storage.private_dir;
  // A delete of 12 that was killed before its row went: the JPEG copy is still aside.
  fs::rename(jpg / "12.jpg", jpg / "12.jpg.deleting-1");
  const std::string dead = std::to_string(EndedProcess()), mine = std::to_string(::getpid());
  fs::rename(jpg / "12.jpg.deleting-1", jpg / ("12.jpg.deleting-" + dead));
  WriteFile(pdf / ("77.pdf.deleting-" + dead), "a delete that went through");
  // This test's own process id stands for a process that is still at work, so this file and the
  // other one carrying it must survive the tidying.
  WriteFile(jpg / ("11.jpg.deleting-" + mine), "a delete still running");
  WriteFile(pdf / ("11.pdf.tmp-" + dead + "-0"), "half a PDF");
  WriteFile(priv / ("filedata.dat.tmp-" + dead + "-123-4"), "half a table");
  WriteFile(priv / ("Scan.tmp-" + dead + "-5-0") / "Photo.jpg", "a killed run's working picture");
  WriteFile(jpg / ("11.jpg.tmp-" + mine + "-0"), "a copy being written");
  WriteFile(jpg / "99.jpg", "a page without a row");
  WriteFile(pdf / "98.pdf", "a PDF without a row");
  WriteFile(priv / "Photo.jpg", "the app's working picture");
  WriteFile(priv / "notes.tmp-x", "not ours");

  const LibraryCheck before = CheckLibrary(lib.storage);
  ASSERT_EQ(before.rows_without_files.size(), 2u);
  EXPECT_EQ(before.rows_without_files[0].id, "12");
  EXPECT_TRUE(before.rows_without_files[0].jpg_missing);
  EXPECT_FALSE(before.rows_without_files[0].pdf_missing);
  EXPECT_EQ(before.rows_without_files[1].id, "14");
  EXPECT_TRUE(before.rows_without_files[1].jpg_missing && before.rows_without_files[1].pdf_missing);
  EXPECT_EQ(Names(before.files_without_rows), (std::vector<std::string>{"98.pdf", "99.jpg"}));
  EXPECT_EQ(before.duplicate_ids, (std::vector<std::string>{"13"}));
  // In byte order, as Names sorts them: digits, then the capital S, then the small f. The order
  // holds whatever number the ended process had.
  const std::vector<std::string> stale{"11.pdf.tmp-" + dead + "-0", "12.jpg.deleting-" + dead,
                                       "77.pdf.deleting-" + dead, "Scan.tmp-" + dead + "-5-0",
                                       "filedata.dat.tmp-" + dead + "-123-4"};
  EXPECT_EQ(Names(before.leftovers), stale);
  EXPECT_FALSE(before.clean());

  EXPECT_EQ(Names(TidyLeftovers(lib.storage)), stale);
  // The row of 12 still exists, so its JPEG gets its old name back; 77 has no row, so its
  // set-aside PDF is removed for good.
  EXPECT_EQ(FileNames(jpg), (std::vector<std::string>{"11.jpg", "11.jpg.deleting-" + mine, "11.jpg.tmp-" + mine + "-0",
                                                      "12.jpg", "13.jpg", "99.jpg"}));
  EXPECT_EQ(test::ReadFile(jpg / "12.jpg"), "jpeg of 12") << "the page of an undone delete comes back";
  EXPECT_EQ(FileNames(pdf), (std::vector<std::string>{"11.pdf", "12.pdf", "13.pdf", "98.pdf"}));
  EXPECT_EQ(FileNames(priv), (std::vector<std::string>{"Photo.jpg", "filedata.dat", "library.lock", "notes.tmp-x"}));

  const LibraryCheck after = CheckLibrary(lib.storage);
  ASSERT_EQ(after.rows_without_files.size(), 1u);
  EXPECT_EQ(after.rows_without_files[0].id, "14");
  EXPECT_EQ(Names(after.files_without_rows), (std::vector<std::string>{"98.pdf", "99.jpg"}))
      << "files without rows are never deleted unasked";
  EXPECT_TRUE(after.leftovers.empty());
}

TEST(Leftovers, TemporaryNamesCarryTheirProcess) {
  EXPECT_EQ(files::TemporaryOwner(files::TempName("/x/filedata.dat")), ::getpid());
  struct Case {
    const char* name;
    // The owner is the first number after the last ".tmp-", so "a.tmp-1-2.tmp-33-4" belongs to 33.
    // No owner is found without a second number, without a name before the mark, or when the id is
    // zero or negative.
    std::optional<long> owner;
  } cases[] = {
      {"12.pdf.tmp-4242-0", 4242},       {"Scan.tmp-17-99-3", 17},          {"a.tmp-1-2.tmp-33-4", 33},
      {"12.pdf.tmp-4242", std::nullopt}, {"12.pdf.tmp--1-0", std::nullopt}, {".tmp-5-0", std::nullopt},
      {"12.pdf", std::nullopt},          {"12.pdf.tmp-0-1", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(files::TemporaryOwner(c.name), c.owner) << c.name;
  EXPECT_TRUE(files::ProcessRuns(::getpid()));
  EXPECT_FALSE(files::ProcessRuns(EndedProcess()));
}

}  // namespace
}  // namespace quarvel
