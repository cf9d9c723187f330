/*
 * Drives page changes on real saved documents and checks the outcome with outside tools. A Doc
 * saves JPEG pages through DocumentSaver into a library of its own; the tests then reorder, turn,
 * delete, append or repair pages and read the PDF back with qpdf and poppler. The JPG copy, the
 * table row and the document backup follow from the PDF, so a change is checked there too. For
 * refused or failed changes, a Snapshot taken beforehand has to equal one taken afterwards.
 */
#include "document/document_pages.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include "document/document_saver.hpp"
#include "document/jpeg_turn.hpp"
#include "document/working_files.hpp"
#include "document_fixture.hpp"
#include "ocr/text_layer.hpp"
#include "store/backup_codec.hpp"
#include "store/files.hpp"
#include "test_support.hpp"

namespace quarvel {
namespace {

namespace fs = std::filesystem;
using test::Quote;
using test::ReadFile;
using test::Tool;

// Wraps the bytes in a one-row matrix without copying them; the const_cast is there because
// cv::Mat takes a non-const pointer, and decoding just reads from it. Grey output makes colour and
// one-component JPEGs comparable. Bytes that cannot be decoded give an empty matrix.
cv::Mat Decoded(const std::string& jpeg) {
  return cv::imdecode(cv::Mat(1, static_cast<int>(jpeg.size()), CV_8UC1, const_cast<char*>(jpeg.data())),
                      cv::IMREAD_GRAYSCALE);
}

// The mean difference between the decoded JPEG and the reference picture; 255 when the
// sizes differ.
double MeanDifference(const std::string& jpeg, const cv::Mat& reference) {
  const cv::Mat m = Decoded(jpeg);
  // Checked first because OpenCV throws when it subtracts matrices of different sizes. 255 lies
  // far above the 1.5 the tests allow, so a missed quarter turn of an oblong page fails by size
  // alone.
  if (m.size() != reference.size()) return 255;
  return cv::mean(cv::abs(m - reference) + cv::abs(reference - m))[0];
}

// The picture of `jpeg` turned quarter_turns clockwise.
cv::Mat TurnedPicture(const std::string& jpeg, int quarter_turns) {
  cv::Mat m = Decoded(jpeg), out;
  // C++ keeps the sign in a remainder, so 4 is added before the second one: -1 becomes 3, a
  // quarter turn left, and 4 becomes 0, no turn.
  switch (((quarter_turns % 4) + 4) % 4) {
    case 1: cv::rotate(m, out, cv::ROTATE_90_CLOCKWISE); return out;
    case 2: cv::rotate(m, out, cv::ROTATE_180); return out;
    case 3: cv::rotate(m, out, cv::ROTATE_90_COUNTERCLOCKWISE); return out;
    default: return m;
  }
}

// A saved document of real JPEG pages in a library of its own, and what the tools say of it.
struct Doc {
  // Declared ahead of store, whose initializer uses lib.storage; members are built in this order.
  test::TempLibrary lib;
  RecordStore store{lib.storage};
  std::vector<std::string> pages;
  std::string id;

  // Saved as the save screen saves a multi-page scan.
  explicit Doc(std::vector<std::string> jpegs, std::string type = "Multi") : pages(std::move(jpegs)) {
    for (std::size_t i = 0; i < pages.size(); ++i)
      test::WriteFile(lib.storage.WorkingFile(PageFileName(static_cast<int>(i) + 1)), pages[i]);
    // The saver is told the size of the last page, so the list must hold at least one.
    const auto frame = Decoded(pages.back());
    DocumentSaver saver(lib.storage, {frame.cols, frame.rows, type, static_cast<int>(pages.size())},
                        [] { return std::int64_t{1766444400123}; });
    saver.initApp();
    auto out = saver.cmd_next("Pages", &saver.FolderArray().front());
    EXPECT_TRUE(out.saved);
    id = out.record->File_ID;
  }

  fs::path Pdf() const { return store.PdfPath(id); }
  fs::path Jpg() const { return store.JpgPath(id); }
  std::string Table() const { return store.ReadDataFile(kDocumentTable); }
  DocumentRecord Row() const {
    const std::string t = Table();
    // Just the first row, up to and including its closing tag, which is 6 characters long. A row
    // appended later, as in the refusal test, does not disturb it.
    return DocumentRecord::FromRow(t.substr(0, t.find("</row>") + 6));
  }

