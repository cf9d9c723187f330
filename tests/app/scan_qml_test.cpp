// The real QML of the scan screens and the save screen on the offscreen platform, as started
// with --device 1080x1920@480 (and a tablet for the Corners step): a page walked through the
// visible controls, with a screenshot of each step saved as an artifact.
#include <gtest/gtest.h>

#include <QDir>
#include <QPainter>
#include <QQmlContext>
#include <QQmlExpression>
#include <QQuickItem>
#include <array>
#include <atomic>
#include <chrono>
#include <thread>

#include "detect/page_detect.hpp"
#include "device/page_edges.hpp"
#include "runtime.hpp"
#include "scan_fixture.hpp"
#include "screens/paper_multi_page_scan.hpp"
#include "screens/photo_one_page_scan.hpp"
#include "self_test.hpp"
#include "test_support.hpp"
#include "window_fixture.hpp"

namespace quarvel::app {
namespace {

template <class Base>
class ScanWindowOf : public test::AppWindowTest<Base> {
 protected:
  void StartOn(const QString& device) {
    sources = std::make_shared<ScriptedPictureSources>();
    PictureSources::SetCurrent(sources);
    this->StartApp(device);
  }
  void TearDown() override {
    test::AppWindowTest<Base>::TearDown();
    PictureSources::SetCurrent(nullptr);
  }

  // Clicks an item at a fraction of its width (the middle by default).
  void click(const char* name, double fx = 0.5) {
    QQuickItem* target = this->item(name);
    ASSERT_NE(target, nullptr) << name;
    ASSERT_TRUE(target->isEnabled()) << name;
    const QPointF p = target->mapToScene(QPointF(target->width() * fx, target->height() / 2));
    QTest::mouseClick(this->window(), Qt::LeftButton, Qt::NoModifier, p.toPoint());
  }
  // Taps a slider's track at a fraction of its length: the value moves there, and the
  // release acts.
  void tapSlider(const char* name, double fraction) {
    QQuickItem* s = this->item(name);
    ASSERT_NE(s, nullptr) << name;
    const double left = s->property("leftPadding").toDouble();
    const double avail = s->property("availableWidth").toDouble();
    const QPointF p = s->mapToScene(QPointF(left + avail * fraction, s->height() / 2));
    QTest::mouseClick(this->window(), Qt::LeftButton, Qt::NoModifier, p.toPoint());
  }
  void typeText(const char* s) {
    for (; *s; ++s) QTest::keyClick(this->window(), *s);
  }
  bool shown(const char* name) const {
    QQuickItem* i = this->item(name);
    return i && i->isVisible();
  }
  void shot(const QString& name) { this->SaveShot(name); }
  std::filesystem::path picture(const std::string& name, const std::string& bytes) {
    const auto p = this->lib.root / name;
    quarvel::test::WriteFile(p, bytes);
    return p;
  }
  template <class T>
  T* controller(const char* name) const {
    return qobject_cast<T*>(this->find(name));
  }

