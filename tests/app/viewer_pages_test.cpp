// The viewer's pages and the document list's thumbnails, on real files: PDFs of one JPEG a
// page written by the app's own writer (turned with the qpdf tool), JPEG copies decoded back.
// The pages model holds only the page shown and its neighbours; the real QML swipes from
// page to page and the list rows show their first page's thumbnail, or the icon.
#include <gtest/gtest.h>

#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <filesystem>

#include "app_fixture.hpp"
#include "codec/jpeg.hpp"
#include "document/pdf_writer.hpp"
#include "library_fixture.hpp"
#include "models/document_item.hpp"
#include "models/page_list_model.hpp"
#include "screens/file_view.hpp"
#include "screens/files_screen.hpp"
#include "services/thumbnail_cache.hpp"
#include "store/files.hpp"
#include "window_fixture.hpp"

namespace quarvel::app {
namespace {

namespace fs = std::filesystem;
using quarvel::test::Doc;
using quarvel::test::WriteFile;

// Page colours, one per page: far enough apart to tell after JPEG and scaling.
constexpr Pixel kColours[] = {0xFFD02020u, 0xFF20A040u, 0xFF2040D0u, 0xFFE0C020u, 0xFF8020C0u};

// A page of one colour with a white band across its top eighth: the band tells which way
// the page was turned.
std::string PageJpeg(Pixel colour, int w = 240, int h = 340) {
  Bitmap b(w, h, colour);
  for (int y = 0; y < h / 8; ++y)
    for (int x = 0; x < w; ++x) b.at(x, y) = 0xFFFFFFFFu;
  return EncodeJpeg(b.view(), 90);
}

std::string PdfOf(const std::vector<std::string>& pages) {
  PdfDocument pdf("Pages", false, PageFit::kPaper);
  for (const auto& p : pages) EXPECT_FALSE(pdf.AddPage(p).has_value());
  return pdf.Finish();
}

bool Near(QColor a, Pixel b, int tolerance = 40) {
  return std::abs(a.red() - static_cast<int>(RedOf(b))) <= tolerance &&
         std::abs(a.green() - static_cast<int>(GreenOf(b))) <= tolerance &&
         std::abs(a.blue() - static_cast<int>(BlueOf(b))) <= tolerance;
}

::testing::AssertionResult Shows(const QImage& image, Pixel colour) {
  if (image.isNull()) return ::testing::AssertionFailure() << "no picture";
  const QColor c = image.pixelColor(image.width() / 2, image.height() * 3 / 4);
  if (!Near(c, colour))
    return ::testing::AssertionFailure() << "shows " << c.name().toStdString() << ", expected #" << std::hex
                                         << (colour & 0xFFFFFFu);
  return ::testing::AssertionSuccess();
}

// A document of `n` pages (the JPEG copy is page 1, as the save screen writes it).
DocumentRecord AddPagedDocument(RecordStore& store, const std::string& id, int n) {
  auto d = Doc(id, "Pages " + std::to_string(n), "1000000", "4096", n > 1 ? "Multi" : "Single", std::to_string(n));
  quarvel::test::AddDocument(store, d, false);
  std::vector<std::string> pages;
  for (int i = 0; i < n; ++i) pages.push_back(PageJpeg(kColours[i]));
  WriteFile(store.JpgPath(id), pages[0]);
  WriteFile(store.PdfPath(id), PdfOf(pages));
  return d;
}

struct Viewer {
  test::LibraryApp l;
  std::unique_ptr<FileView> view;
  void open(const DocumentRecord& d) {
    view = std::make_unique<FileView>();
    view->setApp(l.app.get());
    view->setScreenData(DocumentScreenData(d));
    view->componentComplete();
  }
  // Waits until the pages around the current one are decoded and nothing else runs.
  bool settle() {
    return QTest::qWaitFor(
        [&] { return !view->decoding() && !view->readingPages() && view->pages()->decodingCount() == 0; }, 20000);
  }
  std::vector<int> held() const {
    std::vector<int> out;
    for (int i = 0; i < view->pageCount(); ++i)
      if (view->pages()->held(i)) out.push_back(i);
    return out;
  }
};

TEST(ViewerPages, EveryPageOfThePdfAndOnlyTheShownOneAndItsNeighboursDecoded) {
  Viewer v;
  const auto d = AddPagedDocument(v.l.store, "1700000000500", 5);
  v.open(d);
  v.view->pages()->setViewSize(120, 170);  // the pages read from the PDF are decoded at half size
  ASSERT_TRUE(v.settle());
  ASSERT_EQ(v.view->pageCount(), 5);
  EXPECT_EQ(v.view->lbPage(), QStringLiteral("1 / 5"));
  EXPECT_EQ(v.view->lbTitle(), QStringLiteral("Pages 5"));
  // The first page from the JPEG copy, the next one decoded ahead.
  EXPECT_EQ(v.held(), (std::vector<int>{0, 1}));
  EXPECT_TRUE(Shows(v.view->jpgBitmap(), kColours[0]));
  EXPECT_TRUE(Shows(v.view->pages()->image(1), kColours[1]));
  EXPECT_EQ(v.view->jpgBitmap().size(), QSize(240, 340));  // the copy, decoded as it is
  EXPECT_EQ(v.view->pages()->image(1).size(), QSize(120, 170));

  struct Step {
    int page;
    std::vector<int> held;
    const char* text;
  } steps[] = {
      {1, {0, 1, 2}, "2 / 5"}, {2, {1, 2, 3}, "3 / 5"}, {4, {3, 4}, "5 / 5"},
      {3, {2, 3, 4}, "4 / 5"}, {0, {0, 1}, "1 / 5"},
  };
  for (const Step& s : steps) {
    v.view->showPage(s.page);
    EXPECT_EQ(v.view->lbPage(), QString::fromLatin1(s.text));
    EXPECT_LE(v.view->pages()->heldCount() + v.view->pages()->decodingCount(), 3);
    ASSERT_TRUE(v.settle());
    EXPECT_EQ(v.held(), s.held) << "on page " << s.page;
    for (int i : s.held) EXPECT_TRUE(Shows(v.view->pages()->image(i), kColours[i])) << "page " << i + 1;
  }
  // Back on the first page, decoded again from the copy once it had been dropped.
  EXPECT_TRUE(v.view->hasPicture());

  // Out of range: nothing moves.
  v.view->showPage(5);
  v.view->showPage(-1);
  EXPECT_EQ(v.view->currentPage(), 0);

  QSignalSpy picture(v.view.get(), &FileView::pictureChanged);
  v.view->BackBtn();
  EXPECT_EQ(v.view->pages()->heldCount(), 0);
  EXPECT_EQ(picture.count(), 1);
}

TEST(ViewerPages, APageTurnedInThePdfIsShownTurned) {
  // DecodePageImage alone, every quarter turn: the white band at the top moves clockwise.
  const QByteArray jpeg = QByteArray::fromStdString(PageJpeg(kColours[2], 80, 120));
  struct Case {
    int rotate;
    QSize size;
    QPoint white, coloured;
  } cases[] = {
      {0, {80, 120}, {40, 3}, {40, 116}},   {90, {120, 80}, {116, 40}, {3, 40}},  {180, {80, 120}, {40, 116}, {40, 3}},
      {270, {120, 80}, {3, 40}, {116, 40}}, {-90, {120, 80}, {3, 40}, {116, 40}},
  };
  for (const Case& c : cases) {
    const PageImage p = DecodePageImage(jpeg, c.rotate);
    ASSERT_TRUE(p.error.isEmpty()) << c.rotate;
    EXPECT_EQ(p.image.size(), c.size) << c.rotate;
    EXPECT_TRUE(Near(p.image.pixelColor(c.white), 0xFFFFFFFFu)) << c.rotate;
    EXPECT_TRUE(Near(p.image.pixelColor(c.coloured), kColours[2])) << c.rotate;
  }
  EXPECT_FALSE(DecodePageImage(QByteArray("\xFF\xD8\xFF\xE0 damaged", 13), 0).error.isEmpty());

  // Fitted into a view: the smallest eighth of the page that still covers it.
  const QByteArray page = QByteArray::fromStdString(PageJpeg(kColours[2]));  // 240 x 340
  struct Fit {
    int rotate;
    QSize fit, decoded;
  } fits[] = {
      {0, {}, {240, 340}},           {0, {60, 85}, {60, 85}},  {0, {61, 87}, {90, 128}},  {0, {60, 1000}, {60, 85}},
      {0, {1000, 1000}, {240, 340}}, {90, {85, 60}, {85, 60}}, {270, {60, 85}, {85, 60}},  // turned: 340 x 240 shown 60
                                                                                           // wide
  };
  for (const Fit& f : fits) {
    const PageImage p = DecodePageImage(page, f.rotate, f.fit);
    EXPECT_EQ(p.image.size(), f.decoded) << f.rotate << " into " << f.fit.width() << "x" << f.fit.height();
  }

  // Through the viewer: the PDF's second page turned a quarter to the right by qpdf.
  Viewer v;
  const auto d = AddPagedDocument(v.l.store, "1700000000600", 3);
  const fs::path pdf = v.l.store.PdfPath(d.File_ID);
  const fs::path turned = pdf.string() + ".turned";
  const auto r =
      quarvel::test::Tool("qpdf --rotate=+90:2 " + quarvel::test::Quote(pdf) + " " + quarvel::test::Quote(turned));
  ASSERT_EQ(r.status, 0) << r.out;
  fs::rename(turned, pdf);
  v.open(d);
  ASSERT_TRUE(v.settle());
  ASSERT_EQ(v.view->pageCount(), 3);
  const QImage page2 = v.view->pages()->image(1);
  ASSERT_EQ(page2.size(), QSize(340, 240));
  EXPECT_TRUE(Near(page2.pixelColor(335, 120), 0xFFFFFFFFu));  // the band on the right
  EXPECT_TRUE(Near(page2.pixelColor(100, 120), kColours[1]));
}

TEST(ViewerPages, OnePageOrAnUnreadablePdfLeavesTheCopyAlone) {
  struct Case {
    const char* what;
    std::string pdf;
  } cases[] = {
      {"one page", PdfOf({PageJpeg(kColours[0])})},
      {"no PDF at all", "%PDF-1.4 nothing"},
      {"a PDF cut short", PdfOf({PageJpeg(kColours[0]), PageJpeg(kColours[1])}).substr(0, 400)},
  };
  for (const Case& c : cases) {
    Viewer v;
    auto d = Doc("1700000000700", "One", "1000000", "2048");
    quarvel::test::AddDocument(v.l.store, d, false);
    WriteFile(v.l.store.JpgPath(d.File_ID), PageJpeg(kColours[0]));
    WriteFile(v.l.store.PdfPath(d.File_ID), c.pdf);
    v.open(d);
    ASSERT_TRUE(v.settle()) << c.what;
    EXPECT_EQ(v.view->pageCount(), 1) << c.what;
    EXPECT_TRUE(Shows(v.view->jpgBitmap(), kColours[0])) << c.what;
    EXPECT_EQ(v.view->lbTitle(), QStringLiteral("One")) << c.what;
    EXPECT_TRUE(v.view->pdfEnabled()) << c.what;
  }
}

// ---- thumbnails ----

struct Thumbs {
  quarvel::test::TempDir dir;
  fs::path copy = dir / "ScannerJPG/17.jpg";
  fs::path thumb = dir / "Thumbs/17.jpg";
};

TEST(Thumbnails, MadeOnceFromTheCopyAndMadeAgainWhenTheCopyChanges) {
  Thumbs t;
  WriteFile(t.copy, PageJpeg(kColours[0], 2480, 3508));
  const ThumbnailResult first = LoadThumbnail(t.copy, t.thumb);
  ASSERT_TRUE(first.made) << first.error.toStdString();
  EXPECT_EQ(first.image.height(), kThumbnailSide);
  EXPECT_NEAR(first.image.width(), kThumbnailSide * 2480 / 3508, 1);
  EXPECT_TRUE(Shows(first.image, kColours[0]));
  EXPECT_TRUE(Near(first.image.pixelColor(first.image.width() / 2, 2), 0xFFFFFFFFu));
  const std::string kept = quarvel::test::ReadFile(t.thumb);
  EXPECT_LT(kept.size(), 20000u);

  // Reused: read back, not made again, the file untouched.
  const ThumbnailResult again = LoadThumbnail(t.copy, t.thumb);
  EXPECT_FALSE(again.made);
  EXPECT_EQ(again.image.size(), first.image.size());
  EXPECT_TRUE(Shows(again.image, kColours[0]));
  EXPECT_EQ(quarvel::test::ReadFile(t.thumb), kept);

  // A new copy of another size.
  WriteFile(t.copy, PageJpeg(kColours[1], 595, 842));
  const ThumbnailResult changed = LoadThumbnail(t.copy, t.thumb);
  EXPECT_TRUE(changed.made);
  EXPECT_TRUE(Shows(changed.image, kColours[1]));

  // The same bytes written again later: the size is the same, the time tells.
  WriteFile(t.copy, quarvel::test::ReadFile(t.copy));
  fs::last_write_time(t.copy, fs::last_write_time(t.copy) + std::chrono::seconds(5));
  EXPECT_TRUE(LoadThumbnail(t.copy, t.thumb).made);
  EXPECT_FALSE(LoadThumbnail(t.copy, t.thumb).made);

  // A thumbnail file that is no thumbnail of ours is made again.
  WriteFile(t.thumb, PageJpeg(kColours[3], 50, 50));
  EXPECT_TRUE(LoadThumbnail(t.copy, t.thumb).made);
}

TEST(Thumbnails, NoCopyOrADamagedOneGivesNoneAndLeavesNoFile) {
  struct Case {
    const char* what;
    std::optional<std::string> copy;
  } cases[] = {
      {"no copy", std::nullopt},
      {"empty", std::string()},
      {"damaged", std::string("\xFF\xD8\xFF\xE0 not a picture", 20)},
  };
  for (const Case& c : cases) {
    Thumbs t;
    WriteFile(t.thumb, "left from before");
    if (c.copy) WriteFile(t.copy, *c.copy);
    const ThumbnailResult r = LoadThumbnail(t.copy, t.thumb);
    EXPECT_TRUE(r.image.isNull()) << c.what;
    EXPECT_FALSE(r.made) << c.what;
    EXPECT_FALSE(r.error.isEmpty()) << c.what;
    EXPECT_FALSE(files::Exists(t.thumb)) << c.what;
  }
}

TEST(Thumbnails, TidyingRemovesThoseWhoseCopyWentAndDeadTemporaries) {
  quarvel::test::TempDir dir;
  const fs::path copies = dir / "ScannerJPG", thumbs = dir / "Thumbs";
  WriteFile(copies / "1.jpg", "a");
  WriteFile(thumbs / "1.jpg", "t");
  WriteFile(thumbs / "2.jpg", "t");                            // its document went
  WriteFile(thumbs / "1.jpg.tmp-999999999-1", "t");            // a process that is gone
  const std::string mine = files::TempName(thumbs / "1.jpg");  // this process: kept
  WriteFile(thumbs / mine, "t");
  EXPECT_EQ(TidyThumbnails(thumbs, copies), 2);
  EXPECT_EQ(quarvel::test::FileNames(thumbs), (std::vector<std::string>{"1.jpg", mine}));
  EXPECT_EQ(TidyThumbnails(dir / "none", copies), 0);
}

TEST(Thumbnails, DeletingADocumentInTheViewerRemovesItsThumbnail) {
  Viewer v;
  const auto d = AddPagedDocument(v.l.store, "1700000000800", 2);
  const fs::path thumb = ThumbnailPath(*v.l.app, QString::fromStdString(d.File_JPG));
  ASSERT_TRUE(LoadThumbnail(v.l.store.JpgPath(d.File_JPG), thumb).made);
  v.l.app->pushScreen(QStringLiteral("Documents"));
  v.open(d);
  ASSERT_TRUE(v.settle());
  v.view->DeleteFile();
  ASSERT_TRUE(v.view->DeleteFileConfirm());
  EXPECT_FALSE(files::Exists(thumb));
}

// ---- the real QML ----

class PagesWindow : public test::AppWindowTest<> {
 protected:
  RecordStore store{lib.storage};
  void SetUp() override { store.Get_Folder_category(); }

