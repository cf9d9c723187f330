#include "document/export.hpp"

// qpdf 11: use std::shared_ptr throughout, without the old PointerHolder.
#define POINTERHOLDER_TRANSITION 4

#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <fcntl.h>
#include <stdio.h>  // renameat2
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <exception>
#include <functional>
#include <map>
#include <span>
#include <thread>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "codec/jpeg.hpp"
#include "document/jpeg_header.hpp"
#include "document/pdf_io.hpp"
#include "document/pdf_writer.hpp"
#include "ocr/text_layer.hpp"
#include "raster/cv_view.hpp"
#include "raster/parallel.hpp"
#include "raster/resample.hpp"
#include "store/files.hpp"
#include "store/library.hpp"

namespace quarvel {
namespace {

namespace fs = std::filesystem;

constexpr std::int64_t kNoDecodeLimit = std::int64_t{1} << 40;

struct LoadedDocument {
  std::string name;  // the file-name form of the document's name
  std::vector<ocr::PdfPageImage> pages;
  std::shared_ptr<const MappedFile> pdf;  // the document's PDF as it was read
};

// The document's name as a file name: '/' and control characters become '_', leading dots
// go (no hidden files, no "." or ".."), "Document" when nothing is left.
std::string FileNameOf(std::string_view name) {
  std::string out;
  for (char c : name) {
    const auto u = static_cast<unsigned char>(c);
    out += (c == '/' || u < 0x20 || u == 0x7f) ? '_' : c;
  }
  out.erase(0, out.find_first_not_of('.'));
  // A name's length is limited (255 bytes on the usual file systems); leave room for the
  // " (12) 345.jpg" after it, and do not cut a UTF-8 sequence apart.
  constexpr std::size_t kMax = 200;
  if (out.size() > kMax) {
    std::size_t cut = kMax;
    while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) --cut;
    out.resize(cut);
  }
  return out.empty() ? "Document" : out;
}

std::optional<LoadedDocument> Load(const Storage& storage, std::string_view id, std::string* why) {
  Library lib(storage);
  const auto record = lib.FindDocument(id);
  if (!record) {
    *why = "No document has the id " + std::string(id);
    return std::nullopt;
  }
  const fs::path pdf_path = lib.store().PdfPath(id);
  auto file = std::make_shared<const MappedFile>(pdf_path);
  if (!file->ok()) {
    *why = "The document's PDF cannot be read: " + pdf_path.string();
    return std::nullopt;
  }
  std::string reason;
  auto pages = ocr::ReadPageImages(file->bytes(), &reason);
  if (!pages || pages->empty()) {
    *why = "The document's PDF cannot be exported: " + (reason.empty() ? std::string("it has no pages") : reason);
    return std::nullopt;
  }
  return LoadedDocument{FileNameOf(record->File_Name), std::move(*pages), std::move(file)};
}

// Runs fn(i) for i in [0, n) on `threads` threads (0: every core), each taking the next
// page as it becomes free. The first exception is rethrown once all are done.
// fn(i, scratch) gets a bitmap of its thread's own to decode into.
void ForEachPage(int n, int threads, const std::function<void(int, Bitmap&)>& fn) {
  const int count = std::max(1, std::min(n, threads > 0 ? threads : RasterThreads()));
  std::atomic<int> next{0};
  std::vector<std::exception_ptr> errors(static_cast<std::size_t>(n));
  auto work = [&] {
    Bitmap scratch;
    for (int i = next++; i < n; i = next++) {
      try {
        fn(i, scratch);
      } catch (...) {
        errors[static_cast<std::size_t>(i)] = std::current_exception();
      }
    }
  };
  std::vector<std::thread> pool;
  pool.reserve(static_cast<std::size_t>(count - 1));
  for (int t = 1; t < count; ++t) pool.emplace_back(work);
  work();
  for (auto& t : pool) t.join();
  for (auto& e : errors)
    if (e) std::rethrow_exception(e);
}

// Decodes into `b`, whose memory is used again when the page has its size (a 300 DPI page
// is 35 MB: allocating it anew for every page costs about as much as decoding it).
void Decode(const std::string& jpeg, Bitmap& b) {
  const std::string error =
      detail::DecodeJpegInto(std::as_bytes(std::span(jpeg.data(), jpeg.size())), kNoDecodeLimit, b);
  if (!error.empty()) throw std::runtime_error("a page's image cannot be decoded: " + error);
}

// The bitmap turned clockwise by `degrees` (0, 90, 180 or 270).
Bitmap Turned(Bitmap b, int degrees) {
  const int q = ((degrees / 90) % 4 + 4) % 4;
  if (q == 0) return b;
  if (q == 2) {
    Bitmap out(b.width(), b.height());
    for (int y = 0; y < b.height(); ++y) {
      const Pixel* src = b.view().row(b.height() - 1 - y);
      Pixel* dst = out.view().row(y);
      std::reverse_copy(src, src + b.width(), dst);
    }
    return out;
  }
  Bitmap once(b.height(), b.width());
  TurnClockwise(once, b.view());
  if (q == 1) return once;
  // 270: a quarter turn and a half one.
  return Turned(std::move(once), 180);
}

std::string EncodePng(const Bitmap& b, bool grey) {
  cv::Mat src = AsConstMat(b.view());
  cv::Mat converted;
  cv::cvtColor(src, converted, grey ? cv::COLOR_BGRA2GRAY : cv::COLOR_BGRA2BGR);
  std::vector<uchar> buf;
  if (!cv::imencode(".png", converted, buf)) throw std::runtime_error("a page cannot be written as PNG");
  return std::string(buf.begin(), buf.end());
}

bool IsGrey(const std::string& jpeg) {
  const auto frame = ReadJpegFrame(std::as_bytes(std::span(jpeg.data(), jpeg.size())));
  return frame && frame->components == 1;
}

// What an export writes of page i: its JPEG re-encoded for a PDF (not turned: the page
// keeps its /Rotate), the image file otherwise (turned upright, except an original JPEG).
// `scratch` holds the decoded pixels (kept for the next page of the same thread).
std::string PageOutput(const ocr::PdfPageImage& page, const ExportOptions& o, Bitmap& scratch) {
  if (o.format != ExportFormat::kPng && !o.jpeg_quality) return page.jpeg;
  Decode(page.jpeg, scratch);
  const bool turn = o.format != ExportFormat::kPdf && page.rotate % 360 != 0;
  if (turn) {
    Bitmap turned = Turned(std::move(scratch), page.rotate);
    std::string out = o.format == ExportFormat::kPng ? EncodePng(turned, IsGrey(page.jpeg))
                                                     : EncodeJpeg(turned.view(), *o.jpeg_quality);
    scratch = std::move(turned);
    return out;
  }
  return o.format == ExportFormat::kPng ? EncodePng(scratch, IsGrey(page.jpeg))
                                        : EncodeJpeg(scratch.view(), *o.jpeg_quality);
}

// Numbers as written into the file: at most four decimals, a "." whatever the locale.
std::string PdfNumber(double v) {
  char buf[64];
  std::string s(buf, std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 4).ptr);
  while (s.back() == '0') s.pop_back();
  if (s.back() == '.') s.pop_back();
  return s == "-0" ? "0" : s;
}

