// The Corners step of the paper scan screens, driven through their controllers: a photo of a
// page on a dark desk (drawn with a known perspective), its corners found, moved, turned and
// confirmed onto the A4 canvas; late worker answers after the step was left; and the setting
// that turns the step off.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QThreadPool>
#include <atomic>
#include <future>
#include <opencv2/imgproc.hpp>

#include "device/page_edges.hpp"
#include "pixel_assert.hpp"
#include "raster/cv_view.hpp"
#include "scan_fixture.hpp"
#include "scanner/placement.hpp"
#include "screens/paper_multi_page_scan.hpp"
#include "screens/photo_one_page_scan.hpp"

namespace quarvel::app {
namespace {

using test::FileAnswer;

constexpr int kPhotoW = 1600, kPhotoH = 1200;
// The sheet's corners in the photo, clockwise from its top-left: a portrait page, tilted.
constexpr detect::Quad kSheet{{{450, 110}, {1150, 150}, {1120, 1120}, {420, 1090}}};
constexpr unsigned kDesk = 60, kPaper = 245;

// The flat sheet: paper with rows of dark marks in its upper half only, so that its lower
// middle is plain paper.
Bitmap FlatSheet() {
  Bitmap b(700, 990, MakePixel(255, kPaper, kPaper, kPaper));
  for (int y = 100; y < 400; ++y)
    for (int x = 80; x < 620; ++x)
      if ((y / 20) % 2 == 1 && (x / 9) % 4 != 0) b.at(x, y) = MakePixel(255, 30, 30, 30);
  return b;
}

// The sheet drawn into a photo of a dark desk through the perspective that takes it to kSheet.
std::string SheetPhotoJpeg() {
  const Bitmap flat = FlatSheet();
  Bitmap photo(kPhotoW, kPhotoH, MakePixel(255, kDesk, kDesk - 6, kDesk - 12));
  const cv::Point2f from[4] = {{0, 0},
                               {static_cast<float>(flat.width()), 0},
                               {static_cast<float>(flat.width()), static_cast<float>(flat.height())},
                               {0, static_cast<float>(flat.height())}};
  cv::Point2f to[4];
  for (size_t i = 0; i < 4; ++i) to[i] = {static_cast<float>(kSheet[i].x), static_cast<float>(kSheet[i].y)};
  cv::Mat out = AsMat(photo);
  cv::warpPerspective(AsConstMat(flat), out, cv::getPerspectiveTransform(from, to), out.size(), cv::INTER_LINEAR,
                      cv::BORDER_TRANSPARENT);
  return EncodeJpeg(photo, 92);
}

// A plain grey picture: nothing that looks like a sheet.
std::string GreyJpeg() { return EncodeJpeg(Bitmap(900, 700, MakePixel(255, 128, 128, 128)), 90); }

std::vector<QPointF> Points(const ScanScreen& s) {
  std::vector<QPointF> out;
  for (const QVariant& v : s.cornersPoints()) out.push_back(v.toPointF());
  return out;
}

std::vector<QPointF> SheetPoints() {
  std::vector<QPointF> out;
  for (const detect::Point& p : kSheet) out.emplace_back(p.x / kPhotoW, p.y / kPhotoH);
  return out;
}

const std::vector<QPointF> kWholePoints = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};

// Each point within `tolerance` of its expected place (in either direction).
testing::AssertionResult Near(const std::vector<QPointF>& got, const std::vector<QPointF>& want, double tolerance) {
  if (got.size() != want.size()) return testing::AssertionFailure() << got.size() << " points";
  for (size_t i = 0; i < got.size(); ++i)
    if (std::abs(got[i].x() - want[i].x()) > tolerance || std::abs(got[i].y() - want[i].y()) > tolerance)
      return testing::AssertionFailure() << "point " << i << " is (" << got[i].x() << ", " << got[i].y()
                                         << "), expected (" << want[i].x() << ", " << want[i].y() << ")";
  return testing::AssertionSuccess();
}

bool WaitCornersReady(ScanScreen& s) {
  return QTest::qWaitFor([&] { return s.popCorners() && !s.cornersBusy(); }, 30000);
}

bool WaitPlaced(ScanScreen& s) {
  return QTest::qWaitFor([&] { return s.hasPage() && !s.cornersBusy() && !s.popCorners(); }, 30000);
}

// What the screen looked like the moment the Corners step opened.
struct StepOpening {
  bool seen = false, corners_busy = false, busy = false, has_page = true;
  QString status, color;
  void watch(ScanScreen& s) {
    QObject::connect(&s, &ScanScreen::popupsChanged, &s, [this, &s] {
      if (seen || !s.popCorners()) return;
      seen = true;
      corners_busy = s.cornersBusy();
      busy = s.busy();
      has_page = s.hasPage();
      status = s.statusText();
      color = s.statusColor();
    });
  }
};

// A paper screen with "Detect page edges" on (or off).
template <class Screen = PaperOnePageScan>
struct Corners {
  explicit Corners(bool detect = true) : f(detect) {}
  test::ScanFixture<Screen> f;
  std::filesystem::path photo = f.picture("sheet.jpg", SheetPhotoJpeg());
  ScanScreen& scan() { return f.scan; }
  void pick(const std::filesystem::path& p) {
    f.sources->gallery.push_back(FileAnswer(p));
    f.scan.SelectPhoto();
  }
};

// The decoded photo as the step has it, flattened and placed on a plain editor of the same
// stage, for comparison with what the screen placed.
PageEditor PlacedByHand(const std::string& jpeg, EditorKind kind, const Quarvel& app, const detect::Quad& quad,
                        int turns) {
  EditorPicture decoded =
      DecodeForEditor(std::as_bytes(std::span(jpeg.data(), jpeg.size())), kind, kCornersDecodeCover);
  PageEditor editor(kind, static_cast<int>(app.laidOutWidth()), static_cast<int>(app.laidOutHeight()));
  EditorPicture flat = FlattenForPlacing(std::move(decoded), quad, turns);
  editor.loaderCompleted(flat.bitmap, 0, flat.original_width, flat.original_height);
  return editor;
}

unsigned Grey(Pixel p) { return (RedOf(p) + GreenOf(p) + BlueOf(p)) / 3; }

// ---- the step ----

template <class Screen>
void ExpectStepFindsTheSheet() {
  Corners<Screen> c;
  StepOpening opening;
  opening.watch(c.scan());
  QSignalSpy placed(&c.scan(), &ScanScreen::pagePlaced);
  c.pick(c.photo);
  ASSERT_TRUE(WaitCornersReady(c.scan()));
  // While detecting: busy, its own status, no page.
  EXPECT_TRUE(opening.seen);
  EXPECT_TRUE(opening.corners_busy);
  EXPECT_TRUE(opening.busy);
  EXPECT_FALSE(opening.has_page);
  EXPECT_EQ(opening.status, QStringLiteral("Finding the page..."));
  EXPECT_EQ(opening.color, QStringLiteral("#449944"));
  // Found: the handles on the sheet's corners, nothing on the canvas yet.
  EXPECT_FALSE(c.scan().busy());
  EXPECT_FALSE(c.scan().acquiring());
  EXPECT_FALSE(c.scan().popOpenPhoto());
  EXPECT_FALSE(c.scan().popCrop());
  EXPECT_FALSE(c.scan().hasPage());
  EXPECT_TRUE(c.scan().hasPlaceholder());
  EXPECT_EQ(placed.count(), 0);
  EXPECT_TRUE(c.scan().cornersFound());
  EXPECT_GT(c.scan().cornersConfidence(), 0);
  EXPECT_LE(c.scan().cornersConfidence(), 1);
  EXPECT_EQ(c.scan().statusText(), QStringLiteral("Page Corners"));
  EXPECT_EQ(c.scan().statusColor(), QStringLiteral("#444444"));
  EXPECT_EQ(c.scan().cornersTurns(), 0);
  EXPECT_TRUE(Near(Points(c.scan()), SheetPoints(), 0.015));
  // The preview: the whole photo, shrunk to its long side, the sheet light and the desk dark.
  const QImage preview = c.scan().cornersPicture();
  EXPECT_EQ(preview.width(), kCornersPreviewSide);
  EXPECT_EQ(preview.height(), kCornersPreviewSide * kPhotoH / kPhotoW);
  EXPECT_LT(qGray(preview.pixel(10, 10)), 90);
  EXPECT_GT(qGray(preview.pixel(preview.width() / 2, preview.height() * 3 / 4)), 220);
}

TEST(CornersStep, OnePageScreenFindsTheSheetBeforePlacingIt) { ExpectStepFindsTheSheet<PaperOnePageScan>(); }

TEST(CornersStep, MultiPageScreenFindsTheSheetBeforePlacingIt) { ExpectStepFindsTheSheet<PaperMultiPageScan>(); }

TEST(CornersStep, MultiPageScreenCountsThePageOnlyWhenConfirmed) {
  Corners<PaperMultiPageScan> c;
  c.pick(c.photo);
  ASSERT_TRUE(WaitCornersReady(c.scan()));
  EXPECT_EQ(c.f.scan.pageNum(), 0);
  EXPECT_FALSE(c.f.scan.pageInEditor());
  c.scan().cornersConfirm();
  ASSERT_TRUE(WaitPlaced(c.scan()));
  EXPECT_EQ(c.f.scan.pageNum(), 1);
  EXPECT_TRUE(c.f.scan.pageInEditor());
  EXPECT_TRUE(c.scan().popCrop());
}

TEST(CornersStep, SettingOffOrPhotoScreenPlacesAtOnce) {
  const auto check = [](ScanScreen& scan, auto pick) {
    bool corners_shown = false;
    QObject::connect(&scan, &ScanScreen::popupsChanged, &scan, [&] { corners_shown |= scan.popCorners(); });
    pick();
    ASSERT_TRUE(test::WaitAcquired(scan));
    EXPECT_FALSE(corners_shown);
    EXPECT_TRUE(scan.hasPage());
    EXPECT_FALSE(scan.busy());
    EXPECT_TRUE(scan.cornersPoints().isEmpty());
  };
  {
    Corners<PaperOnePageScan> off(false);
    check(off.scan(), [&] { off.pick(off.photo); });
    EXPECT_TRUE(off.scan().popCrop());
    EXPECT_EQ(off.scan().statusText(), QStringLiteral("Photo Crop"));
  }
  {
    Corners<PhotoOnePageScan> photo;
    ASSERT_TRUE(photo.f.app->detectPageEdges());
    check(photo.scan(), [&] { photo.pick(photo.photo); });
    EXPECT_TRUE(photo.scan().popHDR());
  }
}

TEST(CornersStep, MovingACornerKeepsTheQuadConvex) {
  Corners c;
  c.pick(c.photo);
  ASSERT_TRUE(WaitCornersReady(c.scan()));
  std::vector<QPointF> expected = Points(c.scan());
  struct Case {
    int index;
    double nx, ny;
    bool taken;
    QPointF lands;  // where the corner ends up when taken
  } cases[] = {
      {0, 0.60, 0.60, false, {}},             // inside the other three: concave
      {0, 0.95, 0.50, false, {}},             // past the opposite sides: self-crossing
      {2, 0.20, 0.10, false, {}},             // bottom-right to the top-left: crossing
      {4, 0.50, 0.50, false, {}},             // no such corner
      {-1, 0.50, 0.50, false, {}},            //
      {1, std::nan(""), 0.2, false, {}},      // not a point
      {1, 0.80, 0.05, true, {0.80, 0.05}},    // top-right further out
      {3, -3.0, 2.0, true, {-0.25, 1.25}},    // out of frame: clamped
      {2, 1.60, 1.00, true, {1.25, 1.00}},    //
      {0, 0.10, -0.10, true, {0.10, -0.10}},  // a corner slightly off the top
  };
  for (const Case& k : cases) {
    QSignalSpy changed(&c.scan(), &ScanScreen::cornersChanged);
    c.scan().moveCorner(k.index, k.nx, k.ny);
    if (k.taken) expected[static_cast<size_t>(k.index)] = k.lands;
    EXPECT_TRUE(Near(Points(c.scan()), expected, 1e-9)) << "move " << k.index << " to " << k.nx << ", " << k.ny;
    if (k.index >= 0 && k.index < 4 && std::isfinite(k.nx)) {
      EXPECT_EQ(changed.count(), 1);
    }
  }
  // Kept in the decoded picture's pixels.
  EXPECT_NEAR(c.scan().cornersQuad()[1].x, 0.80 * kPhotoW, 1e-6);
  EXPECT_NEAR(c.scan().cornersQuad()[1].y, 0.05 * kPhotoH, 1e-6);
  EXPECT_TRUE(detect::IsConvex(c.scan().cornersQuad()));
}

TEST(CornersStep, TurningTurnsThePreviewAndRelabelsTheCorners) {
  Corners c;
  c.pick(c.photo);
  ASSERT_TRUE(WaitCornersReady(c.scan()));
  const QImage upright = c.scan().cornersPicture();
  const std::vector<QPointF> before = Points(c.scan());

  c.scan().cornersRotateRight();
  EXPECT_EQ(c.scan().cornersTurns(), 1);
  const QImage turned = c.scan().cornersPicture();
  ASSERT_EQ(turned.size(), upright.size().transposed());
  // Turned clockwise: the bottom-left of the picture is now its top-left.
  EXPECT_EQ(turned.pixel(0, 0), upright.pixel(0, upright.height() - 1));
  EXPECT_EQ(turned.pixel(turned.width() - 1, 0), upright.pixel(0, 0));
  // The corners go with the picture, and the first is the turned page's top-left (the
  // sheet's former bottom-left).
  std::vector<QPointF> want;
  for (size_t i = 0; i < 4; ++i) {
    const QPointF p = before[(i + 3) % 4];
    want.emplace_back(1 - p.y(), p.x());
  }
  EXPECT_TRUE(Near(Points(c.scan()), want, 1e-9));
  EXPECT_LT(Points(c.scan())[0].x(), 0.5);
  EXPECT_LT(Points(c.scan())[0].y(), 0.5);

  // A corner moved on the turned preview lands where it was put on the upright one.
  c.scan().moveCorner(0, 0.05, 0.05);  // the sheet's bottom-left, seen turned
  c.scan().cornersRotateLeft();
  EXPECT_EQ(c.scan().cornersTurns(), 0);
  EXPECT_EQ(c.scan().cornersPicture(), upright);
  std::vector<QPointF> back = before;
  back[3] = {0.05, 0.95};
  EXPECT_TRUE(Near(Points(c.scan()), back, 1e-9));

  // Left from upright is three turns right.
  c.scan().cornersRotateLeft();
  EXPECT_EQ(c.scan().cornersTurns(), 3);
  EXPECT_EQ(c.scan().cornersPicture().size(), upright.size().transposed());
  EXPECT_EQ(c.scan().cornersPicture().pixel(0, 0), upright.pixel(upright.width() - 1, 0));
}

// A camera picture stored sideways comes up turned as its Exif orientation says; a later
// picture without one is not turned by it.
TEST(CornersStep, StartsTurnedByTheExifOrientation) {
  Corners c;
  struct Case {
    int orientation, turns;
  };
  for (const Case k : {Case{6, 1}, Case{8, 3}, Case{3, 2}, Case{1, 0}}) {
    SCOPED_TRACE(k.orientation);
    // Padded past the 64 KiB the orientation probe reads.
    const std::string jpeg = test::InsertAfterSoi(
        SheetPhotoJpeg(), test::ExifSegment(k.orientation) + test::CommentSegment(60000) + test::CommentSegment(10000));
    c.pick(c.f.picture("exif" + std::to_string(k.orientation) + ".jpg", jpeg));
    ASSERT_TRUE(WaitCornersReady(c.scan()));
    EXPECT_EQ(c.scan().cornersTurns(), k.turns);
    EXPECT_EQ(c.scan().orientation(), 0);
  }
  c.pick(c.photo);
  ASSERT_TRUE(WaitCornersReady(c.scan()));
  EXPECT_EQ(c.scan().cornersTurns(), 0);
}

TEST(CornersStep, ConfirmPlacesTheFlattenedSheet) {
  for (const int turns : {0, 1}) {
    SCOPED_TRACE(turns);
    Corners c;
    QSignalSpy placed(&c.scan(), &ScanScreen::pagePlaced);
    c.pick(c.photo);
    ASSERT_TRUE(WaitCornersReady(c.scan()));
    for (int i = 0; i < turns; ++i) c.scan().cornersRotateRight();
    const detect::Quad quad = c.scan().cornersQuad();
    c.scan().cornersConfirm();
    EXPECT_TRUE(c.scan().cornersBusy());
    EXPECT_TRUE(c.scan().busy());
    EXPECT_EQ(c.scan().statusText(), QStringLiteral("Image processing..."));
    EXPECT_EQ(c.scan().cornersSource(), nullptr);  // handed to the worker
    c.scan().cornersRotateRight();                 // waits while busy
    EXPECT_EQ(c.scan().cornersTurns(), turns);
    ASSERT_TRUE(WaitPlaced(c.scan()));
    EXPECT_EQ(placed.count(), 1);
    // The usual first step follows.
    EXPECT_FALSE(c.scan().busy());
    EXPECT_TRUE(c.scan().popCrop());
    EXPECT_EQ(c.scan().statusText(), QStringLiteral("Photo Crop"));
    EXPECT_TRUE(c.scan().saveEnabled());
    EXPECT_TRUE(c.scan().cornersPicture().isNull());
    EXPECT_TRUE(c.scan().cornersPoints().isEmpty());

    const PageEditor want =
        PlacedByHand(quarvel::test::ReadFile(c.photo), EditorKind::PaperSingle, *c.f.app, quad, turns);
    const Page& page = *c.scan().editor()->EditdisplayBitmap;
    EXPECT_TRUE(quarvel::test::SamePixelsAs(page.bitmap, want.EditdisplayBitmap->bitmap));
    EXPECT_EQ(page.x, want.EditdisplayBitmap->x);
    EXPECT_EQ(page.y, want.EditdisplayBitmap->y);
    // The sheet of about 700 x 990 pixels fits the middle tier (the whole photo would not).
    EXPECT_EQ(c.scan().editor()->scan_width, kA4Tiers[1].scan_width);
    EXPECT_EQ(c.scan().editor()->scan_height, kA4Tiers[1].scan_height);
    if (turns == 0) {
      // Paper where the sheet's lower middle is, paper near its corners (no desk), marks above.
      const Bitmap& b = page.bitmap;
      EXPECT_GT(Grey(b.at(b.width() / 2, b.height() * 7 / 10)), 230u);
      for (const auto& [fx, fy] : {std::pair{0.03, 0.03}, {0.97, 0.03}, {0.97, 0.97}, {0.03, 0.97}})
        EXPECT_GT(Grey(b.at(static_cast<int>(fx * b.width()), static_cast<int>(fy * b.height()))), 200u);
      unsigned darkest = 255;
      for (int y = b.height() / 10; y < b.height() * 4 / 10; ++y)
        darkest = std::min(darkest, Grey(b.at(b.width() / 2, y)));
      EXPECT_LT(darkest, 100u);
    }
  }
}

TEST(CornersStep, WholePictureConfirmedPlacesWhatTheOldFlowPlaces) {
  Corners off(false);
  off.pick(off.photo);
  ASSERT_TRUE(test::WaitAcquired(off.scan()));
  ASSERT_TRUE(off.scan().hasPage());

  Corners on;
  on.pick(on.photo);
  ASSERT_TRUE(WaitCornersReady(on.scan()));
  // The same decode either way for this photo (the premise of the comparison).
  const std::string jpeg = quarvel::test::ReadFile(on.photo);
  const auto bytes = std::as_bytes(std::span(jpeg.data(), jpeg.size()));
  ASSERT_EQ(DecodeForEditor(bytes, EditorKind::PaperSingle, kCornersDecodeCover).bitmap.width(),
            DecodeForEditor(bytes, EditorKind::PaperSingle).bitmap.width());

  on.scan().cornersWholePicture();
  EXPECT_TRUE(Near(Points(on.scan()), kWholePoints, 0));
  // Detect again finds the sheet again.
  on.scan().cornersDetectAgain();
  EXPECT_TRUE(on.scan().cornersBusy());
  EXPECT_EQ(on.scan().statusText(), QStringLiteral("Finding the page..."));
  ASSERT_TRUE(WaitCornersReady(on.scan()));
  EXPECT_TRUE(Near(Points(on.scan()), SheetPoints(), 0.015));
  EXPECT_EQ(on.scan().statusText(), QStringLiteral("Page Corners"));

  on.scan().cornersWholePicture();
  on.scan().cornersConfirm();
  ASSERT_TRUE(WaitPlaced(on.scan()));
  EXPECT_TRUE(quarvel::test::SamePixelsAs(on.scan().editor()->EditdisplayBitmap->bitmap,
                                          off.scan().editor()->EditdisplayBitmap->bitmap));
  EXPECT_EQ(on.scan().editor()->scan_width, off.scan().editor()->scan_width);
  EXPECT_EQ(on.scan().displayImage(), off.scan().displayImage());
  EXPECT_EQ(on.scan().statusText(), off.scan().statusText());
}

TEST(CornersStep, NoSheetFoundShowsTheWholePicture) {
  Corners c;
  c.pick(c.f.picture("grey.jpg", GreyJpeg()));
  ASSERT_TRUE(WaitCornersReady(c.scan()));
  EXPECT_FALSE(c.scan().cornersFound());
  EXPECT_EQ(c.scan().statusText(), QStringLiteral("No page found"));
  EXPECT_EQ(c.scan().statusColor(), QStringLiteral("#444444"));
  EXPECT_TRUE(Near(Points(c.scan()), kWholePoints, 0));
}

// ---- answers that come too late ----

// A detector whose first run waits until it is let go.
struct HeldDetection {
  struct State {
    std::promise<void> release;
    std::shared_future<void> gate = release.get_future().share();
    std::atomic<int> calls{0};
    std::atomic<bool> released{false};
  };
  std::shared_ptr<State> state = std::make_shared<State>();
  ~HeldDetection() { letGo(); }
  ScanScreen::PageDetector detector() const {
    return [s = state](ConstBitmapView picture) {
      if (s->calls++ == 0) s->gate.wait();
      return detect::DetectPage(picture);
    };
  }
  // Lets the held run go and waits until its answer has reached the UI thread.
  void letGo() {
    if (state->released.exchange(true)) return;
    state->release.set_value();
    QThreadPool::globalInstance()->waitForDone();
    test::ProcessPostedEvents();
  }
};

TEST(CornersStep, ANewPictureDuringDetectionDropsTheOldAnswer) {
  HeldDetection held;
  Corners c;
  c.scan().setPageDetector(held.detector());
  c.pick(c.photo);
  ASSERT_TRUE(QTest::qWaitFor([&] { return c.scan().popCorners() && held.state->calls == 1; }, 30000));
  // Nothing acts while the corners are being found.
  c.scan().cornersRotateRight();
  c.scan().cornersWholePicture();
  c.scan().moveCorner(0, 0.5, 0.5);
  c.scan().cornersConfirm();
  EXPECT_EQ(c.scan().cornersTurns(), 0);
  EXPECT_TRUE(c.scan().cornersBusy());
  EXPECT_EQ(c.scan().statusText(), QStringLiteral("Finding the page..."));

  // Another picture: its own step, nothing found in it.
  c.pick(c.f.picture("grey.jpg", GreyJpeg()));
  EXPECT_FALSE(c.scan().popCorners());
  ASSERT_TRUE(WaitCornersReady(c.scan()));
  ASSERT_EQ(held.state->calls, 2);
  ASSERT_FALSE(c.scan().cornersFound());
  ASSERT_EQ(c.scan().cornersSource()->bitmap.width(), 900);

  // The first picture's answer arrives now and changes nothing.
  held.letGo();
  EXPECT_FALSE(c.scan().cornersFound());
  EXPECT_TRUE(Near(Points(c.scan()), kWholePoints, 0));
  EXPECT_EQ(c.scan().statusText(), QStringLiteral("No page found"));
  EXPECT_EQ(c.scan().cornersSource()->bitmap.width(), 900);
  EXPECT_EQ(c.scan().cornersPicture().width(), 900);
  EXPECT_FALSE(c.scan().hasPage());
}

TEST(CornersStep, BackDuringDetectionDropsTheStep) {
  HeldDetection held;
  Corners c;
  QSignalSpy placed(&c.scan(), &ScanScreen::pagePlaced);
  c.scan().setPageDetector(held.detector());
  c.pick(c.photo);
  ASSERT_TRUE(QTest::qWaitFor([&] { return c.scan().popCorners() && held.state->calls == 1; }, 30000));
  c.scan().BackBtn();
  EXPECT_FALSE(c.scan().popCorners());
  EXPECT_FALSE(c.scan().cornersBusy());
  EXPECT_FALSE(c.scan().busy());
  EXPECT_EQ(c.scan().cornersSource(), nullptr);
  EXPECT_TRUE(c.scan().cornersPoints().isEmpty());
  const QString status = c.scan().statusText();

  held.letGo();
  EXPECT_FALSE(c.scan().popCorners());
  EXPECT_FALSE(c.scan().busy());
  EXPECT_FALSE(c.scan().hasPage());
  EXPECT_TRUE(c.scan().cornersPicture().isNull());
  EXPECT_EQ(c.scan().statusText(), status);
  EXPECT_EQ(placed.count(), 0);
  // Confirm has nothing to act on.
  c.scan().cornersConfirm();
  EXPECT_TRUE(test::ProcessPostedEvents());
  QThreadPool::globalInstance()->waitForDone();
  EXPECT_TRUE(test::ProcessPostedEvents());
  EXPECT_FALSE(c.scan().hasPage());
}

// ---- the setting ----

TEST(DetectPageEdgesSetting, TheAppReadsItAtStartAndStoresItWhenSet) {
  quarvel::test::TempLibrary lib;
  const auto file = lib.storage.PrivateFile("DetectEdges.dat");
  {
    auto app = test::MakeApp(lib.storage);
    EXPECT_TRUE(app->detectPageEdges());  // no file yet: on
    QSignalSpy changed(app.get(), &Quarvel::detectPageEdgesChanged);
    app->setDetectPageEdges(false);
    EXPECT_FALSE(app->detectPageEdges());
    EXPECT_EQ(quarvel::test::ReadFile(file), "<row><detect==0></row>");
    app->setDetectPageEdges(false);
    EXPECT_EQ(changed.count(), 1);
  }
  {
    auto app = test::MakeApp(lib.storage);
    EXPECT_FALSE(app->detectPageEdges());
    app->setDetectPageEdges(true);
    EXPECT_EQ(quarvel::test::ReadFile(file), "<row><detect==1></row>");
  }
  EXPECT_TRUE(test::MakeApp(lib.storage)->detectPageEdges());
}

}  // namespace
}  // namespace quarvel::app