  // The window's pixel at the centre of an item.
  QColor pixelAt(QQuickItem* item, double fx = 0.5, double fy = 0.75) {
    const QImage shot = window()->grabWindow();
    const double scale = shot.width() / static_cast<double>(window()->width());
    const QPointF p = item->mapToScene(QPointF(item->width() * fx, item->height() * fy)) * scale;
    return shot.pixelColor(p.toPoint());
  }
  // A finger swipe across the item from right to left.
  void swipeLeft(QQuickItem* target) {
    const double y = target->height() / 2;
    const QPoint from = target->mapToScene(QPointF(target->width() * 0.8, y)).toPoint();
    const QPoint to = target->mapToScene(QPointF(target->width() * 0.1, y)).toPoint();
    QTest::mousePress(window(), Qt::LeftButton, Qt::NoModifier, from);
    constexpr int kSteps = 10;
    for (int i = 1; i <= kSteps; ++i) QTest::mouseMove(window(), from + (to - from) * i / kSteps, 16);
    QTest::mouseRelease(window(), Qt::LeftButton, Qt::NoModifier, to, 16);
  }
  void openViewer(const DocumentRecord& d) {
    ASSERT_TRUE(app()->pushScreen(QStringLiteral("FileView"), DocumentScreenData(d)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return onScreen("FileViewWin"); }, 10000));
  }
};

TEST_F(PagesWindow, ThreePagesSwipedFromTheFirstToTheSecond) {
  const auto d = AddPagedDocument(store, "1700000000900", 3);
  StartApp(QStringLiteral("1080x1920@480"));
  openViewer(d);
  ASSERT_TRUE(QTest::qWaitFor([&] { return text("lb_page") == QLatin1String("1 / 3"); }, 20000));
  auto* view = qobject_cast<FileView*>(find("FileView"));
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return view->pages()->held(1); }, 20000));
  QQuickItem* pages = item("PagesView");
  ASSERT_NE(pages, nullptr);
  EXPECT_TRUE(pages->property("interactive").toBool());
  // The pages are decoded for the view's size in device pixels.
  const double ratio = window()->effectiveDevicePixelRatio();
  EXPECT_EQ(view->pages()->viewSize(), QSize(static_cast<int>(std::ceil(pages->width() * ratio)),
                                             static_cast<int>(std::ceil(pages->height() * ratio))));
  QQuickItem* first = item("ThisPhoto");
  ASSERT_NE(first, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return Near(pixelAt(first), kColours[0]); }, 10000))
      << pixelAt(first).name().toStdString();
  SaveShot(QStringLiteral("viewer_pages_1_of_3"));

  swipeLeft(pages);
  ASSERT_TRUE(QTest::qWaitFor([&] { return text("lb_page") == QLatin1String("2 / 3"); }, 10000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !pages->property("moving").toBool(); }, 10000));
  EXPECT_EQ(pages->property("currentIndex").toInt(), 1);
  // The page now in the view's place shows the second page's colour.
  ASSERT_TRUE(QTest::qWaitFor([&] { return Near(pixelAt(pages), kColours[1]); }, 10000))
      << pixelAt(pages).name().toStdString();
  EXPECT_EQ(view->currentPage(), 1);
  SaveShot(QStringLiteral("viewer_pages_2_of_3"));
  // The third page was decoded ahead; the first is still held, being next to this one.
  ASSERT_TRUE(QTest::qWaitFor([&] { return view->pages()->held(2); }, 20000));
  EXPECT_TRUE(view->pages()->held(0));
}

