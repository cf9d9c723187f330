// quarvel-cli pages on documents scanned with quarvel-cli scan: listing, one rewrite of
// several changes, pages added as scan renders them, refusals, and rewrites killed midway.
#include <gtest/gtest.h>

#include <csignal>

#include <chrono>
#include <filesystem>
#include <iostream>
#include <random>
#include <thread>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "cli_runner.hpp"
#include "codec/jpeg.hpp"
#include "document/document_pages.hpp"
#include "document/document_saver.hpp"
#include "document/working_files.hpp"
#include "store/backup_codec.hpp"
#include "store/leftovers.hpp"
#include "store/record_store.hpp"
#include "test_support.hpp"

namespace quarvel::test {
namespace {

namespace fs = std::filesystem;

// A photographed page: a light ground with dark strokes, their rows set by `seed`.
std::string PagePhoto(int w, int h, int seed) {
  // Strokes fill rows where (y + seed * 7) % 50 is 21 to 24, so each step of the seed moves them
  // up 7 rows: rows 21 to 24 for seed 0, 14 to 17 for seed 1. Pages of one size thus differ by
  // seed.
  Bitmap b(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const bool stroke = (y + seed * 7) % 50 > 20 && (y + seed * 7) % 50 < 25 && x % 150 > 20 && x % 150 < 130;
      b.at(x, y) = stroke ? 0xFF202020 : MakePixel(255, 220, 220, 210);
    }
  return EncodeJpeg(b, 90);
}

// The matrix wraps the string's bytes without copying them. The const_cast is there because the
// constructor takes a plain pointer; imdecode only reads. Data that cannot be decoded gives an
// empty matrix.
cv::Mat Grey(const std::string& jpeg) {
  return cv::imdecode(cv::Mat(1, static_cast<int>(jpeg.size()), CV_8UC1, const_cast<char*>(jpeg.data())),
                      cv::IMREAD_GRAYSCALE);
}

// The value after "Key:" on a line of pdfinfo's output, trimmed.
std::string InfoField(const std::string& pdfinfo, const std::string& key) {
  // The newline put in front lets a key match at the start of a line, the first one included, and
  // not inside another value. It also shifts the text by one, so the position found is where the
  // key starts in the unshifted string. For "Pages: 2" that is 0, and adding 5 + 1 lands just
  // after the colon.
  auto at = ("\n" + pdfinfo).find("\n" + key + ":");
  if (at == std::string::npos) return "";
  at += key.size() + 1;
  const std::string v = pdfinfo.substr(at, pdfinfo.find('\n', at) - at);
  // A blank value makes find_first_not_of return npos, which substr would reject with an
  // exception; min turns that into the length, and so into an empty result.
  return v.substr(std::min(v.size(), v.find_first_not_of(' ')));
}

// Returns the raw text of the value at the nth occurrence of the key, counted from 0, or an empty
// string when there are fewer. The 3 stands for the two quotes and the colon, so there must be no
// space after the colon. The closing quote keeps "page" from matching "pages".
std::string JsonNumber(const std::string& json, const std::string& key, std::size_t nth = 0) {
  std::size_t at = 0;
  for (std::size_t i = 0; i <= nth; ++i) {
    at = json.find("\"" + key + "\":", at);
    if (at == std::string::npos) return "";
    at += key.size() + 3;
  }
  return json.substr(at, json.find_first_of(",}", at) - at);
}

class CliPages : public ::testing::Test {
 protected:
  // Declared in this order because the storage paths are built from the directory and the store
  // from the storage.
  TempDir dir;
  Storage storage{dir / "p", dir / "d"};
  RecordStore store{storage};

