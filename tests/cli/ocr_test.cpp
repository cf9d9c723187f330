// quarvel-cli's text commands end to end: scan --ocr, ocr, text, search, reindex, on real
// pictures of text drawn with a real font, the real recognition engine and the real PDF tools.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "cli_runner.hpp"
#include "codec/jpeg.hpp"
#include "document/pdf_writer.hpp"
#include "library_fixture.hpp"
#include "ocr/text_queue.hpp"
#include "ocr/text_store.hpp"
#include "rendered_text.hpp"
#include "store/files.hpp"
#include "store/record_store.hpp"
#include "test_support.hpp"

namespace quarvel::test {
namespace {

// Draws the lines as a page and returns the whole JPEG file as bytes, so a test can write it to
// disk or add it to a PDF as it stands.
std::string TextJpeg(const std::vector<std::string>& lines, double point_size = 16) {
  TextPageSpec spec;
  spec.point_size = point_size;
  spec.lines = lines;
  return EncodeJpeg(RenderText(spec).page, 92);
}

class CliText : public ::testing::Test {
 protected:
  // The library is declared before the store because members are built in order and the store
  // takes lib.storage.
  TempLibrary lib;
  RecordStore store{lib.storage};
  CliResult Run(std::vector<std::string> args) { return RunCli(QUARVEL_CLI_PATH, lib.storage, args); }

  // A document as the save screen leaves it, pages of text, no text layer yet.
  void Save(const std::string& id, const std::string& name, const std::vector<std::string>& pages) {
    // The size field is the first page's bytes times the page count, so three pages whose first is
    // 1000 bytes give 3000. `pages` must hold at least one entry, as front() on an empty vector is
    // undefined.
    AddDocument(
        store,
        Doc(id, name, "1", std::to_string(pages.front().size() * pages.size()), "Multi", std::to_string(pages.size())),
        false);
    // The JPEG copy holds the first page alone; the PDF below holds them all.
    WriteFile(store.JpgPath(id), pages.front());
    files::MakeDirs(store.PdfPath(id).parent_path());
    PdfDocument pdf(name, false, PageFit::kPaper);
    // A failed ASSERT leaves Save but not the test that called it, which runs on.
    for (const auto& p : pages) ASSERT_EQ(pdf.AddPage(p), std::nullopt);
    ASSERT_TRUE(pdf.WriteFile(store.PdfPath(id)));
  }

