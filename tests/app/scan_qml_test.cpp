// The real QML of the scan screens and the save screen on the offscreen platform, as started
// with --device 1080x1920@480: a page walked through the visible controls, with a screenshot
// of each step saved as an artifact.
#include <gtest/gtest.h>

#include <QDir>
#include <QQmlContext>
#include <QQmlExpression>
#include <QQuickItem>

#include "runtime.hpp"
#include "scan_fixture.hpp"
#include "screens/paper_multi_page_scan.hpp"
#include "screens/photo_one_page_scan.hpp"
#include "self_test.hpp"
#include "test_support.hpp"
#include "window_fixture.hpp"

namespace quarvel::app {
namespace {

class ScanWindow : public test::AppWindowTest<> {
 protected:
  void SetUp() override {
    sources = std::make_shared<ScriptedPictureSources>();
    PictureSources::SetCurrent(sources);
    StartApp(QStringLiteral("1080x1920@480"));
  }
  void TearDown() override {
    AppWindowTest::TearDown();
    PictureSources::SetCurrent(nullptr);
  }

  // Clicks an item at a fraction of its width (the middle by default).
  void click(const char* name, double fx = 0.5) {
    QQuickItem* target = item(name);
    ASSERT_NE(target, nullptr) << name;
    ASSERT_TRUE(target->isEnabled()) << name;
    const QPointF p = target->mapToScene(QPointF(target->width() * fx, target->height() / 2));
    QTest::mouseClick(window(), Qt::LeftButton, Qt::NoModifier, p.toPoint());
  }
  // Taps a slider's track at a fraction of its length: the value moves there, and the
  // release acts.
  void tapSlider(const char* name, double fraction) {
    QQuickItem* s = item(name);
    ASSERT_NE(s, nullptr) << name;
    const double left = s->property("leftPadding").toDouble();
    const double avail = s->property("availableWidth").toDouble();
    const QPointF p = s->mapToScene(QPointF(left + avail * fraction, s->height() / 2));
    QTest::mouseClick(window(), Qt::LeftButton, Qt::NoModifier, p.toPoint());
  }
  void typeText(const char* s) {
    for (; *s; ++s) QTest::keyClick(window(), *s);
  }
  bool shown(const char* name) const {
    QQuickItem* i = item(name);
    return i && i->isVisible();
  }
  void shot(const QString& name) { SaveShot(name); }
  std::filesystem::path picture(const std::string& name, const std::string& bytes) {
    const auto p = lib.root / name;
    quarvel::test::WriteFile(p, bytes);
    return p;
  }
  template <class T>
  T* controller(const char* name) const {
    return qobject_cast<T*>(find(name));
  }

