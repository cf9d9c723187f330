/*
 * Builds PDFs with qpdf in which each added page shows one JPEG. AddJpegPage serves both ways in:
 * PdfDocument gives it a JpegProvider that keeps the images' bytes until the file is written,
 * while AppendJpegPage gives none and the bytes go into the stream at once. Finish and WriteFile
 * both run Write and differ only in the pipeline that takes the output.
 */
#include "document/pdf_writer.hpp"

// qpdf 11: use std::shared_ptr throughout, without the old PointerHolder.
#define POINTERHOLDER_TRANSITION 4

#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>
#include <qpdf/QUtil.hh>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <map>
#include <span>
#include <stdexcept>
#include <vector>

#include "document/jpeg_header.hpp"
#include "document/pdf_io.hpp"
#include "store/record_text.hpp"

namespace quarvel {
namespace {

// Numbers as written into the file: at most four decimals, no trailing zeros. PDF wants a
// "." whatever locale the process runs in, hence to_chars and from_chars, not printf/strtod.
std::string PdfNumber(double v) {
  char buf[400];  // a fixed-notation double with four decimals fits
  // Four decimals always bring a ".", which stops the stripping of zeros: 612.0000 shrinks to
  // "612." and then to "612", while 595.2756 stays as it is.
  std::string s(buf, std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 4).ptr);
  while (s.back() == '0') s.pop_back();
  if (s.back() == '.') s.pop_back();
  return s;
}

// Goes through the written text, so that the sizes PageSizeFor returns equal those in the file:
// 841.88976 becomes 841.8898.
double Rounded(double v) {
  const std::string s = PdfNumber(v);
  double r = 0;
  std::from_chars(s.data(), s.data() + s.size(), r);
  return r;
}

// Hands each image's JPEG bytes to the writer when the file is written, so they are
// copied once, straight into the output.
class JpegProvider : public QPDFObjectHandle::StreamDataProvider {
 public:
  JpegProvider() : StreamDataProvider(false) {}
  void provideStreamData(QPDFObjGen const& og, Pipeline* pipeline) override {
    // The key is the image's object number and generation, as given to Add; at() throws for an
    // image that was never added.
    const std::string& bytes = images_.at(og);
    pipeline->write(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    pipeline->finish();
  }
  void Add(QPDFObjGen og, std::string bytes) {
    // The running total only serves Finish, which reserves its string from it.
    total_ += bytes.size();
    images_[og] = std::move(bytes);
  }
  std::size_t total_bytes() const { return total_; }

 private:
  std::map<QPDFObjGen, std::string> images_;
  std::size_t total_ = 0;
};

// Printable ASCII reads the same in PDFDocEncoding; control characters do not (0x18 to
// 0x1F are accents there), so they go the UTF-16 way with everything else.
bool IsPrintableAscii(std::string_view s) {
  // Bytes of 0x80 and above fail whether char is signed (negative, below 0x20) or unsigned (not
  // below 0x7F). An empty string passes.
  return std::all_of(s.begin(), s.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
}

}  // namespace

int PaperDpi(int pixel_width) {
  switch (pixel_width) {
    case 595: return 72;
    case 793: return 96;
    case 2480: return 300;
    default: return 0;
  }
}

PdfPageSize PageSizeFor(int width, int height, PageFit fit, bool landscape) {
  PdfPageSize s;
  // A 2480 x 3508 canvas at 300 DPI gives 595.2 x 841.92 points. The orientation plays no part
  // here, and the height is not checked against A4.
  if (const int dpi = PaperDpi(width); fit == PageFit::kPaper && dpi != 0) {
    s = {width * 72.0 / dpi, height * 72.0 / dpi};
  } else {
    const double box_w = landscape ? kA4HeightPt : kA4WidthPt;
    const double box_h = landscape ? kA4WidthPt : kA4HeightPt;
    // The smaller factor makes both sides fit. A 1000 x 2000 photo in portrait gets 0.4209 from
    // its height, so its page is 420.9449 x 841.8898 points. Small images are enlarged the same
    // way. Neither side may be zero, which ReadJpegFrame ensures for the pages made here.
    const double f = std::min(box_w / width, box_h / height);
    s = {width * f, height * f};
  }
  return {Rounded(s.width), Rounded(s.height)};
}

std::string PdfTextString(std::string_view utf8) {
  // Repairing the text first means that the conversion to UTF-16 below gets valid UTF-8.
  std::string text = records::SanitizeUtf8(std::string(utf8));
  if (IsPrintableAscii(text)) return text;
  return QUtil::utf8_to_utf16(text);
}

struct PdfDocument::Impl {
  QPDF pdf;
  std::shared_ptr<JpegProvider> provider = std::make_shared<JpegProvider>();
  bool landscape = false;
  PageFit fit = PageFit::kPaper;
  int pages = 0;
};

PdfDocument::PdfDocument(std::string_view title, bool landscape, PageFit fit) : impl_(std::make_unique<Impl>()) {
  impl_->landscape = landscape;
  impl_->fit = fit;
  QPDF& pdf = impl_->pdf;
  // Gives the QPDF its trailer and empty page tree, so it has to come before anything is added.
  pdf.emptyPDF();
  auto text = [](std::string_view s) { return QPDFObjectHandle::newString(PdfTextString(s)); };
  QPDFObjectHandle info = QPDFObjectHandle::newDictionary();
  info.replaceKey("/Creator", text(kPdfCreator));
  info.replaceKey("/Author", text(kPdfAuthor));
  info.replaceKey("/Subject", text(title));
  info.replaceKey("/Title", text(title));
  // The information dictionary has to be an indirect object, since the PDF format wants a
  // reference in the trailer.
  pdf.getTrailer().replaceKey("/Info", pdf.makeIndirectObject(info));
}

// Defined here because unique_ptr needs the complete Impl to destroy it.
PdfDocument::~PdfDocument() = default;

int PdfDocument::page_count() const { return impl_->pages; }

namespace {

// A page showing the JPEG, appended to pdf's pages. The image's data comes from provider
// when there is one (handed over when the file is written), else it is set at once.
std::optional<std::string> AddJpegPage(QPDF& pdf, std::string jpeg, PageFit fit, bool landscape,
                                       const std::shared_ptr<JpegProvider>& provider) {
  std::string why;
  const auto frame = ReadJpegFrame(std::as_bytes(std::span(jpeg.data(), jpeg.size())), &why);
  // Refusing before any object is made leaves pdf untouched on failure.
  if (!frame) return why;
  const PdfPageSize size = PageSizeFor(frame->width, frame->height, fit, landscape);
  // The same two strings go into the MediaBox and the image's matrix, so the picture covers the
  // page without a rounding gap.
  const std::string w = PdfNumber(size.width), h = PdfNumber(size.height);

  QPDFObjectHandle image = pdf.newStream();
  QPDFObjectHandle dict = image.getDict();
  dict.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
  dict.replaceKey("/Subtype", QPDFObjectHandle::newName("/Image"));
  dict.replaceKey("/Width", QPDFObjectHandle::newInteger(frame->width));
  dict.replaceKey("/Height", QPDFObjectHandle::newInteger(frame->height));
  // ReadJpegFrame lets only 1 or 3 components through, so anything but grey is colour here.
  dict.replaceKey("/ColorSpace", QPDFObjectHandle::newName(frame->components == 1 ? "/DeviceGray" : "/DeviceRGB"));
  dict.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(8));
  if (provider) {
    image.replaceStreamData(provider, QPDFObjectHandle::newName("/DCTDecode"), QPDFObjectHandle::newNull());
    // The bytes are filed under the image's own object ID, which is what qpdf passes to
    // provideStreamData when it writes the stream.
    provider->Add(image.getObjGen(), std::move(jpeg));
  } else {
    image.replaceStreamData(jpeg, QPDFObjectHandle::newName("/DCTDecode"), QPDFObjectHandle::newNull());
  }

