// The page-management screen and the Export dialog of the viewer, through their controllers
// and on the real QML offscreen, on a temporary library holding a real three-page document:
// what Done writes (read back from the PDF: the JPEGs' order and /Rotate), what Cancel and
// the back key leave, pages added from the multi-page scan, the files an export writes with
// the chosen options, and the PDF handed to the share service.
#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QSignalSpy>
#include <QTest>
#include <filesystem>
#include <functional>

#include "app_fixture.hpp"
#include "codec/image_decode.hpp"
#include "codec/jpeg.hpp"
#include "document/pdf_writer.hpp"
#include "library_fixture.hpp"
#include "models/document_item.hpp"
#include "ocr/text_layer.hpp"
#include "scan_fixture.hpp"
#include "screens/export_dialog.hpp"
#include "screens/file_view.hpp"
#include "screens/page_manager.hpp"
#include "services/picture_source.hpp"
#include "services/share_service.hpp"
#include "store/library.hpp"
#include "window_fixture.hpp"

namespace quarvel::app {
namespace {

namespace fs = std::filesystem;
using ocr::PdfPageImage;
using ocr::ReadPageImages;
using quarvel::test::Quote;
using quarvel::test::ReadFile;
using quarvel::test::Tool;
using quarvel::test::WriteFile;

constexpr int kWait = 20000;

// A page of its own size and colour, so that each page's JPEG differs from the others.
std::string PageOf(int w, int h, std::uint32_t colour) {
  Bitmap b(w, h, colour);
  for (int y = 0; y < h / 3; ++y)
    for (int x = 0; x < w / 2; ++x) b.at(x, y) = 0xFFFFFFFFu;
  return EncodeJpeg(b.view(), 85);
}

// The size a JPEG decodes to.
QSize JpegSize(const std::string& jpeg) {
  const DecodedImage d = DecodeImage(std::as_bytes(std::span(jpeg.data(), jpeg.size())));
  return d.ok() ? QSize(d.bitmap.width(), d.bitmap.height()) : QSize();
}

// Records the files it was handed.
class RecordingShare : public ShareService {
 public:
  QStringList files, subjects;
  bool answer = true;
  bool shareText(const QString&, const QString&, const QString&) override { return true; }
  bool openWebAddress(const QUrl&) override { return true; }
  bool shareFile(const QString& path, const QString& subject) override {
    files << path;
    subjects << subject;
    return answer;
  }
};

// A library with the three-page document "Report" saved as the save screen saves one: its
// PDF with one JPEG per page, the JPEG copy of page 1 and its row.
struct PagedLibrary {
  static inline const std::string kId = "1700000000123";
  std::vector<std::string> jpegs = {PageOf(300, 420, 0xFF336699u), PageOf(320, 440, 0xFF993366u),
                                    PageOf(1240, 1754, 0xFF669933u)};
  DocumentRecord doc;

  explicit PagedLibrary(RecordStore& store, std::vector<std::string> pages = {}) {
    if (!pages.empty()) jpegs = std::move(pages);
    store.Get_Folder_category();
    fs::create_directories(store.PdfPath(kId).parent_path());
    fs::create_directories(store.JpgPath(kId).parent_path());
    PdfDocument pdf("Report", false, PageFit::kPhoto);
    for (const auto& j : jpegs) EXPECT_FALSE(pdf.AddPage(j).has_value());
    EXPECT_TRUE(pdf.WriteFile(store.PdfPath(kId)));
    WriteFile(store.JpgPath(kId), jpegs[0]);
    doc = quarvel::test::Doc(kId, "Report", "1000000", std::to_string(jpegs[0].size() * 3), "Multi", "3");
    quarvel::test::AddDocument(store, doc, false);
  }
  static std::vector<PdfPageImage> Pages(const test::LibraryApp& l) { return Pages(l.store); }
  static std::vector<PdfPageImage> Pages(const RecordStore& store) {
    auto pages = ReadPageImages(ReadFile(store.PdfPath(kId)));
    EXPECT_TRUE(pages.has_value());
    return pages.value_or(std::vector<PdfPageImage>{});
  }
};

// The page manager opened over the viewer, as the viewer's Tools open it.
struct ManagerOnLibrary {
  test::LibraryApp l;
  PagedLibrary paged{l.store};
  std::unique_ptr<PageManager> m;