  std::shared_ptr<ScriptedPictureSources> sources;
};

class ScanWindow : public ScanWindowOf<::testing::Test> {
 protected:
  void SetUp() override { StartOn(QStringLiteral("1080x1920@480")); }
};

constexpr int kWait = 30000;

TEST_F(ScanWindow, OnePageWalksThroughTheVisibleControlsIntoTheLibrary) {
  app()->setDetectPageEdges(false);  // the steps that follow a placed picture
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
  // The last two filters lie below the fold: scrolled into view, "Clean B&W" leaves only
  // opaque black marks and fully transparent ground, at the strength reset to 90.
  QMetaObject::invokeMethod(item("PopHDR_List"), "positionViewAtEnd");
  ASSERT_TRUE(QTest::qWaitFor([&] { return item("PopHDR_List_9") != nullptr; }, kWait));
  EXPECT_EQ(text("PopHDR_List_8"), QStringLiteral("Clean colour"));
  EXPECT_EQ(text("PopHDR_List_9"), QStringLiteral("Clean B&W"));
  click("PopHDR_List_9");
  ASSERT_TRUE(QTest::qWaitFor([&] { return scan->magicIndex() == 9 && item("cmd_HDROK")->isEnabled(); }, kWait));
  EXPECT_EQ(scan->magicSlider(), 90);
  {
    const Bitmap& page = scan->editor()->EditdisplayBitmap->bitmap;
    int black = 0, clear = 0;
    for (int y = 0; y < page.height(); ++y)
      for (int x = 0; x < page.width(); ++x) {
        black += page.at(x, y) == 0xFF000000u;
        clear += page.at(x, y) == kTransparent;
      }
    EXPECT_EQ(black + clear, page.width() * page.height());
    EXPECT_GT(black, 0);
    EXPECT_GT(clear, black);
  }
  shot(QStringLiteral("scan_5b_clean_bw"));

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
  app()->setDetectPageEdges(false);  // the steps that follow a placed picture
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

  // The photo screen keeps its own flow with "Detect page edges" on.
  app()->setDetectPageEdges(true);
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

// A photo of a sheet on a dark desk: the light page with lines of text, tilted, its corners at
// known fractions of the picture (clockwise from the page's top-left).
struct DeskPhoto {
  std::string jpeg;
  std::array<QPointF, 4> corners;
};

DeskPhoto MakeDeskPhoto(int w, int h) {
  const std::array<QPointF, 4> corners = {QPointF(0.22, 0.12), QPointF(0.74, 0.17), QPointF(0.70, 0.90),
                                          QPointF(0.18, 0.84)};
  QImage img(w, h, QImage::Format_RGB32);
  img.fill(QColor(0x4A, 0x36, 0x28));
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  QPolygonF sheet;
  for (const QPointF& c : corners) sheet << QPointF(c.x() * w, c.y() * h);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0xF2, 0xF0, 0xEA));
  p.drawPolygon(sheet);
  p.setPen(QPen(QColor(0x30, 0x30, 0x30), std::max(1.0, h / 120.0)));
  for (int line = 1; line < 10; ++line) {  // text lines between the left and right sides
    const double t = line / 10.0;
    const QPointF l = sheet[0] + (sheet[3] - sheet[0]) * t, r = sheet[1] + (sheet[2] - sheet[1]) * t;
    p.drawLine(l + (r - l) * 0.12, l + (r - l) * 0.85);
  }
  p.end();
  Bitmap b(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const QRgb c = img.pixel(x, y);
      b.at(x, y) = MakePixel(255, qRed(c), qGreen(c), qBlue(c));
    }
  return {EncodeJpeg(b, 90), corners};
}

// The Corners step on a device and a paper screen, reached the way the user does.
struct CornersCase {
  const char* name;
  const char* device;
  const char* screen_button;  // on the home screen
  const char* screen;
  const char* controller;
  const char* open_button;  // shows PopOpenPhoto
};

void PrintTo(const CornersCase& c, std::ostream* os) { *os << c.name; }

class CornersWindow : public ScanWindowOf<::testing::TestWithParam<CornersCase>> {
 protected:
  void SetUp() override { StartOn(QString::fromLatin1(GetParam().device)); }
  void TearDown() override {
    gate->store(true);  // a test that stopped early lets a held detection finish
    ScanWindowOf::TearDown();
  }