  std::string Photo(const std::string& name, int w, int h, int seed) {
    WriteFile(dir / name, PagePhoto(w, h, seed));
    return (dir / name).string();
  }
  CliResult Cli(std::vector<std::string> args) { return RunCli(QUARVEL_CLI_PATH, storage, args); }
  std::string Scan(std::vector<std::string> args) {
    // The caller passes pictures and flags alone; the global flag and the command name go in front
    // of them.
    args.insert(args.begin(), {"--json", "scan"});
    const CliResult r = Cli(args);
    EXPECT_EQ(r.status, 0) << r.err;
    return JsonValues(r.out, "id").front();
  }
  // The JPEGs pdfimages takes out of a document's PDF, in page order.
  std::vector<std::string> PdfJpegs(const std::string& id) {
    const fs::path out = dir / ("images-" + id);
    // Images of an earlier call must go first: a document cut from three pages to two would
    // otherwise still show a third file.
    fs::remove_all(out);
    fs::create_directories(out);
    // With -j pdfimages writes JPEG images out as they are embedded, so tests can compare bytes.
    // Page order comes from the numbers it puts in the file names and from FileNames listing them
    // in order.
    EXPECT_EQ(Tool("pdfimages -j " + Quote(store.PdfPath(id)) + " " + Quote(out / "i")).status, 0);
    std::vector<std::string> v;
    for (const std::string& f : FileNames(out)) v.push_back(ReadFile(out / f));
    return v;
  }
  std::vector<int> Rotations(const std::string& id) {
    // 999 is just a last page beyond any document here; pdfinfo stops at the real one.
    const std::string info = Tool("pdfinfo -f 1 -l 999 " + Quote(store.PdfPath(id))).out;
    std::vector<int> v;
    for (int p = 1;; ++p) {
      char key[32];
      // pdfinfo pads the page number to four places, so the key for page 1 is "Page", four spaces,
      // "1 rot". The first page without such a line ends the loop.
      std::snprintf(key, sizeof key, "Page %4d rot", p);
      const std::string rot = InfoField(info, key);
      if (rot.empty()) return v;
      v.push_back(std::stoi(rot));
    }
  }
  std::string Field(const std::string& id, const std::string& key) {
    return store.GetFieldVal(kDocumentTable, "File_ID", id, key);
  }
  // What a refused command must leave as it was.
  std::vector<std::string> Snapshot(const std::string& id) {
    // The PDF, the JPEG copy, the table and its backup are the four things a rewrite changes, so
    // comparing them shows whether a command touched the document.
    return {ReadFile(store.PdfPath(id)), ReadFile(store.JpgPath(id)), store.ReadDataFile(kDocumentTable),
            ReadFile(storage.DocumentsFile(kDocumentBackup))};
  }
};

TEST_F(CliPages, ListThenReorderTurnAndDeleteInOneRewrite) {
  const std::string id = Scan({Photo("a.jpg", 500, 700, 0), Photo("b.jpg", 700, 900, 1), Photo("c.jpg", 500, 700, 2),
                               "--mode", "multi", "--name", "Three"});
  // Taken before the rewrite, as the reference for the listing, the new order and the extracted
  // page.
  const std::vector<std::string> saved = PdfJpegs(id);
  ASSERT_EQ(saved.size(), 3u);

  const CliResult list = Cli({"--json", "pages", id});
  ASSERT_EQ(list.status, 0) << list.err;
  for (std::size_t i = 0; i < 3; ++i) {
    // The listed size is checked against the decoded picture and the byte count against the
    // embedded JPEG, not against the PDF file.
    const cv::Mat m = Grey(saved[i]);
    EXPECT_EQ(JsonNumber(list.out, "page", i), std::to_string(i + 1));
    EXPECT_EQ(JsonNumber(list.out, "width", i), std::to_string(m.cols));
    EXPECT_EQ(JsonNumber(list.out, "height", i), std::to_string(m.rows));
    EXPECT_EQ(JsonNumber(list.out, "rotate", i), "0");
    EXPECT_EQ(JsonNumber(list.out, "bytes", i), std::to_string(saved[i].size()));
  }
  const CliResult text = Cli({"pages", id});
  ASSERT_EQ(text.status, 0) << text.err;
  EXPECT_NE(text.out.find("2  793 x 1122 px  turned 0  " + std::to_string(saved[1].size()) + " bytes\n"),
            std::string::npos)
      << text.out;

  // Numbers name the pages as they were: 3,1,2, page 1 turned right, page 3 left, page 2 gone.
  const CliResult r = Cli({"pages", id, "--order", "3,1,2", "--rotate", "1:90", "--rotate", "3:-90", "--delete", "2"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Tool("qpdf --check " + Quote(store.PdfPath(id))).status, 0);
  const std::vector<std::string> now = PdfJpegs(id);
  ASSERT_EQ(now.size(), 2u);
  // Equal bytes mean that turned pages are not encoded again; the turn is kept as the page's
  // rotation in the PDF, read back below.
  EXPECT_TRUE(now[0] == saved[2] && now[1] == saved[0]) << "the pages are not the very JPEGs in the new order";
  // A left turn is stored as its positive equivalent, so -90 reads 270. The order 3,1,2 without
  // page 2 leaves page 3 first, then page 1.
  EXPECT_EQ(Rotations(id), (std::vector<int>{270, 90}));
  EXPECT_EQ(InfoField(Tool("pdfinfo " + Quote(store.PdfPath(id))).out, "Pages"), "2");

  // The copy is page 3's picture turned left.
  const std::string copy = ReadFile(store.JpgPath(id));
  cv::Mat expected;
  cv::rotate(Grey(saved[2]), expected, cv::ROTATE_90_COUNTERCLOCKWISE);
  const cv::Mat got = Grey(copy);
  ASSERT_EQ(got.size(), expected.size());
  // The sum of differences over the pixel count is the mean difference per pixel. Up to 2 grey
  // levels are allowed for, as a turned JPEG need not decode to exactly the turned pixels.
  EXPECT_LT(cv::norm(got, expected, cv::NORM_L1) / static_cast<double>(got.total()), 2.0);
  EXPECT_EQ(Field(id, "num_pages"), "2");
  // The size field counts the copy once per page, so it changes both with the first page and with
  // the number of pages.
  EXPECT_EQ(Field(id, "File_Size"), std::to_string(copy.size() * 2));
  EXPECT_EQ(backup::Decode(ReadFile(storage.DocumentsFile(kDocumentBackup))), store.ReadDataFile(kDocumentTable));

  // Page 2 is now the former page 1, and it comes out as first saved although the document shows
  // it turned.
  const CliResult extracted = Cli({"pages", id, "--extract", "2", "--out", (dir / "x.jpg").string()});
  ASSERT_EQ(extracted.status, 0) << extracted.err;
  EXPECT_TRUE(ReadFile(dir / "x.jpg") == saved[0]);
}

TEST_F(CliPages, AddedPagesAreRenderedAsAMultiPageScanRendersThem) {
  const std::string id = Scan({Photo("a.jpg", 500, 700, 0), "--mode", "multi", "--name", "One"});
  const std::string more = Photo("more.jpg", 700, 500, 3);
  // A scan of the same picture with the same filter flags gives the bytes an added page must have.
  const std::string reference = Scan({more, "--mode", "multi", "--magic", "2:60", "--name", "Reference"});

  // Naming the picture twice must add two pages, after the one already there.
  const CliResult r = Cli({"pages", id, "--append", more, more, "--magic", "2:60"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<std::string> pages = PdfJpegs(id), ref = PdfJpegs(reference);
  ASSERT_EQ(pages.size(), 3u);
  EXPECT_TRUE(pages[1] == ref[0] && pages[2] == ref[0]) << "an added page differs from the scan's page";
  EXPECT_EQ(Field(id, "num_pages"), "3");
  EXPECT_EQ(Field(id, "File_Size"), std::to_string(ReadFile(store.JpgPath(id)).size() * 3));
  EXPECT_EQ(Tool("qpdf --check " + Quote(store.PdfPath(id))).status, 0);
}

TEST_F(CliPages, RefusalsAndBadUsageChangeNothing) {
  const std::string id = Scan({Photo("a.jpg", 500, 700, 0), Photo("b.jpg", 500, 700, 1), Photo("c.jpg", 500, 700, 2),
                               "--mode", "multi", "--name", "Three"});
  const std::string out = (dir / "out.jpg").string();
  // Commands that are malformed or mix flags exit 2; those this document or a picture rules out
  // exit 1. Deletions add up over repeated flags: "1,2" and "3" together would leave none of the
  // three pages, so they are refused.
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string message;
  } cases[] = {
      {{"pages", "1234"}, 1, "No document with the id 1234"},
      {{"pages", id, "--order", "1,2"}, 1, "--order names 2 pages; the document has 3"},
      {{"pages", id, "--order", "1,1,2"}, 1, "names page 1 twice"},
      {{"pages", id, "--order", "1,4,2"}, 1, "There is no page 4"},
      {{"pages", id, "--order", "1,x,2"}, 2, "--order takes whole numbers"},
      {{"pages", id, "--rotate", "2:45"}, 1, "45 degrees is not a quarter turn"},
      {{"pages", id, "--rotate", "2"}, 2, "--rotate takes PAGE:DEGREES"},
      {{"pages", id, "--rotate", "0:90"}, 1, "There is no page 0"},
      {{"pages", id, "--delete", "1,2", "--delete", "3"}, 1, "at least one page"},
      {{"pages", id, "--append"}, 2, "--append needs one or more pictures"},
      {{"pages", id, (dir / "a.jpg").string()}, 2, "pictures are added with --append"},
      {{"pages", id, "--append", (dir / "none.jpg").string()}, 1, "Image load failed"},
      {{"pages", id, "--magic", "2"}, 2, "the scan steps' flags go with --append"},
      {{"pages", id, "--extract", "4", "--out", out}, 1, "There is no page 4"},
      {{"pages", id, "--extract", "1"}, 2, "--extract N goes with --out FILE"},
      {{"pages", id, "--extract", "1", "--out", out, "--delete", "1"}, 2, "cannot change pages"},
  };
  // Taken once: since each case must change nothing, the same snapshot serves for them all.
  const auto before = Snapshot(id);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    const CliResult r = Cli(c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_TRUE(Snapshot(id) == before);
    // The extract cases name this file, and a refused one must not create it.
    EXPECT_FALSE(fs::exists(out));
  }
  // With --json the refusal is read from standard output, under "error".
  const CliResult json = Cli({"--json", "pages", id, "--delete", "5"});
  EXPECT_EQ(json.status, 1);
  EXPECT_EQ(JsonValues(json.out, "error"), (std::vector<std::string>{"There is no page 5: the document has 3 pages"}));
}

TEST_F(CliPages, ARewriteKilledAtAnyMomentLeavesTheOldOrTheNewDocumentWhole) {
  // A document large enough for a rewrite to take a while: pages of noise, each its own.
  constexpr int kPages = 16;
  std::vector<std::string> jpegs;
  cv::Mat noise(1400, 1000, CV_8UC3);
  cv::randu(noise, 0, 255);
  for (int i = 0; i < kPages; ++i) {
    // The noise is the same on all pages, so this corner, whose blue goes from 0 to 150 in steps
    // of 10, is what makes each JPEG different and the page order visible.
    noise(cv::Rect(0, 0, 40, 40)).setTo(cv::Scalar(i * 10, 0, 0));
    std::vector<uchar> bytes;
    cv::imencode(".jpg", noise, bytes, {cv::IMWRITE_JPEG_QUALITY, 90});
    jpegs.emplace_back(bytes.begin(), bytes.end());
    // Page files are numbered from 1 while the loop counts from 0.
    WriteFile(storage.WorkingFile(PageFileName(i + 1)), jpegs.back());
  }
  // Saving straight from the working files, without the scan steps, puts these very JPEGs in the
  // PDF, so sequences can be compared byte for byte.
  DocumentSaver saver(storage, {1000, 1400, "Multi", kPages}, SystemClockMs);
  saver.initApp();
  const auto saved = saver.cmd_next("Large", &saver.FolderArray().front());
  ASSERT_TRUE(saved.saved);
  const std::string id = saved.record->File_ID;

  std::string order;  // the pages backwards
  // Builds "16,15,...,1". Reversing twice gives the first order back, so each completed run
  // switches between two known sequences.
  for (int i = kPages; i >= 1; --i) order += (order.empty() ? "" : ",") + std::to_string(i);
  auto run = [&] {
    return std::make_unique<Process>(CliCommand(QUARVEL_CLI_PATH, storage, {"pages", id, "--order", order}));
  };

  // The page JPEGs in the PDF; empty when it is no whole document (our reader reads it
  // without recovery: a damaged or cut file is refused; qpdf --check takes seconds here, so it
  // checks the last one).
  auto sequence = [&] {
    // An unreadable PDF gives an empty list, which equals neither expected sequence and so counts
    // as a failure in the loop.
    std::vector<std::string> v;
    const auto pages = ListDocumentPages(storage, id);
    if (pages)
      for (const DocumentPage& p : *pages) v.push_back(p.jpeg);
    return v;
  };
  // Holds the order the PDF is known to have. flipped() works on its own copy, so `current` moves
  // on only where it is assigned.
  std::vector<std::string> current = jpegs;
  auto flipped = [](std::vector<std::string> v) {
    std::reverse(v.begin(), v.end());
    return v;
  };

  // The first run is left to finish: it proves the reversal works and gives the time from which
  // the kills are spread.
  const auto t0 = std::chrono::steady_clock::now();
  const CliResult first = run()->Wait();
  ASSERT_EQ(first.status, 0) << first.err;
  const auto one_run = std::chrono::steady_clock::now() - t0;
  current = flipped(current);
  ASSERT_TRUE(sequence() == current);

  // A fixed seed gives the same series of fractions each time, though the delays still scale with
  // the measured run.
  std::minstd_rand random(11);
  int kills = 0, old_kept = 0, new_made = 0;
  constexpr int kRuns = 30;
  // Most of a run is the program starting; the kills fall where it reads, writes and renames.
  const auto span = std::chrono::duration_cast<std::chrono::microseconds>(one_run);
  for (int n = 0; n < kRuns && !HasFailure(); ++n) {
    auto p = run();
    // Waits from 0.4 to just under 1.1 of a full run. For a run of 200 ms and a draw of 500 that
    // is 80 + 70 = 150 ms. The longest waits may outlast the run, so the kill can also come too
    // late.
    std::this_thread::sleep_for(span * 4 / 10 + span * 7 / 10 * static_cast<int>(random() % 1000) / 1000);
    p->Kill();
    const CliResult r = p->Wait();
    // A run that ended before the signal reports its own status and is not counted as killed.
    kills += r.status == 128 + SIGKILL;
    const std::vector<std::string> now = sequence();
    if (now == current) {
      ++old_kept;
    } else if (now == flipped(current)) {
      ++new_made;
      // The next run starts from the document as it is now, so the expected old order has to
      // follow.
      current = now;
    } else {
      ADD_FAILURE() << "after run " << n << " (exit " << r.status << ") the PDF is neither the old nor the new one";
    }
  }
  // If no run was really killed, the loop has shown nothing about interruption.
  EXPECT_GT(kills, 0);
  std::cout << kills << " of " << kRuns << " rewrites killed: " << old_kept << " left the old PDF, " << new_made
            << " the new one\n";

  // Listing tidies the killed runs' temporaries and derives the copy and the row again.
  const CliResult list = Cli({"pages", id});
  ASSERT_EQ(list.status, 0) << list.err;
  // No page is turned here, so the copy must be the first page's JPEG byte for byte.
  EXPECT_TRUE(ReadFile(store.JpgPath(id)) == current.front());
  EXPECT_EQ(Field(id, "num_pages"), std::to_string(kPages));
  EXPECT_EQ(Field(id, "File_Size"), std::to_string(current.front().size() * kPages));
  EXPECT_EQ(backup::Decode(ReadFile(storage.DocumentsFile(kDocumentBackup))), store.ReadDataFile(kDocumentTable));
  EXPECT_TRUE(CheckLibrary(storage).clean());
  EXPECT_EQ(Tool("qpdf --check " + Quote(store.PdfPath(id))).status, 0);
}

}  // namespace
}  // namespace quarvel::test
