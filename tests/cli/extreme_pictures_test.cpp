// quarvel-cli edit and scan on pictures of extreme proportions: strips a pixel wide, sides
// beyond what a JPEG holds. Every one ends with a page that decodes, never with an abort.
#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "cli_runner.hpp"
#include "codec/image_decode.hpp"
#include "codec/jpeg.hpp"
#include "raster/cv_view.hpp"
#include "store/record_store.hpp"
#include "store/record_text.hpp"
#include "test_support.hpp"

namespace quarvel::test {
namespace {

namespace fs = std::filesystem;

constexpr Pixel kInk = 0xFF204080;       // the pictures' one colour
constexpr Pixel kInverted = 0xFFDFBF7F;  // after the magic filter that inverts the page

struct Picture {
  std::string name;  // the file's stem: the document's name with --each
  int w, h;
  bool png;
  int photo_w, photo_h;  // the photo page: the picture, its longer side at most 65500
};

const std::vector<Picture>& Pictures() {
  static const std::vector<Picture> all = {
      {"png_1x1", 1, 1, true, 1, 1},
      {"png_1x100000", 1, 100000, true, 1, 65500},
      {"png_100000x1", 100000, 1, true, 65500, 1},
      {"png_3x3000", 3, 3000, true, 3, 3000},
      {"png_65535x2", 65535, 2, true, 65500, 2},
      {"png_70000x1", 70000, 1, true, 65500, 1},
      {"jpg_65500x1", 65500, 1, false, 65500, 1},
      {"jpg_1x65500", 1, 65500, false, 1, 65500},
  };
  return all;
}

Bitmap Decode(const fs::path& p) {
  DecodedImage d = DecodeImageFile(p);
  EXPECT_TRUE(d.ok()) << p << ": " << d.error;
  return std::move(d.bitmap);
}

// Near the colour, allowing for JPEG's rounding.
bool Near(Pixel p, Pixel colour = kInk) {
  auto near = [](unsigned a, unsigned b) { return (a > b ? a - b : b - a) <= 12; };
  return near(RedOf(p), RedOf(colour)) && near(GreenOf(p), GreenOf(colour)) && near(BlueOf(p), BlueOf(colour));
}

class CliExtremePictures : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TempDir;
    for (const Picture& p : Pictures()) {
      const Bitmap b(p.w, p.h, kInk);
      std::string bytes;
      if (p.png) {
        std::vector<unsigned char> buf;
        ASSERT_TRUE(cv::imencode(".png", AsConstMat(b.view()), buf));
        bytes.assign(buf.begin(), buf.end());
      } else {
        bytes = EncodeJpeg(b, 90);
      }
      WriteFile(In(p), bytes);
    }
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  static fs::path In(const Picture& p) { return *dir_ / (p.name + (p.png ? ".png" : ".jpg")); }
  static std::vector<std::string> AllInputs() {
    std::vector<std::string> in;
    for (const Picture& p : Pictures()) in.push_back(In(p).string());
    return in;
  }

  TempLibrary lib;
  CliResult Cli(const std::vector<std::string>& args) { return RunCli(QUARVEL_CLI_PATH, lib.storage, args); }

  // Scans all pictures into a fresh library with `options`; the saved documents by name.
  std::map<std::string, DocumentRecord> ScanAll(TempLibrary& into, const std::vector<std::string>& options) {
    std::vector<std::string> args = AllInputs();
    args.insert(args.begin(), "scan");
    args.insert(args.end(), options.begin(), options.end());
    const CliResult r = RunCli(QUARVEL_CLI_PATH, into.storage, args);
    EXPECT_EQ(r.status, 0) << r.err;
    std::map<std::string, DocumentRecord> docs;
    const std::string table = RecordStore(into.storage).ReadDataFile(kDocumentTable);
    for (auto row : records::FindRows(table)) {
      DocumentRecord d = DocumentRecord::FromRow(row);
      docs[d.File_Name] = d;
    }
    return docs;
  }
  // The document's JPEG copy decoded, and its PDF checked.
  Bitmap CheckFiles(const TempLibrary& in, const std::string& id, int pages) {
    const RecordStore store(in.storage);
    const fs::path pdf = store.PdfPath(id);
    const ToolResult check = Tool("qpdf --check " + Quote(pdf));
    EXPECT_EQ(check.status, 0) << pdf << "\n" << check.out;
    EXPECT_EQ(Tool("qpdf --show-npages " + Quote(pdf)).out, std::to_string(pages) + "\n") << pdf;
    return Decode(store.JpgPath(id));
  }