  // Picks the desk photo from the gallery; while the page is being found the step waits
  // (nothing to press, the busy indicator on), then the corners show.
  void OpenCornersStep() {
    photo = MakeDeskPhoto(640, 480);
    sources->gallery.push_back(test::FileAnswer(picture("desk.jpg", photo.jpeg)));
    click(GetParam().screen_button);
    ASSERT_TRUE(QTest::qWaitFor([&] { return onScreen(GetParam().screen); }, kWait));
    scan = controller<ScanScreen>(GetParam().controller);
    ASSERT_NE(scan, nullptr);
    scan->setPageDetector([gate = gate](ConstBitmapView picture) {
      while (!gate->load()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
      return detect::DetectPage(picture);
    });
    gate->store(false);
    click(GetParam().open_button);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown("PopOpenPhoto"); }, kWait));
    click("cmd_Gallery");
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown("PopCorners"); }, kWait));
    EXPECT_FALSE(shown("PopOpenPhoto"));
    EXPECT_FALSE(shown("Editdisplay"));
    ExpectWaiting();
    EXPECT_FALSE(shown("cornerHandle_0"));
    EXPECT_EQ(text("status_text"), QStringLiteral("Finding the page..."));
    gate->store(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return idle() && shown("cornerHandle_3"); }, kWait));
    EXPECT_FALSE(shown("myBusyIndicator"));
    EXPECT_EQ(text("status_text"), QStringLiteral("Page Corners"));
  }
  // While the controller works nothing of the step can be pressed.
  void ExpectWaiting() const {
    EXPECT_TRUE(scan->cornersBusy());
    EXPECT_TRUE(shown("myBusyIndicator"));
    for (const char* name :
         {"cmd_CornersWhole", "cmd_CornersDetect", "cmd_RotateLeft", "cmd_RotateRight", "cmd_CornersDone"}) {
      ASSERT_NE(item(name), nullptr) << name;
      EXPECT_FALSE(item(name)->isEnabled()) << name;
    }
    for (int i = 0; i < 4; ++i) {
      QQuickItem* h = item(("cornerHandle_" + std::to_string(i)).c_str());
      EXPECT_TRUE(h == nullptr || !h->isEnabled()) << "corner " << i;
    }
  }
  bool idle() const { return !scan->cornersBusy(); }
  QPointF point(int i) const { return scan->cornersPoints().at(i).toPointF(); }
  // Where a normalised point of the shown picture is on the window.
  QPointF onWindow(QPointF n) const {
    QQuickItem* stage = item("cornersStage");
    return stage->mapToScene(QPointF(n.x() * stage->width(), n.y() * stage->height()));
  }
  QPointF handleCentre(int i) const {
    QQuickItem* h = item(("cornerHandle_" + std::to_string(i)).c_str());
    return h ? h->mapToScene(QPointF(h->width() / 2, h->height() / 2)) : QPointF(-1e6, -1e6);
  }
  // While corner i is dragged: the loupe shows, inside the view and clear of the finger on
  // the handle. Answers where it is.
  QRectF ExpectLoupeClearOf(int i) const {
    QQuickItem* loupe = item("loupe");  // only a visible one is found
    QQuickItem* view = item("cornersView");
    QQuickItem* h = item(("cornerHandle_" + std::to_string(i)).c_str());
    EXPECT_TRUE(loupe && view && h) << "no loupe shown";
    if (!loupe || !view || !h) return {};
    const QRectF at(loupe->mapToScene(QPointF(0, 0)), QSizeF(loupe->width(), loupe->height()));
    const QRectF view_at(view->mapToScene(QPointF(0, 0)), QSizeF(view->width(), view->height()));
    const QRectF finger(h->mapToScene(QPointF(1, 1)), QSizeF(h->width() - 2, h->height() - 2));
    EXPECT_FALSE(at.intersects(finger)) << "the finger covers the loupe";
    EXPECT_TRUE(view_at.contains(at)) << "the loupe leaves the view";
    return at;
  }
  // Each handle sits on its corner.
  void ExpectHandlesOnCorners() const {
    for (int i = 0; i < 4; ++i) {
      const QPointF d = handleCentre(i) - onWindow(point(i));
      EXPECT_LT(std::hypot(d.x(), d.y()), 1.0) << "corner " << i;
    }
  }
  // The shown picture's width over its height on the screen, and in the controller's preview.
  double shownAspect() const { return item("cornersStage")->width() / item("cornersStage")->height(); }
  double previewAspect() const {
    const QImage p = scan->cornersPicture();
    return double(p.width()) / p.height();
  }
  // Presses at `from`, moves in steps to `to` and releases there; `during` runs before the
  // release.
  template <class During>
  void Drag(QPointF from, QPointF to, During during) {
    QTest::mousePress(window(), Qt::LeftButton, Qt::NoModifier, from.toPoint());
    for (int step = 1; step <= 8; ++step) QTest::mouseMove(window(), (from + (to - from) * (step / 8.0)).toPoint(), 5);
    during();
    QTest::mouseRelease(window(), Qt::LeftButton, Qt::NoModifier, to.toPoint());
  }
  QString shotName(const char* step) const {
    return QStringLiteral("scan_2_corners%1%2")
        .arg(QLatin1String(step))
        .arg(QLatin1String(GetParam().name) == QLatin1String("phone_one_page") ? QString()
                                                                               : "_" + QLatin1String(GetParam().name));
  }

  DeskPhoto photo;
  ScanScreen* scan = nullptr;
  // Detection waits until this opens.
  std::shared_ptr<std::atomic<bool>> gate = std::make_shared<std::atomic<bool>>(true);
};