  ManagerOnLibrary() {
    l.app->pushScreen(QStringLiteral("FileView"), DocumentScreenData(paged.doc));
    l.app->pushScreen(QStringLiteral("PageManager"), DocumentScreenData(paged.doc));
    m = std::make_unique<PageManager>();
    m->setApp(l.app.get());
    m->setScreenData(DocumentScreenData(paged.doc));
    m->componentComplete();
  }
  bool ready() {
    return QTest::qWaitFor([&] { return m->loaded() && !m->busy(); }, kWait);
  }
  // Done, and whether it wrote.
  bool finish() {
    QSignalSpy spy(m.get(), &PageManager::doneFinished);
    if (!m->done()) return false;
    if (spy.isEmpty() && !spy.wait(kWait)) return false;
    return spy.first().first().toBool();
  }
  DocumentRecord row() const {
    for (const auto& d : LoadTaskData(l.store, "1000000").items)
      if (d.File_ID == PagedLibrary::kId) return d;
    return {};
  }
};

TEST(PageManager, ListsThePagesWithThumbnailsDecodedAtAReducedScale) {
  ManagerOnLibrary s;
  EXPECT_EQ(s.m->screenName(), QStringLiteral("PageManagerWin"));
  ASSERT_TRUE(s.ready());
  ASSERT_EQ(s.m->pageCount(), 3);
  EXPECT_FALSE(s.m->modified());
  PageGridModel* model = s.m->pages();
  const int cell = s.m->cellSize();
  for (int i = 0; i < 3; ++i) {
    const QModelIndex at = model->index(i);
    EXPECT_EQ(model->data(at, PageGridModel::LabelRole).toString(), QString::number(i + 1));
    EXPECT_TRUE(model->data(at, PageGridModel::LoadedRole).toBool()) << i;
    const QImage thumb = model->data(at, PageGridModel::ImageRole).value<QImage>();
    const QSize full = JpegSize(s.paged.jpegs[static_cast<size_t>(i)]);
    // An n/8 scale of the page: the proportions stay, and no more than about the cell is decoded.
    EXPECT_NEAR(static_cast<double>(thumb.width()) / thumb.height(), static_cast<double>(full.width()) / full.height(),
                0.02);
    EXPECT_LE(static_cast<std::int64_t>(thumb.width()) * thumb.height(), std::int64_t{cell} * cell * 2) << i;
  }
  // The large third page is decoded at a fraction of its size.
  EXPECT_LE(model->data(model->index(2), PageGridModel::ImageRole).value<QImage>().width(), 1240 / 2);
}

// What Done writes, for the changes made on the screen: the pages' JPEGs in their new order
// (byte for byte), their /Rotate, the row's page count, and the JPEG copy of the new first page.
TEST(PageManager, DoneWritesTheChangesInOneRewrite) {
  struct Case {
    const char* name;
    std::function<void(PageManager&)> act;
    std::vector<int> order;   // the old pages, in the new order
    std::vector<int> rotate;  // their /Rotate
  };
  const std::vector<Case> cases = {
      {"first dragged to the end", [](PageManager& m) { EXPECT_TRUE(m.movePage(0, 2)); }, {1, 2, 0}, {0, 0, 0}},
      {"last dragged to the front", [](PageManager& m) { EXPECT_TRUE(m.movePage(2, 0)); }, {2, 0, 1}, {0, 0, 0}},
      {"turned right and left",
       [](PageManager& m) {
         EXPECT_TRUE(m.turnRight(0));
         EXPECT_TRUE(m.turnLeft(2));
         EXPECT_TRUE(m.turnLeft(2));
         EXPECT_TRUE(m.turnLeft(1));
         EXPECT_TRUE(m.turnRight(1));
       },
       {0, 1, 2},
       {90, 0, 180}},
      {"middle page deleted",
       [](PageManager& m) {
         EXPECT_TRUE(m.deletePage(1));
         EXPECT_TRUE(m.popDeleteOpen());
         EXPECT_EQ(m.deleteNote(), QStringLiteral("Delete page 2 of 3?"));
         EXPECT_TRUE(m.deletePageConfirm());
         EXPECT_FALSE(m.popDeleteOpen());
       },
       {0, 2},
       {0, 0}},
      {"moved, turned and deleted together",
       [](PageManager& m) {
         EXPECT_TRUE(m.movePage(2, 0));  // 2 0 1
         EXPECT_TRUE(m.turnLeft(0));     // the old third page turned left
         EXPECT_TRUE(m.deletePage(2));   // the old second page goes
         EXPECT_TRUE(m.deletePageConfirm());
       },
       {2, 0},
       {270, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ManagerOnLibrary s;
    ASSERT_TRUE(s.ready());
    const std::string before = ReadFile(s.l.store.PdfPath(PagedLibrary::kId));
    c.act(*s.m);
    EXPECT_TRUE(s.m->modified());
    // Nothing is written before Done.
    EXPECT_EQ(ReadFile(s.l.store.PdfPath(PagedLibrary::kId)), before);
    ASSERT_TRUE(s.finish()) << s.m->status().toStdString();

    const auto pages = PagedLibrary::Pages(s.l);
    ASSERT_EQ(pages.size(), c.order.size());
    for (size_t i = 0; i < pages.size(); ++i) {
      EXPECT_EQ(pages[i].jpeg, s.paged.jpegs[static_cast<size_t>(c.order[i])]) << "page " << i;
      EXPECT_EQ(pages[i].rotate, c.rotate[i]) << "page " << i;
    }
    EXPECT_EQ(Tool("qpdf --check " + Quote(s.l.store.PdfPath(PagedLibrary::kId))).status, 0);
    EXPECT_EQ(s.row().num_pages, std::to_string(c.order.size()));
    // The JPEG copy shows the new first page as it is turned.
    const std::string copy = ReadFile(s.l.store.JpgPath(PagedLibrary::kId));
    QSize first = JpegSize(s.paged.jpegs[static_cast<size_t>(c.order[0])]);
    if (c.rotate[0] % 180 != 0) first.transpose();
    EXPECT_EQ(JpegSize(copy), first);
    if (c.rotate[0] == 0) {
      EXPECT_EQ(copy, s.paged.jpegs[static_cast<size_t>(c.order[0])]);
    }

    // Back on a new viewer of the changed document, over the list it was opened from.
    EXPECT_EQ(s.l.app->screenTypeAt(s.l.app->stackDepth() - 1), QStringLiteral("FileView"));
    const auto shown = DocumentOfScreenData(s.l.app->screenDataAt(s.l.app->stackDepth() - 1));
    ASSERT_TRUE(shown.has_value());
    EXPECT_EQ(shown->num_pages, std::to_string(c.order.size()));
    EXPECT_EQ(s.l.app->stackDepth(), 2);
  }
}

TEST(PageManager, CancelLeavesTheDocumentAsItWas) {
  for (bool changed : {false, true}) {
    SCOPED_TRACE(changed ? "after changes" : "without changes");
    ManagerOnLibrary s;
    ASSERT_TRUE(s.ready());
    const std::string pdf = ReadFile(s.l.store.PdfPath(PagedLibrary::kId));
    const std::string copy = ReadFile(s.l.store.JpgPath(PagedLibrary::kId));
    const std::string table = s.l.table();
    if (changed) {
      s.m->movePage(0, 1);
      s.m->turnRight(2);
      s.m->deletePage(0);
      s.m->deletePageConfirm();
      s.m->pagesScanned({PageOf(200, 280, 0xFF000000u)});
    }
    const int depth = s.l.app->stackDepth();
    s.m->cancel();
    EXPECT_EQ(s.l.app->stackDepth(), depth - 1);
    EXPECT_EQ(s.l.app->screenTypeAt(depth - 2), QStringLiteral("FileView"));
    ASSERT_TRUE(test::ProcessPostedEvents());
    EXPECT_EQ(ReadFile(s.l.store.PdfPath(PagedLibrary::kId)), pdf);
    EXPECT_EQ(ReadFile(s.l.store.JpgPath(PagedLibrary::kId)), copy);
    EXPECT_EQ(s.l.table(), table);
  }
}

TEST(PageManager, TheLastPageIsNeverDeletedAndACancelledDeletionKeepsThePage) {
  ManagerOnLibrary s;
  ASSERT_TRUE(s.ready());
  EXPECT_TRUE(s.m->deletePage(0));
  s.m->deletePageCancel();
  EXPECT_FALSE(s.m->popDeleteOpen());
  EXPECT_EQ(s.m->pageCount(), 3);
  EXPECT_FALSE(s.m->modified());
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(s.m->deletePage(0));
    ASSERT_TRUE(s.m->deletePageConfirm());
  }
  ASSERT_EQ(s.m->pageCount(), 1);
  EXPECT_FALSE(s.m->deletePage(0));
  EXPECT_FALSE(s.m->popDeleteOpen());
  EXPECT_EQ(s.m->status(), QStringLiteral("A document keeps at least one page"));
  EXPECT_FALSE(s.m->deletePage(5));
  ASSERT_TRUE(s.finish());
  const auto pages = PagedLibrary::Pages(s.l);
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(pages[0].jpeg, s.paged.jpegs[2]);
}

TEST(PageManager, ScannedPagesFollowTheDocumentsPagesAndCanBeMovedAndTurned) {
  ManagerOnLibrary s;
  ASSERT_TRUE(s.ready());
  const std::string a = PageOf(595, 842, 0xFF112233u), b = PageOf(595, 842, 0xFF445566u);
  s.m->pagesScanned({a, b});
  ASSERT_EQ(s.m->pageCount(), 5);
  EXPECT_TRUE(s.m->pages()->data(s.m->pages()->index(3), PageGridModel::AddedRole).toBool());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !s.m->busy(); }, kWait));
  EXPECT_TRUE(s.m->pages()->data(s.m->pages()->index(4), PageGridModel::LoadedRole).toBool());
  s.m->turnRight(4);
  s.m->movePage(3, 0);  // a is the new first page
  ASSERT_TRUE(s.finish()) << s.m->status().toStdString();
  const auto pages = PagedLibrary::Pages(s.l);
  ASSERT_EQ(pages.size(), 5u);
  EXPECT_EQ(pages[0].jpeg, a);
  EXPECT_EQ(pages[1].jpeg, s.paged.jpegs[0]);
  EXPECT_EQ(pages[3].jpeg, s.paged.jpegs[2]);
  EXPECT_EQ(pages[4].jpeg, b);
  EXPECT_EQ(pages[4].rotate, 90);
  EXPECT_EQ(ReadFile(s.l.store.JpgPath(PagedLibrary::kId)), a);
  EXPECT_EQ(s.row().num_pages, "5");
}