  std::shared_ptr<ScriptedPictureSources> sources;
};

constexpr int kWait = 30000;

TEST_F(ScanWindow, OnePageWalksThroughTheVisibleControlsIntoTheLibrary) {
  sources->gallery.push_back(test::FileAnswer(picture("page.jpg", test::PageJpeg(480, 640))));
  click("cmd_paperOnePage");
  ASSERT_TRUE(QTest::qWaitFor([&] { return onScreen("PaperOnePageScanWin"); }, kWait));
  auto* scan = controller<ScanScreen>("PaperOnePageScan");
  ASSERT_NE(scan, nullptr);
  EXPECT_TRUE(shown("a4_text"));
  EXPECT_EQ(text("status_text"), QStringLiteral("A4 Scan"));
  EXPECT_NEAR(item("Editdisplay")->width(), 996, 0.5);
  shot(QStringLiteral("scan_1_start"));

  click("cmd_OpenPhoto");
  ASSERT_TRUE(shown("PopOpenPhoto"));
  // The slide-in: from half the stage width off to the left, to 0.
  EXPECT_LT(item("PopOpenPhoto")->x(), 0);
  EXPECT_GE(item("PopOpenPhoto")->x(), -540);
  ASSERT_TRUE(QTest::qWaitFor([&] { return item("PopOpenPhoto")->x() == 0; }, kWait));
  shot(QStringLiteral("scan_2_open_photo"));
  click("cmd_Gallery");
  ASSERT_TRUE(QTest::qWaitFor([&] { return shown("PopCrop"); }, kWait));
  EXPECT_FALSE(shown("PopOpenPhoto"));
  EXPECT_FALSE(shown("a4_text"));
  EXPECT_EQ(text("status_text"), QStringLiteral("Photo Crop"));
  EXPECT_EQ(item("status_text")->property("color").value<QColor>(), QColor(0x44, 0x44, 0x44));
  EXPECT_NEAR(item("Editdisplay")->height(), 842 * (996.0 / 595), 1.0);
  shot(QStringLiteral("scan_3_crop"));

  // A tap on the crop slider's track previews the cut; another edge applies it.
  const int before = scan->canvasRevision();
  tapSlider("PopCrop_Slider_slider", 0.5);
  ASSERT_TRUE(QTest::qWaitFor([&] { return scan->canvasRevision() > before; }, kWait));
  EXPECT_NEAR(scan->cropSlider(), 200, 1.0);
  EXPECT_TRUE(scan->editor()->Croprect.has_value());
  shot(QStringLiteral("scan_4_crop_preview"));
  click("PopCrop_List_3");
  ASSERT_TRUE(QTest::qWaitFor([&] { return scan->cropEdge() == 3; }, kWait));
  EXPECT_FALSE(scan->editor()->Croprect.has_value());

  click("cmd_CropDone");
  ASSERT_TRUE(QTest::qWaitFor([&] { return shown("PopHDR"); }, kWait));
  EXPECT_FALSE(item("cmd_HDROK")->isEnabled());
  EXPECT_TRUE(shown("myBusyIndicator"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return item("cmd_HDROK")->isEnabled(); }, kWait));
  EXPECT_FALSE(shown("myBusyIndicator"));
  EXPECT_EQ(text("status_text"), QStringLiteral("Magic Filters"));
  shot(QStringLiteral("scan_5_magic_filter"));
  click("PopHDR_List_0");
  ASSERT_TRUE(QTest::qWaitFor([&] { return scan->magicIndex() == 0 && item("cmd_HDROK")->isEnabled(); }, kWait));
  tapSlider("PopHDR_Slider_slider", 0.3);
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return std::abs(scan->magicSlider() - 30) < 1.5 && item("cmd_HDROK")->isEnabled(); }, kWait));

  click("cmd_HDROK");
  ASSERT_TRUE(QTest::qWaitFor([&] { return shown("PopSizePhoto"); }, kWait));
  EXPECT_EQ(text("status_text"), QStringLiteral("Scale"));
  tapSlider("SizePhotoWSlider_slider", 0.5);
  ASSERT_TRUE(QTest::qWaitFor([&] { return scan->sizeW() < scan->sizeWMax() - 1; }, kWait));
  shot(QStringLiteral("scan_6_scale"));
  click("cmd_SizeDone");
  ASSERT_TRUE(QTest::qWaitFor([&] { return !shown("PopSizePhoto"); }, kWait));
  EXPECT_EQ(text("status_text"), QStringLiteral("A4 Scan ( Single Page )"));

  click("cmd_Color");
  ASSERT_TRUE(QTest::qWaitFor([&] { return shown("PopColor"); }, kWait));
  click("List_EffectsColorMatrixFilter_2");
  ASSERT_TRUE(QTest::qWaitFor([&] { return scan->colorIndex() == 2; }, kWait));
  tapSlider("ColorMatrixFilter_value_slider", 0.9);
  ASSERT_TRUE(QTest::qWaitFor([&] { return scan->colorValue() >= 6; }, kWait));
  shot(QStringLiteral("scan_7_colour"));
  click("cmd_ColorClose");
  ASSERT_TRUE(QTest::qWaitFor([&] { return !shown("PopColor"); }, kWait));

  click("cmd_Save");
  ASSERT_TRUE(QTest::qWaitFor([&] { return onScreen("SaveToDatabaseWin"); }, kWait));
  EXPECT_EQ(text("lb_PageNum"), QStringLiteral("Number of Pages 1"));
  EXPECT_TRUE(text("lb_dir_save").startsWith(QStringLiteral("Local Backup ")));
  EXPECT_TRUE(item("cmd_add")->isEnabled());
  shot(QStringLiteral("save_1_start"));

  // A one-letter name is refused; the focus goes to the input.
  click("File_name_input");
  typeText("R");
  click("cmd_add");
  ASSERT_TRUE(QTest::qWaitFor([&] { return text("lb_Completion") == QLatin1String("Invalid file name"); }, kWait));
  EXPECT_EQ(item("lb_Completion")->property("color").value<QColor>(), QColor(0xff, 0x44, 0x44));
  EXPECT_TRUE(item("File_name_input")->hasActiveFocus());
  shot(QStringLiteral("save_2_refused"));
  typeText("eceipt");
  QTest::keyClick(window(), Qt::Key_Return);  // Enter takes the focus away
  EXPECT_FALSE(item("File_name_input")->hasActiveFocus());
  click("Folder_List_1");
  shot(QStringLiteral("save_3_named"));
  click("cmd_add");
  ASSERT_TRUE(QTest::qWaitFor([&] { return onScreen("ScannerHome"); }, kWait));

  const auto rows = test::Documents(lib.storage);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].File_Name, "Receipt");
  // The ScanResult reached the save screen with the push.
  EXPECT_EQ(rows[0].File_Type, "Single");
  EXPECT_EQ(rows[0].File_Quality, "72");
  EXPECT_EQ(rows[0].scan_height, "842");
  EXPECT_EQ(rows[0].File_Folder, RecordStore(lib.storage).Get_Folder_category()[1].iddir);
  EXPECT_NE(text("lb_SpaceDocuments"), QStringLiteral("My Documents 0.00 MB"));
  EXPECT_FALSE(files::Exists(lib.storage.PrivateFile("Photo.jpg")));
  shot(QStringLiteral("save_4_home"));
}