// Hands each image's bytes to the writer as the file is written, without copying them first.
class ImageProvider : public QPDFObjectHandle::StreamDataProvider {
 public:
  ImageProvider() : StreamDataProvider(false) {}
  void provideStreamData(QPDFObjGen const& og, Pipeline* pipeline) override {
    const std::string& bytes = *images_.at(og);
    pipeline->write(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    pipeline->finish();
  }
  void Add(QPDFObjGen og, const std::string* bytes) { images_[og] = bytes; }

 private:
  std::map<QPDFObjGen, const std::string*> images_;
};

class CountingPipeline : public Pipeline {
 public:
  CountingPipeline() : Pipeline("count", nullptr) {}
  void write(unsigned char const*, size_t len) override { count_ += len; }
  void finish() override {}
  std::int64_t count() const { return count_; }

 private:
  std::int64_t count_ = 0;
};

// Where a page's old box (w x h points) goes on an A4 or Letter page: scaled by f and moved
// by (x, y) onto a box of media_w x media_h.
struct PdfPagePlan {
  double media_w = 0, media_h = 0;
  double f = 1, x = 0, y = 0;
};

PdfPagePlan PlanPage(double w, double h, ExportPageSize size) {
  PdfPagePlan p;
  const double short_side = size == ExportPageSize::kA4 ? kA4WidthPt : kLetterWidthPt;
  const double long_side = size == ExportPageSize::kA4 ? kA4HeightPt : kLetterHeightPt;
  // The MediaBox is turned by /Rotate together with the image, so a page that shows the
  // image upright in portrait is a portrait box around the unturned image whenever the
  // unturned image is portrait itself.
  const bool landscape = w > h;
  p.media_w = landscape ? long_side : short_side;
  p.media_h = landscape ? short_side : long_side;
  p.f = std::min(p.media_w / w, p.media_h / h);
  p.x = (p.media_w - w * p.f) / 2;
  p.y = (p.media_h - h * p.f) / 2;
  return p;
}

// Writes the exported PDF to `out`: the document's own pages, with their contents and
// resources (the recognised-text layer too) and /Rotate; page i's image replaced by
// *images[i] where that is given; on A4 or Letter, each page's contents drawn through a
// transformation that fits the old page box into the new one, centred, so the image and
// its text layer move together.
void WritePdf(std::string_view source, const std::vector<const std::string*>& images, const ExportOptions& o,
              Pipeline* out) {
  QPDF pdf;
  pdf.setSuppressWarnings(true);
  pdf.processMemoryFile("document PDF", source.data(), source.size());
  std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(pdf).getAllPages();
  if (pages.size() != images.size()) throw std::runtime_error("the PDF's pages cannot be read");
  auto provider = std::make_shared<ImageProvider>();
  for (std::size_t i = 0; i < pages.size(); ++i) {
    QPDFPageObjectHelper& page = pages[i];
    if (const std::string* jpeg = images[i]) {
      std::map<std::string, QPDFObjectHandle> shown = page.getImages();
      if (shown.size() != 1) throw std::runtime_error("page " + std::to_string(i + 1) + " shows no single image");
      std::string why;
      const auto frame = ReadJpegFrame(std::as_bytes(std::span(jpeg->data(), jpeg->size())), &why);
      if (!frame) throw std::runtime_error("page " + std::to_string(i + 1) + ": " + why);
      QPDFObjectHandle image = shown.begin()->second;
      QPDFObjectHandle dict = image.getDict();
      dict.replaceKey("/Width", QPDFObjectHandle::newInteger(frame->width));
      dict.replaceKey("/Height", QPDFObjectHandle::newInteger(frame->height));
      dict.replaceKey("/ColorSpace", QPDFObjectHandle::newName(frame->components == 1 ? "/DeviceGray" : "/DeviceRGB"));
      dict.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(8));
      dict.removeKey("/Decode");
      image.replaceStreamData(provider, QPDFObjectHandle::newName("/DCTDecode"), QPDFObjectHandle::newNull());
      provider->Add(image.getObjGen(), jpeg);
    }
    if (o.page_size == ExportPageSize::kScanned) continue;
    const QPDFObjectHandle::Rectangle box = page.getMediaBox().getArrayAsRectangle();
    const double w = box.urx - box.llx, h = box.ury - box.lly;
    if (!(w > 0 && h > 0)) throw std::runtime_error("page " + std::to_string(i + 1) + " has no size");
    const PdfPagePlan plan = PlanPage(w, h, o.page_size);
    page.addPageContents(
        pdf.newStream("q\n" + PdfNumber(plan.f) + " 0 0 " + PdfNumber(plan.f) + " " +
                      PdfNumber(plan.x - plan.f * box.llx) + " " + PdfNumber(plan.y - plan.f * box.lly) + " cm\n"),
        true);
    page.addPageContents(pdf.newStream("Q\n"), false);
    QPDFObjectHandle dict = page.getObjectHandle();
    dict.replaceKey("/MediaBox", QPDFObjectHandle::newArray(std::vector<QPDFObjectHandle>{
                                     QPDFObjectHandle::newInteger(0), QPDFObjectHandle::newInteger(0),
                                     QPDFObjectHandle::newReal(PdfNumber(plan.media_w)),
                                     QPDFObjectHandle::newReal(PdfNumber(plan.media_h))}));
    for (const char* key : {"/CropBox", "/BleedBox", "/TrimBox", "/ArtBox"}) dict.removeKey(key);
  }

