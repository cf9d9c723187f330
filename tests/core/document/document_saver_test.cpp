/*
 * Exercises the save step of a scan: a DocumentSaver takes a ScanResult and a fixed clock, finds
 * the scanner's working JPEGs in the private folder and turns them into a JPEG copy, a PDF, a
 * table row and two encoded backups. The tests put the working files down first, then build the
 * saver, call initApp, which decides whether saving is possible, and finally call cmd_next with a
 * name and an entry of FolderArray. The outcome is checked against the files on disk, with qpdf
 * and poppler reading the PDFs. Refused input and failed writes must leave the library as it was.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "document/document_saver.hpp"
#include "document/working_files.hpp"
#include "document_fixture.hpp"
#include "store/backup_codec.hpp"
#include "store/files.hpp"
#include "test_support.hpp"

namespace quarvel {
namespace {

namespace fs = std::filesystem;
using test::FileNames;
using test::Quote;
using test::ReadFile;
using test::Tool;

// The clock reading the tests start from. Its decimal text becomes the document id when that id is
// free, which is why 1766444400123 turns up in file names below.
constexpr std::int64_t kNow = 1766444400123;
// Follows a row in the document table, CRLFs included; the table is compared as whole text, so a
// changed line ending would fail the test.
const std::string kSep = "\r\n**************************************************\r\n";

// Members are initialised in the order they are declared, so lib has to stay above store, which is
// built from lib.storage.
class SaverTest : public ::testing::Test {
 protected:
  test::TempLibrary lib;
  RecordStore store{lib.storage};
  // The saver reads this through a lambda at each clock call. It stands still, so repeated saves
  // ask for an id within the same millisecond.
  std::int64_t now = kNow;
  std::vector<StatusLine> shown;

  fs::path Private(std::string_view f) { return lib.storage.PrivateFile(f); }
  fs::path Docs(std::string_view f) { return lib.storage.DocumentsFile(f); }
  // Returns the bytes it wrote, so a test can later compare the stored copy and the embedded image
  // with them.
  std::string Put(std::string_view file, const std::string& jpeg) {
    test::WriteFile(Private(file), jpeg);
    return jpeg;
  }
  // The lambdas capture the fixture, not the local saver, so they stay valid when the saver is
  // returned. The callback is set before initApp so that a status line shown during start-up would
  // be recorded too.
  DocumentSaver Open(ScanResult scan) {
    DocumentSaver s(lib.storage, std::move(scan), [this] { return now; });
    s.on_status = [this](const StatusLine& l) { shown.push_back(l); };
    s.initApp();
    return s;
  }
  // The result points into the saver's own list, so the saver must outlive it. An unknown name
  // gives nullptr, which cmd_next refuses as no folder chosen.
  const FolderItem* Folder(const DocumentSaver& s, std::string_view name) {
    for (auto& f : s.FolderArray())
      if (f.name == name) return &f;
    return nullptr;
  }
  // Reads the table from disk through a separate RecordStore, so it shows what was really stored.
  // It is empty as long as no document was saved.
  std::string Table() { return store.ReadDataFile(kDocumentTable); }
};

TEST_F(SaverTest, SinglePageSaveWritesCopyPdfRowAndBackups) {
  const std::string jpeg = Put("Photo.jpg", test::HalfBlackJpeg(595, 842));
  // A single scan passes 0 as its page count, yet both the label and the row's num_pages must say
  // 1.
  DocumentSaver s = Open({595, 842, "Single", 0});
  EXPECT_TRUE(s.cmd_add_enabled());
  EXPECT_EQ(s.lb_PageNum(), "Number of Pages 1");
  EXPECT_EQ(s.lb_dir_save(), "Local Backup " + Docs("ScannerPDF").string());

  // C3 A9 is the UTF-8 form of one accented letter. The row must keep both bytes, and the PDF
  // title must read back as the same text.
  auto out = s.cmd_next("Caf\xC3\xA9 menu", Folder(s, "Work Docs"));
  ASSERT_TRUE(out.saved);
  EXPECT_TRUE(out.accepted);
  EXPECT_TRUE(out.return_home);
  EXPECT_TRUE(out.backups_written);
  EXPECT_EQ(out.pdf_pages, 1);

  const std::string id = "1766444400123";
  // File_Folder holds the folder's id, not its name, and File_Size is the byte count of the JPEG.
  // The id serves as File_ID, File_PDF and File_JPG alike.
  EXPECT_EQ(Table(), "<row><File_ID==" + id + "><File_Name==Caf\xC3\xA9 menu><File_Folder==4000000><File_PDF==" + id +
                         "><File_JPG==" + id + "><Type==Single><File_Size==" + std::to_string(jpeg.size()) +
                         "><scan_width==595><scan_height==842><Quality==72><BackUp==0><num_pages==1></row>" + kSep);
  EXPECT_EQ(ReadFile(Docs("ScannerJPG/" + id + ".jpg")), jpeg);
  const fs::path pdf = Docs("ScannerPDF/" + id + ".pdf");
  // qpdf ends with 0 when it finds neither errors nor warnings, so a merely repairable PDF fails
  // here too.
  EXPECT_EQ(Tool("qpdf --check " + Quote(pdf)).status, 0);
  auto info = Tool("pdfinfo -enc UTF-8 " + Quote(pdf)).out;
  EXPECT_EQ(test::InfoField(info, "Title"), "Caf\xC3\xA9 menu");
  EXPECT_EQ(test::InfoField(info, "Pages"), "1");
  EXPECT_EQ(test::InfoField(info, "Page size"), "595 x 842 pts (A4)");
  // With -j, pdfimages writes an embedded JPEG out as it is. Equal bytes therefore prove that the
  // page was not compressed a second time.
  ASSERT_EQ(Tool("pdfimages -j " + Quote(pdf) + " " + Quote(lib.root / "img")).status, 0);
  EXPECT_EQ(ReadFile(lib.root / "img-000.jpg"), jpeg);
  EXPECT_EQ(test::RenderPages(pdf, lib.root.path()).size(), 1u);

  // No working file is left; both backups hold the tables as they are now.
  EXPECT_TRUE(FileNames(lib.storage.private_dir) ==
              (std::vector<std::string>{"Folder.dat", "filedata.dat", "library.lock"}));
  EXPECT_EQ(backup::Decode(ReadFile(Docs("ScannerPDF/FilesDB.dat"))), Table());
  EXPECT_EQ(backup::Decode(ReadFile(Docs("ScannerPDF/FolderDB.dat"))), DefaultFolderTable());

  ASSERT_EQ(shown.size(), 2u);
  // No colour is set while the work is in progress; the green of the next line marks success.
  EXPECT_EQ(shown[0], (StatusLine{"PDF file processing...", std::nullopt}));
  EXPECT_EQ(shown[1], (StatusLine{"The File has been added successfully", 0x449944}));
  // After a save the button is off. After a failed write it stays on, as the failure tests below
  // check.
  EXPECT_FALSE(s.cmd_add_enabled());
}

// Two rules with different answers. A name needs two 16-bit units, so the accented letter (two
// bytes, one unit) is too short while the emoji (two units) passes; a short name sends the focus
// back to the input. The other refusals contain <, > or =, which are also the marks that delimit
// fields in a row, and they leave the focus alone.
TEST_F(SaverTest, NameRules) {
  struct Case {
    std::string name;
    bool accepted, focus;
  } cases[] = {
      {"ab", true, false},         {"a", false, true},
      {"", false, true},           {"\xC3\xA9", false, true},
      {"a<b", false, false},       {"ab>", false, false},
      {"=x", false, false},        {"  ", true, false},
      {" tax 2024 ", true, false}, {"\xF0\x9F\x93\x84", true, false},  // one character, two 16-bit units
  };
  for (auto& c : cases) {
    // Each case gets its own library, so the row and files of an accepted name cannot influence
    // the next case.
    test::TempLibrary fresh;
    test::WriteFile(fresh.storage.PrivateFile("Photo.jpg"), test::HalfBlackJpeg(60, 85));
    DocumentSaver s(fresh.storage, {595, 842, "Single", 0}, [] { return kNow; });
    s.initApp();
    auto out = s.cmd_next(c.name, &s.FolderArray().front());
    EXPECT_EQ(out.accepted, c.accepted) << c.name;
    EXPECT_EQ(out.saved, c.accepted) << c.name;
    EXPECT_EQ(out.focus_name_input, c.focus) << c.name;
    RecordStore st(fresh.storage);
    if (c.accepted) {
      // The blanks around " tax 2024 " and the name made of two blanks must survive: the saver
      // does not trim.
      EXPECT_EQ(DocumentRecord::FromRow(st.ReadDataFile(kDocumentTable)).File_Name, c.name);  // as typed
    } else {
      // A refusal comes before the first write: no row, no copy folder, and the working file is
      // still there for another try.
      EXPECT_EQ(s.lb_Completion(), (StatusLine{"Invalid file name", 0xff4444})) << c.name;
      EXPECT_FALSE(out.return_home);
      EXPECT_EQ(st.ReadDataFile(kDocumentTable), "");
      EXPECT_FALSE(fs::exists(fresh.storage.DocumentsFile("ScannerJPG")));
      EXPECT_TRUE(files::Exists(fresh.storage.PrivateFile("Photo.jpg")));
    }
  }
}

// Quality follows the scan size, not the working file: 4000 x 3000 gives 300 although the file is
// 400 x 300. The tier needs both sides: 2480 x 2480 lacks the 3508 of the first row and gets 96,
// and 595 x 2480 is held at 72 by its short side. A Single page is sized by its resolution, 2480 *
// 72 / 300 = 595.2 points. A SinglePhoto is fitted to A4 instead: 119 x 496 grows to the height
// 841.89, so its width is 841.89 * 119 / 496 = 201.986.
TEST_F(SaverTest, QualityTierAndOrientation) {
  struct Case {
    // The size passed in the ScanResult, which may differ from the size of the working file.
    int sw, sh;
    const char* type;
    int jw, jh;  // the working file's size
    const char* quality;
    const char* page_size;
  } cases[] = {
      {2480, 3508, "Single", 2480, 3508, "300", "595.2 x 841.92 pts (A4)"},
      {793, 1122, "Single", 793, 1122, "96", "594.75 x 841.5 pts (A4)"},
      {595, 842, "Single", 595, 842, "72", "595 x 842 pts (A4)"},
      {4000, 3000, "SinglePhoto", 400, 300, "300", "793.701 x 595.276 pts"},
      {2480, 2480, "SinglePhoto", 248, 248, "96", "595.276 x 595.276 pts"},
      {595, 2480, "SinglePhoto", 119, 496, "72", "201.986 x 841.89 pts"},
  };
  for (auto& c : cases) {
    test::TempLibrary fresh;
    test::WriteFile(fresh.storage.PrivateFile("Photo.jpg"), test::HalfBlackJpeg(c.jw, c.jh));
    DocumentSaver s(fresh.storage, {c.sw, c.sh, c.type, 0}, [] { return kNow; });
    s.initApp();
    auto out = s.cmd_next("Page", &s.FolderArray().front());
    ASSERT_TRUE(out.saved) << c.sw << "x" << c.sh;
    EXPECT_EQ(out.record->File_Quality, c.quality) << c.sw << "x" << c.sh;
    EXPECT_EQ(out.record->File_Type, c.type);
    const fs::path pdf = RecordStore(fresh.storage).PdfPath(out.record->File_ID);
    EXPECT_EQ(test::InfoField(Tool("pdfinfo " + Quote(pdf)).out, "Page size"), c.page_size) << c.sw << "x" << c.sh;
  }
}

TEST_F(SaverTest, IdsStayUniqueWithinOneMillisecond) {
  Put("Photo.jpg", test::HalfBlackJpeg(60, 85));
  // A PDF without a row already uses the second id, so the search has to look at the files as well
  // as the table.
  test::WriteFile(Docs("ScannerPDF/1766444400124.pdf"), "someone else's file");
  std::vector<std::string> ids;
  for (int i = 0; i < 3; ++i) {
    // A save uses up its working file, so each round needs a new one.
    Put("Photo.jpg", test::HalfBlackJpeg(60, 85));
    DocumentSaver s = Open({595, 842, "Single", 0});
    auto out = s.cmd_next("Same name", Folder(s, "Receipts,Bills"));
    ASSERT_TRUE(out.saved);
    ids.push_back(out.record->File_ID);
  }
  // 123 is free, 124 holds a file, then 125 and 126.
  EXPECT_EQ(ids, (std::vector<std::string>{"1766444400123", "1766444400125", "1766444400126"}));
  // Document names may repeat; the id is what tells the three rows apart.
  EXPECT_EQ(store.GetNumRowByField(kDocumentTable, "File_Name", "Same name"), 3);
  EXPECT_EQ(ReadFile(Docs("ScannerPDF/1766444400124.pdf")), "someone else's file");
  // A row with the id also takes it (its files may be gone).
  Put("Photo.jpg", test::HalfBlackJpeg(60, 85));
  // With both files gone, the row is the one thing that still claims 123. Were rows ignored, the
  // next save would get 123 again instead of 127.
  fs::remove(Docs("ScannerJPG/1766444400123.jpg"));
  fs::remove(Docs("ScannerPDF/1766444400123.pdf"));
  DocumentSaver s = Open({595, 842, "Single", 0});
  EXPECT_EQ(s.cmd_next("Again", Folder(s, "My Photo")).record->File_ID, "1766444400127");
}

TEST_F(SaverTest, MultiPageWithAMissingPage) {
  const std::string p1 = Put("Photo1.jpg", test::HalfBlackJpeg(595, 842));
  const std::string p3 = Put("Photo3.jpg", test::HalfBlackJpeg(793, 1122));
  const std::string stale = Put("Photo4.jpg", test::HalfBlackJpeg(30, 40));  // from an earlier scan
  // Three pages are announced but Photo2.jpg is absent. The save goes on with the pages it finds,
  // unlike a missing first page, which blocks it.
  DocumentSaver s = Open({793, 1122, "Multi", 3});
  EXPECT_EQ(s.lb_PageNum(), "Number of Pages 3");
  auto out = s.cmd_next("Contract", Folder(s, "Business Cards"));
  ASSERT_TRUE(out.saved);
  EXPECT_EQ(out.pdf_pages, 2);
  // The row keeps the announced count of 3 although the PDF has 2 pages.
  EXPECT_EQ(out.record->num_pages, "3");
  // The size in the row is the first page's size times the announced page count, not a sum over
  // the files; the larger third page does not enter it.
  EXPECT_EQ(out.record->File_Size, std::to_string(3 * p1.size()));
  EXPECT_EQ(out.record->File_Type, "Multi");
  // 793 x 1122 from the ScanResult sets this, though the first page is only 595 x 842.
  EXPECT_EQ(out.record->File_Quality, "96");
  // The JPEG copy holds the first page alone; the later pages exist only in the PDF.
  EXPECT_EQ(ReadFile(Docs("ScannerJPG/" + out.record->File_ID + ".jpg")), p1);

  const fs::path pdf = Docs("ScannerPDF/" + out.record->File_ID + ".pdf");
  EXPECT_EQ(Tool("qpdf --check " + Quote(pdf)).status, 0);
  auto info = Tool("pdfinfo -f 1 -l 2 " + Quote(pdf)).out;
  EXPECT_EQ(test::InfoField(info, "Pages"), "2");
  // Each page is sized from its own pixels: 595 x 842 maps one to one to points, while 793 * 72 /
  // 96 gives 594.75.
  EXPECT_EQ(test::InfoField(info, "Page    1 size"), "595 x 842 pts (A4)");
  EXPECT_EQ(test::InfoField(info, "Page    2 size"), "594.75 x 841.5 pts (A4)");
  ASSERT_EQ(Tool("pdfimages -j " + Quote(pdf) + " " + Quote(lib.root / "img")).status, 0);
  EXPECT_EQ(ReadFile(lib.root / "img-000.jpg"), p1);
  EXPECT_EQ(ReadFile(lib.root / "img-001.jpg"), p3);
  EXPECT_EQ(test::RenderPages(pdf, lib.root.path()).size(), 2u);

  // The used pages are gone; a page beyond PageNum is not this document's.
  EXPECT_FALSE(files::Exists(Private("Photo1.jpg")));
  EXPECT_FALSE(files::Exists(Private("Photo3.jpg")));
  EXPECT_EQ(ReadFile(Private("Photo4.jpg")), stale);
}

// A Multi scan starts at Photo1.jpg, the two single types at Photo.jpg. Another working file,
// however close its name, does not stand in for the first one.
TEST_F(SaverTest, MissingFirstWorkingFileDisablesTheSave) {
  struct Case {
    ScanResult scan;
    const char* present;  // a working file that is there, but not the first
    const char* pages;
  } cases[] = {
      {{793, 1122, "Multi", 2}, "Photo2.jpg", "Number of Pages 2"},
      {{595, 842, "Single", 0}, "Photo1.jpg", "Number of Pages 1"},
      {{400, 300, "SinglePhoto", 0}, "Photo1.jpg", "Number of Pages 1"},
  };
  for (auto& c : cases) {
    test::TempLibrary fresh;
    test::WriteFile(fresh.storage.PrivateFile(c.present), test::HalfBlackJpeg(30, 40));
    DocumentSaver s(fresh.storage, c.scan, [] { return kNow; });
    s.initApp();
    // initApp alone turns the button off and shows the error, before the user has done anything.
    EXPECT_FALSE(s.cmd_add_enabled());
    EXPECT_EQ(s.lb_Completion(), (StatusLine{"An unexpected error .Try again", 0xff4444}));
    EXPECT_EQ(s.lb_PageNum(), c.pages);
    // Calling cmd_next despite the disabled button must be refused as well, leaving the table
    // empty and the leftover file in place.
    auto out = s.cmd_next("Name", &s.FolderArray().front());
    EXPECT_FALSE(out.accepted);
    EXPECT_FALSE(out.saved);
    EXPECT_EQ(RecordStore(fresh.storage).ReadDataFile(kDocumentTable), "");
    EXPECT_TRUE(files::Exists(fresh.storage.PrivateFile(c.present)));
  }
}

TEST_F(SaverTest, AFolderMustBeSelectedFromTheList) {
  Put("Photo.jpg", test::HalfBlackJpeg(60, 85));
  DocumentSaver s = Open({595, 842, "Single", 0});
  // A well-formed item that is not in the saver's list. It must be refused just like no selection
  // at all.
  const FolderItem stranger{"Elsewhere", "999"};
  // The cast gives both elements the same type; without it the braced list could not be deduced.
  for (const FolderItem* f : {static_cast<const FolderItem*>(nullptr), &stranger}) {
    auto out = s.cmd_next("Name", f);
    EXPECT_FALSE(out.saved);
    EXPECT_EQ(s.lb_Completion(), (StatusLine{"Choose a folder for the document", 0xff4444}));
  }
  EXPECT_EQ(Table(), "");
  EXPECT_FALSE(fs::exists(Docs("ScannerJPG")));
  EXPECT_EQ(GetDirname(s.FolderArray(), Folder(s, "My Archive")), "6000000");
}

// When the copy, the PDF or the row cannot be written: the failure shows in #994444, the
// screen stays, every working file stays, nothing of the attempt is left and no row is added.
TEST(SaverFailures, LeaveNothingHalfDoneAndKeepTheWorkingFiles) {
  const std::string id = "1766444400123";
  const std::string database = "[Err] unable to create a new database file! Try again";
  // Says how large a file may grow during the save: no limit, enough for the copy but not for the
  // PDF, or less than the table already holds.
  enum Limit { kNone, kBetweenCopyAndPdf, kBelowTable };
  struct Case {
    const char* what;
    // May be empty, for the case that needs nothing but the size limit.
    std::function<void(const Storage&)> setup;
    Limit limit;
    std::string failed_file;  // the file the message names, or "" for the table message
  } cases[] = {
      {"ScannerJPG is a file", [](const Storage& s) { test::WriteFile(s.DocumentsFile("ScannerJPG"), "x"); }, kNone,
       "ScannerJPG/" + id + ".jpg"},
      {"ScannerPDF is a file",
       [](const Storage& s) {
         // FilesDB.dat has already been written into this folder, so the folder must go before a
         // file can take its name.
         fs::remove_all(s.DocumentsFile("ScannerPDF"));
         test::WriteFile(s.DocumentsFile("ScannerPDF"), "x");
       },
       kNone, "ScannerPDF/" + id + ".pdf"},
      {"documents area full while writing the PDF", nullptr, kBetweenCopyAndPdf, "ScannerPDF/" + id + ".pdf"},
      {"document table is a folder", [](const Storage& s) { fs::create_directories(s.PrivateFile("filedata.dat")); },
       kNone, ""},
      {"storage full while appending the row",
       [](const Storage& s) { test::WriteFile(s.PrivateFile("filedata.dat"), std::string(300000, ' ')); }, kBelowTable,
       ""},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempLibrary lib;
    const Storage& st = lib.storage;
    const std::string p1 = test::HalfBlackJpeg(595, 842), p2 = test::HalfBlackJpeg(793, 1122);
    test::WriteFile(st.PrivateFile("Photo1.jpg"), p1);
    test::WriteFile(st.PrivateFile("Photo2.jpg"), p2);
    // A recognisable old backup: if a failed save refreshed the backups, this text would be gone.
    test::WriteFile(st.DocumentsFile("ScannerPDF/FilesDB.dat"), "old backup");
    if (c.setup) c.setup(st);
    RecordStore store(st);
    DocumentSaver s(st, {793, 1122, "Multi", 2}, [] { return kNow; });
    s.initApp();
    // Taken after initApp, so that whatever start-up itself creates is not counted as a trace of
    // the failed save.
    const std::string table_before = store.ReadDataFile(kDocumentTable);
    const auto jpg_before = FileNames(st.DocumentsFile("ScannerJPG")),
               pdf_before = FileNames(st.DocumentsFile("ScannerPDF"));
    DocumentSaver::Outcome out;
    {
      // The limit lives only for this block, so it is lifted before the checks run.
      std::optional<test::ScopedFileSizeLimit> guard;
      // The copy of page 1 fits with 100 bytes to spare, but the PDF has to hold both pages and
      // does not fit.
      if (c.limit == kBetweenCopyAndPdf) guard.emplace(p1.size() + 100);
      // The table was padded to 300000 bytes, so appending fails at 200000 while the copy and the
      // PDF still fit. They are written by then and must be removed again.
      if (c.limit == kBelowTable) guard.emplace(200000);
      out = s.cmd_next("Report", &s.FolderArray().front());
    }
    // Name and folder were fine, so the attempt counts as accepted; the failure came afterwards,
    // and its colour differs from the 0xff4444 of refused input.
    EXPECT_TRUE(out.accepted);
    EXPECT_FALSE(out.saved);
    EXPECT_FALSE(out.return_home);
    EXPECT_EQ(s.lb_Completion().color, 0x994444u);
    EXPECT_EQ(s.lb_Completion().text,
              c.failed_file.empty() ? database
                                    : "Unable to write " + st.DocumentsFile(c.failed_file).string() + " . Try again");
    EXPECT_EQ(store.ReadDataFile(kDocumentTable), table_before);
    EXPECT_EQ(FileNames(st.DocumentsFile("ScannerJPG")), jpg_before);  // no copy, no temporary file
    EXPECT_EQ(FileNames(st.DocumentsFile("ScannerPDF")), pdf_before);
    if (fs::is_directory(st.DocumentsFile("ScannerPDF"))) {  // the backups are not refreshed
      EXPECT_EQ(ReadFile(st.DocumentsFile("ScannerPDF/FilesDB.dat")), "old backup");
    }
    EXPECT_EQ(ReadFile(st.PrivateFile("Photo1.jpg")), p1);
    EXPECT_EQ(ReadFile(st.PrivateFile("Photo2.jpg")), p2);
    EXPECT_TRUE(s.cmd_add_enabled());
  }
}

TEST(SaverFailures, TheUserCanTryAgain) {
  test::TempLibrary lib;
  const std::string jpeg = test::HalfBlackJpeg(595, 842);
  test::WriteFile(lib.storage.PrivateFile("Photo.jpg"), jpeg);
  test::WriteFile(lib.storage.DocumentsFile("ScannerPDF"), "in the way");
  std::int64_t now = kNow;
  // Each reading moves the clock on by one. The failed attempt took 123, so the retry gets 124.
  DocumentSaver s(lib.storage, {595, 842, "Single", 0}, [&] { return now++; });
  s.initApp();
  EXPECT_FALSE(s.cmd_next("Invoice", &s.FolderArray().front()).saved);
  fs::remove(lib.storage.DocumentsFile("ScannerPDF"));
  auto out = s.cmd_next("Invoice", &s.FolderArray().front());
  ASSERT_TRUE(out.saved);
  EXPECT_EQ(out.record->File_ID, "1766444400124");
  RecordStore store(lib.storage);
  EXPECT_EQ(store.GetNumRowByField(kDocumentTable, "File_Name", "Invoice"), 1);
  EXPECT_EQ(ReadFile(store.JpgPath(out.record->File_ID)), jpeg);
  // The single name also shows that the failed attempt left no 1766444400123.jpg behind.
  EXPECT_EQ(FileNames(lib.storage.DocumentsFile("ScannerJPG")), std::vector<std::string>{"1766444400124.jpg"});
  EXPECT_FALSE(files::Exists(lib.storage.PrivateFile("Photo.jpg")));
}

}  // namespace
}  // namespace quarvel
