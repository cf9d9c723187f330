// quarvel-cli export end to end: the real binary on a temporary library, its files checked
// with qpdf and poppler and decoded back.
#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>

#include <map>

#include <nlohmann/json.hpp>

#include "cli_runner.hpp"
#include "codec/jpeg.hpp"
#include "document/pdf_writer.hpp"
#include "library_fixture.hpp"
#include "store/files.hpp"
#include "store/record_store.hpp"
#include "test_support.hpp"

namespace quarvel::test {
namespace {

std::string Picture(int w, int h, unsigned seed) {
  Bitmap b(w, h);
  unsigned s = seed;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // A small generator whose unsigned overflow simply wraps. The seed makes the two pages
      // differ, so swapped pages would show up in a byte comparison.
      s = s * 1103515245u + 12345u;
      // The left quarter is black; elsewhere red is 96 plus seven random bits, 96 to 223, which
      // keeps the JPEG from becoming tiny.
      b.at(x, y) = x < w / 4 ? MakePixel(255, 0, 0, 0) : MakePixel(255, 96 + ((s >> 16) & 127), 180, 200);
    }
  return EncodeJpeg(b, 92);
}

// Maps each file to its bytes, so two equal snapshots mean that no file was added, removed or
// altered. Empty folders go unnoticed, and a folder that does not exist gives an empty map.
std::map<fs::path, std::string> Snapshot(const fs::path& dir) {
  std::map<fs::path, std::string> m;
  if (!fs::exists(dir)) return m;
  for (auto& e : fs::recursive_directory_iterator(dir))
    if (e.is_regular_file()) m[e.path()] = ReadFile(e.path());
  return m;
}

// The "files" of export's JSON output.
std::vector<std::string> Files(const std::string& json) {
  std::vector<std::string> v;
  // Needs a name: before C++23, looping over the at() of a temporary would read from a destroyed
  // object.
  const nlohmann::json parsed = nlohmann::json::parse(json);
  for (const auto& f : parsed.at("files")) v.push_back(f.get<std::string>());
  return v;
}

// A library holding one document of two pages, one upright and one lying, with a separate folder
// for the exports. The store is built from lib.storage, so lib has to be declared first.
class CliExport : public ::testing::Test {
 protected:
  TempLibrary lib;
  RecordStore store{lib.storage};
  TempDir out;
  const std::string id = "1700000000001";
  std::vector<std::string> pages{Picture(600, 840, 1), Picture(840, 600, 2)};