TEST_P(CornersWindow, HandlesOnThePictureDragWithALoupeTurnAndConfirm) {
  ASSERT_NO_FATAL_FAILURE(OpenCornersStep());
  QQuickItem* view = item("cornersView");
  QQuickItem* stage = item("cornersStage");
  ASSERT_NE(view, nullptr);
  ASSERT_NE(stage, nullptr);
  const double dp = app()->dpi() / 160;

  // The whole picture, in its proportions, fitted into the view above the panel.
  EXPECT_NEAR(shownAspect(), 640.0 / 480, 0.01);
  EXPECT_NEAR(shownAspect(), previewAspect(), 0.01);
  const QRectF shown_at(stage->mapToScene(QPointF(0, 0)), QSizeF(stage->width(), stage->height()));
  const QRectF view_at(view->mapToScene(QPointF(0, 0)), QSizeF(view->width(), view->height()));
  EXPECT_TRUE(view_at.contains(shown_at)) << "the picture spills out of its view";
  EXPECT_GT(std::max(shown_at.width() / view_at.width(), shown_at.height() / view_at.height()), 0.8)
      << "the picture does not use its view";
  EXPECT_LE(view_at.bottom(), item("PopCorners")->mapToScene(QPointF(0, 0)).y() + 0.5) << "under the panel";

  // The handles: large touch targets on the corners found, which are the sheet's.
  for (int i = 0; i < 4; ++i) {
    QQuickItem* h = item(("cornerHandle_" + std::to_string(i)).c_str());
    ASSERT_NE(h, nullptr);
    EXPECT_GE(std::min(h->width(), h->height()), 48 * dp);
    EXPECT_NEAR(point(i).x(), photo.corners[i].x(), 0.03) << "corner " << i;
    EXPECT_NEAR(point(i).y(), photo.corners[i].y(), 0.03) << "corner " << i;
  }
  ExpectHandlesOnCorners();
  EXPECT_FALSE(shown("loupe"));
  QTest::mouseMove(window(), view_at.topLeft().toPoint());  // no button under the pointer
  shot(shotName(""));
  const auto detected = scan->cornersPoints();

  // A drag moves the bottom-right corner to where the finger goes, with the loupe over the
  // picture there and clear of the finger.
  const QPointF from = handleCentre(2);
  const QPointF to = onWindow(point(2) + QPointF(-0.08, -0.06));
  Drag(from, to, [&] {
    const QRectF loupe_at = ExpectLoupeClearOf(2);
    EXPECT_LE(loupe_at.bottom(), handleCentre(2).y()) << "not above the finger";
    ExpectHandlesOnCorners();
    shot(shotName("_drag"));
  });
  EXPECT_FALSE(shown("loupe"));
  const QPointF moved = onWindow(point(2));
  EXPECT_LT(std::hypot(moved.x() - to.x(), moved.y() - to.y()), 1.5);
  EXPECT_EQ(scan->cornersPoints().at(0), detected.at(0));
  ExpectHandlesOnCorners();

  // Dragged across the opposite corner the quad would fold over: the handle stays on the
  // corner the controller kept, not under the finger.
  const QPointF across = onWindow(point(0) + QPointF(-0.02, -0.02));
  Drag(handleCentre(2), across, [] {});
  EXPECT_GT(std::hypot(onWindow(point(2)).x() - across.x(), onWindow(point(2)).y() - across.y()), 20);
  ExpectHandlesOnCorners();

  click("cmd_CornersWhole");
  ASSERT_TRUE(QTest::qWaitFor([&] { return idle() && point(0) == QPointF(0, 0); }, kWait));
  const std::array<QPointF, 4> whole = {QPointF(0, 0), QPointF(1, 0), QPointF(1, 1), QPointF(0, 1)};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(point(i), whole[i]) << "corner " << i;
  ExpectHandlesOnCorners();

  gate->store(false);
  click("cmd_CornersDetect");
  ASSERT_TRUE(QTest::qWaitFor([&] { return !idle(); }, kWait));
  EXPECT_TRUE(shown("cornerHandle_0"));  // on the picture still, but waiting
  ExpectWaiting();
  gate->store(true);
  ASSERT_TRUE(QTest::qWaitFor([&] { return idle() && point(0) != QPointF(0, 0); }, kWait));
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(point(i).x(), detected.at(i).toPointF().x(), 1e-6) << "corner " << i;
    EXPECT_NEAR(point(i).y(), detected.at(i).toPointF().y(), 1e-6) << "corner " << i;
  }
  ExpectHandlesOnCorners();

  // A quarter turn turns the shown picture (a landscape photo shows upright) and its corners.
  click("cmd_RotateRight");
  ASSERT_TRUE(QTest::qWaitFor([&] { return idle() && scan->cornersTurns() == 1; }, kWait));
  ASSERT_TRUE(QTest::qWaitFor([&] { return std::abs(shownAspect() - 480.0 / 640) < 0.01; }, kWait));
  EXPECT_NEAR(shownAspect(), previewAspect(), 0.01);
  for (int i = 0; i < 4; ++i) {  // a clockwise turn: (x, y) goes to (1 - y, x), the bottom-left first
    const QPointF was = detected.at((i + 3) % 4).toPointF();
    EXPECT_NEAR(point(i).x(), 1 - was.y(), 0.005) << "corner " << i;
    EXPECT_NEAR(point(i).y(), was.x(), 0.005) << "corner " << i;
  }
  ExpectHandlesOnCorners();
  shot(shotName("_turned"));

  // The loupe enlarges the picture around the corner: nudged, the turned sheet's top-left
  // corner has the desk above-left of it and the paper below-right. The upright picture fills
  // the view's height, so there is no room above the finger: the loupe goes beside it.
  const QPointF corner = handleCentre(0);
  Drag(corner, corner + QPointF(2, 2), [&] {
    const QRectF loupe_at = ExpectLoupeClearOf(0);
    EXPECT_GT(loupe_at.bottom(), handleCentre(0).y()) << "not beside the finger";
    window()->update();  // a frame with the loupe's picture drawn
    ASSERT_TRUE(QSignalSpy(window(), &QQuickWindow::frameSwapped).wait(kWait));
    const QImage seen = window()->grabWindow();
    const QPointF off(25 * dp, 25 * dp);  // a quarter of the loupe's circle
    const int dpr = seen.width() / window()->width();
    auto grey = [&](QPointF p) { return qGray(seen.pixel((p * dpr).toPoint())); };
    EXPECT_LT(grey(loupe_at.center() - off), 90) << "the desk above-left";
    EXPECT_GT(grey(loupe_at.center() + off), 200) << "the paper below-right";
  });

  click("cmd_RotateLeft");
  ASSERT_TRUE(QTest::qWaitFor([&] { return idle() && scan->cornersTurns() == 0; }, kWait));
  ASSERT_TRUE(QTest::qWaitFor([&] { return std::abs(shownAspect() - 640.0 / 480) < 0.01; }, kWait));
  ExpectHandlesOnCorners();

  // Done: the flattened page on the canvas and the crop step, as after a picture without the step.
  click("cmd_CornersDone");
  ASSERT_TRUE(QTest::qWaitFor([&] { return shown("PopCrop"); }, kWait));
  EXPECT_FALSE(shown("PopCorners"));
  EXPECT_FALSE(shown("cornersView"));
  EXPECT_TRUE(shown("Editdisplay"));
  EXPECT_FALSE(shown("a4_text"));
  EXPECT_TRUE(scan->hasPage());
  EXPECT_EQ(text("status_text"), QStringLiteral("Photo Crop"));
  // The canvas holds the sheet without the desk around it.
  const QImage canvas = scan->displayImage();
  ASSERT_FALSE(canvas.isNull());
  int desk = 0;
  for (int y = 0; y < canvas.height(); ++y)
    for (int x = 0; x < canvas.width(); ++x) {
      const QRgb c = canvas.pixel(x, y);
      desk += qRed(c) < 110 && qRed(c) - qBlue(c) > 20;  // brown, not the grey of the text
    }
  EXPECT_LT(desk, canvas.width() * canvas.height() / 50);
}

