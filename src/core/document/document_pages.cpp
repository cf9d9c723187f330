#include "document/document_pages.hpp"

// qpdf 11: use std::shared_ptr throughout, without the old PointerHolder.
#define POINTERHOLDER_TRANSITION 4

#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <exception>
#include <span>

#include "document/jpeg_header.hpp"
#include "document/jpeg_turn.hpp"
#include "document/pdf_writer.hpp"
#include "document/working_files.hpp"
#include "ocr/text_layer.hpp"
#include "store/files.hpp"
#include "store/library_lock.hpp"
#include "store/record_store.hpp"

namespace quarvel {
namespace {

// Our PDFs hold the pages' JPEGs as they are; none comes near this.
constexpr std::uintmax_t kMaxPdfFile = 4ull << 30;

PagesResult Refused(std::string message) { return {false, std::move(message)}; }

std::string PageName(int index) { return "page " + std::to_string(index + 1); }

std::string PageCount(std::size_t n) { return n == 1 ? "1 page" : std::to_string(n) + " pages"; }

// A document's PDF, read and checked to be one of ours.
struct Loaded {
  std::string pdf;
  std::vector<ocr::PdfPageImage> pages;
};

std::optional<Loaded> Load(const RecordStore& store, std::string_view id, std::string* why) {
  auto fail = [&](std::string text) -> std::optional<Loaded> {
    if (why) *why = std::move(text);
    return std::nullopt;
  };
  if (!IsDocumentId(id) || store.GetNumRowByField(kDocumentTable, "File_ID", id) == 0)
    return fail("No document with the id " + std::string(id));
  const auto path = store.PdfPath(id);
  Loaded out;
  auto bytes = files::ReadWhole(path, kMaxPdfFile);
  if (!bytes) return fail("Unable to read " + path.string());
  out.pdf = std::move(*bytes);
  std::string not_ours;
  auto pages = ocr::ReadPageImages(out.pdf, &not_ours);
  if (!pages) return fail("The PDF " + path.string() + " is not a document's PDF: " + not_ours);
  out.pages = std::move(*pages);
  return out;
}

// qpdf's output into an AtomicWriter.
class AtomicPipeline : public Pipeline {
 public:
  explicit AtomicPipeline(files::AtomicWriter* out) : Pipeline("document PDF", nullptr), out_(out) {}
  void write(unsigned char const* data, size_t len) override {
    out_->Write(std::string_view(reinterpret_cast<const char*>(data), len));
  }
  void finish() override {}