TEST(PageManager, AFailedRewriteKeepsTheDocumentAndTheScreen) {
  ManagerOnLibrary s;
  ASSERT_TRUE(s.ready());
  s.m->movePage(0, 2);
  // The document's PDF is damaged after the screen read it: nothing can be rewritten.
  const std::string damaged = "%PDF-1.4 not a document";
  WriteFile(s.l.store.PdfPath(PagedLibrary::kId), damaged);
  const int depth = s.l.app->stackDepth();
  EXPECT_FALSE(s.finish());
  EXPECT_TRUE(s.m->status().startsWith(QStringLiteral("The pages were not changed: "))) << s.m->status().toStdString();
  EXPECT_EQ(s.l.app->stackDepth(), depth);
  EXPECT_EQ(ReadFile(s.l.store.PdfPath(PagedLibrary::kId)), damaged);
  EXPECT_EQ(ReadFile(s.l.store.JpgPath(PagedLibrary::kId)), s.paged.jpegs[0]);
}

// ---- export and share ----

struct ExportOnLibrary {
  test::LibraryApp l;
  PagedLibrary paged{l.store};
  quarvel::test::TempDir out;
  DocumentExport e;
  RecordingShare* share = nullptr;

  ExportOnLibrary() {
    auto s = std::make_unique<RecordingShare>();
    share = s.get();
    l.app->setShareService(std::move(s));
    e.setApp(l.app.get());
    e.setDocument(DocumentItem(paged.doc));
    e.setFolder(QString::fromStdString(out.path().string()));
  }
  bool run(const QString& password = {}) {
    QSignalSpy spy(&e, &DocumentExport::exportFinished);
    if (!e.exportNow(password)) return false;
    if (spy.isEmpty() && !spy.wait(kWait)) return false;
    return spy.first().first().toBool();
  }
  bool estimated() {
    return QTest::qWaitFor([&] { return !e.expectedSize().isEmpty(); }, kWait);
  }
};