TEST_F(PagesWindow, AOnePageDocumentShowsItsPageWithoutCounterOrSwipe) {
  const auto d = AddPagedDocument(store, "1700000001000", 1);
  StartApp(QStringLiteral("1080x1920@480"));
  openViewer(d);
  auto* view = qobject_cast<FileView*>(find("FileView"));
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return view->hasPicture() && !view->readingPages(); }, 20000));
  QQuickItem* photo = item("ThisPhoto");
  ASSERT_NE(photo, nullptr);
  EXPECT_TRUE(photo->property("hasImage").toBool());
  ASSERT_TRUE(QTest::qWaitFor([&] { return Near(pixelAt(photo), kColours[0]); }, 10000));
  EXPECT_EQ(find("lb_page"), nullptr);  // not shown
  EXPECT_FALSE(item("PagesView")->property("interactive").toBool());
  EXPECT_EQ(text("lb_title"), QStringLiteral("Pages 1"));
}

TEST_F(PagesWindow, NoPreviewStandsForTheFirstPageOnly) {
  auto d = AddPagedDocument(store, "1700000001050", 2);
  d.File_JPG = "0";  // a row that names no JPEG copy
  StartApp(QStringLiteral("1080x1920@480"));
  openViewer(d);
  ASSERT_TRUE(QTest::qWaitFor([&] { return text("lb_page") == QLatin1String("1 / 2"); }, 20000));
  EXPECT_EQ(text("lb_Preview"), QStringLiteral("No Preview"));
  QQuickItem* pages = item("PagesView");
  ASSERT_NE(pages, nullptr);
  swipeLeft(pages);
  ASSERT_TRUE(QTest::qWaitFor([&] { return text("lb_page") == QLatin1String("2 / 2"); }, 10000));
  EXPECT_EQ(find("lb_Preview"), nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return Near(pixelAt(pages), kColours[1]); }, 10000))
      << pixelAt(pages).name().toStdString();
}