 private:
  files::AtomicWriter* out_;
};

void SetRotate(QPDFPageObjectHelper& page, int degrees) {
  QPDFObjectHandle dict = page.getObjectHandle();
  if (degrees == 0) {
    dict.removeKey("/Rotate");
    // An inherited turn must not come back through the page tree.
    if (QPDFObjectHandle inherited = page.getAttribute("/Rotate", false);
        inherited.isInteger() && inherited.getIntValue() % 360 != 0)
      dict.replaceKey("/Rotate", QPDFObjectHandle::newInteger(0));
    return;
  }
  dict.replaceKey("/Rotate", QPDFObjectHandle::newInteger(degrees));
}

int Turned(int rotate, int quarter_turns) { return (((rotate / 90 + quarter_turns) % 4) + 4) % 4 * 90; }

// The copy, the row and the backups from the PDF's first page and page count. force_backup:
// refresh the backups even when the row stays as it is (after a change of the PDF).
PagesResult WriteDerived(RecordStore& store, std::string_view id, std::string_view first_jpeg, int first_rotate,
                         std::size_t page_count, bool force_backup, bool* changed) {
  bool wrote = false;
  std::string why;
  const auto copy = TurnJpeg(first_jpeg, first_rotate / 90, kWorkingJpegQuality, &why);
  if (!copy) return Refused("Unable to make the JPEG copy of the first page: " + why);
  const auto jpg = store.JpgPath(id);
  if (files::ReadWhole(jpg, kMaxPdfFile) != copy->jpeg) {
    if (!files::MakeDirs(store.DocumentsPath(kJpgFolder)) || !files::WriteWhole(jpg, copy->jpeg))
      return Refused("Unable to write " + jpg.string() + " . Try again");
    wrote = true;
  }
  const std::string num_pages = std::to_string(page_count);
  const std::string size = std::to_string(static_cast<std::uint64_t>(copy->jpeg.size()) * page_count);
  for (const auto& [field, value] : {std::pair{"num_pages", num_pages}, std::pair{"File_Size", size}}) {
    if (store.GetFieldVal(kDocumentTable, "File_ID", id, field) == value) continue;
    if (!store.FileDataChangeByField("File_ID", id, field, value))
      return Refused("[Err] unable to update the document's record! Try again");
    wrote = true;
  }
  if (changed) *changed = wrote;
  if ((wrote || force_backup) && !store.Backup_Update())
    return Refused("The table backups in " + store.DocumentsPath(kPdfFolder).string() + " could not be refreshed");
  return {true, ""};
}

}  // namespace

std::optional<std::vector<DocumentPage>> ListDocumentPages(const Storage& storage, std::string_view id,
                                                           std::string* why) {
  auto doc = Load(RecordStore(storage), id, why);
  if (!doc) return std::nullopt;
  std::vector<DocumentPage> out;
  out.reserve(doc->pages.size());
  for (auto& p : doc->pages)
    out.push_back({std::move(p.jpeg), p.width, p.height, p.page_width, p.page_height, p.rotate});
  return out;
}

PagesResult EditDocumentPages(const Storage& storage, std::string_view id, std::vector<PageSource> sources) {
  RecordStore store(storage);
  LibraryLock lock(storage);
  std::string why;
  auto doc = Load(store, id, &why);
  if (!doc) return Refused(why);
  const std::size_t n = doc->pages.size();

  if (sources.empty()) return Refused("A document keeps at least one page");
  std::vector<bool> used(n, false);
  int added = 0;
  for (const PageSource& s : sources) {
    if (!s.old_index) {
      ++added;
      std::string jpeg_why;
      if (!ReadJpegFrame(std::as_bytes(std::span(s.jpeg.data(), s.jpeg.size())), &jpeg_why))
        return Refused("New page " + std::to_string(added) + " is not a JPEG that can be embedded: " + jpeg_why);
      continue;
    }
    const int i = *s.old_index;
    if (i < 0 || static_cast<std::size_t>(i) >= n)
      return Refused("There is no " + PageName(i) + ": the document has " + PageCount(n));
    if (used[i]) return Refused(PageName(i) + " is given twice");
    used[i] = true;
  }

  // The pages are laid out as a save would lay out new ones.
  const std::string type = store.GetFieldVal(kDocumentTable, "File_ID", id, "Type");
  const double scan_w = FieldNumber(store.GetFieldVal(kDocumentTable, "File_ID", id, "scan_width"));
  const double scan_h = FieldNumber(store.GetFieldVal(kDocumentTable, "File_ID", id, "scan_height"));
  const PageFit fit = type == "SinglePhoto" ? PageFit::kPhoto : PageFit::kPaper;
  const bool landscape = scan_w > scan_h;

  const auto path = store.PdfPath(id);
  try {
    QPDF pdf;
    pdf.setSuppressWarnings(true);
    pdf.setAttemptRecovery(false);
    pdf.processMemoryFile("document PDF", doc->pdf.data(), doc->pdf.size());
    QPDFPageDocumentHelper helper(pdf);
    std::vector<QPDFPageObjectHelper> old = helper.getAllPages();
    if (old.size() != n) return Refused("The PDF " + path.string() + " changed while it was read. Try again");
    for (auto& page : old) helper.removePage(page);
    for (PageSource& s : sources) {
      if (s.old_index) {
        QPDFPageObjectHelper page = old[*s.old_index];
        SetRotate(page, Turned(doc->pages[*s.old_index].rotate, s.quarter_turns));
        helper.addPage(page, false);
        continue;
      }
      if (auto e = AppendJpegPage(pdf, s.jpeg, fit, landscape)) return Refused("Unable to add a page: " + *e);
      if (s.quarter_turns % 4 != 0) {
        QPDFPageObjectHelper page = helper.getAllPages().back();
        SetRotate(page, Turned(0, s.quarter_turns));
      }
    }

    files::MakeDirs(store.DocumentsPath(kPdfFolder));
    files::AtomicWriter out(path);
    AtomicPipeline pipe(&out);
    QPDFWriter writer(pdf);
    writer.setOutputPipeline(&pipe);
    // The images (and every other compressed stream) go through untouched.
    writer.setDecodeLevel(qpdf_dl_none);
    writer.setCompressStreams(true);
    writer.write();
    if (!out.Commit()) return Refused("Unable to write " + path.string() + " . Try again");
  } catch (const std::exception& e) {
    return Refused("Unable to rewrite " + path.string() + ": " + e.what());
  }

  // The PDF holds the change; the copy and the row follow it.
  const PageSource& first = sources.front();
  const std::string& first_jpeg = first.old_index ? doc->pages[*first.old_index].jpeg : first.jpeg;
  const int first_rotate = Turned(first.old_index ? doc->pages[*first.old_index].rotate : 0, first.quarter_turns);
  PagesResult r = WriteDerived(store, id, first_jpeg, first_rotate, sources.size(), true, nullptr);
  if (!r.ok) r.message = "The pages were changed, but: " + r.message;
  return r;
}

PagesResult ReorderDocumentPages(const Storage& storage, std::string_view id, const std::vector<int>& order) {
  LibraryLock lock(storage);  // the pages counted are the pages changed
  std::string why;
  const auto pages = ListDocumentPages(storage, id, &why);
  if (!pages) return Refused(why);
  if (order.size() != pages->size())
    return Refused("The new order names " + PageCount(order.size()) + ", the document has " + PageCount(pages->size()));
  std::vector<PageSource> sources;
  for (int i : order) sources.push_back(PageSource::Existing(i));
  return EditDocumentPages(storage, id, std::move(sources));
}

PagesResult RotateDocumentPages(const Storage& storage, std::string_view id,
                                const std::vector<std::pair<int, int>>& turns) {
  LibraryLock lock(storage);  // the pages counted are the pages changed
  std::string why;
  const auto pages = ListDocumentPages(storage, id, &why);
  if (!pages) return Refused(why);
  std::vector<PageSource> sources;
  for (std::size_t i = 0; i < pages->size(); ++i) sources.push_back(PageSource::Existing(static_cast<int>(i)));
  for (const auto& [index, degrees] : turns) {
    if (degrees % 90 != 0)
      return Refused(std::to_string(degrees) + " degrees is not a quarter turn (90, 180 or 270, or negative)");
    if (index < 0 || static_cast<std::size_t>(index) >= pages->size())
      return Refused("There is no " + PageName(index) + ": the document has " + PageCount(pages->size()));
    sources[index].quarter_turns += degrees / 90;
  }
  return EditDocumentPages(storage, id, std::move(sources));
}

PagesResult DeleteDocumentPages(const Storage& storage, std::string_view id, const std::vector<int>& indices) {
  LibraryLock lock(storage);  // the pages counted are the pages changed
  std::string why;
  const auto pages = ListDocumentPages(storage, id, &why);
  if (!pages) return Refused(why);
  std::vector<bool> gone(pages->size(), false);
  for (int i : indices) {
    if (i < 0 || static_cast<std::size_t>(i) >= pages->size())
      return Refused("There is no " + PageName(i) + ": the document has " + PageCount(pages->size()));
    gone[i] = true;
  }
  std::vector<PageSource> sources;
  for (std::size_t i = 0; i < pages->size(); ++i)
    if (!gone[i]) sources.push_back(PageSource::Existing(static_cast<int>(i)));
  if (sources.empty()) return Refused("A document keeps at least one page: the last one cannot be deleted");
  return EditDocumentPages(storage, id, std::move(sources));
}

PagesResult AppendDocumentPages(const Storage& storage, std::string_view id, std::vector<std::string> jpegs) {
  LibraryLock lock(storage);  // the pages counted are the pages changed
  std::string why;
  const auto pages = ListDocumentPages(storage, id, &why);
  if (!pages) return Refused(why);
  if (jpegs.empty()) return Refused("No page to add");
  std::vector<PageSource> sources;
  for (std::size_t i = 0; i < pages->size(); ++i) sources.push_back(PageSource::Existing(static_cast<int>(i)));
  for (std::string& j : jpegs) sources.push_back(PageSource::Added(std::move(j)));
  return EditDocumentPages(storage, id, std::move(sources));
}

std::optional<std::string> ExtractPageJpeg(const Storage& storage, std::string_view id, int index, std::string* why) {
  auto doc = Load(RecordStore(storage), id, why);
  if (!doc) return std::nullopt;
  if (index < 0 || static_cast<std::size_t>(index) >= doc->pages.size()) {
    if (why) *why = "There is no " + PageName(index) + ": the document has " + PageCount(doc->pages.size());
    return std::nullopt;
  }
  return std::move(doc->pages[index].jpeg);
}

PagesResult RepairDocumentPages(const Storage& storage, std::string_view id, bool* changed) {
  if (changed) *changed = false;
  RecordStore store(storage);
  LibraryLock lock(storage);
  std::string why;
  auto doc = Load(store, id, &why);
  if (!doc) return Refused(why);
  return WriteDerived(store, id, doc->pages.front().jpeg, doc->pages.front().rotate, doc->pages.size(), false, changed);
}

}  // namespace quarvel