TEST(DocumentExport, WritesTheChosenFormatWithTheChosenOptions) {
  {
    SCOPED_TRACE("PDF as it is");
    ExportOnLibrary x;
    ASSERT_TRUE(x.run()) << x.e.status().toStdString();
    ASSERT_EQ(x.e.lastFiles().size(), 1);
    const fs::path pdf = x.out / "Report.pdf";
    EXPECT_EQ(x.e.lastFiles().first().toStdString(), pdf.string());
    const auto pages = ReadPageImages(ReadFile(pdf));
    ASSERT_TRUE(pages);
    ASSERT_EQ(pages->size(), 3u);
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ((*pages)[i].jpeg, x.paged.jpegs[i]);
  }
  {
    SCOPED_TRACE("PDF on A4, smaller, with a password");
    ExportOnLibrary x;
    x.e.setPageSize(1);
    x.e.setSmaller(true);
    x.e.setQuality(30);
    ASSERT_TRUE(x.run(QStringLiteral("s3cret pass"))) << x.e.status().toStdString();
    const fs::path pdf = x.out / "Report.pdf";
    EXPECT_EQ(Tool("qpdf --requires-password " + Quote(pdf)).status, 0);
    // Opened with the password: A4 pages, each image re-encoded smaller.
    const auto plain = Tool("qpdf --password='s3cret pass' --decrypt " + Quote(pdf) + " " + Quote(x.out / "plain.pdf"));
    ASSERT_EQ(plain.status, 0) << plain.out;
    const auto pages = ReadPageImages(ReadFile(x.out / "plain.pdf"));
    ASSERT_TRUE(pages);
    ASSERT_EQ(pages->size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
      EXPECT_NEAR((*pages)[i].page_width, kA4WidthPt, 0.5);
      EXPECT_NEAR((*pages)[i].page_height, kA4HeightPt, 0.5);
      EXPECT_LT((*pages)[i].jpeg.size(), x.paged.jpegs[i].size());
    }
    // The dialog keeps no password.
    EXPECT_EQ(x.e.property("password"), QVariant());
  }
  {
    SCOPED_TRACE("JPEG pages as they are");
    ExportOnLibrary x;
    x.e.setFormat(1);
    x.e.setPageSize(2);  // a PDF's choice, not used for pages
    ASSERT_TRUE(x.run()) << x.e.status().toStdString();
    ASSERT_EQ(x.e.lastFiles().size(), 3);
    for (size_t i = 0; i < 3; ++i)
      EXPECT_EQ(ReadFile(x.out / ("Report " + std::to_string(i + 1) + ".jpg")), x.paged.jpegs[i]);
  }
  {
    SCOPED_TRACE("PNG pages");
    ExportOnLibrary x;
    x.e.setFormat(2);
    x.e.setSmaller(true);  // a JPEG quality, not used for PNG
    ASSERT_TRUE(x.run()) << x.e.status().toStdString();
    ASSERT_EQ(x.e.lastFiles().size(), 3);
    for (size_t i = 0; i < 3; ++i) {
      const std::string png = ReadFile(x.out / ("Report " + std::to_string(i + 1) + ".png"));
      EXPECT_EQ(png.substr(1, 3), "PNG");
      EXPECT_EQ(JpegSize(png), JpegSize(x.paged.jpegs[i]));
    }
  }
}

