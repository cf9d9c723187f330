// The multi-page scan screen (three stored pages into one PDF) and the photo scan screen
// (turned by the EXIF orientation, blend recipes), driven through their controllers and the
// save screen with real files.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <functional>

#include "codec/image_decode.hpp"
#include "scan_fixture.hpp"
#include "screens/paper_multi_page_scan.hpp"
#include "screens/photo_one_page_scan.hpp"
#include "screens/save_to_database.hpp"
#include "test_support.hpp"

namespace quarvel::app {
namespace {

// The base depends on Screen, so its members are not found by plain lookup. The using declarations
// let the tests and the members below write app, scan and so on without this->.
template <class Screen>
struct Fixture : test::ScanFixture<Screen> {
  using test::ScanFixture<Screen>::app;
  using test::ScanFixture<Screen>::lib;
  using test::ScanFixture<Screen>::scan;
  using test::ScanFixture<Screen>::sources;
  using test::ScanFixture<Screen>::picture;
  // Built after the base, so app already exists. It records each stackPush from then on; argument
  // 1 of a record is the data map handed to the new screen.
  QSignalSpy push{app.get(), &Quarvel::stackPush};
  // The answer has to be queued before SelectPhoto, which asks the gallery for it. False means
  // either that the wait ran out or that the acquisition ended without a page, as with a picture
  // that cannot be decoded.
  bool load(const std::string& name, const std::string& bytes) {
    sources->gallery.push_back(test::FileAnswer(picture(name, bytes)));
    scan.SelectPhoto();
    return test::WaitAcquired(scan) && scan.hasPage();
  }
  std::filesystem::path priv(const std::string& f) const { return lib.storage.PrivateFile(f); }
  // The save screen pushed last, saving under a name into the first folder.
  DocumentRecord save(const QString& name) {
    // Needs at least one recorded push, since push.last() has nothing to return on an empty spy.
    // The controller is set up in the order app, data, componentComplete, and the name is given
    // afterwards.
    SaveToDatabase s;
    s.setApp(app.get());
    s.setScreenData(push.last()[1].toMap());
    s.componentComplete();
    s.setFileName(name);
    // EXPECT is used because the ASSERT macros return without a value and do not compile in a
    // function that returns a record. After a failure the function goes on and may hand back an
    // empty record.
    EXPECT_TRUE(s.cmd_next());
    EXPECT_EQ(s.completionText(), QStringLiteral("The File has been added successfully"));
    const auto rows = test::Documents(lib.storage);
    return rows.empty() ? DocumentRecord{} : rows.back();
  }
};

TEST(PaperMultiPageScan, ThreeStoredPagesBecomeOnePdfOfThreePages) {
  Fixture<PaperMultiPageScan> f;
  auto& scan = f.scan;
  EXPECT_EQ(scan.screenName(), QStringLiteral("PaperMultiPageScanWin"));
  EXPECT_EQ(scan.addCaption(), QStringLiteral("Add Page"));
  EXPECT_FALSE(scan.saveEnabled());
  // With a 1920 high stage this is 1344 - 86 = 1258.
  EXPECT_DOUBLE_EQ(scan.canvasAreaHeight(), 1920 * 70 / 100.0 - (4 * 19 + 10));
  // With no page in the editor cmd_add opens the acquire pop-up, and again on a second tap.
  EXPECT_FALSE(scan.AddNewPage());
  EXPECT_TRUE(scan.popOpenPhoto());
  scan.FileOpenPop();
  EXPECT_TRUE(scan.popOpenPhoto());
  scan.ColorOpenPop();
  EXPECT_EQ(scan.statusText(), QStringLiteral("no image in editor"));

  std::vector<std::string> page_files;
  for (int n = 1; n <= 3; ++n) {
    SCOPED_TRACE(n);
    // The pictures are 320, 340 and 360 wide, so the three pages differ, yet they all fall in the
    // 595 x 842 tier.
    ASSERT_TRUE(f.load("p" + std::to_string(n) + ".jpg", test::PageJpeg(300 + 20 * n, 420)));
    // pageNum counts the page in the editor along with the stored ones, pageNumSaved the stored
    // ones alone: with the second page loaded they are 2 and 1.
    EXPECT_EQ(scan.pageNum(), n);
    EXPECT_EQ(scan.pageNumSaved(), n - 1);
    EXPECT_EQ(scan.addCaption(), QStringLiteral("Save Page"));
    EXPECT_EQ(scan.statusText(), QStringLiteral("Photo Crop"));
    // A page in the editor is not enough for Save; one must be stored already, so it is still
    // disabled while the first page is being edited.
    EXPECT_EQ(scan.saveEnabled(), n > 1);
    // With a page in the editor, Save and "Save Page" both ask to store or discard it.
    scan.SaveCamera();
    EXPECT_TRUE(scan.popNewPage());
    scan.ClosePopNewPage();
    EXPECT_FALSE(scan.popNewPage());
    EXPECT_TRUE(scan.hasPage());
    EXPECT_TRUE(scan.AddNewPage());
    // Neither button has left the screen: both stop at the question while the editor holds a page.
    EXPECT_EQ(f.push.count(), 0);
    if (n == 2) {
      // The second page goes through its magic filter before it is stored.
      scan.SetCropFun();
      // SetCropFun merely schedules the filter. Waiting for the run makes sure that the stored
      // page is the filtered one and that no run is still due when the editor is emptied.
      ASSERT_TRUE(test::WaitMagicRun(scan));
    }
    scan.SaveAndAddPage();
    EXPECT_FALSE(scan.popNewPage());
    EXPECT_FALSE(scan.hasPage());
    EXPECT_TRUE(scan.hasPlaceholder());
    EXPECT_EQ(scan.pageNumSaved(), n);
    EXPECT_EQ(scan.addCaption(), QStringLiteral("Add Page"));
    EXPECT_TRUE(scan.saveEnabled());
    EXPECT_FALSE(scan.popOpenPhoto() && n > 1);  // the acquire pop-up does not open by itself
    const DecodedImage page = DecodeImageFile(f.priv("Photo" + std::to_string(n) + ".jpg"));
    ASSERT_TRUE(page.ok());
    // The stored page has the size of its tier's canvas, not that of the picture, which was 320 x
    // 420 for the first page.
    EXPECT_EQ(page.bitmap.width(), 595);
    EXPECT_EQ(page.bitmap.height(), 842);
    const DecodedImage thumb = DecodeImageFile(f.priv("small_Photo" + std::to_string(n) + ".jpg"));
    ASSERT_TRUE(thumb.ok());
    EXPECT_EQ(thumb.bitmap.height(), 192);  // a tenth of the stage height
    // Kept in memory for the comparisons after the save, when the working files are gone.
    page_files.push_back(quarvel::test::ReadFile(f.priv("Photo" + std::to_string(n) + ".jpg")));
  }
  const QVariantList rows = scan.photoList();
  ASSERT_EQ(rows.size(), 3);
  for (int i = 0; i < 3; ++i) {
    const QVariantMap row = rows[i].toMap();
    EXPECT_EQ(row.value("Product").toString(), QStringLiteral("Page %1").arg(i + 1));
    EXPECT_EQ(row.value("Image").toString(), QStringLiteral("small_Photo%1.jpg").arg(i + 1));
    EXPECT_EQ(row.value("AppHeight").toInt(), 1920);
    EXPECT_EQ(row.value("imageUrl").toUrl().toLocalFile(),
              test::Path(f.priv("small_Photo" + std::to_string(i + 1) + ".jpg")));
  }

  // A fourth page of another tier is discarded: it takes no number, yet decides the size.
  ASSERT_TRUE(f.load("p4.jpg", test::PageJpeg(700, 1000)));
  EXPECT_EQ(scan.pageNum(), 4);
  // Discarding takes the number back from 4 to 3 and writes no Photo4.jpg.
  scan.DeleteAndAddPage();
  EXPECT_EQ(scan.pageNum(), 3);
  EXPECT_EQ(scan.addCaption(), QStringLiteral("Add Page"));
  EXPECT_FALSE(files::Exists(f.priv("Photo4.jpg")));

  // With the editor empty and pages stored, the same call that asked a question in the loop now
  // pushes the save screen at once.
  scan.SaveCamera();
  ASSERT_EQ(f.push.count(), 1);
  const QVariantMap result = f.push.last()[1].toMap();
  EXPECT_EQ(result.value("File_Type").toString(), QStringLiteral("Multi"));
  EXPECT_EQ(result.value("PageNum").toInt(), 3);
  // 793 x 1122 comes from the discarded 700 x 1000 picture, although the three stored files are
  // 595 x 842.
  EXPECT_EQ(result.value("scan_width").toInt(), 793);
  EXPECT_EQ(result.value("scan_height").toInt(), 1122);
  for (int n = 1; n <= 3; ++n) {
    // The thumbnails served the page list and go when the screen hands over. The full pages must
    // stay, because the save screen has yet to build the PDF from them.
    EXPECT_FALSE(files::Exists(f.priv("small_Photo" + std::to_string(n) + ".jpg"))) << n;
    EXPECT_TRUE(files::Exists(f.priv("Photo" + std::to_string(n) + ".jpg"))) << n;
  }

  const DocumentRecord r = f.save(QStringLiteral("Contract"));
  EXPECT_EQ(r.File_Type, "Multi");
  EXPECT_EQ(r.num_pages, "3");
  // The quality goes with the reported width: 793 gives 96, while a width of 595 gives 72 in the
  // single-page test.
  EXPECT_EQ(r.File_Quality, "96");
  // The size recorded is that of the first page times the page count, not the sum of the three
  // files, whose lengths can differ.
  EXPECT_EQ(r.File_Size, std::to_string(page_files[0].size() * 3));
  RecordStore store(f.lib.storage);
  // A record has one JPG, which for a multi-page document is a byte-for-byte copy of its first
  // page.
  EXPECT_EQ(quarvel::test::ReadFile(store.JpgPath(r.File_ID)), page_files[0]);
  const QString pdf = test::Path(store.PdfPath(r.File_ID));
  // Qpdf returns the exit code first and the printed output second; 0 means that the check found
  // nothing to report.
  EXPECT_EQ(test::Qpdf({QStringLiteral("--check"), pdf}).first, 0);
  EXPECT_EQ(test::Qpdf({QStringLiteral("--show-npages"), pdf}).second, QStringLiteral("3"));
  for (int n = 1; n <= 3; ++n) EXPECT_FALSE(files::Exists(f.priv("Photo" + std::to_string(n) + ".jpg"))) << n;
}

TEST(PaperMultiPageScan, BackKeepsTheStoredPages) {
  Fixture<PaperMultiPageScan> f;
  // Gives BackBtn a screen to leave: the depth goes from 2 to 1, with the home screen left.
  f.app->pushScreen(QStringLiteral("PaperMultiPageScan"));
  ASSERT_TRUE(f.load("p.jpg", test::PageJpeg(300, 400)));
  f.scan.SaveAndAddPage();
  ASSERT_TRUE(f.load("q.jpg", test::PageJpeg(300, 400)));
  f.scan.BackBtn();
  EXPECT_EQ(f.app->stackDepth(), 1);
  EXPECT_TRUE(files::Exists(f.priv("Photo1.jpg")));
  EXPECT_TRUE(files::Exists(f.priv("small_Photo1.jpg")));
  // The second page was in the editor but not stored, so it had no file to keep.
  EXPECT_FALSE(files::Exists(f.priv("Photo2.jpg")));
}

TEST(PaperMultiPageScan, PageChangesSignalTheirGroupsOnce) {
  Fixture<PaperMultiPageScan> f;
  test::GroupSpy spy(f.scan);
  QSignalSpy count(&f.scan, &PaperMultiPageScan::pageCountChanged),
      list(&f.scan, &PaperMultiPageScan::photoListChanged);
  using G = test::GroupCounts;
  // The steps run in order, each from the state left by the one before. Groups not named in
  // expected count 0. Loading a page gives status 2 (loading, then crop) and busy 2 (on, then
  // off). An ASSERT inside act leaves just that lambda, so the loop still compares the counts.
  struct Step {
    const char* what;
    std::function<void()> act;
    G expected;
    int count, list;  // pageCountChanged, photoListChanged
  } steps[] = {
      {"a page placed", [&] { ASSERT_TRUE(f.load("p.jpg", test::PageJpeg(300, 400))); },
       G{.page = 1, .status = 2, .popups = 1, .busy = 2, .acquisition = 1}, 1, 0},
      {"cmd_add with the page in the editor", [&] { EXPECT_TRUE(f.scan.AddNewPage()); }, G{.popups = 1}, 0, 0},
      {"stored, the editor emptied", [&] { f.scan.SaveAndAddPage(); }, G{.page = 1, .popups = 1}, 1, 1},
      {"a second page (the crop pop-up is still shown)",
       [&] { ASSERT_TRUE(f.load("q.jpg", test::PageJpeg(300, 400))); }, G{.page = 1, .status = 2, .busy = 2}, 1, 0},
      {"dropped", [&] { f.scan.DeleteAndAddPage(); }, G{.page = 1}, 1, 0},
  };
  for (const auto& step : steps) {
    count.clear();
    list.clear();
    step.act();
    EXPECT_EQ(spy.take(), step.expected) << step.what;
    EXPECT_EQ(count.count(), step.count) << step.what;
    EXPECT_EQ(list.count(), step.list) << step.what;
  }
  // One page was stored and the second dropped, so both counters end at 1.
  EXPECT_EQ(f.scan.pageNum(), 1);
  EXPECT_EQ(f.scan.pageNumSaved(), 1);
}

// One 4000 x 3000 camera picture with orientation 6, made once for the whole program.
const std::string& CameraPicture() {
  // Built on the first call, so a run without the camera test does not pay for encoding it. The
  // static lives until the program ends, which keeps the returned reference valid.
  static const std::string bytes = test::InsertAfterSoi(test::PageJpeg(4000, 3000, 80), test::ExifSegment(6));
  return bytes;
}

TEST(PhotoOnePageScan, OrientationSixTurnsA4000By3000PictureInto3000By4000) {
  Fixture<PhotoOnePageScan> f;
  auto& scan = f.scan;
  EXPECT_TRUE(scan.photoIconShown());
  EXPECT_FALSE(scan.saveEnabled());
  // Queued for the camera rather than the gallery, so load() does not serve here.
  f.sources->camera.push_back(test::FileAnswer(f.picture("camera.jpg", CameraPicture())));
  scan.CameraUIStillImage();
  ASSERT_TRUE(test::WaitAcquired(scan));
  ASSERT_TRUE(scan.hasPage());
  EXPECT_EQ(scan.canvasWidth(), 3000);
  EXPECT_EQ(scan.canvasHeight(), 4000);
  EXPECT_EQ(scan.orientation(), 0);  // back to 0 after the load
  EXPECT_FALSE(scan.photoIconShown());
  EXPECT_TRUE(scan.popHDR());
  EXPECT_EQ(scan.statusText(), QStringLiteral("Magic Filters"));
  EXPECT_EQ(scan.statusColor(), QStringLiteral("#444444"));
  // The canvas fits the canvas area: at 996 / 3000 it is 1328 high, lower than 1450.
  EXPECT_DOUBLE_EQ(scan.displayScale(), 996.0 / 3000);
  // The picture's top row (dark bars start at row 12) is now its right column.
  const Bitmap& page = scan.editor()->EditdisplayBitmap->bitmap;
  // A clockwise turn sends source row y to column 2999 - y. Row 15 lies in a dark bar and lands on
  // column 2984; row 2 lies above the bars and lands on 2997, which stays light. Turned the other
  // way, row 15 would darken column 15.
  EXPECT_LT(RedOf(page.at(2999 - 15, 2010)), 100);
  EXPECT_GT(RedOf(page.at(2999 - 2, 2010)), 150);
  EXPECT_GT(RedOf(page.at(15, 2010)), 150);  // not turned the other way

  scan.SetHDR();
  EXPECT_EQ(scan.statusText(), QStringLiteral("Photo Scan"));
  scan.SaveCamera();
  ASSERT_EQ(f.push.count(), 1);
  const QVariantMap result = f.push.last()[1].toMap();
  EXPECT_EQ(result.value("File_Type").toString(), QStringLiteral("SinglePhoto"));
  EXPECT_EQ(result.value("scan_width").toInt(), 3000);
  EXPECT_EQ(result.value("scan_height").toInt(), 4000);
  EXPECT_EQ(result.value("PageNum").toInt(), 0);
  const DecodedImage saved = DecodeImageFile(f.priv("Photo.jpg"));
  ASSERT_TRUE(saved.ok());
  // The file has the full size of the turned page, not the reduced one shown at scale 0.332.
  EXPECT_EQ(saved.bitmap.width(), 3000);
  EXPECT_EQ(saved.bitmap.height(), 4000);

  const DocumentRecord r = f.save(QStringLiteral("Holiday"));
  EXPECT_EQ(r.File_Type, "SinglePhoto");
  EXPECT_EQ(r.File_Quality, "300");
  EXPECT_EQ(r.scan_width, "3000");
  EXPECT_EQ(r.scan_height, "4000");
  EXPECT_EQ(test::Qpdf({QStringLiteral("--check"), test::Path(RecordStore(f.lib.storage).PdfPath(r.File_ID))}).first,
            0);
}

TEST(PhotoOnePageScan, OrientationsTurnOrKeepThePicture) {
  struct Case {
    int orientation;
    int w, h;
  };
  // Orientation 8 swaps the sides, 3 leaves the size as it is, and 2, 5 and 7 keep 300 x 200 like
  // 1. Sizes alone are compared, so a half turn looks the same as no turn here.
  for (const Case c : {Case{1, 300, 200}, Case{3, 300, 200}, Case{8, 200, 300}, Case{2, 300, 200}, Case{5, 300, 200},
                       Case{7, 300, 200}}) {
    SCOPED_TRACE(c.orientation);
    Fixture<PhotoOnePageScan> f;
    ASSERT_TRUE(f.load("p.jpg", test::ExifJpegOfSize(300, 200, c.orientation, 70000)));
    EXPECT_EQ(f.scan.canvasWidth(), c.w);
    EXPECT_EQ(f.scan.canvasHeight(), c.h);
  }
}

TEST(PhotoOnePageScan, ASmallPictureIsNotTurnedByAnEarlierPicturesOrientation) {
  Fixture<PhotoOnePageScan> f;
  // A large picture with orientation 6 that cannot be decoded (its Exif and padding, but no
  // image behind them), then a small one.
  std::string broken = test::ExifJpegOfSize(300, 200, 6, 140000);
  // Takes off the image behind the padding: the plain JPEG's length less its two-byte start
  // marker, which stands at the front of the file and stays. The 140000 bytes leave enough to pass
  // the size check below.
  broken.resize(broken.size() - (test::PageJpeg(300, 200).size() - 2));
  ASSERT_GT(broken.size(), 65536u);
  EXPECT_FALSE(f.load("broken.jpg", broken));
  EXPECT_EQ(f.scan.statusText(), QStringLiteral("Image load failed"));
  EXPECT_EQ(f.scan.orientation(), 0);
  // An orientation of 6 left over from the failed load would make this page 200 x 300.
  ASSERT_TRUE(f.load("small.jpg", test::PageJpeg(300, 200)));
  EXPECT_EQ(f.scan.canvasWidth(), 300);
  EXPECT_EQ(f.scan.canvasHeight(), 200);
}

TEST(PhotoOnePageScan, APictureCutShortIsShownAtItsSizeAndTurned) {
  Fixture<PhotoOnePageScan> f;
  std::string cut = test::ExifJpegOfSize(300, 200, 6, 70000);
  // The cut is at the end, so the Exif segment and the header with the size survive and part of
  // the pixel data is lost.
  cut.resize(cut.size() - 2000);
  ASSERT_TRUE(f.load("cut.jpg", cut));
  EXPECT_EQ(f.scan.canvasWidth(), 200);
  EXPECT_EQ(f.scan.canvasHeight(), 300);
}

TEST(PhotoOnePageScan, RecipesStartFromTheWorkingCopyAndStayAfterDone) {
  Fixture<PhotoOnePageScan> f;
  ASSERT_TRUE(f.load("p.jpg", test::PageJpeg(240, 180)));
  // A deep copy, so that later recipes, which change the page in the editor, cannot alter a kept
  // snapshot.
  auto pixels = [&] { return Bitmap::CopyOf(f.scan.editor()->EditdisplayBitmap->bitmap); };
  // Compares the widths, then a's full pixel count, so b must be at least as high as a.
  auto same = [](const Bitmap& a, const Bitmap& b) {
    return a.width() == b.width() && std::equal(a.data(), a.data() + a.width() * a.height(), b.data());
  };
  const Bitmap original = pixels();
  f.scan.ListPopHDRCh(2);
  const Bitmap two = pixels();
  EXPECT_FALSE(same(two, original));
  f.scan.ListPopHDRCh(1);
  f.scan.ListPopHDRCh(2);
  EXPECT_TRUE(same(pixels(), two));  // no piling up
  f.scan.ListPopHDRCh(9);
  // The mask leaves out alpha: a white 0xFFFFFF in the original must be 0x000000 here.
  EXPECT_EQ(pixels().at(5, 5) & 0xFFFFFF, ~original.at(5, 5) & 0xFFFFFF);  // the negative
  f.scan.ListPopHDRCh(0);
  EXPECT_TRUE(same(pixels(), original));
  f.scan.ListPopHDRCh(4);
  const Bitmap four = pixels();
  // A recipe changes the page alone; done changes the status and the pop-ups, not the page.
  test::GroupSpy spy(f.scan);
  f.scan.ListPopHDRCh(4);
  // Choosing the recipe already in force still signals the page once, though the pixels stay the
  // same.
  EXPECT_EQ(spy.take(), test::GroupCounts{.page = 1});
  f.scan.SetHDR();
  // The outer parentheses are needed: the macro would otherwise split its arguments at the comma
  // between the two fields.
  EXPECT_EQ(spy.take(), (test::GroupCounts{.status = 1, .popups = 1}));
  EXPECT_FALSE(f.scan.popHDR());
  f.scan.ListPopHDRCh(7);  // after done no other recipe takes
  EXPECT_TRUE(same(pixels(), four));
  EXPECT_EQ(f.scan.recipes().size(), 10);
}

}  // namespace
}  // namespace quarvel::app
