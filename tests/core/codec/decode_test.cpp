#include "codec/image_decode.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <span>
#include <string>
#include <vector>

#include "codec/image_probe.hpp"
#include "codec/jpeg.hpp"
#include "raster/cv_view.hpp"
#include "test_support.hpp"

namespace quarvel {
namespace {

using test::TempDir;

// A small picture with smooth colour ramps (so JPEG keeps it close) and, when asked,
// an alpha ramp with fully transparent and fully opaque parts.
Bitmap Picture(int w, int h, bool alpha) {
  Bitmap b(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const unsigned a = alpha ? (x < w / 4 ? 0u : x >= 3 * w / 4 ? 255u : 40u + 3u * y) : 255u;
      b.at(x, y) = MakePixel(a, 40 + 3 * x, 200 - 2 * y, 90 + x + y);
    }
  return b;
}

std::string Encode(const std::string& ext, const Bitmap& b, std::vector<int> params = {}, bool drop_alpha = false) {
  cv::Mat m = AsConstMat(b.view()), bgr;
  if (drop_alpha) {
    cv::cvtColor(m, bgr, cv::COLOR_BGRA2BGR);
    m = bgr;
  }
  std::vector<unsigned char> out;
  EXPECT_TRUE(cv::imencode(ext, m, out, params)) << ext;
  return {out.begin(), out.end()};
}

DecodedImage DecodeBytes(const std::string& bytes, const DecodeOptions& o = {}) {
  return DecodeImage(std::as_bytes(std::span(bytes.data(), bytes.size())), o);
}

int MaxColourDiff(const Bitmap& a, const Bitmap& b) {
  int d = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x)
      for (int s = 0; s < 24; s += 8)
        d = std::max(d,
                     std::abs(static_cast<int>((a.at(x, y) >> s) & 0xFF) - static_cast<int>((b.at(x, y) >> s) & 0xFF)));
  return d;
}

// Where a JPEG's first SOS marker stands and where the entropy-coded data behind its
// header start (both 0 when there is none).
struct Scan {
  std::size_t marker = 0, data = 0;
};
Scan FindScan(const std::string& jpeg) {
  std::size_t at = 2;
  while (at + 4 <= jpeg.size() && static_cast<unsigned char>(jpeg[at]) == 0xFF) {
    const unsigned marker = static_cast<unsigned char>(jpeg[at + 1]);
    const std::size_t len = (static_cast<unsigned char>(jpeg[at + 2]) << 8) | static_cast<unsigned char>(jpeg[at + 3]);
    if (marker == 0xDA) return {at, at + 2 + len};
    at += 2 + len;
  }
  return {};
}

TEST(Decode, EveryFormatFromAFileIntoBgra) {
  const Bitmap opaque = Picture(40, 30, false), translucent = Picture(40, 30, true);
  struct Case {
    const char* name;
    ImageFormat format;
    std::string bytes;
    const Bitmap* want;
    int tolerance;  // per colour channel where alpha > 0; alpha must match exactly
  } cases[] = {
      {"ours.jpg", ImageFormat::Jpeg, EncodeJpeg(opaque, 95), &opaque, 12},
      {"opencv.jpg", ImageFormat::Jpeg, Encode(".jpg", opaque, {cv::IMWRITE_JPEG_QUALITY, 95}, true), &opaque, 12},
      {"alpha.png", ImageFormat::Png, Encode(".png", translucent), &translucent, 0},
      {"rgb.png", ImageFormat::Png, Encode(".png", opaque, {}, true), &opaque, 0},
      {"lossless.webp", ImageFormat::WebP, Encode(".webp", translucent, {cv::IMWRITE_WEBP_QUALITY, 101}), &translucent,
       0},
      {"lossy.webp", ImageFormat::WebP, Encode(".webp", opaque, {cv::IMWRITE_WEBP_QUALITY, 95}, true), &opaque, 16},
      {"pic.bmp", ImageFormat::Bmp, Encode(".bmp", opaque, {}, true), &opaque, 0},
      {"pic.tif", ImageFormat::Tiff, Encode(".tif", translucent), &translucent, 0},
  };
  TempDir dir;
  for (const auto& c : cases) {
    test::WriteFile(dir / c.name, c.bytes);
    const DecodedImage d = DecodeImageFile(dir / c.name);
    ASSERT_TRUE(d.ok()) << c.name << ": " << d.error;
    EXPECT_EQ(d.format, c.format) << c.name;
    ASSERT_EQ(d.bitmap.width(), 40) << c.name;
    ASSERT_EQ(d.bitmap.height(), 30) << c.name;
    for (int y = 0; y < 30; ++y)
      for (int x = 0; x < 40; ++x) {
        const Pixel got = d.bitmap.at(x, y), want = c.want->at(x, y);
        ASSERT_EQ(AlphaOf(got), AlphaOf(want)) << c.name << " at " << x << "," << y;
        if (AlphaOf(want) == 0) continue;  // some encoders drop colour under alpha 0
        // Colours come back unpremultiplied, as stored.
        for (int sh = 0; sh < 24; sh += 8)
          ASSERT_NEAR(static_cast<int>((got >> sh) & 0xFF), static_cast<int>((want >> sh) & 0xFF), c.tolerance)
              << c.name << " at " << x << "," << y;
      }
  }
}

TEST(Decode, RefusesBrokenPicturesWithAStatusText) {
  const std::string jpeg = EncodeJpeg(Picture(64, 48, false), 90);
  // A PNG header that declares 100000 x 100000 pixels, and nothing behind it.
  std::string huge_png("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\x01\x86\xa0\0\x01\x86\xa0\x08\x06\0\0\0\0\0\0\0", 33);
  // A JPEG whose frame header declares 65000 x 65000.
  std::string huge_jpeg =
      "\xFF\xD8\xFF\xC0" + std::string("\x00\x11\x08\xFD\xE8\xFD\xE8\x03\x01\x22\x00\x02\x11\x01\x03\x11\x01", 17);
  // A TIFF whose directory declares 4294967048 x 4278190089: the pixel count is past any
  // 64-bit product.
  const std::string huge_tiff(
      "II*\0\x08\0\0\0"
      "\x02\0"
      "\x00\x01\x04\0\x01\0\0\0\x08\xff\xff\xff"
      "\x01\x01\x04\0\x01\0\0\0\x09\0\0\xff"
      "\0\0\0\0",
      38);
  // A WebP header the WebP decoder cannot parse, with a DICOM tag at offset 128: it must
  // not reach any other decoder (one of them aborts on it).
  const std::string odd_webp(
      "\x52\x49\x46\x46\x76\x00\x00\x00\x57\x45\x42\x50\x56\x50\x38\x58\x0a\xb0\x00\x00\x10\x00\x00\x00\x0b\x00\x00\x08"
      "\x00\x00\x41\xff\xff\x5f\x80\x00\x00\xd8\xa0\x4c\x50\x48\x13\x00\x00\x00\x01\x0f\x30\xc8\x2f\x52\x49\x46\x46\x5e"
      "\x00\x00\x00\x57\x45\x0a\x11\xfd\x8f\x3c\x00\x56\x50\x38\x20\x3c\x00\x00\x00\xb0\x01\x00\x9d\x01\x2a\x0c\x00\x09"
      "\x00\x02\x80\x42\x25\xb0\x02\x74\x01\x0e\xb5\x6d\xb0\x00\xfe\xea\x14\x35\x54\xe3\xdb\x45\x67\x8f\x00\x04\x56\x50"
      "\x38\x20\x3c\x00\x00\x00\xb0\x01\x00\x9d\x01\x2a\x0c\x00\x09\x00\x44\x49\x43\x4d\x02\x80\x45\x67\x4f\x42\xcc\xcc"
      "\xfd\x2f",
      142);
  struct Case {
    const char* name;
    std::string bytes;
    std::string_view error;
  } cases[] = {
      {"odd.webp", odd_webp, kDecodeErrorDamaged},
      {"empty.jpg", "", kDecodeErrorEmpty},
      {"notes.txt", "This is a text file, not a picture.\n", kDecodeErrorUnknown},
      // Cut before any image data: in the tables, and right before the scan.
      {"header-only.jpg", jpeg.substr(0, 200), kDecodeErrorDamaged},
      {"no-scan.jpg", jpeg.substr(0, FindScan(jpeg).marker), kDecodeErrorDamaged},
      {"huge.png", huge_png, kDecodeErrorTooLarge},
      {"huge.jpg", huge_jpeg, kDecodeErrorTooLarge},
      {"huge.tif", huge_tiff, kDecodeErrorTooLarge},
      // Declares 20000 x 20000 (within the limit) in a few dozen bytes: refused before any
      // pixel memory is taken.
      {"lying.png",
       std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\x4e\x20\0\0\x4e\x20\x08\x06\0\0\0", 29) + std::string(40, '\0'),
       kDecodeErrorDamaged},
      {"garbage.png",
       std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\0\x10\0\0\0\x10\x08\x06\0\0\0", 29) + std::string(50, 'x'),
       kDecodeErrorDamaged},
  };
  TempDir dir;
  for (const auto& c : cases) {
    test::WriteFile(dir / c.name, c.bytes);
    const DecodedImage d = DecodeImageFile(dir / c.name);
    EXPECT_FALSE(d.ok()) << c.name;
    EXPECT_EQ(d.error, c.error) << c.name;
    EXPECT_TRUE(d.bitmap.empty()) << c.name;
  }
  EXPECT_EQ(DecodeImageFile(dir / "missing.jpg").error, kDecodeErrorUnreadable);
  EXPECT_EQ(DecodeBytes(huge_png).declared_width, 100000);
  // The TIFF's pixel count saturates rather than wrapping to a small (or negative) number.
  const auto tiff_header = ProbeImage(std::as_bytes(std::span(huge_tiff.data(), huge_tiff.size())));
  ASSERT_TRUE(tiff_header.has_value());
  EXPECT_EQ(tiff_header->width, 4294967048);
  EXPECT_EQ(tiff_header->pixels(), std::numeric_limits<std::int64_t>::max());
}

TEST(Decode, ATruncatedJpegShowsItsRowsAndTheRestGrey) {
  // 128 rows with a different colour in every row and column, so a row out of place shows.
  Bitmap pic(96, 128);
  for (int y = 0; y < 128; ++y)
    for (int x = 0; x < 96; ++x) pic.at(x, y) = MakePixel(255, 2 * y, 40 + 2 * x, x + y);
  const std::string baseline = EncodeJpeg(pic, 90);
  const std::string progressive = Encode(".jpg", pic, {cv::IMWRITE_JPEG_PROGRESSIVE, 1}, true);
  const std::size_t scan = FindScan(baseline).data;
  ASSERT_GT(scan, 0u);
  const DecodedImage whole = DecodeBytes(baseline);
  ASSERT_TRUE(whole.ok()) << whole.error;

  auto is_grey = [](Pixel p) {
    return std::abs(RedOf(p) - 128) <= 2 && std::abs(GreenOf(p) - 128) <= 2 && std::abs(BlueOf(p) - 128) <= 2;
  };
  struct Case {
    const char* name;
    std::string bytes;
    int same_rows;   // at least this many top rows as in the whole picture
    int grey_rows;   // at least this many bottom rows grey
    bool all_there;  // no part grey, the whole picture close to the original
  } cases[] = {
      {"cut at half the scan", baseline.substr(0, scan + (baseline.size() - scan) / 2), 32, 32, false},
      {"cut 100 bytes before the end", baseline.substr(0, baseline.size() - 100), 96, 0, false},
      {"only the end-of-image marker missing", baseline.substr(0, baseline.size() - 2), 128, 0, true},
      // (The first block comes from the zero bits the decoder reads past the end.)
      {"no scan data at all", baseline.substr(0, scan), 0, 112, false},
      // A progressive file cut before its last scan: the whole picture, a little coarser.
      {"progressive without its last scan", progressive.substr(0, progressive.rfind("\xFF\xDA")), 0, 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const DecodedImage d = DecodeBytes(c.bytes);
    ASSERT_TRUE(d.ok()) << d.error;
    ASSERT_EQ(d.bitmap.width(), 96);
    ASSERT_EQ(d.bitmap.height(), 128);
    for (int y = 0; y < c.same_rows; ++y)
      for (int x = 0; x < 96; ++x) ASSERT_EQ(d.bitmap.at(x, y), whole.bitmap.at(x, y)) << x << "," << y;
    for (int y = 128 - c.grey_rows; y < 128; ++y)
      for (int x = 0; x < 96; ++x) ASSERT_TRUE(is_grey(d.bitmap.at(x, y))) << x << "," << y;
    // The bottom right corner is decoded last: grey exactly when data is missing.
    EXPECT_EQ(is_grey(d.bitmap.at(95, 127)), !c.all_there);
    if (c.all_there) {
      EXPECT_LE(MaxColourDiff(d.bitmap, pic), 40);
    }
  }
}

TEST(Decode, OnlyTheDecoderOfTheProbedFormatSeesTheBytes) {
  // "DICM" at offset 128 is another image format's mark; a PNG, TIFF or BMP carrying it
  // must still go to its own decoder (which may call it damaged, but nothing aborts).
  const Bitmap pic = Picture(40, 30, true);
  for (const char* ext : {".png", ".tif", ".bmp"}) {
    std::string bytes = Encode(ext, pic);
    ASSERT_GT(bytes.size(), 140u) << ext;
    bytes.replace(128, 4, "DICM");
    const DecodedImage d = DecodeBytes(bytes);
    if (!d.ok()) {
      EXPECT_EQ(d.error, kDecodeErrorDamaged) << ext;
    }
    if (std::string(ext) == ".bmp") {
      EXPECT_TRUE(d.ok()) << "BMP pixels carry no checksum";
    }
  }
}

TEST(Decode, LargePicturesComeOutReducedToTheLimit) {
  const Bitmap big = Picture(64, 48, false);
  // JPEG: the largest n/8 DCT scale that fits: 4/8 gives 32 x 24 = 768 <= 1000 (5/8 is 40 x 30).
  const DecodedImage j = DecodeBytes(EncodeJpeg(big, 95), {.max_pixels = 1000});
  ASSERT_TRUE(j.ok()) << j.error;
  EXPECT_EQ(j.bitmap.width(), 32);
  EXPECT_EQ(j.bitmap.height(), 24);
  EXPECT_EQ(j.declared_width, 64);
  // The reduced picture still looks like the original: compare with a 2x2 mean.
  EXPECT_NEAR(RedOf(j.bitmap.at(10, 10)), (RedOf(big.at(20, 20)) + RedOf(big.at(21, 21))) / 2, 10);
  // WebP is scaled by its decoder; the other formats are reduced by area averaging.
  const DecodedImage w = DecodeBytes(Encode(".webp", big, {cv::IMWRITE_WEBP_QUALITY, 90}), {.max_pixels = 1000});
  ASSERT_TRUE(w.ok()) << w.error;
  EXPECT_LE(std::int64_t{w.bitmap.width()} * w.bitmap.height(), 1000);
  EXPECT_GE(w.bitmap.width(), 30);
  const DecodedImage p = DecodeBytes(Encode(".png", big), {.max_pixels = 1000});
  ASSERT_TRUE(p.ok()) << p.error;
  EXPECT_LE(std::int64_t{p.bitmap.width()} * p.bitmap.height(), 1000);
  EXPECT_GE(p.bitmap.width(), 30);
}

TEST(Decode, ExifOrientationIsNotApplied) {
  const Bitmap pic = Picture(40, 30, false);
  const std::string jpeg = EncodeJpeg(pic, 95);
  // APP1 "Exif" with a little-endian TIFF header and one IFD entry: Orientation (0x112) = 6.
  const std::string tiff("II*\0\x08\0\0\0\x01\0\x12\x01\x03\0\x01\0\0\0\x06\0\0\0\0\0\0\0", 26);
  const std::string payload = std::string("Exif\0\0", 6) + tiff;
  const std::size_t len = payload.size() + 2;
  const std::string app1 =
      std::string("\xFF\xE1", 2) + static_cast<char>(len >> 8) + static_cast<char>(len & 0xFF) + payload;
  const std::string with_exif = jpeg.substr(0, 2) + app1 + jpeg.substr(2);
  const DecodedImage d = DecodeBytes(with_exif);
  ASSERT_TRUE(d.ok()) << d.error;
  EXPECT_EQ(d.bitmap.width(), 40);
  EXPECT_EQ(d.bitmap.height(), 30);
  EXPECT_LE(MaxColourDiff(d.bitmap, pic), 12);
}

TEST(Probe, ReadsDeclaredSizesFromHeadersOnly) {
  auto probe = [](const std::string& s) { return ProbeImage(std::as_bytes(std::span(s.data(), s.size()))); };
  const Bitmap pic = Picture(21, 13, true);
  struct Case {
    const char* name;
    std::string bytes;
    ImageFormat format;
  } cases[] = {
      {"jpeg", EncodeJpeg(pic, 50), ImageFormat::Jpeg},
      {"progressive jpeg", Encode(".jpg", pic, {cv::IMWRITE_JPEG_PROGRESSIVE, 1}, true), ImageFormat::Jpeg},
      {"png", Encode(".png", pic), ImageFormat::Png},
      {"webp lossy", Encode(".webp", pic, {cv::IMWRITE_WEBP_QUALITY, 50}, true), ImageFormat::WebP},
      {"webp lossless", Encode(".webp", pic, {cv::IMWRITE_WEBP_QUALITY, 101}), ImageFormat::WebP},
      {"bmp", Encode(".bmp", pic), ImageFormat::Bmp},
      {"tiff", Encode(".tif", pic), ImageFormat::Tiff},
  };
  for (const auto& c : cases) {
    const auto h = probe(c.bytes);
    ASSERT_TRUE(h.has_value()) << c.name;
    EXPECT_EQ(h->format, c.format) << c.name;
    EXPECT_EQ(h->width, 21) << c.name;
    EXPECT_EQ(h->height, 13) << c.name;
    // Every cut of the header is refused or still names the right size; nothing reads past the end.
    for (std::size_t n = 0; n < std::min<std::size_t>(c.bytes.size(), 64); ++n) {
      const auto part = probe(c.bytes.substr(0, n));
      if (part) {
        EXPECT_EQ(part->width, 21) << c.name << " cut at " << n;
      }
    }
  }
  EXPECT_FALSE(probe("GIF89a").has_value());
}

TEST(EncodeJpeg, QualityRangeAndColourChannelsOnly) {
  Bitmap pic = Picture(48, 32, false);
  const std::string low = EncodeJpeg(pic, 1), high = EncodeJpeg(pic, 100);
  std::string mid = EncodeJpeg(pic, 80);
  EXPECT_LT(low.size(), mid.size());
  EXPECT_LT(mid.size(), high.size());
  // Another decoder reads it back close to the original.
  const cv::Mat back = cv::imdecode(cv::Mat(1, static_cast<int>(mid.size()), CV_8UC1, mid.data()), cv::IMREAD_COLOR);
  ASSERT_EQ(back.cols, 48);
  ASSERT_EQ(back.rows, 32);
  EXPECT_LE(std::abs(back.at<cv::Vec3b>(10, 20)[2] - static_cast<int>(RedOf(pic.at(20, 10)))), 10);
  // Alpha plays no part: a transparent bitmap encodes the same colours.
  Bitmap clear = pic.Clone();
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 48; ++x) clear.at(x, y) &= 0x00FFFFFFu;
  EXPECT_EQ(EncodeJpeg(clear, 80), mid);
  EXPECT_THROW(EncodeJpeg(pic, 0), std::invalid_argument);
  EXPECT_THROW(EncodeJpeg(pic, 101), std::invalid_argument);
  EXPECT_THROW(EncodeJpeg(Bitmap(), 80), std::invalid_argument);
}

}  // namespace
}  // namespace quarvel