TEST(DocumentExport, ShowsTheExpectedSizeForTheOptionsAsTheyAreNow) {
  ExportOnLibrary x;
  x.e.setFormat(1);
  ASSERT_TRUE(x.estimated());
  std::int64_t total = 0;
  for (const auto& j : x.paged.jpegs) total += static_cast<std::int64_t>(j.size());
  // The pages as they are: their very size.
  EXPECT_EQ(x.e.expectedSize(), DocumentExport::SizeText(total));
  x.e.setSmaller(true);
  x.e.setQuality(20);
  EXPECT_TRUE(x.e.expectedSize().isEmpty());  // worked out again for the new options
  ASSERT_TRUE(x.estimated());
  const QString expected = x.e.expectedSize();
  EXPECT_NE(expected, DocumentExport::SizeText(total));
  EXPECT_NE(expected, QStringLiteral("About ") + DocumentExport::SizeText(total));
  // What the export then writes comes to the size shown (the three pages were all measured).
  ASSERT_TRUE(x.run()) << x.e.status().toStdString();
  std::int64_t written = 0;
  for (const QString& f : x.e.lastFiles()) written += static_cast<std::int64_t>(fs::file_size(f.toStdString()));
  EXPECT_LT(written, total);
  EXPECT_TRUE(expected == DocumentExport::SizeText(written) ||
              expected == QStringLiteral("About ") + DocumentExport::SizeText(written))
      << expected.toStdString() << " for " << written << " bytes";
}

TEST(DocumentExport, TheFolderComesFromTheFolderDialogOrItsSetAnswer) {
  ExportOnLibrary x;
  x.e.setFolder({});
  EXPECT_FALSE(x.e.canExport());
  EXPECT_FALSE(x.e.exportNow({}));
  qunsetenv("QUARVEL_EXPORT_FOLDER");
  QSignalSpy browse(&x.e, &DocumentExport::folderBrowseRequested);
  x.e.chooseFolder();
  EXPECT_EQ(browse.count(), 1);
  qputenv("QUARVEL_EXPORT_FOLDER", x.out.path().string().c_str());
  x.e.chooseFolder();
  EXPECT_EQ(x.e.folder().toStdString(), x.out.path().string());
  qputenv("QUARVEL_EXPORT_FOLDER", "cancel");
  x.e.chooseFolder();
  EXPECT_EQ(x.e.folder().toStdString(), x.out.path().string());
  qunsetenv("QUARVEL_EXPORT_FOLDER");
  EXPECT_EQ(browse.count(), 1);
  // A folder that is not there: refused with the reason, nothing written.
  x.e.setFolder(QString::fromStdString((x.out / "gone" / "deeper").string()));
  EXPECT_FALSE(x.run());
  EXPECT_FALSE(x.e.status().isEmpty());
  EXPECT_FALSE(fs::exists(x.out / "gone"));
}

TEST(DocumentExport, ShareHandsThePdfMadeWithTheOptionsToTheShareService) {
  ExportOnLibrary x;
  x.e.setFormat(1);  // sharing always makes a PDF
  QSignalSpy spy(&x.e, &DocumentExport::shareFinished);
  ASSERT_TRUE(x.e.share(QStringLiteral("pw")));
  ASSERT_TRUE(spy.wait(kWait));
  EXPECT_TRUE(spy.first().first().toBool());
  ASSERT_EQ(x.share->files.size(), 1);
  EXPECT_EQ(x.share->subjects.first(), QStringLiteral("Report"));
  const fs::path shared = x.share->files.first().toStdString();
  EXPECT_EQ(shared.parent_path(), DocumentExport::ShareFolder(x.l.lib.storage));
  EXPECT_EQ(shared.extension(), ".pdf");
  EXPECT_EQ(Tool("qpdf --requires-password " + Quote(shared)).status, 0);
  // The next share replaces it; nothing could take it: said so.
  x.share->answer = false;
  QSignalSpy again(&x.e, &DocumentExport::shareFinished);
  ASSERT_TRUE(x.e.share({}));
  ASSERT_TRUE(again.wait(kWait));
  EXPECT_FALSE(again.first().first().toBool());
  EXPECT_EQ(quarvel::test::FileNames(DocumentExport::ShareFolder(x.l.lib.storage)).size(), 1u);
  const auto pages = ReadPageImages(ReadFile(x.share->files.last().toStdString()));
  ASSERT_TRUE(pages);
  EXPECT_EQ(pages->size(), 3u);
  EXPECT_EQ(x.e.status(), QStringLiteral("Nothing could take the PDF"));
}

