// The recognition's own files, which documents are pending, and recognising documents end to
// end: the real engine on pages drawn with a real font, real PDFs read back with the real tools.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "codec/jpeg.hpp"
#include "document/pdf_writer.hpp"
#include "library_fixture.hpp"
#include "ocr/text_layer.hpp"
#include "ocr/text_queue.hpp"
#include "ocr/text_store.hpp"
#include "rendered_text.hpp"
#include "search/search_index.hpp"
#include "store/files.hpp"
#include "store/record_store.hpp"
#include "test_support.hpp"

namespace quarvel::ocr {
namespace {

using test::TempLibrary;

// ----- settings and state -----

TEST(TextStore, SettingsDefaultRoundTripAndUnsafeLanguages) {
  TempLibrary lib;
  EXPECT_EQ(LoadRecognitionSettings(lib.storage), RecognitionSettings{});
  EXPECT_TRUE(LoadRecognitionSettings(lib.storage).enabled);

  const RecognitionSettings off{false, "deu+eng"};
  ASSERT_TRUE(SaveRecognitionSettings(lib.storage, off));
  EXPECT_EQ(LoadRecognitionSettings(lib.storage), off);

  // A language names a data file: nothing that could leave the data folder is taken.
  const auto file = lib.storage.PrivateFile(kRecognitionSettingsFile);
  const std::string before = test::ReadFile(file);
  for (std::string bad : {"../../etc/passwd", "", "eng/../x", "+eng", "e n g"}) {
    EXPECT_FALSE(SaveRecognitionSettings(lib.storage, {true, bad})) << bad;
    EXPECT_EQ(test::ReadFile(file), before) << bad;
  }
  test::WriteFile(file, "<row><Recognise==0><Language==../../x></row>");
  EXPECT_EQ(LoadRecognitionSettings(lib.storage), (RecognitionSettings{false, "eng"}));
}

TEST(TextStore, StateRoundTripAndUnreadableRowsCountAsNotDone) {
  TempLibrary lib;
  TextState state;
  state["1700000000001"] = {{12345, 1700000000123456789, 77}, false, "eng", 3};
  state["1700000000002"] = {{1, 2, 3}, true, "deu", 1};
  ASSERT_TRUE(SaveTextState(lib.storage, state));
  EXPECT_EQ(LoadTextState(lib.storage), state);

  // Rows of another program's making or cut short are passed over, not guessed at.
  test::WriteFile(lib.storage.PrivateFile(kTextStateFile),
                  test::ReadFile(lib.storage.PrivateFile(kTextStateFile)) +
                      "<row><File_ID==../x><pdf_size==1><pdf_mtime==1><pdf_inode==1><failed==0><pages==1></row>\n"
                      "<row><File_ID==1700000000003><pdf_size==x><pdf_mtime==1><pdf_inode==1><pages==1></row>\n"
                      "<row><File_ID==1700000000004><pdf_size==1>");
  EXPECT_EQ(LoadTextState(lib.storage), state);
}

TEST(TextStore, TextFilesOnlyForDocumentIds) {
  TempLibrary lib;
  ASSERT_TRUE(WriteDocumentText(lib.storage, "1700000000001", "Hello\fworld"));
  EXPECT_EQ(ReadDocumentText(lib.storage, "1700000000001"), "Hello\fworld");
  EXPECT_EQ(ReadDocumentText(lib.storage, "1700000000002"), std::nullopt);
  for (std::string_view bad : {"../filedata", "", "12a", "/etc/passwd"}) {
    EXPECT_FALSE(WriteDocumentText(lib.storage, bad, "x")) << bad;
    EXPECT_EQ(ReadDocumentText(lib.storage, bad), std::nullopt) << bad;
  }
  EXPECT_EQ(test::FileNames(lib.storage.PrivateFile(kTextFolder)), std::vector<std::string>{"1700000000001.txt"});
}

// ----- documents with real pages -----

// A page of the 96-DPI canvas with a few lines of large, clear text.
std::string TextPageJpeg(const std::vector<std::string>& lines) {
  test::TextPageSpec spec;
  spec.point_size = 16;
  spec.lines = lines;
  return EncodeJpeg(test::RenderText(spec).page, 90);
}

// A saved document as the save screen leaves it: its row, its JPEG copy, its PDF of these pages.
DocumentRecord SaveDocument(TempLibrary& lib, const std::string& id, const std::string& name,
                            const std::vector<std::string>& pages) {
  RecordStore store(lib.storage);
  DocumentRecord doc = test::Doc(id, name, "1", std::to_string(pages.front().size() * pages.size()),
                                 pages.size() > 1 ? "Multi" : "Single", std::to_string(pages.size()));
  test::AddDocument(store, doc, false);
  test::WriteFile(store.JpgPath(id), pages.front());
  files::MakeDirs(store.PdfPath(id).parent_path());
  PdfDocument pdf(name, false, PageFit::kPaper);
  for (const auto& p : pages) EXPECT_EQ(pdf.AddPage(p), std::nullopt);
  EXPECT_TRUE(pdf.WriteFile(store.PdfPath(id)));
  return doc;
}

std::string PdfText(const fs::path& pdf) {
  auto r = test::Tool("pdftotext -q " + test::Quote(pdf) + " -");
  EXPECT_EQ(r.status, 0) << r.out;
  return r.out;
}

TEST(TextQueue, PendingFollowsTheTableAndThePdfs) {
  TempLibrary lib;
  RecordStore store(lib.storage);
  const std::string page = TextPageJpeg({"pending"});
  SaveDocument(lib, "1700000000001", "One", {page});
  SaveDocument(lib, "1700000000002", "Two", {page});
  test::AddDocument(store, test::Doc("1700000000003", "No files", "1", "1"), false);   // no PDF: nothing to do
  test::AddDocument(store, test::Doc("../1700000000004", "Odd id", "1", "1"), false);  // names no file
  EXPECT_EQ(PendingDocuments(lib.storage), (std::vector<std::string>{"1700000000001", "1700000000002"}));

  // Done for this very PDF: no longer pending; a PDF written again (a new file) is pending again.
  TextState state;
  state["1700000000001"] = {*StampOf(store.PdfPath("1700000000001")), false, "eng", 1};
  state["1700000000002"] = {*StampOf(store.PdfPath("1700000000002")), true, "eng", 1};  // failed counts as done
  state["1700000000009"] = {{1, 1, 1}, false, "eng", 1};                                // a document that is gone
  ASSERT_TRUE(SaveTextState(lib.storage, state));
  EXPECT_TRUE(PendingDocuments(lib.storage).empty());
  ASSERT_TRUE(files::WriteWhole(store.PdfPath("1700000000002"), test::ReadFile(store.PdfPath("1700000000002"))));
  EXPECT_EQ(PendingDocuments(lib.storage), std::vector<std::string>{"1700000000002"});
  // The state is lost: everything is done again, nothing else is lost.
  files::Remove(lib.storage.PrivateFile(kTextStateFile));
  EXPECT_EQ(PendingDocuments(lib.storage), (std::vector<std::string>{"1700000000001", "1700000000002"}));
}

TEST(TextQueue, RecognisesADocumentIntoItsPdfTextStateAndIndex) {
  TempLibrary lib;
  RecordStore store(lib.storage);
  const std::string page1 = TextPageJpeg({"Quarterly invoice", "Amount due tomorrow"});
  const std::string page2 = TextPageJpeg({"Second page", "Signature required"});
  SaveDocument(lib, "1700000000001", "Office bill", {page1, page2});
  const std::string jpeg_copy = test::ReadFile(store.JpgPath("1700000000001"));

  int calls = 0, last_total = 0;
  DocumentResult r = RecogniseDocument(lib.storage, "1700000000001", "eng", 2, [&](int, int total) {
    ++calls;
    last_total = total;
  });
  ASSERT_TRUE(r.ok) << r.message;
  EXPECT_EQ(r.pages, 2);
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(last_total, 2);

  const fs::path pdf = store.PdfPath("1700000000001");
  auto check = test::Tool("qpdf --check " + test::Quote(pdf));
  EXPECT_EQ(check.status, 0) << check.out;
  const std::string text = PdfText(pdf);
  for (std::string_view w : {"Quarterly", "invoice", "tomorrow", "Second", "Signature"})
    EXPECT_NE(text.find(w), std::string::npos) << w << " in\n" << text;
  // The pages' images are the very JPEGs, and the JPEG copy is untouched.
  auto images = ReadPageImages(test::ReadFile(pdf));
  ASSERT_TRUE(images);
  ASSERT_EQ(images->size(), 2u);
  EXPECT_TRUE((*images)[0].jpeg == page1 && (*images)[1].jpeg == page2);
  EXPECT_EQ(test::ReadFile(store.JpgPath("1700000000001")), jpeg_copy);

  // The text is kept, page by page; the document is no longer pending; the index finds it.
  const auto stored = ReadDocumentText(lib.storage, "1700000000001");
  ASSERT_TRUE(stored);
  EXPECT_EQ(*stored, r.text);
  ASSERT_NE(stored->find('\f'), std::string::npos);
  EXPECT_NE(stored->substr(0, stored->find('\f')).find("Amount due tomorrow"), std::string::npos) << *stored;
  EXPECT_TRUE(PendingDocuments(lib.storage).empty());
  EXPECT_EQ(LoadTextState(lib.storage).at("1700000000001").pdf, *StampOf(pdf));
  search::SearchIndex index(lib.storage);
  auto hits = index.Search("signature");
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0].File_ID, "1700000000001");

