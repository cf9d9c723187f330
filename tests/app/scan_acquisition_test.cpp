// Picture acquisition on the scan screens: every outcome of the gallery and the camera, the
// synchronous and asynchronous media paths, and the 64 KiB orientation probe, with real
// files and the decoder running off the UI thread.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "scan_fixture.hpp"
#include "screens/paper_one_page_scan.hpp"
#include "test_support.hpp"

namespace quarvel::app {
namespace {

using What = PictureAnswer::What;
constexpr PictureMethod kGallery = PictureMethod::Gallery, kCamera = PictureMethod::Camera;

struct Screen : test::PaperScanFixture {
  // One acquisition from the gallery or the camera; answers the source that was used, which
  // must have no subscriptions left.
  QPointer<PictureSource> acquire(PictureMethod method, std::optional<PictureAnswer> answer) {
    if (answer) (method == kGallery ? sources->gallery : sources->camera).push_back(*answer);
    if (method == kGallery)
      scan.SelectPhoto();
    else
      scan.CameraUIStillImage();
    QPointer<PictureSource> source = scan.pictureSource();
    EXPECT_TRUE(test::WaitAcquired(scan));
    EXPECT_EQ(scan.pictureSource(), nullptr);
    if (source) {
      EXPECT_EQ(source->subscriptions(), 0);
    }
    return source;
  }
};

TEST(Acquisition, EachOutcomeShowsItsStatusAndLeavesNoSubscription) {
  struct Case {
    const char* what;
    PictureMethod method;
    bool gallery_supported, camera_supported;
    std::optional<What> answer;  // nullopt: the source is not there
    const char* file;            // "page", "garbage", "missing"
    bool page_before;
    const char* status;
    const char* colour;
    bool placed;
  };
  const Case cases[] = {
      {"gallery picture", kGallery, true, true, What::File, "page", false, "Photo Crop", "#444444", true},
      {"camera picture", kCamera, true, true, What::File, "page", true, "Photo Crop", "#444444", true},
      {"async picture", kGallery, true, true, What::AsyncFile, "page", false, "Photo Crop", "#444444", true},
      {"cancel after a page", kGallery, true, true, What::Cancel, "", true, "Browsing canceled", "#ff6666", false},
      {"camera cancel", kCamera, true, true, What::Cancel, "", false, "Browsing canceled", "#ff6666", false},
      {"source error", kGallery, true, true, What::Error, "", true, "Image load failed 101", "#ff6666", false},
      {"camera error", kCamera, true, true, What::Error, "", false, "Image load failed 101", "#ff6666", false},
      {"async read error", kGallery, true, true, What::AsyncFile, "missing", false, "Image load failed", "#ff6666",
       false},
      {"file cannot be opened", kGallery, true, true, What::File, "missing", true, "Image load failed", "#ff6666",
       false},
      {"not a picture", kGallery, true, true, What::File, "garbage", false, "Image load failed", "#ff6666", false},
      {"async not a picture", kGallery, true, true, What::AsyncFile, "garbage", false, "Image load failed", "#ff6666",
       false},
      {"no gallery", kGallery, false, true, std::nullopt, "", true, "images Browsing Unsupported.", "#ff6666", false},
      {"no camera", kCamera, true, false, std::nullopt, "", true, "Camera interface is not supported.", "#ff6666",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Screen s;
    if (c.page_before) {
      s.acquire(kGallery, test::FileAnswer(s.picture("first.jpg", test::PageJpeg(200, 280))));
      ASSERT_TRUE(s.scan.hasPage());
    }
    s.sources->gallery_supported = c.gallery_supported;
    s.sources->camera_supported = c.camera_supported;
    std::optional<PictureAnswer> answer;
    if (c.answer) {
      std::filesystem::path file = s.lib.root / "missing.jpg";
      if (std::string_view(c.file) == "page") file = s.picture("p.jpg", test::PageJpeg(300, 400));
      if (std::string_view(c.file) == "garbage") file = s.picture("g.jpg", std::string(70000, 'g'));
      answer = PictureAnswer{*c.answer, test::Path(file)};
    }
    const int created = s.sources->created;
    QPointer<PictureSource> source = s.acquire(c.method, answer);
    EXPECT_EQ(s.sources->created, created + (c.answer ? 1 : 0));
    EXPECT_EQ(source.isNull(), !c.answer.has_value());
    EXPECT_EQ(s.scan.statusText(), QString::fromLatin1(c.status));
    EXPECT_EQ(s.scan.statusColor(), QString::fromLatin1(c.colour));
    EXPECT_FALSE(s.scan.busy());
    EXPECT_EQ(s.scan.camMethod(), c.method);
    EXPECT_EQ(s.scan.hasPage(), c.placed);
    // A page loaded before the acquisition is discarded as it starts.
    EXPECT_EQ(s.scan.hasPlaceholder(), !c.placed);
    if (!c.placed) {
      EXPECT_EQ(s.scan.canvasWidth(), s.scan.canvasAreaWidth());
    }
  }
}

TEST(Acquisition, OrientationProbeSeesOnlyPicturesAboveSixtyFourKibibytes) {
  Screen s;
  // Each step: the picture, its path, the orientation expected afterwards. The paper screen
  // keeps the value between loads (it does not turn by it).
  struct Step {
    const char* what;
    std::string bytes;
    bool async;
    int expected;
  };
  std::string beyond = test::InsertAfterSoi(
      test::PageJpeg(120, 160), test::CommentSegment(60000) + test::CommentSegment(6000) + test::ExifSegment(3));
  ASSERT_GT(beyond.size(), 65536u);
  const Step steps[] = {
      {"65,537 bytes, orientation 6", test::ExifJpegOfSize(160, 200, 6, 65537), false, 6},
      {"exactly 65,536 bytes: not probed", test::ExifJpegOfSize(160, 200, 3, 65536), false, 6},
      {"65,537 bytes, orientation 8", test::ExifJpegOfSize(160, 200, 8, 65537), false, 8},
      {"a PNG above 64 KiB", test::PngBytes(200, 150), false, 0},
      {"async, orientation 5", test::ExifJpegOfSize(160, 200, 5, 90000), true, 5},
      {"a JPEG without Exif above 64 KiB",
       test::InsertAfterSoi(test::PageJpeg(160, 200), test::CommentSegment(60000) + test::CommentSegment(8000)), true,
       0},
      {"async exactly 65,536 bytes: not probed", test::ExifJpegOfSize(160, 200, 6, 65536), true, 0},
      {"Exif behind the first 64 KiB", beyond, false, 0},
  };
  int n = 0;
  for (const Step& st : steps) {
    SCOPED_TRACE(st.what);
    ASSERT_FALSE(st.bytes.empty());
    if (st.expected == 0 && st.bytes.size() != 65536) {
      ASSERT_GT(st.bytes.size(), 65536u);
    }
    const auto p = s.picture("o" + std::to_string(n++) + ".img", st.bytes);
    s.acquire(kGallery, PictureAnswer{st.async ? What::AsyncFile : What::File, test::Path(p)});
    EXPECT_EQ(s.scan.orientation(), st.expected);
    // Every one of them is still decoded and placed.
    EXPECT_TRUE(s.scan.hasPage());
    EXPECT_EQ(s.scan.statusText(), QStringLiteral("Photo Crop"));
  }
}

TEST(Acquisition, TheDevicesGalleryAnswersThroughTheFileDialogOrTheEnvironment) {
  Screen s;
  s.scan.setPictureSources(std::make_shared<DevicePictureSources>());
  const auto p = s.picture("page.jpg", test::PageJpeg(300, 400));

  // The dialog: the screen is asked to open it; its answer places the picture.
  qunsetenv("QUARVEL_GALLERY_ANSWER");
  QSignalSpy browse(&s.scan, &ScanScreen::galleryBrowseRequested);
  s.scan.SelectPhoto();
  ASSERT_EQ(browse.count(), 1);
  EXPECT_TRUE(s.scan.busy());
  s.scan.galleryAnswered(QUrl::fromLocalFile(test::Path(p)));
  ASSERT_TRUE(test::WaitAcquired(s.scan));
  EXPECT_TRUE(s.scan.hasPage());

  // The dialog closed without a file: a cancel.
  s.scan.SelectPhoto();
  QPointer<PictureSource> source = s.scan.pictureSource();
  s.scan.galleryAnswered(QUrl());
  EXPECT_EQ(s.scan.statusText(), QStringLiteral("Browsing canceled"));
  EXPECT_FALSE(s.scan.busy());
  ASSERT_FALSE(source.isNull());
  EXPECT_EQ(source->subscriptions(), 0);

  // The environment names the file the gallery answers.
  qputenv("QUARVEL_GALLERY_ANSWER", test::Path(p).toUtf8());
  s.scan.SelectPhoto();
  ASSERT_TRUE(test::WaitAcquired(s.scan));
  EXPECT_TRUE(s.scan.hasPage());
  EXPECT_EQ(browse.count(), 2);  // no dialog this time
  qputenv("QUARVEL_GALLERY_ANSWER", "cancel");
  s.scan.SelectPhoto();
  ASSERT_TRUE(test::WaitAcquired(s.scan));
  EXPECT_EQ(s.scan.statusText(), QStringLiteral("Browsing canceled"));
  qunsetenv("QUARVEL_GALLERY_ANSWER");

  // No camera on this machine: the camera button says so.
  if (!DevicePictureSources::HasCamera()) {
    s.scan.CameraUIStillImage();
    EXPECT_EQ(s.scan.statusText(), QStringLiteral("Camera interface is not supported."));
    EXPECT_EQ(s.scan.statusColor(), QStringLiteral("#ff6666"));
    EXPECT_FALSE(s.scan.busy());
    EXPECT_EQ(s.scan.pictureSource(), nullptr);
  }
}

TEST(Acquisition, ADecodeOvertakenByANewAcquisitionIsDropped) {
  Screen s;
  const auto big = s.picture("big.jpg", test::PageJpeg(1600, 2200));
  const auto small = s.picture("small.jpg", test::PageJpeg(300, 400));
  s.sources->gallery.push_back(test::FileAnswer(big));
  s.sources->gallery.push_back(test::FileAnswer(small));
  s.scan.SelectPhoto();
  // The big picture is picked and its decoding starts; a second acquisition begins at once.
  ASSERT_TRUE(QTest::qWaitFor([&] { return s.scan.pictureSource() == nullptr; }, 10000));
  s.scan.SelectPhoto();
  ASSERT_TRUE(test::WaitAcquired(s.scan));
  // The big picture's decoder finishes too (and goes): its picture is not placed.
  ASSERT_TRUE(QTest::qWaitFor([&] { return s.scan.findChildren<ImageLoader*>().isEmpty(); }, 30000));
  ASSERT_TRUE(test::ProcessPostedEvents());
  EXPECT_EQ(s.scan.editor()->scan_width, 595);  // the small picture's tier, not the big one's
}

}  // namespace
}  // namespace quarvel::app