  static TempDir* dir_;
};

TempDir* CliExtremePictures::dir_ = nullptr;

TEST_F(CliExtremePictures, EditPlacesEveryPictureOnThePaperAndPhotoScreens) {
  for (const Picture& p : Pictures()) {
    SCOPED_TRACE(p.name);
    // Paper: a strip this thin becomes one column of the 595 x 842 page, centred.
    const fs::path paper = lib.root / (p.name + "_paper.png");
    CliResult r = Cli({"edit", In(p).string(), "--out", paper.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    const Bitmap page = Decode(paper);
    ASSERT_EQ(page.width(), 595);
    ASSERT_EQ(page.height(), 842);
    EXPECT_TRUE(Near(page.at(297, 420))) << std::hex << page.at(297, 420);
    EXPECT_EQ(page.at(296, 420), kOpaqueWhite);
    EXPECT_EQ(page.at(298, 420), kOpaqueWhite);

    // Photo, written as the JPEG that saving makes.
    const fs::path photo = lib.root / (p.name + "_photo.jpg");
    r = Cli({"edit", In(p).string(), "--photo", "--out", photo.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    const Bitmap shot = Decode(photo);
    EXPECT_EQ(shot.width(), p.photo_w);
    EXPECT_EQ(shot.height(), p.photo_h);
    EXPECT_TRUE(Near(shot.at(shot.width() / 2, shot.height() / 2)));
  }
}

TEST_F(CliExtremePictures, ScanSavesEveryPictureInAllThreeModes) {
  // Single pages, one document per picture named after its file. The crop's done button runs
  // the first magic filter, then the inverting one is chosen; the scale step ends at its
  // maxima, so the strip fills the whole canvas.
  TempLibrary single_lib;
  auto docs = ScanAll(single_lib, {"--each", "--mode", "single", "--magic", "7"});
  for (const Picture& p : Pictures()) {
    SCOPED_TRACE("single " + p.name);
    ASSERT_TRUE(docs.count(p.name));
    const DocumentRecord& d = docs[p.name];
    EXPECT_EQ(d.File_Type, "Single");
    EXPECT_EQ(d.scan_width + "x" + d.scan_height, "595x842");
    const Bitmap jpg = CheckFiles(single_lib, d.File_ID, 1);
    ASSERT_EQ(jpg.width(), 595);
    ASSERT_EQ(jpg.height(), 842);
    EXPECT_TRUE(Near(jpg.at(10, 10), kInverted) && Near(jpg.at(585, 830), kInverted)) << std::hex << jpg.at(10, 10);
  }

  // All pictures as the pages of one document.
  TempLibrary multi_lib;
  docs = ScanAll(multi_lib, {"--mode", "multi", "--name", "All strips", "--magic", "7"});
  ASSERT_TRUE(docs.count("All strips"));
  const DocumentRecord& multi = docs["All strips"];
  EXPECT_EQ(multi.num_pages, std::to_string(Pictures().size()));
  const Bitmap first = CheckFiles(multi_lib, multi.File_ID, static_cast<int>(Pictures().size()));
  EXPECT_EQ(first.width(), 595);
  EXPECT_EQ(first.height(), 842);
  EXPECT_TRUE(Near(first.at(10, 10), kInverted));

  // Photos at their own size, shrunk where a side is beyond what a JPEG holds.
  TempLibrary photo_lib;
  docs = ScanAll(photo_lib, {"--each", "--mode", "photo"});
  for (const Picture& p : Pictures()) {
    SCOPED_TRACE("photo " + p.name);
    ASSERT_TRUE(docs.count(p.name));
    const DocumentRecord& d = docs[p.name];
    EXPECT_EQ(d.File_Type, "SinglePhoto");
    EXPECT_EQ(d.scan_width + "x" + d.scan_height, std::to_string(p.photo_w) + "x" + std::to_string(p.photo_h));
    const Bitmap jpg = CheckFiles(photo_lib, d.File_ID, 1);
    EXPECT_EQ(jpg.width(), p.photo_w);
    EXPECT_EQ(jpg.height(), p.photo_h);
    EXPECT_TRUE(Near(jpg.at(jpg.width() / 2, jpg.height() / 2)));
  }
}

}  // namespace
}  // namespace quarvel::test