TEST_F(PagesWindow, ListRowsShowTheirFirstPageOrTheIcon) {
  AddPagedDocument(store, "1700000001100", 2);
  auto bare = Doc("1700000001200", "No copy", "1000000", "1024");
  quarvel::test::AddDocument(store, bare, false);
  WriteFile(store.PdfPath(bare.File_ID), PdfOf({PageJpeg(kColours[4])}));
  const int made_before = DocumentThumbnail::madeCount();
  StartApp(QStringLiteral("1080x1920@480"));
  const QVariantMap folder{{QStringLiteral("name"), QStringLiteral("Personal Docs")},
                           {QStringLiteral("iddir"), QStringLiteral("1000000")}};
  ASSERT_TRUE(app()->pushScreen(QStringLiteral("Files"), folder));
  ASSERT_TRUE(QTest::qWaitFor([&] { return onScreen("FilesListWin"); }, 10000));
  auto row = [&](int index) -> QQuickItem* {
    for (QQuickItem* r : rows("MainList", "DocumentItemRenderer"))
      if (r->property("index").toInt() == index) return r;
    return nullptr;
  };
  auto child = [](QQuickItem* r, const char* name) {
    return r ? r->findChild<QQuickItem*>(QLatin1String(name)) : nullptr;
  };
  auto shown = [&](int index) {
    QQuickItem* thumb = child(row(index), "thumbnail");
    return thumb && thumb->isVisible() && thumb->property("hasImage").toBool();
  };
  ASSERT_TRUE(QTest::qWaitFor([&] { return shown(0); }, 20000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !TransitionsRunning(window()); }, 10000));
  QQuickItem* thumb = child(row(0), "thumbnail");
  EXPECT_TRUE(Near(pixelAt(thumb, 0.5, 0.75), kColours[0])) << pixelAt(thumb).name().toStdString();
  EXPECT_FALSE(child(row(0), "date_icon")->isVisible());
  // No JPEG copy: the icon, and no thumbnail.
  ASSERT_NE(row(1), nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return child(row(1), "date_icon")->isVisible(); }, 10000));
  EXPECT_FALSE(child(row(1), "thumbnail")->isVisible());
  EXPECT_EQ(child(row(1), "date_icon")->property("status").toInt(), 1);
  EXPECT_EQ(DocumentThumbnail::madeCount(), made_before + 1);
  EXPECT_TRUE(files::Exists(lib.storage.PrivateFile("Thumbs") / "1700000001100.jpg"));
  SaveShot(QStringLiteral("files_thumbnails"));

  // Shown again after the viewer: read from the folder, not made again.
  ASSERT_TRUE(app()->pushScreen(QStringLiteral("FileView"),
                                DocumentScreenData(Doc("1700000001100", "Pages 2", "1000000", "4096"))));
  ASSERT_TRUE(QTest::qWaitFor([&] { return onScreen("FileViewWin"); }, 10000));
  click(item("cmd_back"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return onScreen("FilesListWin"); }, 10000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return shown(0); }, 20000));
  EXPECT_EQ(DocumentThumbnail::madeCount(), made_before + 1);
}

}  // namespace
}  // namespace quarvel::app