INSTANTIATE_TEST_SUITE_P(Devices, CornersWindow,
                         ::testing::Values(CornersCase{"phone_one_page", "1080x1920@480", "cmd_paperOnePage",
                                                       "PaperOnePageScanWin", "PaperOnePageScan", "cmd_OpenPhoto"},
                                           CornersCase{"tablet_multi_page", "800x1280@213", "cmd_paperMultiPage",
                                                       "PaperMultiPageScanWin", "PaperMultiPageScan", "cmd_add"}),
                         [](const auto& c) { return std::string(c.param.name); });

TEST_F(ScanWindow, TheSettingsSwitchTurnsTheCornersStepOff) {
  click("cmd_settings");
  ASSERT_TRUE(QTest::qWaitFor([&] { return app()->screenActive() && find("About"); }, kWait));
  QQuickItem* sw = item("sw_detectPageEdges");
  ASSERT_NE(sw, nullptr);
  EXPECT_EQ(sw->property("text").toString(), QStringLiteral("Detect page edges"));
  EXPECT_TRUE(sw->property("checked").toBool());
  click("sw_detectPageEdges");
  ASSERT_TRUE(QTest::qWaitFor([&] { return !app()->detectPageEdges(); }, kWait));
  EXPECT_FALSE(sw->property("checked").toBool());
  EXPECT_FALSE(device::ReadDetectPageEdges(lib.storage));  // stored at once
  shot(QStringLiteral("settings_detect_off"));
  click("cmd_back");
  ASSERT_TRUE(QTest::qWaitFor([&] { return onScreen("ScannerHome"); }, kWait));

  sources->gallery.push_back(test::FileAnswer(picture("page.jpg", MakeDeskPhoto(640, 480).jpeg)));
  click("cmd_paperOnePage");
  ASSERT_TRUE(QTest::qWaitFor([&] { return onScreen("PaperOnePageScanWin"); }, kWait));
  auto* scan = controller<ScanScreen>("PaperOnePageScan");
  ASSERT_NE(scan, nullptr);
  bool corners_shown = false;
  QObject::connect(scan, &ScanScreen::popupsChanged, scan, [&] { corners_shown |= scan->popCorners(); });
  click("cmd_OpenPhoto");
  ASSERT_TRUE(QTest::qWaitFor([&] { return shown("PopOpenPhoto"); }, kWait));
  click("cmd_Gallery");
  ASSERT_TRUE(QTest::qWaitFor([&] { return shown("PopCrop"); }, kWait));
  EXPECT_FALSE(corners_shown);
  EXPECT_FALSE(shown("PopCorners"));
  EXPECT_FALSE(shown("cornersView"));
  EXPECT_TRUE(shown("Editdisplay"));
  EXPECT_EQ(text("status_text"), QStringLiteral("Photo Crop"));
}

}  // namespace
}  // namespace quarvel::app