  void SetUp() override {
    AddDocument(store, Doc(id, "Lease", "1", std::to_string(pages.front().size() * 2), "Multi", "2"), false);
    // The JPEG copy holds the first page only, so the second page can come from nowhere but the
    // PDF.
    WriteFile(store.JpgPath(id), pages.front());
    files::MakeDirs(store.PdfPath(id).parent_path());
    PdfDocument pdf("Lease", false, PageFit::kPaper);
    // AddPage returns an error or nothing, hence the comparison with nullopt.
    for (const auto& p : pages) ASSERT_EQ(pdf.AddPage(p), std::nullopt);
    ASSERT_TRUE(pdf.WriteFile(store.PdfPath(id)));
  }
  CliResult Run(std::vector<std::string> args) { return RunCli(QUARVEL_CLI_PATH, lib.storage, args); }
};

TEST_F(CliExport, APdfOnLetterSmallerWithAPasswordFromAFile) {
  // The ampersand and the space would split the command line, so the tool calls below put the
  // password in single quotes. It must not contain one itself.
  const std::string password = "Tr0ub4dor&3 spaced";
  WriteFile(out / "pw.txt", password + "\nsecond line is not the password\n");
  const fs::path pdf = out / "lease.pdf";
  auto r = Run({"export", id, "--out", pdf.string(), "--page-size", "letter", "--quality", "40", "--password-file",
                (out / "pw.txt").string(), "--json"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Files(r.out), std::vector<std::string>{pdf.string()}) << r.out;
  EXPECT_NE(r.out.find("\"encrypted\":true"), std::string::npos) << r.out;
  // The password must not be echoed on either stream.
  EXPECT_EQ((r.out + r.err).find(password), std::string::npos);
  // With this option qpdf exits with 0 when the file cannot be opened without a password.
  EXPECT_EQ(Tool("qpdf --requires-password " + Quote(pdf)).status, 0);
  // The first line without its newline is the password.
  EXPECT_EQ(Tool("qpdf --check --password='" + password + "' " + Quote(pdf)).status, 0);
  const auto info = Tool("pdfinfo -upw '" + password + "' " + Quote(pdf));
  ASSERT_EQ(info.status, 0) << info.out;
  // Letter is 8.5 x 11 inches, at 72 points an inch 612 x 792.
  EXPECT_NE(info.out.find("612 x 792 pts (letter)"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("yes (print:yes copy:yes change:yes addNotes:yes algorithm:AES-256)"), std::string::npos)
      << info.out;
  const auto images = Tool("pdfimages -list -upw '" + password + "' " + Quote(pdf));
  // Quality 40 compresses the page anew but keeps its pixel size.
  EXPECT_NE(images.out.find("600   840  rgb     3   8  jpeg"), std::string::npos) << images.out;
  EXPECT_LT(fs::file_size(pdf), fs::file_size(store.PdfPath(id)));
  // Renders the pages at a low resolution, which proves that they can be drawn and not only
  // parsed.
  EXPECT_EQ(Tool("pdftoppm -r 10 -png -upw '" + password + "' " + Quote(pdf) + " " + Quote(out / "p")).status, 0);

  // The password is in no file but the encrypted PDF (where it is not stored as such either).
  for (const auto& [path, bytes] : Snapshot(lib.root.path()))
    EXPECT_EQ(bytes.find(password), std::string::npos) << path;
  // Searches the raw bytes, so it finds the password only where it stands unencrypted and
  // uncompressed.
  EXPECT_EQ(ReadFile(pdf).find(password), std::string::npos);
}

TEST_F(CliExport, ImagesIntoAFolderAndTheExpectedSize) {
  auto estimate = Run({"export", id, "--format", "jpg", "--estimate", "--json"});
  ASSERT_EQ(estimate.status, 0) << estimate.err;
  // Without a quality option the JPEG export hands out the stored pages byte for byte, as checked
  // below, so the estimate is their plain sum and counts as exact.
  EXPECT_NE(estimate.out.find("\"bytes\":" + std::to_string(pages[0].size() + pages[1].size())), std::string::npos)
      << estimate.out;
  EXPECT_NE(estimate.out.find("\"exact\":true"), std::string::npos);

  auto jpg = Run({"export", id, "--out", out.path().string(), "--format", "jpg"});
  ASSERT_EQ(jpg.status, 0) << jpg.err;
  EXPECT_NE(jpg.out.find("Exported 2 pages as JPEG"), std::string::npos) << jpg.out;
  // Compared inside EXPECT_TRUE so that a failure does not print two whole JPEGs.
  EXPECT_TRUE(ReadFile(out / "Lease 1.jpg") == pages[0]);
  EXPECT_TRUE(ReadFile(out / "Lease 2.jpg") == pages[1]);

  // The test does not create this subfolder; the export has to.
  auto png = Run({"export", id, "--out", (out / "png").string(), "--format", "png", "--json"});
  ASSERT_EQ(png.status, 0) << png.err;
  EXPECT_EQ(Files(png.out),
            (std::vector<std::string>{(out / "png" / "Lease 1.png").string(), (out / "png" / "Lease 2.png").string()}));
  // On failure imread returns an empty matrix, so a missing or broken file fails the size checks.
  const cv::Mat second = cv::imread((out / "png" / "Lease 2.png").string());
  EXPECT_EQ(second.cols, 840);
  EXPECT_EQ(second.rows, 600);

  // Again into the same folder: a free name, nothing replaced.
  auto again = Run({"export", id, "--out", out.path().string(), "--format", "jpg", "--json"});
  ASSERT_EQ(again.status, 0) << again.err;
  // One number is chosen for the whole set: (2) goes before the page number in both names.
  EXPECT_EQ(Files(again.out),
            (std::vector<std::string>{(out / "Lease (2) 1.jpg").string(), (out / "Lease (2) 2.jpg").string()}));
}

TEST_F(CliExport, RefusalsChangeNothing) {
  WriteFile(out / "taken.pdf", "mine");
  // An empty first line must be refused, not skipped in favour of the line after it.
  WriteFile(out / "empty-pw", "\nsecret-after-an-empty-line\n");
  WriteFile(out / "pw", "hunter2-secret\n");
  const std::string o = out.path().string();
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string message;
  };
  const Case cases[] = {
      {{"export", "1700000000999", "--out", o}, 1, "No document has the id"},
      {{"export", id}, 2, "--out"},
      {{"export", id, "--out", o, "--format", "tiff"}, 2, "pdf, jpg or png"},
      {{"export", id, "--out", o, "--page-size", "a3"}, 2, "scanned, a4 or letter"},
      {{"export", id, "--out", o, "--quality", "0"}, 2, "1 to 100"},
      {{"export", id, "--out", o, "--quality", "high"}, 2, "1 to 100"},
      {{"export", id, "--out", o, "--format", "jpg", "--page-size", "a4"}, 1, "PDF only"},
      {{"export", id, "--out", o, "--format", "png", "--quality", "50"}, 1, "PNG"},
      {{"export", id, "--out", o, "--format", "jpg", "--password-file", (out / "pw").string()}, 1, "PDF only"},
      {{"export", id, "--out", o, "--password-file", (out / "missing").string()}, 1, "cannot be read"},
      {{"export", id, "--out", o, "--password-file", (out / "empty-pw").string()}, 1, "empty"},
      {{"export", id, "--out", (out / "taken.pdf").string()}, 1, "exists already"},
      {{"export", id, "--out", (out / "no" / "x.pdf").string()}, 1, "does not exist"},
  };
  // Taken once the helper files are written, so that any later difference comes from a run.
  const auto library = Snapshot(lib.root.path());
  const auto before = Snapshot(out.path());
  for (const Case& c : cases) {
    // Names the case by its last argument, which is mostly the one being refused.
    SCOPED_TRACE(c.args.back());
    auto r = Run(c.args);
    EXPECT_EQ(r.status, c.status) << r.out << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    // Both password files contain this word, so a message quoting either would be caught.
    EXPECT_EQ((r.out + r.err).find("secret"), std::string::npos);
    // Checked after each case rather than once at the end, so that a change is tied to the run
    // that made it. This also covers taken.pdf, which must still hold its old content.
    EXPECT_EQ(Snapshot(out.path()), before);
    EXPECT_EQ(Snapshot(lib.root.path()), library);
  }
}

}  // namespace
}  // namespace quarvel::test