// The desktop's share: xdg-email with the file attached where it is on the PATH, else the
// file's folder opened.
class UrlCatcher : public QObject {
  Q_OBJECT
 public:
  QList<QUrl> urls;
 public Q_SLOTS:
  void open(const QUrl& url) { urls << url; }
};

TEST(DesktopShareService, AttachesTheFileWithXdgEmailOrOpensItsFolder) {
  quarvel::test::TempDir dir;
  const fs::path file = dir / "doc.pdf";
  WriteFile(file, "%PDF-1.4");
  const QByteArray path_before = qgetenv("PATH");
  DesktopShareService share;

  // No xdg-email: the folder opens.
  const fs::path empty_bin = dir / "empty_bin";
  fs::create_directories(empty_bin);
  qputenv("PATH", empty_bin.string().c_str());
  UrlCatcher catcher;
  QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");
  EXPECT_TRUE(share.shareFile(QString::fromStdString(file.string()), QStringLiteral("Doc")));
  QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
  ASSERT_EQ(catcher.urls.size(), 1);
  EXPECT_EQ(catcher.urls.first(), QUrl::fromLocalFile(QString::fromStdString(dir.path().string())));

  // xdg-email there: it gets the subject and the file.
  const fs::path bin = dir / "bin";
  const fs::path args = dir / "args.txt";
  WriteFile(bin / "xdg-email", "#!/bin/sh\nprintf '%s\\n' \"$@\" > " + Quote(args) + ".tmp && mv " + Quote(args) +
                                   ".tmp " + Quote(args) + "\n");
  fs::permissions(bin / "xdg-email", fs::perms::owner_all);
  qputenv("PATH", (bin.string() + ":/usr/bin:/bin").c_str());
  EXPECT_TRUE(share.shareFile(QString::fromStdString(file.string()), QStringLiteral("My doc")));
  EXPECT_TRUE(QTest::qWaitFor([&] { return fs::exists(args); }, kWait));
  EXPECT_EQ(ReadFile(args), "--subject\nMy doc\n--attach\n" + file.string() + "\n");

  // A file that is not there is handed to nobody.
  EXPECT_FALSE(share.shareFile(QString::fromStdString((dir / "missing.pdf").string()), QStringLiteral("x")));
  qputenv("PATH", path_before);
}

// ---- the real QML ----

class PageWindow : public test::AppWindowTest<> {
 protected:
  void SetUp() override {
    sources = std::make_shared<ScriptedPictureSources>();
    PictureSources::SetCurrent(sources);
    configure = [this](Quarvel& a) {
      auto s = std::make_unique<RecordingShare>();
      share = s.get();
      a.setShareService(std::move(s));
    };
  }
  void TearDown() override {
    test::AppWindowTest<>::TearDown();
    PictureSources::SetCurrent(nullptr);
  }
  void Open() {
    RecordStore store(lib.storage);
    // Pages that look like printed ones, each of its own size.
    paged = std::make_unique<PagedLibrary>(
        store,
        std::vector<std::string>{test::PageJpeg(620, 877), test::PageJpeg(600, 848), test::PageJpeg(1240, 1754)});
    StartApp(QStringLiteral("1080x1920@480"));
    app()->pushScreen(QStringLiteral("FileView"), DocumentScreenData(paged->doc));
    ASSERT_TRUE(QTest::qWaitFor([&] { return onScreen("FileViewWin"); }, kWait));
  }
  void tap(const char* name) {
    QQuickItem* target = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          target = item(name);
          return target && target->isEnabled() && !TransitionsRunning(window());
        },
        kWait))
        << name;
    click(target);
  }
  void tapIn(QQuickItem* root, const char* name) {
    auto* target = root ? root->findChild<QQuickItem*>(QLatin1String(name)) : nullptr;
    ASSERT_NE(target, nullptr) << name;
    click(target);
  }
  std::vector<QQuickItem*> tiles() const { return rows("PageGrid", "PageTile"); }
  PageManager* manager() const { return qobject_cast<PageManager*>(find("PageManager")); }
  void OpenPages() {
    tap("cmd_tools");
    tap("cmd_pages");
    ASSERT_TRUE(QTest::qWaitFor([&] { return onScreen("PageManagerWin"); }, kWait));
    ASSERT_TRUE(QTest::qWaitFor([&] { return manager() && manager()->loaded() && !manager()->busy(); }, kWait));
    ASSERT_TRUE(QTest::qWaitFor([&] { return tiles().size() == 3 && !TransitionsRunning(window()); }, kWait));
  }
  // Drags a tile by its picture onto another tile's place.
  void drag(QQuickItem* from, QQuickItem* to) {
    const QPoint a = from->mapToScene(QPointF(from->width() / 2, from->height() / 3)).toPoint();
    const QPoint b = to->mapToScene(QPointF(to->width() / 2, to->height() / 3)).toPoint();
    QTest::mousePress(window(), Qt::LeftButton, Qt::NoModifier, a);
    constexpr int kSteps = 20;
    for (int i = 1; i <= kSteps; ++i) QTest::mouseMove(window(), a + (b - a) * i / kSteps, 10);
    QTest::mouseRelease(window(), Qt::LeftButton, Qt::NoModifier, b, 10);
  }
  std::vector<PdfPageImage> pdfPages() const { return PagedLibrary::Pages(RecordStore(lib.storage)); }

  std::shared_ptr<ScriptedPictureSources> sources;
  RecordingShare* share = nullptr;
  std::unique_ptr<PagedLibrary> paged;
};