  // Done again (say the state was lost): the layer is replaced, never doubled.
  DocumentResult again = RecogniseDocument(lib.storage, "1700000000001", "eng", 1);
  ASSERT_TRUE(again.ok) << again.message;
  const std::string text2 = PdfText(pdf);
  EXPECT_EQ(text2, text);
}

// What the document's files are while a recognition that must not land is under way.
struct Snapshot {
  std::optional<std::string> pdf, text;
  bool pending = false;
};

TEST(TextQueue, ADocumentChangedOrDeletedMeanwhileIsLeftAlone) {
  struct Case {
    const char* name;
    bool delete_it;
  };
  for (const Case c : {Case{"deleted", true}, Case{"pdf rewritten", false}}) {
    SCOPED_TRACE(c.name);
    TempLibrary lib;
    RecordStore store(lib.storage);
    SaveDocument(lib, "1700000000001", "Letter", {TextPageJpeg({"Meanwhile"})});
    const fs::path pdf = store.PdfPath("1700000000001");
    const std::string rewritten = test::ReadFile(pdf) + "\n";  // a PDF saved again
    // The progress call comes after a page is recognised and before anything is written.
    DocumentResult r = RecogniseDocument(lib.storage, "1700000000001", "eng", 1, [&](int, int) {
      if (c.delete_it)
        ASSERT_TRUE(store.DeleteRowByField(kDocumentTable, "File_ID", "1700000000001"));
      else
        ASSERT_TRUE(files::WriteWhole(pdf, rewritten));
    });
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.skipped) << r.message;
    EXPECT_EQ(ReadDocumentText(lib.storage, "1700000000001"), std::nullopt);
    EXPECT_TRUE(LoadTextState(lib.storage).empty());
    if (c.delete_it) {
      EXPECT_FALSE(files::Exists(pdf));  // never brought back
      EXPECT_TRUE(PendingDocuments(lib.storage).empty());
    } else {
      EXPECT_EQ(test::ReadFile(pdf), rewritten);
      EXPECT_EQ(PendingDocuments(lib.storage), std::vector<std::string>{"1700000000001"});
    }
  }
}