  std::string PdfText(const std::string& id) {
    // The final dash sends the text to standard output, where Tool picks it up. The status is
    // checked with EXPECT because ASSERT cannot be used in a function that returns a value.
    auto r = Tool("pdftotext -q " + Quote(store.PdfPath(id)) + " -");
    EXPECT_EQ(r.status, 0) << r.out;
    return r.out;
  }
};

TEST_F(CliText, ScanWithOcrThenTextSearchReindexAndDelete) {
  TempDir in;
  WriteFile(in / "bill.jpg", TextJpeg({"Invoice number 4711", "Payment due Friday"}, 20));

  // Without --ocr the saved PDF is the image alone, and there is no text yet.
  auto r = Run({"scan", (in / "bill.jpg").string(), "--name", "Plain", "--json"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string plain = JsonValues(r.out, "id").at(0);
  EXPECT_EQ(r.out.find("\"text\""), std::string::npos);
  EXPECT_EQ(PdfText(plain).find("Invoice"), std::string::npos);
  r = Run({"text", plain});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("not recognised yet"), std::string::npos) << r.err;

  // The same picture goes in a second time, so the two documents differ in name and in having
  // text, which the searches below tell apart.
  r = Run({"scan", (in / "bill.jpg").string(), "--name", "Electricity bill", "--ocr", "--json"});
  ASSERT_EQ(r.status, 0) << r.err << r.out;
  const std::string id = JsonValues(r.out, "id").at(0);
  EXPECT_NE(r.out.find("\"text\":{\"ok\":true,\"pages\":1}"), std::string::npos) << r.out;
  EXPECT_EQ(Tool("qpdf --check " + Quote(store.PdfPath(id))).status, 0);
  EXPECT_NE(PdfText(id).find("Invoice number 4711"), std::string::npos) << PdfText(id);

  r = Run({"text", id});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("Invoice number 4711\nPayment due Friday"), std::string::npos) << r.out;

  // Found by its text (only the recognised one has any), and the other by its name.
  r = Run({"search", "invoice", "--json"});
  ASSERT_EQ(r.status, 0) << r.err;
  // One snippet in the whole answer means one hit by text; this must hold before at(0) is used
  // below.
  ASSERT_EQ(JsonValues(r.out, "snippet").size(), 1u) << r.out;
  EXPECT_EQ(JsonValues(r.out, "id").at(0), id);
  EXPECT_NE(JsonValues(r.out, "snippet").at(0).find("Invoice"), std::string::npos) << r.out;
  // A quoted phrase must match as neighbouring words, and fri* matches any word that starts so,
  // here Friday.
  r = Run({"search", "\"payment due\" fri*"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find(id + "  Electricity bill"), std::string::npos) << r.out;
  r = Run({"search", "plain"});
  EXPECT_NE(r.out.find(plain + "  Plain"), std::string::npos) << r.out;
  // Both words are in the text but not in this order, so the phrase must find nothing.
  r = Run({"search", "\"due payment\""});
  EXPECT_EQ(r.out, "No documents found\n");

  r = Run({"reindex"});
  ASSERT_EQ(r.status, 0) << r.err;
  // The count takes in the document without text too, since it can still be found by its name.
  EXPECT_EQ(r.out, "Search index rebuilt: 2 documents\n");

  ASSERT_EQ(Run({"delete", id}).status, 0);
  EXPECT_EQ(Run({"search", "invoice"}).out, "No documents found\n");
  EXPECT_FALSE(files::Exists(ocr::DocumentTextFile(lib.storage, id)));
}

// Kills a run over three documents after the first has its text, then checks that each file is
// whole and that a second run does just what was left.
TEST_F(CliText, OcrKilledHalfWayResumesAndLosesNothing) {
  Save("1700000000001", "One", {TextJpeg({"First document"})});
  Save("1700000000002", "Two",
       {TextJpeg({"Second page one"}), TextJpeg({"Second page two"}), TextJpeg({"Second page three"})});
  Save("1700000000003", "Three", {TextJpeg({"Third document"})});
  std::map<std::string, std::string> jpegs;
  // The copies are kept in memory before any recognition, to show later that it leaves them
  // untouched.
  for (auto id : {"1700000000001", "1700000000002", "1700000000003"}) jpegs[id] = ReadFile(store.JpgPath(id));

  // Killed once the first document is done, while the next one is under way.
  {
    Process p(CliCommand(QUARVEL_CLI_PATH, lib.storage, {"ocr", "--all", "--threads", "1"}));
    ASSERT_TRUE(p.started());
    // The limit keeps the test from hanging if no text is ever recorded; the kill then falls with
    // all three still pending and the check below fails.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    // The state is empty until a document is finished, so polling it catches the gap between the
    // first document and the last.
    while (ocr::LoadTextState(lib.storage).empty() && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    p.Kill();
    // Death by a signal is reported as 128 plus its number, so SIGKILL gives 137; a run that had
    // ended by itself would give its own exit code.
    EXPECT_EQ(p.Wait().status, 128 + SIGKILL);
  }
  const auto pending = ocr::PendingDocuments(lib.storage);
  EXPECT_LT(pending.size(), 3u);
  EXPECT_FALSE(pending.empty()) << "the kill came after everything was done";
  for (auto& [id, jpeg] : jpegs) {
    SCOPED_TRACE(id);
    EXPECT_EQ(Tool("qpdf --check " + Quote(store.PdfPath(id))).status, 0);  // old or new, never half
    EXPECT_EQ(ReadFile(store.JpgPath(id)), jpeg);
  }

  auto r = Run({"ocr", "--all", "--json"});
  ASSERT_EQ(r.status, 0) << r.err << r.out;
  auto done = JsonValues(r.out, "id");  // in the order they were finished
  // The ids come in order of completion, while the pending list is compared as it stands, so it
  // has to be in ascending order. Equality shows that no finished document was done again and none
  // was skipped.
  std::sort(done.begin(), done.end());
  EXPECT_EQ(done, pending);
  EXPECT_TRUE(ocr::PendingDocuments(lib.storage).empty());
  EXPECT_NE(PdfText("1700000000002").find("Second page three"), std::string::npos);
  // No temporary file of the killed run is left beside the PDFs.
  for (const auto& name : FileNames(lib.storage.documents_dir / "ScannerPDF"))
    EXPECT_TRUE(name.ends_with(".pdf") || name.ends_with(".dat")) << name;
  r = Run({"ocr", "--all"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "Every document has its text\n");
}

TEST_F(CliText, OcrWaitsForAnotherProgramOnlyWhenAsked) {
  Save("1700000000001", "One", {TextJpeg({"Lock test"})});
  // The optional lets the test give the lock back halfway with reset(), while the command runs in
  // a process of its own.
  std::optional<ocr::RecognitionLock> other;
  other.emplace(lib.storage, false);
  ASSERT_TRUE(other->held());
  auto r = Run({"ocr", "1700000000001"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("--wait"), std::string::npos) << r.err;
  EXPECT_EQ(ocr::PendingDocuments(lib.storage).size(), 1u);

  Process waiting(CliCommand(QUARVEL_CLI_PATH, lib.storage, {"ocr", "1700000000001", "--wait"}));
  // Gives the command time to start and meet the lock; the document must still be pending
  // afterwards.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(ocr::PendingDocuments(lib.storage).size(), 1u) << "it waited";
  // The lock has to go before Wait(): the other way round, the test would wait for a command that
  // is itself waiting for the test.
  other.reset();
  auto w = waiting.Wait();
  EXPECT_EQ(w.status, 0) << w.err;
  EXPECT_EQ(w.out, "1700000000001  text recognised, 1 page\n");
  EXPECT_TRUE(ocr::PendingDocuments(lib.storage).empty());
}

TEST_F(CliText, RefusalsAndUsage) {
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* message;
  };
  // These run on an empty library. A malformed command exits 2; a well-formed one that names
  // something that does not exist exits 1.
  const Case cases[] = {
      {{"ocr"}, 2, "missing ID"},
      {{"ocr", "1", "--all"}, 2, "not both"},
      {{"ocr", "--all", "--threads", "0"}, 2, "--threads"},
      {{"ocr", "1700000000009"}, 1, "No document has the id 1700000000009"},
      {{"ocr", "--all", "--language", "xyz"}, 0, ""},  // nothing pending: nothing to load
      {{"text", "1700000000009"}, 1, "No document has the id"},
      {{"text"}, 2, "ID"},
      {{"search"}, 2, "QUERY"},
      {{"search", "x", "--folder", "Nowhere"}, 1, "Nowhere"},
      {{"search", "x", "--limit", "-3"}, 2, "--limit"},
      {{"reindex", "extra"}, 2, ""},
  };
  for (const Case& c : cases) {
    auto r = Run(c.args);
    EXPECT_EQ(r.status, c.status) << c.args.front() << " " << r.err;
    // An empty message is found in any output, so for those cases the status alone counts.
    EXPECT_NE((r.err + r.out).find(c.message), std::string::npos) << r.err << r.out;
  }
  // With a document pending, the command that passed above has to load the language and fails, and
  // the document stays pending.
  Save("1700000000001", "One", {TextJpeg({"Language"})});
  auto r = Run({"ocr", "--all", "--language", "xyz"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("xyz"), std::string::npos) << r.err;
  EXPECT_EQ(ocr::PendingDocuments(lib.storage).size(), 1u);
}

}  // namespace
}  // namespace quarvel::test
