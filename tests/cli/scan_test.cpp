// quarvel-cli scan end to end on generated photos, then quarvel-cli list.
#include <gtest/gtest.h>

#include <filesystem>

#include "cli_runner.hpp"
#include "codec/image_decode.hpp"
#include "codec/jpeg.hpp"
#include "document/document_saver.hpp"
#include "document/working_files.hpp"
#include "scanner/edit_session.hpp"
#include "scanner/placement.hpp"
#include "store/record_store.hpp"
#include "test_support.hpp"

namespace quarvel::test {
namespace {

namespace fs = std::filesystem;

// A photographed page, w x h: a light, uneven ground with dark strokes.
std::string PagePhotoJpeg(int w, int h) {
  // The ground brightens to the right and downwards: x * 30 / w gives 0 to 29 and y * 20 / h gives
  // 0 to 19, so g runs from 200 to 248 and stays within a byte, as does g - 10.
  Bitmap b(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const unsigned g = 200 + (x * 30 / w) + (y * 20 / h);
      const bool stroke = (y % 50 > 20 && y % 50 < 25 && x % 150 > 20 && x % 150 < 130);
      b.at(x, y) = stroke ? 0xFF202020 : MakePixel(255, g, g, g - 10);
    }
  return EncodeJpeg(b, 90);
}

// Returns the text value of the first such key at or after `from`, or an empty string if there is
// none. The value ends at the next quote, so this suits values without escaped quotes.
std::string Field(const std::string& json, const std::string& key, std::size_t from = 0) {
  const std::string k = "\"" + key + "\":\"";
  auto at = json.find(k, from);
  if (at == std::string::npos) return "";
  at += k.size();
  return json.substr(at, json.find('"', at) - at);
}

// Collects the ids of documents in output order. A folder is also an object that begins with an
// id, so a match right after "folder": is passed over; that prefix is 9 characters long, and the
// test for at < 9 keeps the subtraction from wrapping below zero.
std::vector<std::string> Ids(const std::string& json) {
  std::vector<std::string> ids;
  for (std::size_t at = json.find("{\"id\":\""); at != std::string::npos; at = json.find("{\"id\":\"", at + 1))
    if (at < 9 || json.compare(at - 9, 9, "\"folder\":") != 0) ids.push_back(Field(json, "id", at));
  return ids;
}

class CliScan : public ::testing::Test {
 protected:
  // The order matters: the storage is built from the directory and the store from the storage.
  TempDir dir;
  Storage storage{dir / "p", dir / "d"};
  RecordStore store{storage};
  std::string Photo(const std::string& name, int w, int h) {
    WriteFile(dir / name, PagePhotoJpeg(w, h));
    return (dir / name).string();
  }
  CliResult Cli(std::vector<std::string> args) { return RunCli(QUARVEL_CLI_PATH, storage, args); }
  // The encoding is set so that accented titles come out as UTF-8 and can be compared with the
  // bytes given to --name.
  std::string Pdfinfo(const std::string& id) { return Tool("pdfinfo -enc UTF-8 " + Quote(store.PdfPath(id))).out; }
};

TEST_F(CliScan, SingleMultiAndPhotoThenList) {
  const std::string a = Photo("receipt.jpg", 700, 500);  // upright 500 x 700: the 595 x 842 canvas
  const std::string b = Photo("page2.jpg", 500, 700);
  const std::string c = Photo("page3.jpg", 900, 700);  // upright 700 x 900: 793 x 1122
  const std::string d = Photo("holiday.jpg", 640, 400);

  // The comma is part of one folder's name, not a separator: the row below must hold a single
  // folder id.
  auto single = Cli({"--json", "scan", a, "--name", "Bills \xC3\xA9t\xC3\xA9", "--folder", "Receipts,Bills"});
  ASSERT_EQ(single.status, 0) << single.err;
  // Here the folder is given by its number; the listing further down finds the document under Work
  // Docs.
  auto multi = Cli({"--json", "scan", a, b, c, "--mode", "multi", "--name", "Three pages", "--folder", "4000000"});
  ASSERT_EQ(multi.status, 0) << multi.err;
  // --each makes one document per picture. No name is given, so each takes its file's name without
  // the extension.
  auto photos = Cli({"--json", "scan", d, b, "--mode", "photo", "--each", "--folder", "My Photo"});
  ASSERT_EQ(photos.status, 0) << photos.err;

  const std::string s_id = Ids(single.out).at(0), m_id = Ids(multi.out).at(0);
  const auto p_ids = Ids(photos.out);
  ASSERT_EQ(p_ids.size(), 2u);
  EXPECT_NE(p_ids[0], p_ids[1]);

  // The rows as the save screen writes them.
  const std::string table = store.ReadDataFile(kDocumentTable);
  // Looks a row up by id. If it is missing, the failure is recorded and an empty record returned,
  // so the remaining checks still run.
  auto row = [&](const std::string& id) {
    for (auto r : records::FindRows(table))
      if (DocumentRecord::FromRow(r).File_ID == id) return DocumentRecord::FromRow(r);
    ADD_FAILURE() << "no row " << id;
    return DocumentRecord{};
  };
  const DocumentRecord s = row(s_id), m = row(m_id), p0 = row(p_ids[0]), p1 = row(p_ids[1]);
  EXPECT_EQ(s.File_Name, "Bills \xC3\xA9t\xC3\xA9");
  EXPECT_EQ(s.File_Folder, "3000000");
  EXPECT_EQ(s.File_Type, "Single");
  // An A4 page of 595 x 842 points is that many pixels at 72 DPI, which is why the quality reads
  // 72.
  EXPECT_EQ(s.scan_width + "x" + s.scan_height + " " + s.File_Quality, "595x842 72");
  EXPECT_EQ(s.File_Size, std::to_string(ReadFile(store.JpgPath(s_id)).size()));
  EXPECT_EQ(m.File_Type, "Multi");
  EXPECT_EQ(m.num_pages, "3");
  // The first two pages fit 595 x 842, but the row takes its size from the third, whose picture is
  // larger.
  EXPECT_EQ(m.scan_width + "x" + m.scan_height + " " + m.File_Quality, "793x1122 96");  // the last page loaded
  // The size is three times the copy of page one, not the sum of the three pages.
  EXPECT_EQ(m.File_Size, std::to_string(3 * ReadFile(store.JpgPath(m_id)).size()));
  EXPECT_EQ(p0.File_Name, "holiday");
  EXPECT_EQ(p0.File_Type, "SinglePhoto");
  // Photo mode keeps the picture's own size and lets it lie on its side, unlike the paper modes,
  // which turn it upright.
  EXPECT_EQ(p0.scan_width + "x" + p0.scan_height, "640x400");
  EXPECT_EQ(p1.File_Name, "page2");
  EXPECT_EQ(p1.scan_width + "x" + p1.scan_height, "500x700");

  // The files: a JPEG copy of the first page and a PDF that passes qpdf's check.
  for (const std::string& id : {s_id, m_id, p_ids[0], p_ids[1]}) {
    EXPECT_EQ(Tool("qpdf --check " + Quote(store.PdfPath(id))).status, 0) << id;
    EXPECT_TRUE(DecodeImageFile(store.JpgPath(id)).ok());
  }
  EXPECT_NE(Pdfinfo(s_id).find("Title:           Bills \xC3\xA9t\xC3\xA9\n"), std::string::npos) << Pdfinfo(s_id);
  EXPECT_NE(Pdfinfo(s_id).find("Page size:       595 x 842 pts (A4)"), std::string::npos);
  EXPECT_NE(Pdfinfo(m_id).find("Pages:           3\n"), std::string::npos);
  // The long side fills A4's 841.89 points and the other follows the picture's shape: 841.89 * 400
  // / 640 = 526.181.
  EXPECT_NE(Pdfinfo(p_ids[0]).find("Page size:       841.89 x 526.181 pts"), std::string::npos) << Pdfinfo(p_ids[0]);
  const DecodedImage page = DecodeImageFile(store.JpgPath(s_id));
  EXPECT_EQ(page.bitmap.width(), 595);
  EXPECT_EQ(page.bitmap.height(), 842);

  // Nothing of the scans is left in private storage but the tables; the backups are fresh.
  EXPECT_EQ(FileNames(storage.private_dir), (std::vector<std::string>{"Folder.dat", "filedata.dat", "library.lock"}));
  EXPECT_EQ(FileNames(storage.DocumentsFile("ScannerPDF")).size(), 6u);  // four PDFs, two backups

  auto list = Cli({"list", "Receipts,Bills"});
  ASSERT_EQ(list.status, 0) << list.err;
  EXPECT_NE(list.out.find("A4 Single Page  72 DPI"), std::string::npos) << list.out;
  EXPECT_NE(list.out.find("Bills \xC3\xA9t\xC3\xA9"), std::string::npos);
  list = Cli({"list", "Work Docs"});
  EXPECT_NE(list.out.find("A4 Multi Pages  96 DPI"), std::string::npos) << list.out;
  EXPECT_NE(list.out.find("3  Three pages"), std::string::npos) << list.out;
  list = Cli({"--json", "list", "My Photo"});
  EXPECT_NE(list.out.find("\"holiday\""), std::string::npos) << list.out;
  EXPECT_NE(list.out.find("\"page2\""), std::string::npos) << list.out;
}

// The CLI's default steps are the screens' Done buttons: the same page through the core
// operations the app calls gives the same JPEG copy, byte for byte.
TEST_F(CliScan, WritesWhatTheScreensWrite) {
  const std::string in = Photo("page.jpg", 700, 500);
  auto r = Cli({"--json", "scan", in, "--name", "Page"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string cli_copy = ReadFile(store.JpgPath(Ids(r.out).at(0)));

  // A second library keeps this document apart from the one the command made from the same
  // picture.
  Storage app{dir / "app-p", dir / "app-d"};
  const std::string bytes = ReadFile(in);
  PageEditor editor(EditorKind::PaperSingle, 1080, 1920);
  EditSession session(editor);
  // An empty string means that the picture was placed; anything else is the error and is shown
  // when the check fails.
  ASSERT_EQ(PlacePicture(editor, std::as_bytes(std::span(bytes.data(), bytes.size()))), "");
  // The steps run in the order of the screens, each working on the page the last one left, so
  // changing the order could change the bytes compared at the end.
  session.Placed();
  session.CropDone();  // crop done: the magic filters open with filter 1 at 90
  session.RunScheduledMagic();
  session.HDROK();  // the scale step, sliders at their maxima
  session.ScaleDone();
  // The finished canvas has to be on disk as the working photo before the saver makes a document
  // of it.
  ASSERT_TRUE(WriteWorkingPhoto(app, editor.RenderCanvas()).ok);
  // The clock always returns 1 and the document's id comes from it, which is why the copy is
  // looked up as "1" below.
  DocumentSaver saver(app, {editor.scan_width, editor.scan_height, "Single", 0}, [] { return std::int64_t{1}; });
  saver.initApp();
  auto out = saver.cmd_next("Page", &saver.FolderArray().front());
  ASSERT_TRUE(out.saved);
  EXPECT_EQ(ReadFile(RecordStore(app).JpgPath("1")), cli_copy);

  // --no-filter saves the page as placed: a different page.
  auto raw = Cli({"--json", "scan", in, "--name", "Raw", "--no-filter"});
  ASSERT_EQ(raw.status, 0) << raw.err;
  // Shows that the match above is no accident: leaving the filter out changes the bytes.
  EXPECT_NE(ReadFile(store.JpgPath(Ids(raw.out).at(0))), cli_copy);
}

// The app's working pictures (a page waiting on its save screen) are the app's: a scan from
// the command line beside it neither reads nor replaces nor deletes them.
TEST_F(CliScan, LeavesTheAppsWorkingPicturesAlone) {
  // Two small pictures of different shape, so that neither can be mistaken for the other or for a
  // page the scans make.
  const std::string app_page = PagePhotoJpeg(30, 40), app_page1 = PagePhotoJpeg(40, 30);
  WriteFile(storage.PrivateFile("Photo.jpg"), app_page);
  WriteFile(storage.PrivateFile("Photo1.jpg"), app_page1);
  const std::string in = Photo("page.jpg", 700, 500);
  // One picture and then two, each in three modes, makes six runs beside the same waiting
  // pictures.
  for (const std::vector<std::string>& pictures : {std::vector<std::string>{in}, std::vector<std::string>{in, in}}) {
    for (const char* mode : {"single", "multi", "photo"}) {
      std::vector<std::string> args{"--json", "scan", "--name", "Beside the app", "--mode", mode};
      // Two pictures need --each in single and photo mode, while multi takes them as pages and
      // refuses the flag. The std::string makes this a comparison of text rather than of pointers.
      if (pictures.size() > 1 && mode != std::string("multi")) args.push_back("--each");
      args.insert(args.end(), pictures.begin(), pictures.end());
      auto r = Cli(args);
      ASSERT_EQ(r.status, 0) << mode << ": " << r.err;
      // A scan that had picked up the waiting picture in place of its own would have saved these
      // bytes.
      EXPECT_NE(ReadFile(store.JpgPath(Ids(r.out).at(0))), app_page) << mode;
    }
  }
  EXPECT_EQ(ReadFile(storage.PrivateFile("Photo.jpg")), app_page);
  EXPECT_EQ(ReadFile(storage.PrivateFile("Photo1.jpg")), app_page1);
  // The whole folder is compared, so any extra file or folder left by one of the six runs would
  // show.
  EXPECT_EQ(FileNames(storage.private_dir),
            (std::vector<std::string>{"Folder.dat", "Photo.jpg", "Photo1.jpg", "filedata.dat", "library.lock"}))
      << "the run's own working folder is gone";
}

TEST_F(CliScan, RefusalsWriteNothing) {
  const std::string in = Photo("a.jpg", 700, 500);
  // Bad names, unknown folders and unreadable pictures exit 1, and wrong or clashing flags exit 2.
  // In the case with a missing second picture the first is good, yet nothing of it may be saved.
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string message;
  } cases[] = {
      {{"scan", in, "--name", "x"}, 1, "Invalid file name"},
      {{"scan", in, "--name", "a=b"}, 1, "Invalid file name"},
      {{"scan", in, "--each"}, 1, "Invalid file name: \"a\""},  // named from the file: too short
      {{"scan", in, "--name", "Good", "--folder", "Nowhere"}, 1, "No folder named or numbered \"Nowhere\""},
      {{"scan", in, (dir / "missing.jpg").string(), "--mode", "multi", "--name", "Two"}, 1, "Image load failed"},
      {{"scan", in, in, "--name", "Two"}, 2, "takes one picture"},
      {{"scan", in, "--mode", "multi", "--each"}, 2, "--each"},
      {{"scan", in, "--name", "Good", "--no-filter", "--magic", "2"}, 2, "--no-filter"},
      {{"scan", in, "--name", "Good", "--mode", "flat"}, 2, "--mode"},
      {{"scan", in}, 2, "--name"},
  };
  // The cases share one library that starts empty, so a document left by one of them would also
  // fail those after it.
  for (auto& c : cases) {
    auto r = Cli(c.args);
    EXPECT_EQ(r.status, c.status) << c.message;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(store.ReadDataFile(kDocumentTable), "") << c.message;
    // Checked apart from the table, since a PDF, a copy or a backup could be left behind without a
    // row.
    EXPECT_TRUE(FileNames(storage.DocumentsFile("ScannerPDF")).empty()) << c.message;
  }
}

}  // namespace
}  // namespace quarvel::test