  QPDFWriter writer(pdf);
  writer.setOutputPipeline(out);
  writer.setDecodeLevel(qpdf_dl_none);  // the images are DCT-compressed already
  writer.setCompressStreams(true);
  // The file's /ID is qpdf's usual one (not derived from the contents, which would take a
  // pass of MD5 over every image).
  if (!o.password.empty()) {
    // One password for opening and for every permission: the owner of the file has it.
    writer.setR6EncryptionParameters(o.password.c_str(), o.password.c_str(), true, true, true, true, true, true,
                                     qpdf_r3p_full, true);
  }
  writer.write();
}

enum class WriteOutcome { kWritten, kExists, kFailed };

// A temporary file in `dir` (named as the store names its temporaries), filled by fill(pipe);
// removed again unless Place moves it.
class TempFile {
 public:
  TempFile(const fs::path& dir, const fs::path& like) : path_(dir / files::TempName(like)) {}
  ~TempFile() {
    if (!placed_) ::unlink(path_.c_str());
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  bool Fill(const std::function<void(Pipeline*)>& fill) {
    const int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    bool ok = true;
    try {
      FdPipeline pipe(fd);
      fill(&pipe);
      pipe.finish();
      ok = !pipe.failed();
    } catch (const std::exception&) {
      ok = false;
    }
    return ::close(fd) == 0 && ok;
  }

  // Moves the file to `target` unless a file of that name exists (then nothing changes).
  WriteOutcome Place(const fs::path& target) {
    std::error_code ec;
    if (fs::symlink_status(target, ec).type() != fs::file_type::not_found && !ec) return WriteOutcome::kExists;
    if (::renameat2(AT_FDCWD, path_.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) {
      placed_ = true;
      return WriteOutcome::kWritten;
    }
    int err = errno;
    if (err == EINVAL || err == ENOSYS) {
      // A file system without the no-replace rename: a hard link fails the same way on a
      // name that is taken.
      if (::link(path_.c_str(), target.c_str()) == 0) return WriteOutcome::kWritten;  // the temporary goes
      err = errno;
    }
    return err == EEXIST ? WriteOutcome::kExists : WriteOutcome::kFailed;
  }

 private:
  fs::path path_;
  bool placed_ = false;
};

// Writes bytes to `path` through a temporary in its folder, never replacing a file.
WriteOutcome WriteNew(const fs::path& path, std::string_view bytes) {
  TempFile tmp(path.parent_path(), path);
  if (!tmp.Fill([&](Pipeline* p) { p->write(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()); }))
    return WriteOutcome::kFailed;
  return tmp.Place(path);
}

std::string Numbered(const std::string& base, int k) { return k == 1 ? base : base + " (" + std::to_string(k) + ")"; }

std::string_view Extension(ExportFormat f) { return f == ExportFormat::kPng ? ".png" : ".jpg"; }

constexpr int kMaxNameTries = 10000;

ExportResult Refused(std::string message) { return {false, std::move(message), {}}; }

ExportResult ExportPdfFile(const LoadedDocument& doc, const std::vector<std::string>& images, const ExportOptions& o,
                           const fs::path& target) {
  std::error_code ec;
  const bool into_folder = fs::is_directory(target, ec);
  const fs::path dir = into_folder ? target : (target.has_parent_path() ? target.parent_path() : fs::path("."));
  // An image left empty is the page's own, kept as it is in the document's PDF.
  std::vector<const std::string*> refs;
  for (const auto& im : images) refs.push_back(im.empty() ? nullptr : &im);
  TempFile tmp(dir, into_folder ? fs::path(doc.name + ".pdf") : target);
  if (!tmp.Fill([&](Pipeline* pipe) { WritePdf(doc.pdf->bytes(), refs, o, pipe); }))
    return Refused("Cannot write into the folder " + dir.string());
  const std::string pages = std::to_string(doc.pages.size()) + (doc.pages.size() == 1 ? " page" : " pages");
  if (into_folder) {
    for (int k = 1; k <= kMaxNameTries; ++k) {
      const fs::path path = target / (Numbered(doc.name, k) + ".pdf");
      switch (tmp.Place(path)) {
        case WriteOutcome::kWritten: return {true, "Exported " + pages + " to " + path.string(), {path}};
        case WriteOutcome::kExists: continue;
        case WriteOutcome::kFailed: return Refused("Cannot write into the folder " + target.string());
      }
    }
    return Refused("Too many files named like " + doc.name + ".pdf in " + target.string());
  }
  switch (tmp.Place(target)) {
    case WriteOutcome::kWritten: return {true, "Exported " + pages + " to " + target.string(), {target}};
    case WriteOutcome::kExists:
      return Refused(target.string() + " exists already; give another name, or a folder to export into");
    case WriteOutcome::kFailed: break;
  }
  return Refused("Cannot write " + target.string());
}

ExportResult ExportImages(const LoadedDocument& doc, const std::vector<std::string>& images, const ExportOptions& o,
                          const fs::path& target, bool made_folder) {
  const std::string ext(Extension(o.format));
  const int n = static_cast<int>(images.size());
  auto name_of = [&](const std::string& base, int page) { return target / (base + " " + std::to_string(page) + ext); };
  std::string base;
  for (int k = 1; k <= kMaxNameTries && base.empty(); ++k) {
    const std::string candidate = Numbered(doc.name, k);
    bool free = true;
    for (int i = 1; i <= n && free; ++i) {
      std::error_code ec;
      free = fs::symlink_status(name_of(candidate, i), ec).type() == fs::file_type::not_found;
    }
    if (free) base = candidate;
  }
  auto undo = [&](const std::vector<fs::path>& written) {
    for (const auto& p : written) files::Remove(p);
    if (made_folder) {
      std::error_code ec;
      fs::remove(target, ec);
    }
  };
  if (base.empty()) {
    undo({});
    return Refused("Too many files named like " + doc.name + " 1" + ext + " in " + target.string());
  }
  std::vector<fs::path> written;
  for (int i = 0; i < n; ++i) {
    const fs::path path = name_of(base, i + 1);
    const WriteOutcome w = WriteNew(path, images[static_cast<std::size_t>(i)]);
    if (w != WriteOutcome::kWritten) {
      undo(written);
      return Refused(w == WriteOutcome::kExists ? path.string() + " appeared while exporting; nothing was exported"
                                                : "Cannot write into the folder " + target.string());
    }
    written.push_back(path);
  }
  std::string message = "Exported " + std::to_string(n) + (n == 1 ? " page" : " pages") + " as " +
                        (o.format == ExportFormat::kPng ? "PNG" : "JPEG") + " into " + target.string() + ": " +
                        written.front().filename().string();
  if (n > 1) message += (n > 2 ? " ... " : ", ") + written.back().filename().string();
  return {true, std::move(message), std::move(written)};
}

}  // namespace

std::optional<ExportFormat> ParseExportFormat(std::string_view text) {
  if (text == "pdf") return ExportFormat::kPdf;
  if (text == "jpg") return ExportFormat::kJpg;
  if (text == "png") return ExportFormat::kPng;
  return std::nullopt;
}

std::optional<ExportPageSize> ParseExportPageSize(std::string_view text) {
  if (text == "scanned") return ExportPageSize::kScanned;
  if (text == "a4") return ExportPageSize::kA4;
  if (text == "letter") return ExportPageSize::kLetter;
  return std::nullopt;
}

std::string_view ExportFormatName(ExportFormat format) {
  switch (format) {
    case ExportFormat::kPdf: return "pdf";
    case ExportFormat::kJpg: return "jpg";
    case ExportFormat::kPng: return "png";
  }
  return "pdf";
}

std::string_view ExportPageSizeName(ExportPageSize size) {
  switch (size) {
    case ExportPageSize::kScanned: return "scanned";
    case ExportPageSize::kA4: return "a4";
    case ExportPageSize::kLetter: return "letter";
  }
  return "scanned";
}

std::optional<std::string> CheckExportOptions(const ExportOptions& o) {
  if (o.jpeg_quality && (*o.jpeg_quality < 1 || *o.jpeg_quality > 100)) return "The JPEG quality must be from 1 to 100";
  if (o.threads < 0) return "The thread count cannot be negative";
  if (o.password.find('\0') != std::string::npos) return "The password cannot hold a NUL character";
  if (o.format == ExportFormat::kPdf) return std::nullopt;
  if (o.page_size != ExportPageSize::kScanned) return "A page size applies to a PDF only, not to images";
  if (!o.password.empty()) return "A password applies to a PDF only, not to images";
  if (o.format == ExportFormat::kPng && o.jpeg_quality) return "A JPEG quality does not apply to PNG images";
  return std::nullopt;
}

ExportEstimate EstimateExportSize(const Storage& storage, std::string_view id, const ExportOptions& o) {
  if (auto bad = CheckExportOptions(o)) return {false, *bad, 0, false};
  std::string why;
  const auto doc = Load(storage, id, &why);
  if (!doc) return {false, why, 0, false};
  const auto& pages = doc->pages;
  const int n = static_cast<int>(pages.size());
  std::int64_t original = 0;
  for (const auto& p : pages) original += static_cast<std::int64_t>(p.jpeg.size());

  std::int64_t images = original;
  bool exact = true;
  if (o.format == ExportFormat::kPng || o.jpeg_quality) {
    std::vector<int> sample{0, n / 2, n - 1};
    sample.erase(std::unique(sample.begin(), sample.end()), sample.end());
    std::vector<std::int64_t> sizes(sample.size());
    try {
      ForEachPage(static_cast<int>(sample.size()), o.threads, [&](int i, Bitmap& scratch) {
        sizes[static_cast<std::size_t>(i)] =
            static_cast<std::int64_t>(PageOutput(pages[static_cast<std::size_t>(sample[i])], o, scratch).size());
      });
    } catch (const std::exception& e) {
      return {false, std::string("The document cannot be exported: ") + e.what(), 0, false};
    }
    std::int64_t before = 0, after = 0;
    for (std::size_t i = 0; i < sample.size(); ++i) {
      before += static_cast<std::int64_t>(pages[static_cast<std::size_t>(sample[i])].jpeg.size());
      after += sizes[i];
    }
    // Every page encoded: the very sizes of image files (in a PDF the numbers around them may
    // differ by a few digits).
    exact = static_cast<int>(sample.size()) == n && o.format != ExportFormat::kPdf;
    images = before > 0 ? static_cast<std::int64_t>(static_cast<double>(original) * after / before) : after;
  }
  if (o.format != ExportFormat::kPdf) return {true, {}, images, exact};

  // A PDF: the structure around the images measured by writing it with the original ones
  // (no copies made: the writer counts the bytes).
  CountingPipeline count;
  const std::vector<const std::string*> originals(pages.size(), nullptr);
  ExportOptions plain = o;
  plain.password.clear();
  try {
    WritePdf(doc->pdf->bytes(), originals, plain, &count);
  } catch (const std::exception& e) {
    return {false, std::string("The document cannot be exported: ") + e.what(), 0, false};
  }
  std::int64_t bytes = count.count() - original + images;
  if (!o.password.empty()) {
    // The /Encrypt dictionary, and per stream an IV and padding to the AES block.
    bytes += 600 + 32 * 2 * n;
    exact = false;
  }
  return {true, {}, bytes, exact};
}

ExportResult ExportDocument(const Storage& storage, std::string_view id, const ExportOptions& o,
                            const std::filesystem::path& target) {
  if (auto bad = CheckExportOptions(o)) return Refused(*bad);
  if (target.empty()) return Refused("No place to export to was given");
  std::string why;
  auto doc = Load(storage, id, &why);
  if (!doc) return Refused(why);

  // Where it goes, checked before any work is done.
  std::error_code ec;
  const bool is_folder = fs::is_directory(target, ec);
  fs::path parent = target.parent_path();
  if (parent.empty()) parent = ".";
  bool make_folder = false;
  if (!is_folder) {
    if (!fs::is_directory(parent, ec)) return Refused("The folder " + parent.string() + " does not exist");
    if (o.format == ExportFormat::kPdf) {
      if (fs::symlink_status(target, ec).type() != fs::file_type::not_found)
        return Refused(target.string() + " exists already; give another name, or a folder to export into");
    } else {
      if (fs::symlink_status(target, ec).type() != fs::file_type::not_found)
        return Refused(target.string() + " is not a folder; images are exported into a folder");
      make_folder = true;
    }
  }
  if (::access((is_folder ? target : parent).c_str(), W_OK | X_OK) != 0)
    return Refused("Cannot write into the folder " + (is_folder ? target : parent).string());

  const int n = static_cast<int>(doc->pages.size());
  std::vector<std::string> images(static_cast<std::size_t>(n));
  try {
    const bool as_is = o.format != ExportFormat::kPng && !o.jpeg_quality;
    if (as_is) {
      // A PDF keeps its pages' images where they are (left empty here); image files get
      // the pages' bytes as they are.
      if (o.format == ExportFormat::kJpg)
        for (int i = 0; i < n; ++i)
          images[static_cast<std::size_t>(i)] = std::move(doc->pages[static_cast<std::size_t>(i)].jpeg);
    } else {
      ForEachPage(n, o.threads, [&](int i, Bitmap& scratch) {
        images[static_cast<std::size_t>(i)] = PageOutput(doc->pages[static_cast<std::size_t>(i)], o, scratch);
      });
    }
    if (o.format == ExportFormat::kPdf) return ExportPdfFile(*doc, images, o, target);
  } catch (const std::exception& e) {
    return Refused(std::string("The document cannot be exported: ") + e.what());
  }
  if (make_folder && !fs::create_directory(target, ec)) return Refused("Cannot make the folder " + target.string());
  return ExportImages(*doc, images, o, target, make_folder);
}

}  // namespace quarvel