  // The JPEGs pdfimages takes out of the PDF, in page order.
  std::vector<std::string> PdfJpegs() const {
    const fs::path dir = lib.root / "images";
    fs::remove_all(dir);
    fs::create_directories(dir);
    // With -j the JPEG streams are written out as they are stored, which makes a byte comparison
    // meaningful.
    EXPECT_EQ(Tool("pdfimages -j " + Quote(Pdf()) + " " + Quote(dir / "img")).status, 0);
    std::vector<std::string> out;
    for (const std::string& f : test::FileNames(dir)) out.push_back(ReadFile(dir / f));
    return out;
  }
  // Each page's rotation and size as pdfinfo reads them.
  std::vector<std::pair<int, std::string>> PageInfo() const {
    // 999 is just a ceiling: pdfinfo stops at the last page. The loop ends at the first page
    // number without a rot line, and %4d pads the number the way pdfinfo prints it.
    const std::string info = Tool("pdfinfo -f 1 -l 999 " + Quote(Pdf())).out;
    std::vector<std::pair<int, std::string>> out;
    for (int p = 1;; ++p) {
      char key[40];
      std::snprintf(key, sizeof key, "Page %4d rot", p);
      const std::string rot = test::InfoField(info, key);
      if (rot.empty()) return out;
      std::snprintf(key, sizeof key, "Page %4d size", p);
      out.emplace_back(std::stoi(rot), test::InfoField(info, key));
    }
  }