TEST(TextQueue, WhatCannotBeDoneLeavesThePdfAsItWas) {
  TempLibrary lib;
  RecordStore store(lib.storage);
  SaveDocument(lib, "1700000000001", "Letter", {TextPageJpeg({"Unchanged"})});
  const fs::path pdf = store.PdfPath("1700000000001");
  const std::string before = test::ReadFile(pdf);

  // No data for the language: nothing written, still pending, the reason given.
  DocumentResult r = RecogniseDocument(lib.storage, "1700000000001", "xyz", 1);
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.message.find("xyz"), std::string::npos) << r.message;
  EXPECT_EQ(test::ReadFile(pdf), before);
  EXPECT_EQ(PendingDocuments(lib.storage), std::vector<std::string>{"1700000000001"});

  // A PDF that is no PDF: marked failed for that file (not tried again and again), untouched.
  test::AddDocument(store, test::Doc("1700000000002", "Broken", "1", "1"));  // "pdf of ..." bytes
  const std::string broken = test::ReadFile(store.PdfPath("1700000000002"));
  r = RecogniseDocument(lib.storage, "1700000000002", "eng", 1);
  EXPECT_FALSE(r.ok);
  EXPECT_FALSE(r.skipped);
  EXPECT_FALSE(r.message.empty());
  EXPECT_EQ(test::ReadFile(store.PdfPath("1700000000002")), broken);
  EXPECT_TRUE(LoadTextState(lib.storage).at("1700000000002").failed);
  EXPECT_EQ(PendingDocuments(lib.storage), std::vector<std::string>{"1700000000001"});

  // An id that is not in the table.
  r = RecogniseDocument(lib.storage, "1700000000009", "eng", 1);
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.message.find("1700000000009"), std::string::npos);
}

