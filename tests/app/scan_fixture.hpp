#pragma once
// Pictures for the scan-screen tests, made in the test: JPEGs encoded with the core's
// encoder (with an Exif orientation, padded to an exact size), a PNG, and helpers to drive a
// scan screen's controller and wait for its acquisition.
#include <QBuffer>
#include <QImage>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <cstdint>
#include <ostream>
#include <string>

#include "app_fixture.hpp"
#include "codec/jpeg.hpp"
#include "raster/bitmap.hpp"
#include "screens/paper_one_page_scan.hpp"
#include "screens/scan_screen.hpp"
#include "services/picture_source.hpp"
#include "store/files.hpp"
#include "store/record_store.hpp"
#include "store/record_text.hpp"
#include "test_support.hpp"

namespace quarvel::app::test {

// A page-like picture: light paper with dark bars of "text" and a grey gradient, so the
// magic filters have marks to keep and a background to cut.
inline Bitmap PagePicture(int w, int h) {
  Bitmap b(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const unsigned shade = 200 + (x * 40) / std::max(1, w);
      const bool mark = (y / 12) % 3 == 1 && x > w / 10 && x < w - w / 10 && (x / 7) % 5 != 0;
      const unsigned v = mark ? 40 : shade;
      b.at(x, y) = MakePixel(255, v, v, std::min(255u, v + 10));
    }
  return b;
}

inline std::string PageJpeg(int w, int h, int quality = 85) { return EncodeJpeg(PagePicture(w, h), quality); }

inline void Put16(std::string& s, unsigned v) {  // big-endian, for JPEG segment lengths
  s.push_back(static_cast<char>((v >> 8) & 0xFF));
  s.push_back(static_cast<char>(v & 0xFF));
}

// An APP1 Exif segment with a 0th directory holding Orientation (little-endian TIFF).
inline std::string ExifSegment(int orientation) {
  std::string tiff("II*\0\x08\0\0\0", 8);
  const unsigned char ifd[] = {1,
                               0,  // one entry
                               0x12,
                               0x01,
                               3,
                               0,
                               1,
                               0,
                               0,
                               0,  // Orientation, SHORT, count 1
                               static_cast<unsigned char>(orientation),
                               0,
                               0,
                               0,  // value
                               0,
                               0,
                               0,
                               0};  // no next directory
  tiff.append(reinterpret_cast<const char*>(ifd), sizeof ifd);
  std::string seg("\xFF\xE1", 2);
  Put16(seg, static_cast<unsigned>(2 + 6 + tiff.size()));
  seg.append("Exif\0\0", 6);
  seg += tiff;
  return seg;
}

// A COM segment of exactly `total` bytes (4 to 65537).
inline std::string CommentSegment(std::size_t total) {
  std::string seg("\xFF\xFE", 2);
  Put16(seg, static_cast<unsigned>(total - 2));
  seg.append(total - 4, 'x');
  return seg;
}

// The JPEG with segments inserted right after its SOI marker.
inline std::string InsertAfterSoi(const std::string& jpeg, const std::string& segments) {
  return jpeg.substr(0, 2) + segments + jpeg.substr(2);
}

// A JPEG with Exif orientation padded by comments (after the Exif) to exactly `size` bytes.
inline std::string ExifJpegOfSize(int w, int h, int orientation, std::size_t size) {
  const std::string base = InsertAfterSoi(PageJpeg(w, h), ExifSegment(orientation));
  std::string pad;
  // Room for at least one comment segment (4 bytes), unless the size is met already.
  if (size != base.size() && size < base.size() + 4) return {};
  std::size_t missing = size - base.size();
  while (missing > 0) {
    std::size_t take = std::min<std::size_t>(missing, 60000);
    if (missing - take > 0 && missing - take < 4) take -= 4;  // leave room for a last segment
    pad += CommentSegment(take);
    missing -= take;
  }
  const std::string out =
      base.substr(0, 2 + ExifSegment(orientation).size()) + pad + base.substr(2 + ExifSegment(orientation).size());
  return out;
}

inline std::string PngBytes(int w, int h) {
  QImage img(w, h, QImage::Format_RGB32);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) img.setPixel(x, y, qRgb((x * 7 + y) & 0xFF, (x ^ y) & 0xFF, (y * 3) & 0xFF));
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  img.save(&buffer, "PNG", 100);  // no compression: a large file from a small picture
  return bytes.toStdString();
}

