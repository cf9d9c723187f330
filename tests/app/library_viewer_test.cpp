// The document viewer driven through its controller on a seeded temporary library: the
// page decoded off the UI thread, rename, delete, and the PDF hand-off with each answer.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>

#include "app_fixture.hpp"
#include "codec/jpeg.hpp"
#include "library_fixture.hpp"
#include "models/document_item.hpp"
#include "screens/file_view.hpp"
#include "screens/files_screen.hpp"
#include "store/files.hpp"

namespace quarvel::app {
namespace {

using quarvel::test::AddDocument;
using quarvel::test::Doc;

using Library = test::LibraryApp;

// Builds a new Files controller on each call, so the names come from a list loaded after the
// change under test and not from one made before it. App and screen data are set before
// componentComplete, after which fileArray is read. Names keep the controller's order, and callers
// compare that order too.
QStringList ListedNames(Quarvel* app, const char* name, const char* iddir) {
  Files list;
  list.setApp(app);
  list.setScreenData(
      {{QStringLiteral("name"), QString::fromLatin1(name)}, {QStringLiteral("iddir"), QString::fromLatin1(iddir)}});
  list.componentComplete();
  QStringList out;
  for (const auto& d : list.fileArray()->items()) out << QString::fromStdString(d.File_Name);
  return out;
}

// ---- the viewer ----

// A real JPEG page of w × h.
std::string JpegBytes(int w, int h) {
  // The whole bitmap starts in one opaque colour, then the upper h / 2 rows turn white. With h =
  // 170 these are rows 0 to 84, so the viewer test can sample (60, 10) far from the colour edge
  // and expect pure white in spite of lossy compression.
  Bitmap b(w, h, 0xFF336699u);
  for (int y = 0; y < h / 2; ++y)
    for (int x = 0; x < w; ++x) b.at(x, y) = 0xFFFFFFFFu;
  return EncodeJpeg(b.view(), 80);
}

// Answers the viewer's two questions as told and records what it was asked.
class FakeHandoff : public PdfHandoff {
 public:
  // Three answers steer the viewer: true leads to openPdf, false to openFileAddress with a message
  // in the title, and an empty optional to neither.
  std::optional<bool> has_app = true;
  QString answer = kPdfSuccess;
  QStringList asked, opened;
  QList<QUrl> addresses;
  // The path is recorded before the answer is given, so a test can tell a question that was asked
  // from one that was skipped, whatever has_app holds.
  std::optional<bool> hasPdfApplication(const QString& path) override {
    asked << path;
    return has_app;
  }
  QString openPdf(const QString& path) override {
    opened << path;
    return answer;
  }
  bool openFileAddress(const QUrl& url) override {
    addresses << url;
    return true;
  }
};

// Member order matters: the view keeps using the app inside l and the address of handoff, and
// members are destroyed in reverse order, so the view goes first.
struct Viewer {
  Library l;
  DocumentRecord doc = Doc("1700000000123", "Tax return", "1000000", "2048");
  FakeHandoff handoff;
  std::unique_ptr<FileView> view;
  explicit Viewer(bool jpeg = true, bool pdf = true) {
    // The document's row goes in without its files, because the two flags below decide which of
    // them exist. The neighbour does get its files, and the delete test relies on its page still
    // being there afterwards.
    l.add(doc, false);
    l.add(Doc("1700000000999", "Neighbour", "1000000", "1"));
    if (jpeg) quarvel::test::WriteFile(l.store.JpgPath(doc.File_ID), JpegBytes(120, 170));
    if (pdf) quarvel::test::WriteFile(l.store.PdfPath(doc.File_ID), "%PDF-1.4 test");
    // The stack must hold Files beneath FileView, so that a single pop on closing lands on the
    // list.
    l.app->pushScreen(QStringLiteral("Documents"));
    l.app->pushScreen(QStringLiteral("Files"));
    l.app->pushScreen(QStringLiteral("FileView"));
  }
  // The record is taken by value, so a test can open the viewer with a changed field while the
  // stored row stays as it was. App, hand-off and data are all in place before componentComplete,
  // which starts the decode.
  void open(DocumentRecord d) {
    view = std::make_unique<FileView>();
    view->setApp(l.app.get());
    view->setPdfHandoff(&handoff);
    view->setScreenData(DocumentScreenData(d));
    view->componentComplete();
  }
  void open() { open(doc); }
  // qWaitFor runs the event loop while it polls, which lets results from the pool thread reach the
  // view; a plain sleep would not. It returns at once when nothing is decoding, and false after 20
  // seconds.
  bool waitDecoded() {
    return QTest::qWaitFor([&] { return !view->decoding(); }, 20000);
  }
};

TEST(DocumentViewer, DecodesThePageOffTheUiThreadWithProgressThenShowsTheName) {
  Viewer v;
  QStringList titles;
  v.view = std::make_unique<FileView>();
  // The view is wired by hand here instead of through open(), so that this listener exists before
  // the screen data sets the first title. Repeats in a row are folded, so several signals with an
  // unchanged title add one entry.
  QObject::connect(v.view.get(), &FileView::changed, [&] {
    if (titles.isEmpty() || titles.last() != v.view->lbTitle()) titles << v.view->lbTitle();
  });
  v.view->setApp(v.l.app.get());
  v.view->setScreenData(DocumentScreenData(v.doc));
  v.view->componentComplete();
  EXPECT_EQ(v.view->screenName(), QStringLiteral("FileViewWin"));
  // The event loop has not run in this test since componentComplete, so even a very quick decode
  // cannot have delivered its picture yet.
  EXPECT_TRUE(v.view->decoding());
  EXPECT_TRUE(v.view->busy());
  EXPECT_FALSE(v.view->hasPicture());
  ASSERT_TRUE(v.waitDecoded());
  EXPECT_FALSE(v.view->busy());
  ASSERT_TRUE(v.view->hasPicture());
  EXPECT_EQ(v.view->jpgBitmap().size(), QSize(120, 170));
  EXPECT_EQ(v.view->jpgBitmap().pixelColor(60, 10), QColor(255, 255, 255));
  EXPECT_EQ(v.view->lbTitle(), QStringLiteral("Tax return"));
  // The shortest valid sequence is name, 100% progress, name. How many progress steps come between
  // is left open, so only the first and the last two entries are pinned.
  ASSERT_GE(titles.size(), 3);
  EXPECT_EQ(titles.first(), QStringLiteral("Tax return"));
  EXPECT_EQ(titles[titles.size() - 2], QStringLiteral(" Uncompressing  100%"));
  EXPECT_EQ(titles.last(), QStringLiteral("Tax return"));
  EXPECT_FALSE(v.view->lbPreviewShown());
  EXPECT_TRUE(v.view->pdfEnabled());

  // Closing releases the picture and goes back to the list.
  QSignalSpy picture(v.view.get(), &FileView::pictureChanged);
  QSignalSpy pop(v.l.app.get(), &Quarvel::stackPop);
  v.view->BackBtn();
  EXPECT_FALSE(v.view->hasPicture());
  EXPECT_EQ(picture.count(), 1);
  EXPECT_EQ(pop.count(), 1);
  // Depth is a count while the index starts at zero, so depth - 1 is the screen now on top.
  EXPECT_EQ(v.l.app->screenTypeAt(v.l.app->stackDepth() - 1), QStringLiteral("Files"));
}

TEST(DocumentViewer, MissingCopyNoPreviewAndAnUndecodablePage) {
  {
    // A missing page is reported during componentComplete itself, so these checks need no wait.
    Viewer v(/*jpeg=*/false);
    v.open();
    EXPECT_EQ(v.view->lbTitle(), QStringLiteral(" Error: File not found 101"));
    EXPECT_EQ(v.view->lbTitleColor(), QStringLiteral("#ff4444"));
    EXPECT_FALSE(v.view->decoding());
    EXPECT_FALSE(v.view->busy());
    EXPECT_FALSE(v.view->hasPicture());
  }
  // Empty, zero, non-numeric and negative values all mean no preview. The JPEG does exist on disk
  // in this loop, so the record's field alone decides, and the title stays the name instead of an
  // error.
  for (const char* jpg : {"", "0", "abc", "-5"}) {
    Viewer v;
    auto d = v.doc;
    d.File_JPG = jpg;
    v.open(d);
    EXPECT_EQ(v.view->lbPreview(), QStringLiteral("No Preview")) << jpg;
    EXPECT_TRUE(v.view->lbPreviewShown());
    EXPECT_EQ(v.view->lbPreviewFontSize(), v.l.app->fontSize() + 10);
    EXPECT_DOUBLE_EQ(v.view->photoHeightShare(), 0.01);
    EXPECT_FALSE(v.view->busy());
    EXPECT_FALSE(v.view->decoding());
    EXPECT_EQ(v.view->lbTitle(), QStringLiteral("Tax return"));
  }
  {
    Viewer v;
    // This overwrites the good page with bytes that begin like a JPEG but hold no image: 4 marker
    // bytes plus 11 characters of text make the length of 15. The decode therefore starts and
    // fails later, unlike the missing file above.
    quarvel::test::WriteFile(v.l.store.JpgPath(v.doc.File_ID), std::string("\xFF\xD8\xFF\xE0 not really", 15));
    v.open();
    ASSERT_TRUE(v.waitDecoded());
    EXPECT_FALSE(v.view->hasPicture());
    EXPECT_FALSE(v.view->busy());
    EXPECT_TRUE(v.view->lbTitle().startsWith(QStringLiteral(" Error: "))) << v.view->lbTitle().toStdString();
    EXPECT_EQ(v.view->lbTitleColor(), QStringLiteral("#ff4444"));
  }
}

TEST(DocumentViewer, ClosingWhileDecodingDropsTheDecoder) {
  Viewer v;
  // About 8.7 million pixels, against 20,400 for the usual page, give the decode enough work to be
  // still running when the viewer closes.
  quarvel::test::WriteFile(v.l.store.JpgPath(v.doc.File_ID), JpegBytes(2480, 3508));
  v.open();
  ASSERT_TRUE(v.view->decoding());
  // Attached before closing, so a count of zero covers both the close, which has no picture to
  // release, and anything the dropped decode delivers later.
  QSignalSpy picture(v.view.get(), &FileView::pictureChanged);
  v.view->BackBtn();
  EXPECT_FALSE(v.view->decoding());
  // The dropped decode ends on its pool thread; whatever it posted to this thread comes
  // before a call queued after it.
  ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(20000));
  bool queued_call_ran = false;
  QMetaObject::invokeMethod(
      v.view.get(), [&] { queued_call_ran = true; }, Qt::QueuedConnection);
  ASSERT_TRUE(QTest::qWaitFor([&] { return queued_call_ran; }, 10000));
  EXPECT_EQ(picture.count(), 0);
  EXPECT_FALSE(v.view->hasPicture());
  v.view.reset();
}

TEST(DocumentViewer, RenameAcceptsTwoCharactersAndRefusesShortOrForbiddenNames) {
  Viewer v;
  v.open();
  QSignalSpy focus(v.view.get(), &FileView::nameInputFocusRequested);
  v.view->PopToolBarOpen();
  EXPECT_TRUE(v.view->popToolBarOpen());
  EXPECT_EQ(v.view->popToolBarName(), QStringLiteral("Tax return"));
  // Opening the edit popup closes the tool bar and fills the input with the current name.
  v.view->EditFile();
  EXPECT_FALSE(v.view->popToolBarOpen());
  EXPECT_TRUE(v.view->popEditOpen());
  EXPECT_EQ(v.view->nameInput(), QStringLiteral("Tax return"));
  // The table is kept whole, so the later comparison would reveal a change to any row and not only
  // to the renamed one.
  const std::string before = v.l.table();

  EXPECT_FALSE(v.view->EditFileConfirm(QStringLiteral("X")));
  EXPECT_EQ(v.view->lbCompletion(), QStringLiteral("Invalid file name"));
  EXPECT_EQ(v.view->lbCompletionColor(), QStringLiteral("#ff4444"));
  EXPECT_EQ(focus.count(), 1);
  EXPECT_TRUE(v.view->popEditOpen());

  // Each name has three characters and so passes the length rule; the refusal comes from the =, <
  // or > alone.
  for (const char* bad : {"a=b", "<tag", "ok>"}) {
    EXPECT_FALSE(v.view->EditFileConfirm(QString::fromLatin1(bad)));
    EXPECT_EQ(v.view->lbCompletion(), QStringLiteral("Invalid file name"));
  }
  EXPECT_EQ(focus.count(), 1);  // no focus for a forbidden character
  EXPECT_EQ(v.l.table(), before);

  ASSERT_TRUE(v.view->EditFileConfirm(QStringLiteral("Ab")));
  EXPECT_FALSE(v.view->popEditOpen());
  // The title can be checked without waiting for the decode: this test never runs the event loop
  // itself, so no queued progress text can replace it.
  EXPECT_EQ(v.view->lbTitle(), QStringLiteral("Ab"));
  EXPECT_EQ(v.view->document().File_Name(), QStringLiteral("Ab"));
  EXPECT_EQ(v.view->document().File_ID(), QStringLiteral("1700000000123"));
  EXPECT_EQ(v.l.store.GetFieldVal(kDocumentTable, "File_ID", "1700000000123", "File_Name"), "Ab");
  // The neighbour keeps its name, which shows that the rename touches only the row with the
  // matching File_ID.
  EXPECT_EQ(v.l.store.GetFieldVal(kDocumentTable, "File_ID", "1700000000999", "File_Name"), "Neighbour");

  // The document list shows the new name.
  EXPECT_EQ(ListedNames(v.l.app.get(), "Personal Docs", "1000000"), (QStringList{"Ab", "Neighbour"}));
}

TEST(DocumentViewer, DeleteRemovesTheRowAndBothFilesThenGoesBack) {
  Viewer v;
  v.open();
  ASSERT_TRUE(v.l.jpg(v.doc.File_ID) && v.l.pdf(v.doc.File_ID));
  v.view->PopToolBarOpen();
  // DeleteFile only asks the question; the row and files stay until DeleteFileConfirm. Cancelling
  // leaves the row in place, and the question can then be asked again.
  v.view->DeleteFile();
  EXPECT_FALSE(v.view->popToolBarOpen());
  EXPECT_TRUE(v.view->popDeleteOpen());
  EXPECT_EQ(v.view->lbDeleteNote(), QStringLiteral("Are you sure you want to delete the document Tax return ?"));
  v.view->DeleteFileCancel();
  EXPECT_EQ(v.l.store.GetNumRowByField(kDocumentTable, "File_ID", "1700000000123"), 1);

  v.view->DeleteFile();
  // Waiting here means the page has been decoded before the delete, so the later hasPicture check
  // shows that it was released.
  ASSERT_TRUE(v.waitDecoded());
  QSignalSpy pop(v.l.app.get(), &Quarvel::stackPop);
  ASSERT_TRUE(v.view->DeleteFileConfirm());
  EXPECT_EQ(v.l.store.GetNumRowByField(kDocumentTable, "File_ID", "1700000000123"), 0);
  EXPECT_EQ(v.l.store.GetNumRowByField(kDocumentTable, "File_ID", "1700000000999"), 1);
  EXPECT_FALSE(v.l.jpg(v.doc.File_ID));
  EXPECT_FALSE(v.l.pdf(v.doc.File_ID));
  EXPECT_TRUE(v.l.jpg("1700000000999"));
  EXPECT_FALSE(v.view->hasPicture());
  EXPECT_EQ(pop.count(), 1);
  EXPECT_EQ(ListedNames(v.l.app.get(), "Personal Docs", "1000000"), QStringList{"Neighbour"});
}

TEST(DocumentViewer, ADeleteThatCannotBeWrittenChangesNothingAndSaysWhy) {
  Viewer v;
  v.open();
  ASSERT_TRUE(v.waitDecoded());
  const std::string before = v.l.table();
  QSignalSpy message(v.l.app.get(), &Quarvel::msgBoxRequested);
  v.view->DeleteFile();
  {
    // The limit lasts only for this block, so the checks below and the clean-up run without it.
    quarvel::test::ScopedFileSizeLimit limit(64);  // the rewritten table is longer
    EXPECT_FALSE(v.view->DeleteFileConfirm());
  }
  ASSERT_EQ(message.count(), 1);
  EXPECT_EQ(message.at(0).at(0).toString(),
            QStringLiteral("The document was not deleted: Could not write filedata.dat"));
  EXPECT_EQ(v.l.table(), before);
  EXPECT_TRUE(v.l.jpg(v.doc.File_ID) && v.l.pdf(v.doc.File_ID)) << "the files moved aside are back";
  // Two pages, the document's and the neighbour's: a count of three would mean that a file moved
  // aside was left in the folder.
  EXPECT_EQ(quarvel::test::FileNames(v.l.lib.storage.documents_dir / "ScannerJPG").size(), 2u);
}

TEST(DocumentViewer, PdfButtonAndEveryHandoffAnswer) {
  {
    Viewer v(true, /*pdf=*/false);  // deleted outside the app before the viewer opened
    v.open();
    EXPECT_FALSE(v.view->pdfEnabled());
  }
  // The PDF exists on disk in each round, so the button is disabled by the record's field alone.
  for (const char* pdf : {"", "0", "x1"}) {
    Viewer v;
    auto d = v.doc;
    d.File_PDF = pdf;
    v.open(d);
    EXPECT_FALSE(v.view->pdfEnabled()) << pdf;
  }
  for (const QString& answer : {kPdfSuccess, kPdfError, kPdfNoDefaultApp, kPdfFileNotFound}) {
    Viewer v;
    v.open();
    ASSERT_TRUE(v.view->pdfEnabled());
    // Setting the answer after open() still works, because the view was given the address of this
    // object and asks it only when the button is used.
    v.handoff.answer = answer;
    v.view->PopPDFToolBarOpen();
    const QString path = QString::fromStdString(v.l.store.PdfPath(v.doc.File_ID).string());
    EXPECT_EQ(v.handoff.asked, QStringList{path});
    EXPECT_EQ(v.handoff.opened, QStringList{path});
    EXPECT_EQ(v.view->lastPdfAnswer(), answer);
    // The answer is not examined: nothing is shown.
    ASSERT_TRUE(v.waitDecoded());
    // The title is compared only after the decode has ended, since progress text takes the place
    // of the name while it runs.
    EXPECT_EQ(v.view->lbTitle(), QStringLiteral("Tax return"));
    EXPECT_TRUE(v.handoff.addresses.isEmpty());
  }
  {
    Viewer v;
    v.open();
    // The decode must end first, because its finish puts the name back in the title and would wipe
    // out the message checked below.
    ASSERT_TRUE(v.waitDecoded());
    v.handoff.has_app = false;
    v.view->PopPDFToolBarOpen();
    EXPECT_EQ(v.view->lbTitle(), QStringLiteral("No PDF application installed in your device"));
    EXPECT_EQ(v.view->lbTitleColor(), QStringLiteral("#994444"));
    EXPECT_TRUE(v.handoff.opened.isEmpty());
    ASSERT_EQ(v.handoff.addresses.size(), 1);
    EXPECT_EQ(v.handoff.addresses[0],
              QUrl::fromLocalFile(QString::fromStdString(v.l.store.PdfPath(v.doc.File_ID).string())));
  }
  {
    Viewer v;
    v.open();
    ASSERT_TRUE(v.waitDecoded());
    v.handoff.has_app = std::nullopt;  // the PDF went after the screen was built
    v.view->PopPDFToolBarOpen();
    EXPECT_TRUE(v.handoff.opened.isEmpty());
    EXPECT_TRUE(v.handoff.addresses.isEmpty());
    EXPECT_EQ(v.view->lbTitle(), QStringLiteral("Tax return"));
  }
}

// Both outside effects are passed in as functions, the query for a default application and the
// opener, so each combination runs without touching the desktop.
TEST(PdfHandoff, DesktopAnswersFromTheDefaultApplicationAndTheOpener) {
  quarvel::test::TempDir dir;
  const QString pdf = QString::fromStdString((dir / "a.pdf").string());
  quarvel::test::WriteFile(dir / "a.pdf", "%PDF");
  const QString missing = QString::fromStdString((dir / "b.pdf").string());

  // The first two fields are what the injected functions return, the last two what the hand-off
  // must answer. A blank application name counts as none, just like an empty optional.
  struct Case {
    std::optional<QString> app;
    bool opens;
    std::optional<bool> has;
    QString answer;
  } cases[] = {
      {QStringLiteral("reader.desktop"), true, true, kPdfSuccess},
      {QStringLiteral("reader.desktop"), false, true, kPdfError},
      {std::nullopt, true, false, kPdfNoDefaultApp},
      {QStringLiteral("  "), true, false, kPdfNoDefaultApp},
  };
  for (const auto& c : cases) {
    QList<QUrl> opened;
    DesktopPdfHandoff h({[&] { return c.app; },
                         [&](const QUrl& u) {
                           opened << u;
                           return c.opens;
                         }});
    EXPECT_EQ(h.hasPdfApplication(pdf), c.has);
    EXPECT_EQ(h.openPdf(pdf), c.answer);
    // The opener is reached only when an application is named. A failed opening still counts as
    // one call, so the kPdfError case expects 1 and both kPdfNoDefaultApp cases expect 0.
    EXPECT_EQ(opened.size(), c.answer == kPdfNoDefaultApp ? 0 : 1);
    if (!opened.isEmpty()) {
      EXPECT_EQ(opened[0], QUrl::fromLocalFile(pdf));
    }
    // A missing file: an error instead of an answer, and FILE_NOT_FOUND without asking.
    opened.clear();
    EXPECT_EQ(h.hasPdfApplication(missing), std::nullopt);
    EXPECT_EQ(h.hasPdfApplication(QString()), std::nullopt);
    EXPECT_EQ(h.openPdf(missing), kPdfFileNotFound);
    EXPECT_TRUE(opened.isEmpty());
    // Only file addresses are handed on.
    EXPECT_FALSE(h.openFileAddress(QUrl(QStringLiteral("https://example.org/x.pdf"))));
    EXPECT_TRUE(opened.isEmpty());
  }
}

TEST(PdfHandoff, AsksXdgMimeWithAnArgumentList) {
  quarvel::test::TempDir dir;
  // Writes a small shell script to stand in for the queried program. The owner's execute
  // permission is needed because the script is started directly by its path.
  auto script = [&](const char* name, const std::string& body) {
    const auto p = dir / name;
    quarvel::test::WriteFile(p, "#!/bin/sh\n" + body);
    std::filesystem::permissions(p, std::filesystem::perms::owner_all);
    return QString::fromStdString(p.string());
  };
  // Answers only the exact question, each word its own argument.
  const QString good = script("mime-good",
                              "[ \"$#\" = 3 ] && [ \"$1\" = query ] && [ \"$2\" = default ] && "
                              "[ \"$3\" = application/pdf ] || exit 3\necho 'reader.desktop'\n");
  // A successful exit without output means that no default is set.
  const QString none = script("mime-none", "exit 0\n");
  // A name is printed here, but the exit status of 1 makes the result empty: output counts only
  // after success.
  const QString fails = script("mime-fails", "echo 'reader.desktop'; exit 1\n");
  // The script prints only if it receives exactly three arguments; a question joined into one
  // string would give a count of 1 and exit with 3. The newline added by echo must be trimmed for
  // the names to match.
  EXPECT_EQ(DesktopPdfHandoff::QueryDefaultApplication(good), std::optional<QString>(QStringLiteral("reader.desktop")));
  EXPECT_EQ(DesktopPdfHandoff::QueryDefaultApplication(none), std::nullopt);
  EXPECT_EQ(DesktopPdfHandoff::QueryDefaultApplication(fails), std::nullopt);
  // A program that cannot be started gives the same empty result as one that fails.
  EXPECT_EQ(DesktopPdfHandoff::QueryDefaultApplication(QString::fromStdString((dir / "no-such-program").string())),
            std::nullopt);
}

}  // namespace
}  // namespace quarvel::app