TEST(TextQueue, BackgroundQueueWorksThroughTheLibraryAndComesBackForChanges) {
  TempLibrary lib;
  RecordStore store(lib.storage);
  SaveDocument(lib, "1700000000001", "First", {TextPageJpeg({"Alpha document"})});
  SaveDocument(lib, "1700000000002", "Second", {TextPageJpeg({"Bravo document"}), TextPageJpeg({"Charlie"})});

  TextQueue queue(lib.storage, {"eng", 3});
  std::atomic<int> changes{0}, finished{0};
  queue.on_change = [&] { ++changes; };
  queue.on_document = [&](const std::string&, const DocumentResult& r) {
    EXPECT_TRUE(r.ok) << r.message;
    ++finished;
  };
  queue.Start();
  ASSERT_TRUE(queue.WaitIdle(std::chrono::seconds(120)));
  EXPECT_EQ(finished, 2);
  EXPECT_GT(changes, 0);
  EXPECT_TRUE(queue.status().pending.empty());
  EXPECT_TRUE(PendingDocuments(lib.storage).empty());
  EXPECT_NE(PdfText(store.PdfPath("1700000000002")).find("Charlie"), std::string::npos);

  // A new save, and a PDF saved again without its text: both found after a wake.
  SaveDocument(lib, "1700000000003", "Third", {TextPageJpeg({"Delta"})});
  PdfDocument plain("First", false, PageFit::kPaper);
  ASSERT_EQ(plain.AddPage(TextPageJpeg({"Echo replaced"})), std::nullopt);
  ASSERT_TRUE(plain.WriteFile(store.PdfPath("1700000000001")));
  queue.Wake();
  ASSERT_TRUE(queue.WaitIdle(std::chrono::seconds(120)));
  EXPECT_EQ(finished, 4);
  EXPECT_TRUE(PendingDocuments(lib.storage).empty());
  EXPECT_NE(ReadDocumentText(lib.storage, "1700000000001").value_or("").find("Echo"), std::string::npos);
  queue.Stop();
  EXPECT_FALSE(queue.status().running);
}

TEST(TextQueue, OneProgramAtATime) {
  TempLibrary lib;
  SaveDocument(lib, "1700000000001", "First", {TextPageJpeg({"Waiting"})});
  RecognitionLock other(lib.storage, false);
  ASSERT_TRUE(other.held());
  EXPECT_FALSE(RecognitionLock(lib.storage, false).held());

  TextQueue queue(lib.storage, {"eng", 1});
  queue.Start();
  // While another program holds the lock the queue waits, and does nothing.
  for (int i = 0; i < 100 && !queue.status().waiting; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_TRUE(queue.status().waiting);
  EXPECT_EQ(PendingDocuments(lib.storage), std::vector<std::string>{"1700000000001"});
  EXPECT_TRUE(queue.IsPending("1700000000001"));
  EXPECT_FALSE(queue.WaitIdle(std::chrono::milliseconds(100)));
}

}  // namespace
}  // namespace quarvel::ocr