// The viewer's Tools open the pages; a drag, a turn, a deletion with its confirmation and a
// page scanned with "Add pages" are all written by Done, and the viewer shows the new pages.
TEST_F(PageWindow, ToolsPagesDragTurnDeleteAddAndDone) {
  Open();
  OpenPages();
  const std::string before = ReadFile(RecordStore(lib.storage).PdfPath(PagedLibrary::kId));

  // The first page dragged onto the third one's place: 2 3 1.
  drag(tiles()[0], tiles()[2]);
  ASSERT_TRUE(QTest::qWaitFor([&] { return manager()->modified() && !TransitionsRunning(window()); }, kWait));
  auto order = [&] {
    std::vector<int> out;
    for (const auto& p : manager()->pages()->pages()) out.push_back(p.old_index);
    return out;
  };
  EXPECT_EQ(order(), (std::vector<int>{1, 2, 0}));
  EXPECT_EQ(childText(tiles()[0], "lb_page_number"), QStringLiteral("1"));

  tapIn(tiles()[0], "cmd_turn_right");
  ASSERT_TRUE(QTest::qWaitFor([&] { return manager()->pages()->pages()[0].turns == 1; }, kWait));
  auto* thumb = tiles()[0]->findChild<QQuickItem*>(QStringLiteral("PageThumbnail"));
  ASSERT_NE(thumb, nullptr);
  EXPECT_DOUBLE_EQ(thumb->rotation(), 90);

  tapIn(tiles()[1], "cmd_delete_page");
  ASSERT_TRUE(QTest::qWaitFor([&] { return popupOpen("PopDeletePage"); }, kWait));
  EXPECT_EQ(text("lb_DeletePage_note"), QStringLiteral("Delete page 2 of 3?"));
  tap("cmd_delete_page_ok");
  ASSERT_TRUE(QTest::qWaitFor([&] { return tiles().size() == 2 && !popupOpen("PopDeletePage"); }, kWait));
  EXPECT_EQ(order(), (std::vector<int>{1, 0}));

  // "Add pages": a page scanned on the multi-page screen comes back as a new last page.
  app()->setDetectPageEdges(false);
  const fs::path picture = lib.root / "new.jpg";
  WriteFile(picture, test::PageJpeg(300, 420));
  sources->gallery.push_back(test::FileAnswer(picture));
  tap("cmd_add_pages");
  ASSERT_TRUE(QTest::qWaitFor([&] { return onScreen("PaperMultiPageScanWin"); }, kWait));
  tap("cmd_add");
  tap("cmd_Gallery");
  tap("cmd_CropDone");
  tap("cmd_add");
  tap("cmd_SaveAndAddPage");
  tap("cmd_Save");
  ASSERT_TRUE(QTest::qWaitFor([&] { return onScreen("PageManagerWin"); }, kWait));
  ASSERT_TRUE(QTest::qWaitFor([&] { return tiles().size() == 3 && !manager()->busy(); }, kWait));
  EXPECT_EQ(childText(tiles()[2], "lb_page_number"), QStringLiteral("3 (new)"));
  // The scan's working pages went with it.
  EXPECT_FALSE(fs::exists(lib.storage.WorkingFile("Photo1.jpg")));
  EXPECT_EQ(ReadFile(RecordStore(lib.storage).PdfPath(PagedLibrary::kId)), before);
  SaveShot(QStringLiteral("page_manager"));

  tap("cmd_pages_done");
  ASSERT_TRUE(QTest::qWaitFor([&] { return onScreen("FileViewWin"); }, kWait));
  const auto pages = pdfPages();
  ASSERT_EQ(pages.size(), 3u);
  EXPECT_EQ(pages[0].jpeg, paged->jpegs[1]);
  EXPECT_EQ(pages[0].rotate, 90);
  EXPECT_EQ(pages[1].jpeg, paged->jpegs[0]);
  EXPECT_EQ(pages[1].rotate, 0);
  EXPECT_EQ(pages[2].width, 595);  // the scanned page on its A4 canvas
  EXPECT_EQ(Tool("qpdf --check " + Quote(RecordStore(lib.storage).PdfPath(PagedLibrary::kId))).status, 0);
  auto* viewer = qobject_cast<FileView*>(find("FileView"));
  ASSERT_NE(viewer, nullptr);
  EXPECT_EQ(viewer->document().num_pages(), QStringLiteral("3"));
}