  // Everything a refused change must leave as it was.
  struct Snapshot {
    // The two file lists catch what the contents cannot: a temporary or extra file left behind in
    // either folder.
    std::string pdf, jpg, table, files_backup, folders_backup;
    std::vector<std::string> pdf_dir, jpg_dir;
    bool operator==(const Snapshot&) const = default;
  };
  // The values are matched to the members by position, and the first five are all strings, so a
  // swapped pair would still compile.
  Snapshot Take() const {
    return {ReadFile(Pdf()),
            ReadFile(Jpg()),
            Table(),
            ReadFile(lib.storage.DocumentsFile(kDocumentBackup)),
            ReadFile(lib.storage.DocumentsFile(kFolderBackup)),
            test::FileNames(lib.storage.DocumentsFile(kPdfFolder)),
            test::FileNames(lib.storage.DocumentsFile(kJpgFolder))};
  }
};

// Pages told apart by their sizes (whole 16-pixel blocks, so a first page turns losslessly),
// each half black so that a turn the wrong way shows.
std::vector<std::string> ThreePages() {
  return {test::HalfBlackJpeg(320, 448), test::HalfBlackJpeg(336, 464), test::HalfBlackJpeg(352, 480)};
}

// A page of the expected result: an old page (0, 1, 2) or a new one (-1, -2), and its turn.
struct Expected {
  // Zero and up is an index into the old pages; -1 is the first added page and -2 the second, so
  // the index into added is -from - 1.
  int from;
  int rotate;
};

TEST(DocumentPages, EachChangeRewritesThePdfAndTheCopyAndRowFollow) {
  // The first new page has the pixel size of the first old page but another quality, so its bytes
  // differ while its page size can be compared. The second is grey, which brings a one-component
  // image into the PDF.
  const std::vector<std::string> added = {test::HalfBlackJpeg(320, 448, 60), test::GreyJpeg(368, 496)};
  using Op = std::function<PagesResult(const Storage&, const std::string&)>;
  struct Case {
    const char* name;
    Op op;
    std::vector<Expected> result;
  } cases[] = {
      {"reorder",
       [](const Storage& s, const std::string& id) {
         return ReorderDocumentPages(s, id, {2, 0, 1});
       },
       {{2, 0}, {0, 0}, {1, 0}}},
      {"turn (360 is no turn, -90 is 270)",
       [](const Storage& s, const std::string& id) {
         return RotateDocumentPages(s, id, {{0, 90}, {2, -90}, {1, 360}});
       },
       {{0, 90}, {1, 0}, {2, 270}}},
      {"turns add up",
       [](const Storage& s, const std::string& id) {
         return RotateDocumentPages(s, id, {{1, 90}, {1, 90}});
       },
       {{0, 0}, {1, 180}, {2, 0}}},
      {"delete the first page",
       [](const Storage& s, const std::string& id) { return DeleteDocumentPages(s, id, {0}); },
       {{1, 0}, {2, 0}}},
      {"append",
       [&](const Storage& s, const std::string& id) { return AppendDocumentPages(s, id, added); },
       {{0, 0}, {1, 0}, {2, 0}, {-1, 0}, {-2, 0}}},
      {"one edit of all kinds",
       [&](const Storage& s, const std::string& id) {
         // Turns in a PageSource count quarter turns, not degrees: -1 comes out as 270, 1 as 90
         // and 2 as 180. The old page with index 1 is not listed and so is dropped.
         return EditDocumentPages(
             s, id, {PageSource::Existing(2, -1), PageSource::Added(added[1], 1), PageSource::Existing(0, 2)});
       },
       {{2, 270}, {-2, 90}, {0, 180}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Doc doc(ThreePages());
    const DocumentRecord before = doc.Row();
    const auto sizes_before = doc.PageInfo();
    const PagesResult r = c.op(doc.lib.storage, doc.id);
    ASSERT_TRUE(r.ok) << r.message;

    const auto jpeg_of = [&](const Expected& e) { return e.from >= 0 ? doc.pages[e.from] : added[-e.from - 1]; };
    EXPECT_EQ(Tool("qpdf --check " + Quote(doc.Pdf())).status, 0);
    const std::vector<std::string> images = doc.PdfJpegs();
    const auto info = doc.PageInfo();
    ASSERT_EQ(images.size(), c.result.size());
    ASSERT_EQ(info.size(), c.result.size());
    EXPECT_EQ(test::InfoField(Tool("pdfinfo " + Quote(doc.Pdf())).out, "Pages"), std::to_string(c.result.size()));
    for (std::size_t i = 0; i < c.result.size(); ++i) {
      SCOPED_TRACE("page " + std::to_string(i + 1));
      // The turn lives in the page's rotation and the image stream stays as it was, so even turned
      // pages must hold the identical bytes. Comparing inside EXPECT_TRUE keeps the binary data
      // out of a failure message.
      EXPECT_TRUE(images[i] == jpeg_of(c.result[i])) << "the page's JPEG is not the very one expected";
      EXPECT_EQ(info[i].first, c.result[i].rotate);
      // Old pages keep their size; a new page of the same pixels is made as the save made page 1.
      const int size_of = c.result[i].from >= 0 ? c.result[i].from : (c.result[i].from == -1 ? 0 : -1);
      // The grey page gets -1 and is skipped, as no old page has its pixel size to compare with.
      if (size_of >= 0) {
        EXPECT_EQ(info[i].second, sizes_before[size_of].second);
      }
    }

    // The copy is the new first page's image, turned as the page is.
    const std::string copy = ReadFile(doc.Jpg());
    // The copy carries the turn in its pixels, not in a rotation entry, so for a turned first page
    // the bytes differ and the decoded pictures are compared with a small tolerance.
    if (c.result[0].rotate == 0) {
      EXPECT_TRUE(copy == jpeg_of(c.result[0])) << "the copy is not the first page's JPEG";
    } else {
      EXPECT_LT(MeanDifference(copy, TurnedPicture(jpeg_of(c.result[0]), c.result[0].rotate / 90)), 1.5);
    }
    // Starting from the old row means that equality also proves the other fields untouched.
    // File_Size is the copy's size times the page count, not the size of the PDF: with two pages
    // left it is twice the copy.
    DocumentRecord expected = before;
    expected.num_pages = std::to_string(c.result.size());
    expected.File_Size = std::to_string(copy.size() * c.result.size());
    EXPECT_EQ(doc.Row(), expected);
    EXPECT_EQ(backup::Decode(ReadFile(doc.lib.storage.DocumentsFile(kDocumentBackup))), doc.Table());
    EXPECT_EQ(test::FileNames(doc.lib.storage.DocumentsFile(kPdfFolder)),
              (std::vector<std::string>{doc.id + ".pdf", "FilesDB.dat", "FolderDB.dat"}));

    // What the page list says agrees.
    std::string why;
    const auto listed = ListDocumentPages(doc.lib.storage, doc.id, &why);
    ASSERT_TRUE(listed) << why;
    ASSERT_EQ(listed->size(), c.result.size());
    for (std::size_t i = 0; i < c.result.size(); ++i) {
      EXPECT_EQ((*listed)[i].rotate, c.result[i].rotate);
      const auto extracted = ExtractPageJpeg(doc.lib.storage, doc.id, static_cast<int>(i), &why);
      ASSERT_TRUE(extracted) << why;
      // An extracted page is the stored image without its turn; the turn comes from rotate in the
      // list.
      EXPECT_TRUE(*extracted == jpeg_of(c.result[i]));
    }
  }
}

TEST(DocumentPages, APhotoDocumentGetsNewPagesLaidOutAsItsSaveDid) {
  // A photo page is scaled to fit A4; a paper page 595 pixels wide would be placed at 72 DPI.
  Doc doc({test::HalfBlackJpeg(595, 400)}, "SinglePhoto");
  // Same pixels at another quality, so both pages should come out the same size although the
  // images differ.
  ASSERT_TRUE(AppendDocumentPages(doc.lib.storage, doc.id, {test::HalfBlackJpeg(595, 400, 50)}).ok);
  const auto info = doc.PageInfo();
  ASSERT_EQ(info.size(), 2u);
  EXPECT_EQ(info[1].second, info[0].second);
}

TEST(DocumentPages, TheTextLayerMovesWithItsPage) {
  Doc doc(ThreePages());
  ocr::PageText text;
  text.width = 336;
  text.height = 464;
  text.dpi = 72;
  text.words = {{"Quokka", {40, 40, 200, 80}, 95}};
  text.lines = {{{40, 40, 200, 80}, 76, 0, 1, -1}};
  text.text = "Quokka\n";
  std::string why;
  // One entry per page, with text on the middle page alone; the empty ones keep the positions in
  // step.
  const std::vector<ocr::PageText> texts = {{}, text, {}};
  const auto layered = ocr::WithTextLayer(ReadFile(doc.Pdf()), texts, &why);
  ASSERT_TRUE(layered) << why;
  test::WriteFile(doc.Pdf(), *layered);

  // The page with the word moves from second to first and is turned, the old first page follows
  // it, and the third is dropped.
  ASSERT_TRUE(EditDocumentPages(doc.lib.storage, doc.id, {PageSource::Existing(1, 1), PageSource::Existing(0)}).ok);
  auto page_text = [&](int p) {
    return Tool("pdftotext -f " + std::to_string(p) + " -l " + std::to_string(p) + " " + Quote(doc.Pdf()) + " -").out;
  };
  EXPECT_NE(page_text(1).find("Quokka"), std::string::npos);
  EXPECT_EQ(page_text(2).find("Quokka"), std::string::npos);
  EXPECT_EQ(Tool("qpdf --check " + Quote(doc.Pdf())).status, 0);
}

TEST(DocumentPages, RefusedChangesChangeNothing) {
  Doc doc(ThreePages());
  const std::string no_pdf_id = "1766444400999";
  using Op = std::function<PagesResult(const Storage&, const std::string&)>;
  struct Case {
    const char* name;
    Op op;
    std::string message;  // a part of it
  } cases[] = {
      {"unknown id", [](const Storage& s, const std::string&) { return ReorderDocumentPages(s, "1234", {0}); },
       "No document with the id 1234"},
      {"no id", [](const Storage& s, const std::string&) { return EditDocumentPages(s, "../x", {}); },
       "No document with the id ../x"},
      {"no page left", [](const Storage& s, const std::string& id) { return EditDocumentPages(s, id, {}); },
       "at least one page"},
      {"delete every page",
       [](const Storage& s, const std::string& id) {
         return DeleteDocumentPages(s, id, {0, 1, 2});
       },
       "at least one page"},
      {"index past the end",
       [](const Storage& s, const std::string& id) {
         // Indexes start at 0 and messages at 1, so index 3 is reported as page 4. The valid page
         // before it must not be applied on its own.
         return EditDocumentPages(s, id, {PageSource::Existing(0), PageSource::Existing(3)});
       },
       "There is no page 4: the document has 3 pages"},
      {"negative index",
       [](const Storage& s, const std::string& id) { return EditDocumentPages(s, id, {PageSource::Existing(-1)}); },
       "There is no page 0"},
      {"a page twice",
       [](const Storage& s, const std::string& id) {
         return EditDocumentPages(s, id, {PageSource::Existing(1), PageSource::Existing(1)});
       },
       "page 2 is given twice"},
      {"order too short",
       [](const Storage& s, const std::string& id) {
         return ReorderDocumentPages(s, id, {1, 0});
       },
       "names 2 pages, the document has 3 pages"},
      {"order not a permutation",
       [](const Storage& s, const std::string& id) {
         return ReorderDocumentPages(s, id, {0, 0, 1});
       },
       "given twice"},
      {"no quarter turn",
       [](const Storage& s, const std::string& id) {
         return RotateDocumentPages(s, id, {{0, 90}, {1, 45}});
       },
       "45 degrees is not a quarter turn"},
      {"turn of a page not there",
       [](const Storage& s, const std::string& id) {
         return RotateDocumentPages(s, id, {{3, 90}});
       },
       "There is no page 4"},
      {"delete a page not there",
       [](const Storage& s, const std::string& id) { return DeleteDocumentPages(s, id, {7}); }, "There is no page 8"},
      {"new page no JPEG",
       [](const Storage& s, const std::string& id) {
         // A good JPEG comes first, which shows that the whole addition is refused and that the
         // message counts the new pages from 1.
         return AppendDocumentPages(s, id, {test::HalfBlackJpeg(320, 448), "GIF89a not a jpeg"});
       },
       "New page 2 is not a JPEG"},
      {"nothing to append", [](const Storage& s, const std::string& id) { return AppendDocumentPages(s, id, {}); },
       "No page to add"},
  };
  // The table names a document whose files are gone: that is no document to change either.
  ASSERT_TRUE(doc.store.AppendDocument(
      {no_pdf_id, "Gone", "1000000", no_pdf_id, no_pdf_id, "Multi", "1", "320", "448", "96", "0", "1"}));
  ASSERT_TRUE(doc.store.Backup_Update());
  const Doc::Snapshot before = doc.Take();
  // One document serves all cases, since each must leave it unchanged; the comparison inside the
  // loop names the case that did not.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PagesResult r = c.op(doc.lib.storage, doc.id);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.message.find(c.message), std::string::npos) << r.message;
    EXPECT_TRUE(doc.Take() == before);
  }
  // A row without files gets its own message: the id is known but the PDF cannot be read.
  const PagesResult gone = ReorderDocumentPages(doc.lib.storage, no_pdf_id, {0});
  EXPECT_NE(gone.message.find("Unable to read"), std::string::npos) << gone.message;
}

// A PDF of pages showing nothing, its cross-reference table left to qpdf to make.
std::string HandMadePdf(const std::string& kids, int count) {
  // Object 3 is written each time but belongs to the page tree just when kids names it: an empty
  // kids with count 0 gives a PDF without pages, 3 0 R with count 1 a single blank page.
  return "%PDF-1.4\n1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\n2 0 obj<</Type/Pages/Kids[" + kids + "]/Count " +
         std::to_string(count) +
         ">>endobj\n3 0 obj<</Type/Page/Parent 2 0 R/MediaBox[0 0 100 100]>>endobj\ntrailer<</Size 4/Root 1 0 "
         "R>>\n%%EOF\n";
}
std::string ByQpdf(const std::string& source) {
  test::TempDir t;
  test::WriteFile(t / "in.pdf", source);
  Tool("qpdf " + Quote(t / "in.pdf") + " " + Quote(t / "out.pdf"));  // exit 3: repaired, with warnings
  return ReadFile(t / "out.pdf");
}

TEST(DocumentPages, APdfThatIsNotOneOfOursIsRefused) {
  struct Case {
    const char* name;
    std::function<std::string(const std::string& ours)> pdf;
    std::string message;
  } cases[] = {
      {"not a PDF", [](const std::string&) { return std::string("not a PDF at all"); }, "the file is not a PDF"},
      {"cut short", [](const std::string& ours) { return ours.substr(0, ours.size() / 2); }, "is not a document's PDF"},
      {"no pages", [](const std::string&) { return ByQpdf(HandMadePdf("", 0)); }, "the PDF has no pages"},
      {"a page without an image", [](const std::string&) { return ByQpdf(HandMadePdf("3 0 R", 1)); }, "shows no image"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Doc doc(ThreePages());
    test::WriteFile(doc.Pdf(), c.pdf(ReadFile(doc.Pdf())));
    // Taken after the damage, so the replaced PDF itself must also survive the refusals byte for
    // byte.
    const Doc::Snapshot before = doc.Take();
    for (const PagesResult& r :
         {ReorderDocumentPages(doc.lib.storage, doc.id, {2, 1, 0}),
          AppendDocumentPages(doc.lib.storage, doc.id, {doc.pages[0]}), RepairDocumentPages(doc.lib.storage, doc.id)}) {
      EXPECT_FALSE(r.ok);
      EXPECT_NE(r.message.find(c.message), std::string::npos) << r.message;
    }
    std::string why;
    EXPECT_FALSE(ListDocumentPages(doc.lib.storage, doc.id, &why));
    EXPECT_FALSE(ExtractPageJpeg(doc.lib.storage, doc.id, 0, &why));
    EXPECT_TRUE(doc.Take() == before);
  }
}

TEST(DocumentPages, ARewriteThatCannotBeWrittenLeavesTheOldPdf) {
  Doc doc(ThreePages());
  const Doc::Snapshot before = doc.Take();
  {
    // Every file this process writes now stops at half the PDF's size.
    test::ScopedFileSizeLimit limit(before.pdf.size() / 2);
    // The rewritten PDF holds the same three images and so needs about the full size, twice what
    // the limit allows.
    const PagesResult r = ReorderDocumentPages(doc.lib.storage, doc.id, {2, 1, 0});
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.message.find("Unable to write"), std::string::npos) << r.message;
  }
  EXPECT_TRUE(doc.Take() == before);
}

TEST(DocumentPages, RepairDerivesTheCopyAndTheRowFromThePdf) {
  Doc doc(ThreePages());
  const Doc::Snapshot before = doc.Take();
  // Starts as true so that the false below must have come from the call.
  bool changed = true;
  ASSERT_TRUE(RepairDocumentPages(doc.lib.storage, doc.id, &changed).ok);
  EXPECT_FALSE(changed);
  EXPECT_TRUE(doc.Take() == before);

  // A change killed right after its PDF was renamed into place: the copy, the row and the
  // backups are still the old ones.
  ASSERT_TRUE(EditDocumentPages(doc.lib.storage, doc.id, {PageSource::Existing(2, 1), PageSource::Existing(0)}).ok);
  const Doc::Snapshot after = doc.Take();
  test::WriteFile(doc.Jpg(), before.jpg);
  test::WriteFile(doc.lib.storage.PrivateFile(kDocumentTable), before.table);
  test::WriteFile(doc.lib.storage.DocumentsFile(kDocumentBackup), before.files_backup);

  ASSERT_TRUE(RepairDocumentPages(doc.lib.storage, doc.id, &changed).ok);
  EXPECT_TRUE(changed);
  EXPECT_EQ(doc.Take().jpg, after.jpg);
  EXPECT_EQ(doc.Row().num_pages, "2");
  EXPECT_EQ(doc.Row().File_Size, std::to_string(after.jpg.size() * 2));
  EXPECT_EQ(backup::Decode(ReadFile(doc.lib.storage.DocumentsFile(kDocumentBackup))), doc.Table());
  EXPECT_LT(MeanDifference(after.jpg, TurnedPicture(doc.pages[2], 1)), 1.5);
}

// In these rows a turn is lossless when the side it mirrors is made of whole 16-pixel blocks: 448
// is 28 of them, while 330 and 470 leave a remainder. A half turn mirrors both sides, so 330x448
// fails there though it can turn right. A turn of -1 counts as 3.
TEST(TurnJpeg, LosslessWhereTheBlocksAllowElseReencoded) {
  struct Case {
    int w, h, turns;
    bool grey, lossless;
  } cases[] = {
      {320, 448, 1, false, true},  {320, 448, 2, false, true},  {320, 448, 3, false, true},
      {330, 448, 1, false, true},   // a quarter turn right carries the height over: 448 is whole blocks
      {330, 448, 3, false, false},  // a quarter turn left carries the width: 330 is not
      {320, 470, 1, false, false}, {330, 448, 2, false, false}, {330, 470, 1, true, false},
      {320, 448, -1, false, true}, {320, 448, 4, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " turns " + std::to_string(c.turns) +
                 (c.grey ? " grey" : ""));
    const std::string jpeg = c.grey ? test::GreyJpeg(c.w, c.h) : test::HalfBlackJpeg(c.w, c.h);
    std::string why;
    const auto turned = TurnJpeg(jpeg, c.turns, kWorkingJpegQuality, &why);
    ASSERT_TRUE(turned) << why;
    EXPECT_EQ(turned->lossless, c.lossless);
    // Four quarter turns are no turn, and the input comes back byte for byte instead of being
    // encoded again.
    if (c.turns % 4 == 0) {
      EXPECT_TRUE(turned->jpeg == jpeg);
    }
    EXPECT_LT(MeanDifference(turned->jpeg, TurnedPicture(jpeg, c.turns)), 1.5);
  }
  std::string why;
  EXPECT_FALSE(TurnJpeg("not a jpeg", 1, 80, &why));
  EXPECT_FALSE(why.empty());
}

}  // namespace
}  // namespace quarvel
