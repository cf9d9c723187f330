// quarvel-cli scan killed at random moments, over and over, in one library: afterwards the
// tables parse, every row's files are complete, every acknowledged save is there, `list`
// works, and the next save tidies what the killed runs left.
#include <gtest/gtest.h>

#include <random>
#include <thread>

#include <csignal>
#include <set>

#include "../core/document/document_fixture.hpp"
#include "cli_runner.hpp"
#include "store/files.hpp"
#include "store/leftovers.hpp"
#include "stress_support.hpp"
#include "test_support.hpp"

namespace quarvel::test {
namespace {

// A JPEG copy is complete when it ends with its end-of-image marker; a PDF when qpdf checks it.
bool CompleteJpeg(const std::string& bytes) {
  return bytes.size() > 4 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
         static_cast<unsigned char>(bytes[1]) == 0xD8 && static_cast<unsigned char>(bytes[bytes.size() - 2]) == 0xFF &&
         static_cast<unsigned char>(bytes[bytes.size() - 1]) == 0xD9;
}

void ExpectWholeTables(const RecordStore& store, const std::set<std::string>& acknowledged) {
  const std::string text = store.ReadDataFile(kDocumentTable);
  const TableRows rows = RowsBy(text, "File_ID");
  // No half row: every row opened is closed and rebuilds to itself.
  std::size_t opened = 0;
  for (std::size_t at = text.find("<row>"); at != std::string::npos; at = text.find("<row>", at + 1)) ++opened;
  EXPECT_EQ(opened, static_cast<std::size_t>(rows.total));
  for (const auto& [id, row] : rows.rows) {
    EXPECT_EQ(DocumentRecord::FromRow(row).ToRow(), row);
    EXPECT_EQ(rows.count.at(id), 1) << id;
    EXPECT_TRUE(CompleteJpeg(ReadFile(store.JpgPath(id)))) << "the JPEG copy of " << id << " is not whole";
    const auto pdf = Tool("qpdf --check " + Quote(store.PdfPath(id)));
    EXPECT_EQ(pdf.status, 0) << "the PDF of " << id << ": " << pdf.out;
  }
  for (const auto& id : acknowledged)
    EXPECT_TRUE(rows.rows.contains(id)) << "the acknowledged save " << id << " is gone";
}

TEST(Crash, ScansKilledAtRandomMomentsLeaveWholeDocumentsOnly) {
  TempLibrary lib;
  RecordStore store(lib.storage);
  const auto page = lib.root / "page.jpg";
  WriteFile(page, SolidJpeg(900, 1200, 0xFF808080));  // large enough for some work per scan
  auto scan = [&](int n) {
    std::vector<std::string> args{"--json", "scan", page.string(), "--name", "Killed " + std::to_string(n)};
    if (n % 3 == 0) args.insert(args.end(), {page.string(), "--mode", "multi"});
    return std::make_unique<Process>(CliCommand(QUARVEL_CLI_PATH, lib.storage, args));
  };
  // How long one scan takes here: the kills are spread over that time and a little beyond.
  const auto t0 = std::chrono::steady_clock::now();
  auto first = scan(0)->Wait();
  ASSERT_EQ(first.status, 0) << first.err;
  const auto one_scan = std::chrono::steady_clock::now() - t0;
  std::set<std::string> acknowledged{JsonField(first.out, "id")};

  std::minstd_rand random(7);
  const auto until = std::chrono::steady_clock::now() + StressTime();
  int kills = 0, runs = 0;
  while (std::chrono::steady_clock::now() < until) {
    auto p = scan(++runs);
    const auto delay = std::chrono::duration_cast<std::chrono::microseconds>(one_scan * 1.2) * (random() % 1000) / 1000;
    std::this_thread::sleep_for(delay);
    p->Kill();
    const CliResult r = p->Wait();
    if (r.status == 0)
      acknowledged.insert(JsonField(r.out, "id"));
    else
      kills += r.status == 128 + SIGKILL;
    if (runs % 10 == 0) ExpectWholeTables(store, acknowledged);
    if (::testing::Test::HasFailure()) break;
  }
  ExpectWholeTables(store, acknowledged);
  EXPECT_GT(kills, 0);
  EXPECT_EQ(RunCli(QUARVEL_CLI_PATH, lib.storage, {"list", "Personal Docs"}).status, 0);

  // The next save tidies the killed runs' temporaries and working folders; document files
  // without a row stay (they may be the only copy of a page), and check reports them.
  const std::size_t left = CheckLibrary(lib.storage).leftovers.size();
  auto last = scan(++runs)->Wait();
  ASSERT_EQ(last.status, 0) << last.err;
  const LibraryCheck c = CheckLibrary(lib.storage);
  EXPECT_TRUE(c.leftovers.empty()) << c.leftovers.front();
  EXPECT_TRUE(c.rows_without_files.empty());
  EXPECT_TRUE(c.duplicate_ids.empty());
  for (const auto& name : FileNames(lib.storage.private_dir))
    EXPECT_TRUE(name == "Folder.dat" || name == "filedata.dat" || name == "library.lock") << name;
  std::cout << runs << " scans, " << kills << " killed, " << acknowledged.size() << " acknowledged, " << left
            << " leftovers tidied, " << c.files_without_rows.size() << " files without rows\n";
}

}  // namespace
}  // namespace quarvel::test