// The rows of "filedata.dat".
inline std::vector<DocumentRecord> Documents(const Storage& storage) {
  const std::string text = RecordStore(storage).ReadDataFile(kDocumentTable);
  std::vector<DocumentRecord> out;
  for (std::string_view row : records::FindRows(text)) out.push_back(DocumentRecord::FromRow(row));
  return out;
}

// Runs `qpdf` with the arguments; its exit code and standard output.
inline std::pair<int, QString> Qpdf(const QStringList& args) {
  QProcess p;
  p.start(QStringLiteral("qpdf"), args);
  if (!p.waitForFinished(60000)) return {-1, {}};
  return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()).trimmed()};
}

// Waits until the screen has no acquisition in flight (generous cap; ends at once when done).
inline bool WaitAcquired(ScanScreen& s, int ms = 30000) {
  return QTest::qWaitFor([&] { return !s.acquiring(); }, ms);
}

// Waits for the 100 ms magic-filter timer and its run.
inline bool WaitMagicRun(ScanScreen& s, int ms = 30000) {
  return QTest::qWaitFor([&] { return !s.magicTimerActive() && s.hdrControlsEnabled(); }, ms);
}

inline QString Path(const std::filesystem::path& p) { return QString::fromStdString(p.string()); }

inline PictureAnswer FileAnswer(const std::filesystem::path& p) { return {PictureAnswer::What::File, Path(p)}; }
inline PictureAnswer AsyncAnswer(const std::filesystem::path& p) { return {PictureAnswer::What::AsyncFile, Path(p)}; }

// How often each change signal of a scan screen was emitted.
struct GroupCounts {
  int page = 0, status = 0, popups = 0, busy = 0, layout = 0, acquisition = 0;
  bool operator==(const GroupCounts&) const = default;
  friend std::ostream& operator<<(std::ostream& os, const GroupCounts& c) {
    return os << "{page " << c.page << ", status " << c.status << ", popups " << c.popups << ", busy " << c.busy
              << ", layout " << c.layout << ", acquisition " << c.acquisition << "}";
  }
};

// Counts a scan screen's change signals; take() answers the counts since the last take().
class GroupSpy {
 public:
  explicit GroupSpy(ScanScreen& s)
      : page_(&s, &ScanScreen::pageChanged),
        status_(&s, &ScanScreen::statusChanged),
        popups_(&s, &ScanScreen::popupsChanged),
        busy_(&s, &ScanScreen::busyChanged),
        layout_(&s, &ScanScreen::layoutChanged),
        acquisition_(&s, &ScanScreen::acquisitionChanged) {}
  GroupCounts take() {
    const GroupCounts c{static_cast<int>(page_.count()),   static_cast<int>(status_.count()),
                        static_cast<int>(popups_.count()), static_cast<int>(busy_.count()),
                        static_cast<int>(layout_.count()), static_cast<int>(acquisition_.count())};
    for (QSignalSpy* spy : {&page_, &status_, &popups_, &busy_, &layout_, &acquisition_}) spy->clear();
    return c;
  }

 private:
  QSignalSpy page_, status_, popups_, busy_, layout_, acquisition_;
};

// A scan screen on a temporary library, its pictures answered by scripted
// sources. "Detect page edges" is off unless asked for: a decoded picture is placed at once.
template <class Screen>
struct ScanFixture {
  quarvel::test::TempLibrary lib;
  std::unique_ptr<Quarvel> app = MakeApp(lib.storage);
  std::shared_ptr<ScriptedPictureSources> sources = std::make_shared<ScriptedPictureSources>();
  Screen scan;

  explicit ScanFixture(bool detect_page_edges = false) {
    app->setDetectPageEdges(detect_page_edges);
    scan.setApp(app.get());
    scan.setPictureSources(sources);
    scan.componentComplete();
  }
  // A file of these bytes in the library's temporary folder.
  std::filesystem::path picture(const std::string& name, const std::string& bytes) {
    const auto p = lib.root / name;
    quarvel::test::WriteFile(p, bytes);
    return p;
  }
};
using PaperScanFixture = ScanFixture<PaperOnePageScan>;

}  // namespace quarvel::app::test