TEST_F(ScanWindow, MultiPageAndPhotoScreensLoadAndTakeAPicture) {
  sources->gallery.push_back(test::FileAnswer(picture("a.jpg", test::PageJpeg(300, 420))));
  click("cmd_paperMultiPage");
  ASSERT_TRUE(QTest::qWaitFor([&] { return onScreen("PaperMultiPageScanWin"); }, kWait));
  EXPECT_EQ(text("cmd_add"), QStringLiteral("Add Page"));
  EXPECT_FALSE(item("cmd_Save")->isEnabled());
  shot(QStringLiteral("multi_1_start"));
  click("cmd_add");
  ASSERT_TRUE(QTest::qWaitFor([&] { return shown("PopOpenPhoto"); }, kWait));
  click("cmd_Gallery");
  ASSERT_TRUE(QTest::qWaitFor([&] { return shown("PopCrop"); }, kWait));
  EXPECT_EQ(text("cmd_add"), QStringLiteral("Save Page"));
  click("cmd_CropDone");
  ASSERT_TRUE(QTest::qWaitFor([&] { return shown("cmd_HDROK") && item("cmd_HDROK")->isEnabled(); }, kWait));
  click("cmd_add");
  ASSERT_TRUE(QTest::qWaitFor([&] { return shown("PopNewPage"); }, kWait));
  shot(QStringLiteral("multi_2_new_page"));
  click("cmd_SaveAndAddPage");
  ASSERT_TRUE(QTest::qWaitFor([&] { return !shown("PopNewPage"); }, kWait));
  // The row shows its label and, once loaded, its thumbnail.
  ASSERT_TRUE(QTest::qWaitFor([&] { return shown("PageListRenderer_0"); }, kWait));
  QQuickItem* row = item("PageListRenderer_0");
  ASSERT_TRUE(QTest::qWaitFor([&] { return row->property("thumbnailShown").toBool(); }, kWait));
  EXPECT_EQ(row->findChild<QQuickItem*>(QStringLiteral("label"))->property("text").toString(),
            QStringLiteral("Page 1"));
  EXPECT_FALSE(row->findChild<QQuickItem*>(QStringLiteral("thumbnailBusy"))->isVisible());
  EXPECT_EQ(text("cmd_add"), QStringLiteral("Add Page"));
  EXPECT_TRUE(item("cmd_Save")->isEnabled());
  EXPECT_TRUE(shown("a4_text"));
  shot(QStringLiteral("multi_3_stored"));
  click("BackBtn");
  ASSERT_TRUE(QTest::qWaitFor([&] { return onScreen("ScannerHome"); }, kWait));

  sources->gallery.push_back(test::FileAnswer(picture("b.jpg", test::PageJpeg(640, 480))));
  click("cmd_photo");
  ASSERT_TRUE(QTest::qWaitFor([&] { return onScreen("PhotoOnePageScanWin"); }, kWait));
  EXPECT_TRUE(shown("PhotoIcon"));
  shot(QStringLiteral("photo_1_start"));
  click("PhotoIcon");
  ASSERT_TRUE(QTest::qWaitFor([&] { return shown("PopOpenPhoto"); }, kWait));
  click("cmd_Gallery");
  ASSERT_TRUE(QTest::qWaitFor([&] { return shown("PopHDR"); }, kWait));
  EXPECT_FALSE(shown("PhotoIcon"));
  EXPECT_EQ(text("status_text"), QStringLiteral("Magic Filters"));
  auto* photo = controller<PhotoOnePageScan>("PhotoOnePageScan");
  ASSERT_NE(photo, nullptr);
  EXPECT_EQ(photo->canvasWidth(), 640);  // a landscape photo stays landscape
  click("PhotoFilterRenderer_1");
  ASSERT_TRUE(QTest::qWaitFor([&] { return photo->recipe() == 1; }, kWait));
  shot(QStringLiteral("photo_2_recipe"));
  click("cmd_PhotoDone");
  ASSERT_TRUE(QTest::qWaitFor([&] { return !shown("PopHDR"); }, kWait));
  EXPECT_EQ(text("status_text"), QStringLiteral("Photo Scan"));
  click("cmd_Save");
  ASSERT_TRUE(QTest::qWaitFor([&] { return onScreen("SaveToDatabaseWin"); }, kWait));
  EXPECT_EQ(text("lb_PageNum"), QStringLiteral("Number of Pages 1"));
  shot(QStringLiteral("photo_3_save"));
  // The back key on the save screen clears to the home screen; the working file stays.
  QTest::keyClick(window(), Qt::Key_Back);
  ASSERT_TRUE(QTest::qWaitFor([&] { return onScreen("ScannerHome"); }, kWait));
  EXPECT_EQ(app()->stackDepth(), 1);
  EXPECT_TRUE(files::Exists(lib.storage.PrivateFile("Photo.jpg")));
  EXPECT_TRUE(test::Documents(lib.storage).empty());
}

