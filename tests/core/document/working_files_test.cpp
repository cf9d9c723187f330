/*
 * Checks how page images are written as JPEG files into a library's private storage. Tests that
 * touch the disk get their own temporary library, write through the working-file functions, then
 * decode the results or list the directory. Pixel checks on a half-black image show which side is
 * dark, and exact directory listings expose leftovers. Failures are forced by capping the file
 * size during a write.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "codec/image_decode.hpp"
#include "document/working_files.hpp"
#include "document_fixture.hpp"
#include "store/files.hpp"
#include "test_support.hpp"

namespace quarvel {
namespace {

namespace fs = std::filesystem;
using test::FileNames;

DecodedImage Decode(const fs::path& p) { return DecodeImageFile(p); }

TEST(WorkingFiles, Names) {
  EXPECT_EQ(PageFileName(1), "Photo1.jpg");
  EXPECT_EQ(PageFileName(10), "Photo10.jpg");
  EXPECT_EQ(ThumbnailFileName(10), "small_Photo10.jpg");
}

TEST(WorkingFiles, PhotoJpgIsReplacedWholeByTheRender) {
  test::TempLibrary lib;
  const fs::path photo = lib.storage.PrivateFile(kWorkingPhoto);
  test::WriteFile(photo, std::string(100000, 'x'));  // an older, larger page
  ASSERT_TRUE(WriteWorkingPhoto(lib.storage, test::HalfBlack(595, 842)).ok);
  DecodedImage d = Decode(photo);
  ASSERT_TRUE(d.ok()) << d.error;
  EXPECT_EQ(d.bitmap.width(), 595);
  EXPECT_EQ(d.bitmap.height(), 842);
  // The samples sit near the left and right edges of a 595-wide page; the margins up to 30 and
  // from 225 allow for JPEG loss.
  EXPECT_LT(RedOf(d.bitmap.at(10, 400)), 30);
  EXPECT_GT(RedOf(d.bitmap.at(585, 400)), 225);
  EXPECT_EQ(FileNames(lib.storage.private_dir), std::vector<std::string>{"Photo.jpg"});
}

TEST(WorkingFiles, AFailedWriteLeavesNoPhotoJpg) {
  test::TempLibrary lib;
  const fs::path photo = lib.storage.PrivateFile(kWorkingPhoto);
  test::WriteFile(photo, test::HalfBlackJpeg(20, 20));  // the page of an earlier scan
  WorkingFileResult r;
  {
    // The cap lives only in this block, so the earlier page is stored before it applies and the
    // checks run after it is lifted.
    test::ScopedFileSizeLimit limit(2000);
    r = WriteWorkingPhoto(lib.storage, test::HalfBlack(793, 1122));
  }
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.message, "Unable to write Photo.jpg in the private storage. Try again");
  // Neither the old page (the save screen would save it) nor a temporary file is left.
  EXPECT_TRUE(FileNames(lib.storage.private_dir).empty());
}

TEST(WorkingFiles, ThumbnailLongerSideIsATenthOfTheStageHeight) {
  struct Case {
    int w, h, stage, tw, th;
  } cases[] = {
      {2480, 3508, 1920, 135, 192},                             // 2480 * 192 / 3508 = 135.7
      {595, 842, 1000, 70, 100},    {4000, 3000, 800, 80, 60},  // wider than high: the width is the longer side
      {300, 300, 1080, 108, 108},                               // square: by the height; enlarged
      {595, 842, 5, 1, 1},                                      // never below one pixel
  };
  for (auto& c : cases) {
    // Divisions round down: 595x842 at stage 1000 gives height 100 and width 595 * 100 / 842 =
    // 70.7, so 70. Stage 5 gives 0, raised to 1.
    Bitmap t = PageThumbnail(test::HalfBlack(c.w, c.h), c.stage);
    EXPECT_EQ(t.width(), c.tw) << c.w << "x" << c.h;
    EXPECT_EQ(t.height(), c.th) << c.w << "x" << c.h;
  }
  Bitmap t = PageThumbnail(test::HalfBlack(595, 842), 1000);
  EXPECT_LT(RedOf(t.at(2, 50)), 30);
  EXPECT_GT(RedOf(t.at(67, 50)), 225);
}

TEST(WorkingFiles, PageFilesAndThumbnails) {
  test::TempLibrary lib;
  // Plain text under page ten's name would fail to decode below if the write did not replace it.
  test::WriteFile(lib.storage.PrivateFile("Photo10.jpg"), "old page ten");
  ASSERT_TRUE(WritePageFiles(lib.storage, 10, test::HalfBlack(793, 1122), 1200).ok);
  ASSERT_TRUE(WritePageFiles(lib.storage, 2, test::HalfBlack(595, 842), 1200).ok);
  DecodedImage page = Decode(lib.storage.PrivateFile("Photo10.jpg"));
  DecodedImage thumb = Decode(lib.storage.PrivateFile("small_Photo10.jpg"));
  ASSERT_TRUE(page.ok() && thumb.ok());
  EXPECT_EQ(page.bitmap.width(), 793);
  EXPECT_EQ(page.bitmap.height(), 1122);
  EXPECT_EQ(thumb.bitmap.width(), 84);  // 793 * 120 / 1122 = 84.8
  EXPECT_EQ(thumb.bitmap.height(), 120);

  // Leaving for the save screen takes the thumbnails away and keeps the pages.
  DeleteThumbnails(lib.storage, 10);
  // Page 2's thumbnail is gone too, so passing 10 covers lower pages and gaps in the numbering do
  // not stop it. Names compare as text, which puts Photo10 before Photo2.
  EXPECT_EQ(FileNames(lib.storage.private_dir), (std::vector<std::string>{"Photo10.jpg", "Photo2.jpg"}));
}

TEST(WorkingFiles, AFailedPageWriteLeavesNeitherFile) {
  test::TempLibrary lib;
  WorkingFileResult r;
  {
    test::ScopedFileSizeLimit limit(3000);
    r = WritePageFiles(lib.storage, 1, test::HalfBlack(2480, 3508), 1000);
  }
  EXPECT_FALSE(r.ok);
  // The message names the page file, not its thumbnail.
  EXPECT_EQ(r.message, "Unable to write Photo1.jpg in the private storage. Try again");
  EXPECT_TRUE(FileNames(lib.storage.private_dir).empty());
}

}  // namespace
}  // namespace quarvel
