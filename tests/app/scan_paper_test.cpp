// The single-page paper scan screen and the save-document screen, driven through their
// controllers with real JPEGs, real files and real PDFs.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <functional>

#include "codec/image_decode.hpp"
#include "scan_fixture.hpp"
#include "screens/home_view.hpp"
#include "screens/paper_one_page_scan.hpp"
#include "screens/save_to_database.hpp"
#include "store/record_store.hpp"
#include "test_support.hpp"

namespace quarvel::app {
namespace {

using test::FileAnswer;
using test::WaitAcquired;
using test::WaitMagicRun;

// Takes a point as fractions of the width and height, so checks do not depend on the display size.
// Multiplying by the size less one keeps 1.0 on the last pixel: 0.5 of a 101 wide image is column
// 50.
QColor PixelOf(const QImage& img, double fx, double fy) {
  return img.pixelColor(static_cast<int>(fx * (img.width() - 1)), static_cast<int>(fy * (img.height() - 1)));
}

struct PaperScreen : test::PaperScanFixture {
  // Picks the picture from the gallery and waits until it is placed.
  bool load(const std::filesystem::path& p) {
    // The answer must be waiting before SelectPhoto asks for it. The result says that the
    // acquisition ended, not that a page was placed: a cancelled one also counts as ended.
    sources->gallery.push_back(FileAnswer(p));
    scan.SelectPhoto();
    return WaitAcquired(scan);
  }
};

TEST(PaperOnePageScan, TypicalPageFromTapToFile) {
  PaperScreen s;
  // Connected before the home screen opens anything, so record 0 of push is the scan screen and
  // record 1 the save screen.
  QSignalSpy push(s.app.get(), &Quarvel::stackPush), pop(s.app.get(), &Quarvel::stackPop);
  QuarvelHomeView home;
  home.setApp(s.app.get());
  home.componentComplete();
  ASSERT_TRUE(home.openPaperOnePageScan());
  EXPECT_EQ(s.app->screenTypeAt(1), QStringLiteral("PaperOnePageScan"));
  // Nothing is stored yet; the same label is checked again after the save.
  EXPECT_EQ(home.lbSpaceDocuments(), QStringLiteral("My Documents 0.00 MB"));

  // Start: the empty canvas with its placeholder, save disabled.
  EXPECT_EQ(s.scan.screenName(), QStringLiteral("PaperOnePageScanWin"));
  EXPECT_TRUE(s.scan.hasPlaceholder());
  EXPECT_FALSE(s.scan.saveEnabled());
  EXPECT_EQ(s.scan.canvasWidth(), 996);  // 1080 - (4 * 19 + 8)
  EXPECT_EQ(s.scan.canvasHeight(), 1450);

  // The gallery: busy while choosing, then the crop step.
  s.scan.FileOpenPop();
  EXPECT_TRUE(s.scan.popOpenPhoto());
  s.sources->gallery.push_back(FileAnswer(s.picture("page.jpg", test::PageJpeg(420, 580))));
  s.scan.SelectPhoto();
  // SelectPhoto returns before the picture is there, so the busy state and the loading text can be
  // seen until WaitAcquired lets the events run.
  EXPECT_TRUE(s.scan.busy());
  EXPECT_EQ(s.scan.statusText(), QStringLiteral(" Loading..."));
  EXPECT_EQ(s.scan.statusColor(), QStringLiteral("#444444"));
  EXPECT_EQ(s.scan.camMethod(), PictureMethod::Gallery);
  ASSERT_TRUE(WaitAcquired(s.scan));
  EXPECT_FALSE(s.scan.busy());
  EXPECT_FALSE(s.scan.popOpenPhoto());
  EXPECT_TRUE(s.scan.popCrop());
  EXPECT_EQ(s.scan.statusText(), QStringLiteral("Photo Crop"));
  EXPECT_EQ(s.scan.statusColor(), QStringLiteral("#444444"));
  EXPECT_TRUE(s.scan.saveEnabled());
  EXPECT_FALSE(s.scan.hasPlaceholder());
  // The 420 x 580 picture gets the 595 x 842 canvas, and its own size is kept within it.
  EXPECT_EQ(s.scan.editor()->scan_width, 595);
  EXPECT_EQ(s.scan.editor()->scan_height, 842);
  // The width sets the scale: 996 / 595 is about 1.674, which makes the canvas about 1409 high,
  // below the 1450 available.
  EXPECT_DOUBLE_EQ(s.scan.displayScale(), 996.0 / 595);
  // The canvas as shown: its display size, the page centred on white.
  const QImage& shown = s.scan.displayImage();
  // Written as the same product and cast, so that rounding down gives the same whole number as in
  // the controller.
  EXPECT_EQ(shown.width(), static_cast<int>(595 * (996.0 / 595)));
  EXPECT_EQ(shown.height(), static_cast<int>(842 * (996.0 / 595)));
  // The margin on each side is (595 - 420) / 2 = 87.5, about 15 % of the width, so 2 % lies well
  // inside it.
  EXPECT_EQ(PixelOf(shown, 0.02, 0.5), QColor(Qt::white));  // the page is 420 of 595 wide
  EXPECT_LT(PixelOf(shown, 0.5, 0.5).red(), 250);

  // Crop: a preview cuts the top (white shows), changing the edge applies it.
  const QImage before = s.scan.displayImage();
  s.scan.cropSliderReleased(300);  // top edge: 30 % of the page height
  // The page's top is at (842 - 580) / 2 = 131, or 0.16 of the canvas. Cutting 30 % of 580 moves
  // it to 305, or 0.36, so 0.22 lies in the strip just cut.
  EXPECT_EQ(PixelOf(s.scan.displayImage(), 0.5, 0.22), QColor(Qt::white));
  // Moving to another edge makes the previewed cut final, puts the slider back to 0 for the new
  // edge and clears the pending rectangle.
  s.scan.cropEdgeChosen(2);
  EXPECT_EQ(s.scan.cropSlider(), 0);
  EXPECT_EQ(s.scan.cropEdge(), 2);
  EXPECT_FALSE(s.scan.editor()->Croprect.has_value());

  // Done: the magic filter 1 runs after its timer, controls disabled until then.
  s.scan.SetCropFun();
  EXPECT_FALSE(s.scan.popCrop());
  EXPECT_TRUE(s.scan.popHDR());
  EXPECT_EQ(s.scan.statusText(), QStringLiteral("Working..."));
  EXPECT_EQ(s.scan.statusColor(), QStringLiteral("#449944"));
  EXPECT_TRUE(s.scan.busy());
  EXPECT_FALSE(s.scan.hdrControlsEnabled());
  EXPECT_TRUE(s.scan.magicTimerActive());
  // Both calls fall between the start of the timer and the run. If either took effect, the index
  // would change or the pop-up would close with the filter still due.
  s.scan.magicChosen(5);  // disabled: ignored
  s.scan.cmd_HDROK();     // disabled: ignored
  EXPECT_EQ(s.scan.magicIndex(), 1);
  EXPECT_TRUE(s.scan.popHDR());
  ASSERT_TRUE(WaitMagicRun(s.scan));
  EXPECT_EQ(s.scan.statusText(), QStringLiteral("Magic Filters"));
  EXPECT_EQ(s.scan.statusColor(), QStringLiteral("#444444"));
  EXPECT_FALSE(s.scan.busy());
  // The paper's background is cut away (transparent, white on the canvas).
  EXPECT_EQ(s.scan.editor()->EditdisplayBitmap->bitmap.at(1, 1) >> 24, 0u);

  // Another strength keeps the filter.
  s.scan.magicSliderReleased(60);
  // A new strength starts another timed run, so the controls are disabled again and the test has
  // to wait once more.
  EXPECT_FALSE(s.scan.hdrControlsEnabled());
  ASSERT_TRUE(WaitMagicRun(s.scan));
  EXPECT_EQ(s.scan.magicIndex(), 1);
  EXPECT_EQ(s.scan.magicSlider(), 60);

  // Scale, then done.
  s.scan.cmd_HDROK();
  EXPECT_FALSE(s.scan.popHDR());
  EXPECT_TRUE(s.scan.popSizePhoto());
  EXPECT_EQ(s.scan.statusText(), QStringLiteral("Scale"));
  EXPECT_EQ(s.scan.statusColor(), QStringLiteral("#666666"));
  // temp_BitmapData is held through the magic step and dropped by cmd_HDROK; a new picture fills
  // it again.
  EXPECT_FALSE(s.scan.editor()->temp_BitmapData.has_value());
  const double wmax = s.scan.sizeWMax(), hmax = s.scan.sizeHMax();
  // 595 / 420 * 100 is about 141.7, the percentage at which the page is as wide as the canvas. The
  // width slider starts at that maximum.
  EXPECT_NEAR(wmax, 595.0 / 420 * 100, 0.5);  // the page fills the canvas
  EXPECT_EQ(s.scan.sizeW(), wmax);
  s.scan.sizeSlidersReleased(100, hmax);
  // At 100 % the page is 420 wide again and centred, so x is 87.5.
  EXPECT_DOUBLE_EQ(s.scan.editor()->EditdisplayBitmap->x, (595 - 420) / 2.0);
  s.scan.sizeDone();
  EXPECT_FALSE(s.scan.popSizePhoto());
  EXPECT_EQ(s.scan.statusText(), QStringLiteral("A4 Scan ( Single Page )"));
  EXPECT_EQ(s.scan.statusColor(), QStringLiteral("#666666"));

  // A grey colour effect shows on the canvas.
  s.scan.ColorOpenPop();
  EXPECT_TRUE(s.scan.popColor());
  s.scan.colorEffectChosen(4);
  EXPECT_EQ(s.scan.colorValue(), 33);
  const QColor grey = PixelOf(s.scan.displayImage(), 0.5, 0.45);
  // Equal red, green and blue show that the effect reaches the displayed image.
  EXPECT_EQ(grey.red(), grey.green());
  EXPECT_EQ(grey.green(), grey.blue());

  // Save: "Photo.jpg" at the canvas size, and the save screen with the ScanResult.
  s.scan.SaveCamera();
  // Saving empties the editor; what follows works from the file and the data map.
  EXPECT_FALSE(s.scan.hasPage());
  const auto photo = s.lib.storage.PrivateFile("Photo.jpg");
  const DecodedImage saved = DecodeImageFile(photo);
  ASSERT_TRUE(saved.ok());
  // The file has the canvas size, not the display size of about 996 x 1409.
  EXPECT_EQ(saved.bitmap.width(), 595);
  EXPECT_EQ(saved.bitmap.height(), 842);
  ASSERT_EQ(push.count(), 2);
  EXPECT_EQ(push[1][0].toUrl().toString(), QStringLiteral("qrc:/QuarvelApp/qml/Scanner/SaveToDatabaseScreen.qml"));
  const QVariantMap result = push[1][1].toMap();
  EXPECT_EQ(result.value("scan_width").toInt(), 595);
  EXPECT_EQ(result.value("scan_height").toInt(), 842);
  EXPECT_EQ(result.value("File_Type").toString(), QStringLiteral("Single"));
  EXPECT_EQ(result.value("PageNum").toInt(), 0);
  // Read now, because a successful save removes the working file and the bytes are compared below.
  const std::string photo_bytes = quarvel::test::ReadFile(photo);

  // The save screen: name, folder, cmd_add.
  SaveToDatabase save;
  save.setApp(s.app.get());
  save.setScreenData(result);
  // Comes last, as in QML, where componentComplete runs once the properties are set.
  save.componentComplete();
  // A single page arrives with PageNum 0 and is shown, and later recorded, as 1.
  EXPECT_EQ(save.pageNumText(), QStringLiteral("Number of Pages 1"));
  EXPECT_TRUE(save.addEnabled());
  // Guards the folder index 1 chosen below.
  ASSERT_GE(save.folderNames().size(), 2);
  save.setFileName(QStringLiteral("Receipt"));
  save.setFolderIndex(1);
  ASSERT_TRUE(save.cmd_next());
  EXPECT_EQ(save.completionText(), QStringLiteral("The File has been added successfully"));
  EXPECT_EQ(save.completionColor(), QStringLiteral("#449944"));
  // Back on the home screen, the same one, which shows the new figures (below).
  ASSERT_EQ(pop.count(), 1);
  EXPECT_EQ(pop[0][0].toInt(), 1);
  EXPECT_EQ(s.app->stackDepth(), 1);
  EXPECT_EQ(s.app->screenAt(0), &home);

  RecordStore store(s.lib.storage);
  const auto rows = test::Documents(s.lib.storage);
  ASSERT_EQ(rows.size(), 1u);
  const DocumentRecord& r = rows.front();
  EXPECT_EQ(r.File_Name, "Receipt");
  EXPECT_EQ(r.File_Folder, store.Get_Folder_category()[1].iddir);
  EXPECT_EQ(r.File_Type, "Single");
  EXPECT_EQ(r.File_Quality, "72");
  EXPECT_EQ(r.scan_width, "595");
  EXPECT_EQ(r.num_pages, "1");
  EXPECT_EQ(r.File_Size, std::to_string(photo_bytes.size()));
  // The stored JPG is the working file byte for byte, so the save does not encode the picture
  // again.
  EXPECT_EQ(quarvel::test::ReadFile(store.JpgPath(r.File_ID)), photo_bytes);
  const QString pdf = test::Path(store.PdfPath(r.File_ID));
  EXPECT_EQ(test::Qpdf({QStringLiteral("--check"), pdf}).first, 0);
  EXPECT_EQ(test::Qpdf({QStringLiteral("--show-npages"), pdf}).second, QStringLiteral("1"));
  EXPECT_TRUE(files::Exists(s.lib.storage.DocumentsFile("ScannerPDF/FilesDB.dat")));
  EXPECT_TRUE(files::Exists(s.lib.storage.DocumentsFile("ScannerPDF/FolderDB.dat")));
  // The working file goes once the document is stored; the failed-write test shows it staying
  // otherwise.
  EXPECT_FALSE(files::Exists(photo));

  // Formatted through the locale, since the decimal sign may differ between machines. A photo of
  // 52429 bytes gives 0.05.
  const QString figure = QLocale().toString(photo_bytes.size() / 1024.0 / 1024.0, 'f', 2);
  EXPECT_EQ(home.lbSpaceDocuments(), QStringLiteral("My Documents ") + figure + QStringLiteral(" MB"));
  QuarvelHomeView again;
  again.setApp(s.app.get());
  again.componentComplete();
  // The home screen that stayed open has refreshed itself to the figure that a newly built one
  // reads from the library.
  EXPECT_EQ(again.lbSpaceDocuments(), home.lbSpaceDocuments());
}

TEST(PaperOnePageScan, SaveRendersWhatTheCanvasShowsAtItsTier) {
  struct Case {
    int w, h;
    int scan_w, scan_h;
  };
  // Both pictures lie on their side and are turned upright. 500 x 400 becomes 400 x 500 and fits
  // 595 x 842; 800 x 600 becomes 600 x 800, wider than 595, and gets 793 x 1122.
  for (const Case c : {Case{500, 400, 595, 842}, Case{800, 600, 793, 1122}}) {
    PaperScreen s;
    QSignalSpy push(s.app.get(), &Quarvel::stackPush);
    ASSERT_TRUE(s.load(s.picture("p.jpg", test::PageJpeg(c.w, c.h))));
    // Saved straight after placing: the picture turned upright, centred on white.
    s.scan.SaveCamera();
    const DecodedImage saved = DecodeImageFile(s.lib.storage.PrivateFile("Photo.jpg"));
    ASSERT_TRUE(saved.ok());
    EXPECT_EQ(saved.bitmap.width(), c.scan_w);
    EXPECT_EQ(saved.bitmap.height(), c.scan_h);
    // The mask drops alpha. Even the wider page leaves a margin of (793 - 600) / 2 = 96 pixels, so
    // (2, 2) is background.
    EXPECT_EQ(saved.bitmap.at(2, 2) & 0xFFFFFF, 0xFFFFFFu) << c.w;
    const Pixel centre = saved.bitmap.at(c.scan_w / 2, c.scan_h / 2);
    EXPECT_LT(RedOf(centre), 250) << c.w;
    ASSERT_EQ(push.count(), 1);
    EXPECT_EQ(push[0][1].toMap().value("scan_width").toInt(), c.scan_w);
    EXPECT_EQ(push[0][1].toMap().value("scan_height").toInt(), c.scan_h);
  }
}

TEST(PaperOnePageScan, WithoutAPageNothingIsSavedAndTheStepsLeaveTheCanvasAlone) {
  PaperScreen s;
  QSignalSpy push(s.app.get(), &Quarvel::stackPush);
  const auto photo = s.lib.storage.PrivateFile("Photo.jpg");
  // The marker text shows both an overwritten and a deleted file, which a check for existence
  // would not.
  quarvel::test::WriteFile(photo, "older page");
  s.scan.SaveCamera();
  EXPECT_EQ(push.count(), 0);
  EXPECT_EQ(quarvel::test::ReadFile(photo), "older page");

  s.scan.ColorOpenPop();
  EXPECT_FALSE(s.scan.popColor());
  EXPECT_EQ(s.scan.statusText(), QStringLiteral("no image in editor"));

  // A page placed, the crop pop-up open, then another acquisition cancelled: the page is
  // gone, and the crop controls leave the missing page alone.
  ASSERT_TRUE(s.load(s.picture("p.jpg", test::PageJpeg(300, 400))));
  // A cancelled choice has no path. It still ends the acquisition, so the wait below succeeds
  // although no page is placed.
  s.sources->gallery.push_back({PictureAnswer::What::Cancel, {}});
  s.scan.SelectPhoto();
  ASSERT_TRUE(WaitAcquired(s.scan));
  EXPECT_TRUE(s.scan.popCrop());
  EXPECT_FALSE(s.scan.hasPage());
  // Taken before the controls are used; an equal value afterwards shows that none of the four
  // calls touched the canvas.
  const int revision = s.scan.canvasRevision();
  s.scan.cropSliderReleased(200);
  s.scan.SetCropFun();
  s.scan.magicChosen(2);
  s.scan.sizeSlidersReleased(50, 50);
  EXPECT_EQ(s.scan.statusText(), QStringLiteral("no image in editor"));
  EXPECT_EQ(s.scan.canvasRevision(), revision);
  // SetCropFun and magicChosen start no run without a page, so nothing is left to fire later.
  EXPECT_FALSE(s.scan.magicTimerActive());
  EXPECT_TRUE(s.scan.hasPlaceholder());
}

TEST(PaperOnePageScan, MagicRunDueAfterThePageWasDiscardedTouchesNothing) {
  PaperScreen s;
  ASSERT_TRUE(s.load(s.picture("p.jpg", test::PageJpeg(300, 400))));
  s.scan.SetCropFun();
  ASSERT_TRUE(s.scan.magicTimerActive());
  // Back within the 100 ms: the page is gone, the run is called off.
  QSignalSpy pop(s.app.get(), &Quarvel::stackPop);
  // The scan screen needs an entry on the stack, or BackBtn would have nothing to pop.
  s.app->pushScreen(QStringLiteral("PaperOnePageScan"));
  s.scan.BackBtn();
  EXPECT_FALSE(s.scan.hasPage());
  EXPECT_EQ(pop.count(), 1);
  // The run is called off: its timer stopped (or, were it still due, it has fired by now).
  EXPECT_FALSE(s.scan.magicTimerActive());
  // Ends at once when the timer has stopped. The posted events are then handled, so that a run
  // already queued would show its effect before the checks below.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !s.scan.magicTimerActive(); }, 10000));
  ASSERT_TRUE(test::ProcessPostedEvents());
  EXPECT_FALSE(s.scan.hasPage());
  EXPECT_TRUE(s.scan.hasPlaceholder());
  EXPECT_FALSE(files::Exists(s.lib.storage.PrivateFile("Photo.jpg")));
}

TEST(PaperOnePageScan, ANewPictureInALaterStepStartsTheCropAgain) {
  PaperScreen s;
  ASSERT_TRUE(s.load(s.picture("p.jpg", test::PageJpeg(300, 400))));
  s.scan.SetCropFun();
  ASSERT_TRUE(WaitMagicRun(s.scan));
  s.scan.cmd_HDROK();
  // Sets an effect on the first page, so that its absence on the second one proves a reset.
  s.scan.colorEffectChosen(4);
  ASSERT_TRUE(s.scan.popSizePhoto());
  // Arrives during the scale step. The status goes back to the crop, and the larger picture also
  // changes the tier to 793.
  ASSERT_TRUE(s.load(s.picture("q.jpg", test::PageJpeg(800, 600))));
  EXPECT_EQ(s.scan.statusText(), QStringLiteral("Photo Crop"));
  EXPECT_TRUE(s.scan.popCrop());
  EXPECT_TRUE(s.scan.popSizePhoto());  // shown pop-ups of later steps stay shown
  EXPECT_EQ(s.scan.editor()->scan_width, 793);
  EXPECT_EQ(s.scan.editor()->ColorEffect(), nullptr);  // the new page has no effect
  // The new page has its working data back, which cmd_HDROK had dropped for the first one; the
  // magic step below needs a fresh start.
  EXPECT_TRUE(s.scan.editor()->temp_BitmapData.has_value());
  // The scale controls wait for their step: the new page keeps its fitted size.
  s.scan.sizeSlidersReleased(50, 50);
  // Still 1, so the 50 % was ignored even though the scale pop-up is visible: the current step
  // decides, not the pop-up.
  EXPECT_EQ(s.scan.editor()->EditdisplayBitmap->scale_x, 1);
  // The steps can be walked again from the crop for the new page.
  s.scan.SetCropFun();
  EXPECT_TRUE(s.scan.popHDR());
  ASSERT_TRUE(WaitMagicRun(s.scan));
}

TEST(PaperOnePageScan, EachChangeSignalsTheGroupsItTouchedOnce) {
  PaperScreen s;
  test::GroupSpy spy(s.scan);
  // Wrapped in a lambda returning void, which ASSERT_TRUE needs and which fits the act field.
  const auto run = [&] { ASSERT_TRUE(WaitMagicRun(s.scan)); };
  using G = test::GroupCounts;
  // The order matters, as each step starts from the state the last one left. Groups not named
  // count 0, so an extra signal fails as much as a lacking one. Loading counts busy twice, on and
  // off; a filter splits this over two steps, once when the run is scheduled and once when it is
  // done.
  struct Step {
    const char* what;
    std::function<void()> act;
    G expected;
  } steps[] = {
      {"a step without a page: the status says so", [&] { s.scan.magicChosen(2); }, G{.status = 1}},
      {"again: the status already says so", [&] { s.scan.cropSliderReleased(100); }, G{}},
      {"the open-photo pop-up", [&] { s.scan.FileOpenPop(); }, G{.popups = 1}},
      {"a picture: loading, then placed", [&] { ASSERT_TRUE(s.load(s.picture("p.jpg", test::PageJpeg(300, 400)))); },
       G{.page = 1, .status = 2, .popups = 1, .busy = 2, .acquisition = 1}},
      {"crop slider", [&] { s.scan.cropSliderReleased(200); }, G{.page = 1}},
      {"crop edge", [&] { s.scan.cropEdgeChosen(2); }, G{.page = 1}},
      {"crop done, the magic run due", [&] { s.scan.SetCropFun(); }, G{.page = 1, .status = 1, .popups = 1, .busy = 1}},
      {"the run", run, G{.page = 1, .status = 1, .busy = 1}},
      {"another filter", [&] { s.scan.magicChosen(3); }, G{.page = 1, .status = 1, .busy = 1}},
      {"its run", run, G{.page = 1, .status = 1, .busy = 1}},
      {"another strength", [&] { s.scan.magicSliderReleased(50); }, G{.page = 1, .status = 1, .busy = 1}},
      {"its run", run, G{.page = 1, .status = 1, .busy = 1}},
      {"magic done", [&] { s.scan.cmd_HDROK(); }, G{.page = 1, .status = 1, .popups = 1}},
      {"scale", [&] { s.scan.sizeSlidersReleased(80, 80); }, G{.page = 1}},
      {"scale done: the status and a pop-up, not the page", [&] { s.scan.sizeDone(); }, G{.status = 1, .popups = 1}},
      {"the colour pop-up", [&] { s.scan.ColorOpenPop(); }, G{.popups = 1}},
      {"a colour effect", [&] { s.scan.colorEffectChosen(4); }, G{.page = 1}},
      {"colour sliders", [&] { s.scan.colorSlidersReleased(20, 10); }, G{.page = 1}},
      {"the colour pop-up closes", [&] { s.scan.colorClose(); }, G{.popups = 1}},
      {"and once more: nothing changes", [&] { s.scan.colorClose(); }, G{}},
  };
  for (const auto& step : steps) {
    step.act();
    // Taken once after each step, so that the counts belong to that step alone.
    EXPECT_EQ(spy.take(), step.expected) << step.what;
  }
}

TEST(PaperOnePageScan, OpenPhotoButtonTogglesItsPopUp) {
  PaperScreen s;
  s.scan.FileOpenPop();
  EXPECT_TRUE(s.scan.popOpenPhoto());
  // A second tap closes the pop-up here, whereas on the multi-page screen it stays open.
  s.scan.FileOpenPop();
  EXPECT_FALSE(s.scan.popOpenPhoto());
}

// ---- the save-document screen ----

struct SaveScreen {
  // The order of the members matters: app is built from lib.storage, and save is destroyed first,
  // then app, then the library they use.
  quarvel::test::TempLibrary lib;
  std::unique_ptr<Quarvel> app = test::MakeApp(lib.storage);
  SaveToDatabase save;
  // Kept apart from construction so that a test can first put the working file, or an obstacle, in
  // place.
  void start(QVariantMap data) {
    save.setApp(app.get());
    save.setScreenData(data);
    save.componentComplete();
  }
};

// The data map that the paper scan screen hands over for a page of the 595 x 842 tier.
QVariantMap Single() { return {{"scan_width", 595}, {"scan_height", 842}, {"File_Type", "Single"}, {"PageNum", 0}}; }

TEST(SaveToDatabase, RefusesBadNamesAndChangesNothing) {
  SaveScreen s;
  // A valid working file, so that the name is the sole reason for each refusal.
  quarvel::test::WriteFile(s.lib.storage.PrivateFile("Photo.jpg"), test::PageJpeg(64, 64));
  s.start(Single());
  QSignalSpy focus(&s.save, &SaveToDatabase::focusNameInput), pop(s.app.get(), &Quarvel::stackPop);
  struct Case {
    const char* name;
    bool focus;
  };
  // The first three names are too short and send the focus back to the input. The third is one
  // character in two UTF-8 bytes, so the length is counted in characters. The last two are long
  // enough but hold characters that are not allowed, and the focus stays where it is.
  for (const Case c :
       {Case{"", true}, Case{"a", true}, Case{"\xC3\xA9", true}, Case{"a=b", false}, Case{"<doc>", false}}) {
    // The spy adds up over the loop, so it is emptied for each name.
    focus.clear();
    s.save.setFileName(QString::fromUtf8(c.name));
    EXPECT_FALSE(s.save.cmd_next()) << c.name;
    EXPECT_EQ(s.save.completionText(), QStringLiteral("Invalid file name")) << c.name;
    EXPECT_EQ(s.save.completionColor(), QStringLiteral("#ff4444")) << c.name;
    EXPECT_EQ(focus.count(), c.focus ? 1 : 0) << c.name;
  }
  EXPECT_EQ(pop.count(), 0);
  EXPECT_TRUE(test::Documents(s.lib.storage).empty());
  EXPECT_TRUE(files::Exists(s.lib.storage.PrivateFile("Photo.jpg")));
}

TEST(SaveToDatabase, MissingWorkingFileDisablesTheSave) {
  SaveScreen s;
  // No page file exists for this result, which the screen notices in componentComplete, before any
  // name is given.
  s.start({{"scan_width", 793}, {"scan_height", 1122}, {"File_Type", "Multi"}, {"PageNum", 3}});
  EXPECT_FALSE(s.save.addEnabled());
  EXPECT_EQ(s.save.completionText(), QStringLiteral("An unexpected error .Try again"));
  EXPECT_EQ(s.save.completionColor(), QStringLiteral("#ff4444"));
  EXPECT_EQ(s.save.pageNumText(), QStringLiteral("Number of Pages 3"));
  EXPECT_TRUE(s.save.dirSaveText().startsWith(QStringLiteral("Local Backup ")));
  EXPECT_TRUE(s.save.dirSaveText().endsWith(QStringLiteral("ScannerPDF")));
  s.save.setFileName(QStringLiteral("Notes"));
  // Calling it despite the disabled button must still store nothing; the result itself is not
  // checked.
  s.save.cmd_next();
  EXPECT_TRUE(test::Documents(s.lib.storage).empty());
}

TEST(SaveToDatabase, FailedWriteKeepsTheWorkingFileAndTheScreen) {
  SaveScreen s;
  quarvel::test::WriteFile(s.lib.storage.PrivateFile("Photo.jpg"), test::PageJpeg(64, 64));
  // The documents area cannot be created: a file stands where its folder should be.
  quarvel::test::WriteFile(s.lib.storage.documents_dir / "ScannerJPG", "not a folder");
  s.start(Single());
  QSignalSpy pop(s.app.get(), &Quarvel::stackPop);
  s.save.setFileName(QStringLiteral("Receipt"));
  // True although the write fails: the result says that the name was accepted, and the failure is
  // told by the completion text and its colour.
  EXPECT_TRUE(s.save.cmd_next());
  EXPECT_EQ(s.save.completionColor(), QStringLiteral("#994444"));
  EXPECT_FALSE(s.save.completionText().isEmpty());
  EXPECT_EQ(pop.count(), 0);
  // The scan is not lost: its file and the screen both stay, and no record points to a document
  // that was not written.
  EXPECT_TRUE(files::Exists(s.lib.storage.PrivateFile("Photo.jpg")));
  EXPECT_TRUE(test::Documents(s.lib.storage).empty());
}

TEST(SaveToDatabase, LeavingClearsToTheHomeScreen) {
  SaveScreen s;
  s.app->pushScreen(QStringLiteral("PaperOnePageScan"));
  s.app->pushScreen(QStringLiteral("SaveToDatabase"), Single());
  s.start(Single());
  QSignalSpy pop(s.app.get(), &Quarvel::stackPop), clear(s.app.get(), &Quarvel::stackClear);
  // From depth 3 a single stackPop leads straight to the home screen, past the scan screen, whose
  // page has already been handed over.
  s.save.BackBtn();
  EXPECT_EQ(pop.count(), 1);
  EXPECT_EQ(s.app->stackDepth(), 1);
  s.app->pushScreen(QStringLiteral("SaveToDatabase"), Single());
  // ScanWin reaches the home screen by stackClear instead, so it is counted by the other spy.
  s.save.ScanWin();
  EXPECT_EQ(clear.count(), 1);
  EXPECT_EQ(s.app->stackDepth(), 1);
  EXPECT_EQ(s.app->screenTypeAt(0), QStringLiteral("QuarvelHomeView"));
}

}  // namespace
}  // namespace quarvel::app