TEST_F(ScanWindow, CameraCapturePageOpensAndCancels) {
  // A device whose camera is answered by the capture page (the viewfinder has no picture
  // here, so the shutter stays disabled).
  sources->camera_page = true;
  click("cmd_paperOnePage");
  ASSERT_TRUE(QTest::qWaitFor([&] { return onScreen("PaperOnePageScanWin"); }, kWait));
  click("cmd_OpenPhoto");
  ASSERT_TRUE(QTest::qWaitFor([&] { return shown("PopOpenPhoto"); }, kWait));
  click("cmd_Camera");
  ASSERT_TRUE(QTest::qWaitFor([&] { return shown("viewfinder") && shown("cmd_CameraCancel"); }, kWait));
  auto* scan = controller<ScanScreen>("PaperOnePageScan");
  ASSERT_NE(scan, nullptr);
  EXPECT_EQ(scan->camMethod(), PictureMethod::Camera);
  // QML names the source by the same enum.
  QQmlExpression in_qml(qmlContext(scan), scan, QStringLiteral("CamMethod === PictureMethod.Camera"));
  EXPECT_TRUE(in_qml.evaluate().toBool()) << in_qml.error().toString().toStdString();
  EXPECT_TRUE(scan->busy());
  shot(QStringLiteral("scan_camera_page"));
  QPointer<PictureSource> source = scan->pictureSource();
  click("cmd_CameraCancel");
  ASSERT_TRUE(QTest::qWaitFor([&] { return !shown("viewfinder"); }, kWait));
  EXPECT_EQ(text("status_text"), QStringLiteral("Browsing canceled"));
  EXPECT_FALSE(scan->busy());
  ASSERT_FALSE(source.isNull());
  EXPECT_EQ(source->subscriptions(), 0);
}

TEST_F(ScanWindow, CameraWithoutADeviceSaysSo) {
  // The device's own sources: this machine has no camera.
  PictureSources::SetCurrent(std::make_shared<DevicePictureSources>());
  if (DevicePictureSources::HasCamera()) GTEST_SKIP() << "a camera is attached";
  click("cmd_paperOnePage");
  ASSERT_TRUE(QTest::qWaitFor([&] { return onScreen("PaperOnePageScanWin"); }, kWait));
  click("cmd_OpenPhoto");
  ASSERT_TRUE(QTest::qWaitFor([&] { return shown("PopOpenPhoto"); }, kWait));
  click("cmd_Camera");
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return text("status_text") == QLatin1String("Camera interface is not supported."); }, kWait));
  EXPECT_EQ(item("status_text")->property("color").value<QColor>(), QColor(0xff, 0x66, 0x66));
  EXPECT_FALSE(shown("myBusyIndicator"));
  EXPECT_FALSE(shown("cameraLoader") && item("cameraLoader")->property("active").toBool());
  shot(QStringLiteral("scan_no_camera"));

  // The gallery is the file dialog; closed without a file it is a cancel.
  qunsetenv("QUARVEL_GALLERY_ANSWER");
  QObject* dialog = FindInWindow(window(), QStringLiteral("galleryDialog"), false);
  ASSERT_NE(dialog, nullptr);
  click("cmd_Gallery");
  ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->property("visible").toBool(); }, kWait));
  shot(QStringLiteral("scan_gallery_dialog"));
  QMetaObject::invokeMethod(dialog, "reject");
  ASSERT_TRUE(QTest::qWaitFor([&] { return text("status_text") == QLatin1String("Browsing canceled"); }, kWait));
  EXPECT_FALSE(shown("myBusyIndicator"));
  EXPECT_TRUE(shown("PopOpenPhoto"));  // a cancel leaves the acquire pop-up open
}

}  // namespace
}  // namespace quarvel::app