TEST_F(PageWindow, TheBackKeyAndCancelLeaveTheDocumentAsItWas) {
  Open();
  const std::string before = ReadFile(RecordStore(lib.storage).PdfPath(PagedLibrary::kId));
  for (const char* how : {"back key", "cancel"}) {
    SCOPED_TRACE(how);
    OpenPages();
    tapIn(tiles()[2], "cmd_turn_left");
    drag(tiles()[2], tiles()[0]);
    ASSERT_TRUE(QTest::qWaitFor([&] { return manager()->modified(); }, kWait));
    if (how[0] == 'b')
      QTest::keyClick(window(), Qt::Key_Escape);
    else
      tap("cmd_pages_cancel");
    ASSERT_TRUE(QTest::qWaitFor([&] { return onScreen("FileViewWin"); }, kWait));
    ASSERT_TRUE(test::ProcessPostedEvents());
    EXPECT_EQ(ReadFile(RecordStore(lib.storage).PdfPath(PagedLibrary::kId)), before);
  }
}

// Export… in the viewer's Tools: the folder from its set answer, a PDF written there; Share
// hands a PDF to the share service.
TEST_F(PageWindow, ToolsExportWritesIntoTheChosenFolderAndShareHandsThePdfOn) {
  Open();
  quarvel::test::TempDir out;
  qputenv("QUARVEL_EXPORT_FOLDER", out.path().string().c_str());
  tap("cmd_tools");
  tap("cmd_export");
  ASSERT_TRUE(QTest::qWaitFor([&] { return popupOpen("PopExport"); }, kWait));
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return text("lb_expected_size").startsWith(QStringLiteral("Expected size: ")); }, kWait));
  tap("cmd_export_folder");
  EXPECT_EQ(text("lb_export_folder").toStdString(), out.path().string());
  tap("cmd_export_ok");
  ASSERT_TRUE(QTest::qWaitFor([&] { return fs::exists(out / "Report.pdf"); }, kWait));
  ASSERT_TRUE(QTest::qWaitFor([&] { return text("lb_export_status").startsWith(QStringLiteral("Written")); }, kWait));
  auto pages = ReadPageImages(ReadFile(out / "Report.pdf"));
  ASSERT_TRUE(pages);
  EXPECT_EQ(pages->size(), 3u);
  tap("cmd_share");
  ASSERT_TRUE(QTest::qWaitFor([&] { return share->files.size() == 1; }, kWait));
  EXPECT_TRUE(ReadPageImages(ReadFile(share->files.first().toStdString())).has_value());
  qunsetenv("QUARVEL_EXPORT_FOLDER");
  tap("cmd_export_close");
  ASSERT_TRUE(QTest::qWaitFor([&] { return !popupOpen("PopExport"); }, kWait));
}

// Tools > Share hands the document's own PDF, as it is, to the share service and closes the
// tools; when nothing takes it, the tools stay open.
TEST_F(PageWindow, ToolsShareHandsTheDocumentsPdfOn) {
  Open();
  share->answer = false;
  tap("cmd_tools");
  ASSERT_TRUE(QTest::qWaitFor([&] { return find("cmd_share_pdf") != nullptr; }, kWait));
  tap("cmd_share_pdf");
  ASSERT_EQ(share->files.size(), 1);
  EXPECT_NE(find("cmd_share_pdf"), nullptr);
  share->answer = true;
  tap("cmd_share_pdf");
  ASSERT_EQ(share->files.size(), 2);
  const QString pdf = QString::fromStdString(RecordStore(lib.storage).PdfPath(PagedLibrary::kId).string());
  EXPECT_EQ(share->files, (QStringList{pdf, pdf}));
  EXPECT_EQ(share->subjects.last(), QStringLiteral("Report"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return find("cmd_share_pdf") == nullptr; }, kWait));
}

}  // namespace
}  // namespace quarvel::app

#include "page_manager_test.moc"