  // An image is drawn in a unit square, so the matrix scales it to the page, for example "595.2 0
  // 0 841.92 0 0 cm". The name /Im1 must match the key in the resources below.
  QPDFObjectHandle content = pdf.newStream("q\n" + w + " 0 0 " + h + " 0 0 cm\n/Im1 Do\nQ\n");
  QPDFObjectHandle xobjects = QPDFObjectHandle::newDictionary();
  xobjects.replaceKey("/Im1", image);
  QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
  resources.replaceKey("/XObject", xobjects);

  QPDFObjectHandle page = QPDFObjectHandle::newDictionary();
  page.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
  page.replaceKey("/MediaBox", QPDFObjectHandle::newArray(std::vector<QPDFObjectHandle>{
                                   QPDFObjectHandle::newInteger(0), QPDFObjectHandle::newInteger(0),
                                   QPDFObjectHandle::newReal(w), QPDFObjectHandle::newReal(h)}));
  page.replaceKey("/Contents", content);
  page.replaceKey("/Resources", resources);
  // The false places the page after the existing ones, so pages keep the order of the calls.
  QPDFPageDocumentHelper(pdf).addPage(QPDFPageObjectHelper(pdf.makeIndirectObject(page)), false);
  return std::nullopt;
}

}  // namespace

std::optional<std::string> AppendJpegPage(QPDF& pdf, std::string jpeg, PageFit fit, bool landscape) {
  return AddJpegPage(pdf, std::move(jpeg), fit, landscape, nullptr);
}

std::optional<std::string> PdfDocument::AddPage(std::string jpeg) {
  // The count rises only once the page is in, so a refused JPEG does not change page_count().
  if (auto why = AddJpegPage(impl_->pdf, std::move(jpeg), impl_->fit, impl_->landscape, impl_->provider)) return why;
  ++impl_->pages;
  return std::nullopt;
}

void PdfDocument::Write(Pipeline* out) {
  QPDFWriter writer(impl_->pdf);
  writer.setOutputPipeline(out);
  // The images are already DCT-compressed: pass them through untouched.
  writer.setDecodeLevel(qpdf_dl_none);
  // Compresses streams that have no filter yet, such as the pages' short contents.
  writer.setCompressStreams(true);
  writer.write();
}

std::string PdfDocument::Finish() {
  std::string out;
  // An estimate to avoid regrowing the string: the images' bytes plus an allowance for the file
  // and for each page. A larger file still fits, since the string grows.
  out.reserve(impl_->provider->total_bytes() + 4096 + 1024 * static_cast<std::size_t>(impl_->pages));
  StringPipeline pipe(&out);
  Write(&pipe);
  return out;
}

bool PdfDocument::WriteFile(const std::filesystem::path& path) {
  static std::atomic<unsigned> counter{0};
  std::filesystem::path tmp = path;
  // The process ID and the counter keep simultaneous writers apart, and O_EXCL below refuses a
  // name that exists. Staying in the target's folder keeps the rename within one file system.
  tmp += ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  bool ok = true;
  try {
    FdPipeline pipe(fd, 64 * 1024);
    Write(&pipe);
    // Empties the buffer before failed() is asked, so an error in the last bytes counts too.
    pipe.finish();
    ok = !pipe.failed();
  } catch (const std::exception&) {
    ok = false;
  }
  // close() stands first so that it runs even when ok is already false; its own failure also
  // counts as a failed write.
  ok = ::close(fd) == 0 && ok;
  // The rename replaces an existing file in one step, so path never shows a half-written PDF.
  if (ok && ::rename(tmp.c_str(), path.c_str()) == 0) return true;
  ::unlink(tmp.c_str());
  return false;
}

}  // namespace quarvel
