/*
 * Reads the pages of a stored PDF and rewrites them. Each edit function hands Change a plan, which
 * turns the page count into a list of PageSource entries. Change loads the PDF under the library
 * lock, checks that list, rebuilds the page tree with qpdf and calls WriteDerived for the JPEG
 * copy, the row and the backups. RepairDocumentPages goes to WriteDerived directly and leaves the
 * PDF as it is. Every entry point reads the document through Load, so an unknown id or a foreign
 * PDF is refused before anything is written.
 */
#include "document/document_pages.hpp"

// qpdf 11: use std::shared_ptr throughout, without the old PointerHolder.
#define POINTERHOLDER_TRANSITION 4

#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <exception>
#include <functional>
#include <memory>
#include <span>

#include "document/jpeg_header.hpp"
#include "document/jpeg_turn.hpp"
#include "document/pdf_io.hpp"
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

std::vector<PageSource> AllPages(std::size_t n) {
  std::vector<PageSource> out;
  for (std::size_t i = 0; i < n; ++i) out.push_back(PageSource::Existing(static_cast<int>(i)));
  return out;
}

std::string NoPage(int index, std::size_t n) {
  return "There is no " + PageName(index) + ": the document has " + PageCount(n);
}

// A document's PDF, read and checked to be one of ours.
struct Loaded {
  // Kept open together with the pages, because Change gives these bytes to qpdf, which refers to
  // the memory while it writes the new PDF.
  std::unique_ptr<MappedFile> pdf;
  std::vector<ocr::PdfPageImage> pages;
};

std::optional<Loaded> Load(const RecordStore& store, std::string_view id, std::string* why) {
  auto fail = [&](std::string text) -> std::optional<Loaded> {
    if (why) *why = std::move(text);
    return std::nullopt;
  };
  // The id must pass the check and have a row before a path is built from it, so a PDF without a
  // row counts as no document.
  if (!IsDocumentId(id) || store.GetNumRowByField(kDocumentTable, "File_ID", id) == 0)
    return fail("No document with the id " + std::string(id));
  const auto path = store.PdfPath(id);
  Loaded out;
  out.pdf = std::make_unique<MappedFile>(path, kMaxPdfFile);
  if (!out.pdf->ok()) return fail("Unable to read " + path.string());
  std::string not_ours;
  auto pages = ocr::ReadPageImages(out.pdf->bytes(), &not_ours);
  if (!pages) return fail("The PDF " + path.string() + " is not a document's PDF: " + not_ours);
  out.pages = std::move(*pages);
  return out;
}

// qpdf's output into an AtomicWriter.
class AtomicPipeline : public Pipeline {
 public:
  // The writer is borrowed and must outlive the pipeline. There is no next pipeline, so the bytes
  // end in the writer.
  explicit AtomicPipeline(files::AtomicWriter* out) : Pipeline("document PDF", nullptr), out_(out) {}
  void write(unsigned char const* data, size_t len) override {
    out_->Write(std::string_view(reinterpret_cast<const char*>(data), len));
  }
  // Nothing is committed here: Change calls Commit itself once qpdf has returned without an
  // exception.
  void finish() override {}

 private:
  files::AtomicWriter* out_;
};

// Expects 0, 90, 180 or 270, as Turned gives it.
void SetRotate(QPDFPageObjectHelper& page, int degrees) {
  QPDFObjectHandle dict = page.getObjectHandle();
  if (degrees == 0) {
    // The page's own key goes first, so the lookup below finds what the page would inherit and not
    // its old value.
    dict.removeKey("/Rotate");
    // An inherited turn must not come back through the page tree.
    if (QPDFObjectHandle inherited = page.getAttribute("/Rotate", false);
        inherited.isInteger() && inherited.getIntValue() % 360 != 0)
      dict.replaceKey("/Rotate", QPDFObjectHandle::newInteger(0));
    return;
  }
  dict.replaceKey("/Rotate", QPDFObjectHandle::newInteger(degrees));
}

// The remainder of a negative number is negative in C++, so 4 is added before the second
// remainder. A page at 90 turned by -2 gives 1 - 2 = -1, then 3, so 270.
int Turned(int rotate, int quarter_turns) { return (((rotate / 90 + quarter_turns) % 4) + 4) % 4 * 90; }

// The copy, the row and the backups from the PDF's first page and page count. force_backup:
// refresh the backups even when the row stays as it is (after a change of the PDF).
PagesResult WriteDerived(RecordStore& store, std::string_view id, std::string_view first_jpeg, int first_rotate,
                         std::size_t page_count, bool force_backup, bool* changed) {
  bool wrote = false;
  std::string why;
  // TurnJpeg counts in quarter turns, so a /Rotate of 270 is passed as 3.
  const auto copy = TurnJpeg(first_jpeg, first_rotate / 90, kWorkingJpegQuality, &why);
  if (!copy) return Refused("Unable to make the JPEG copy of the first page: " + why);
  const auto jpg = store.JpgPath(id);
  // A copy that already matches byte for byte is left alone and does not count as a change. A
  // missing or unreadable copy differs too and is written.
  if (files::ReadWhole(jpg, kMaxPdfFile) != copy->jpeg) {
    if (!files::MakeDirs(store.DocumentsPath(kJpgFolder)) || !files::WriteWhole(jpg, copy->jpeg))
      return Refused("Unable to write " + jpg.string() + " . Try again");
    wrote = true;
  }
  const std::string num_pages = std::to_string(page_count);
  // The copy's length stands for each page: 200000 bytes and 3 pages give 600000. The product is
  // made in 64 bits.
  const std::string size = std::to_string(static_cast<std::uint64_t>(copy->jpeg.size()) * page_count);
  for (const auto& [field, value] : {std::pair{"num_pages", num_pages}, std::pair{"File_Size", size}}) {
    // Fields that agree are skipped, so a repair with nothing to do leaves the row and the backups
    // untouched.
    if (store.GetFieldVal(kDocumentTable, "File_ID", id, field) == value) continue;
    if (!store.FileDataChangeByField("File_ID", id, field, value))
      return Refused("[Err] unable to update the document's record! Try again");
    wrote = true;
  }
  // Set before the backups are refreshed, so the caller learns of the writes even when that last
  // step fails.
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
  // The JPEG strings are moved out of doc, which ends with this function, so large images are not
  // copied.
  for (auto& p : doc->pages)
    out.push_back({std::move(p.jpeg), p.width, p.height, p.page_width, p.page_height, p.rotate});
  return out;
}

namespace {

// The new page sequence for a document of page_count pages; "" or the refusal.
using Plan = std::function<std::string(std::size_t page_count, std::vector<PageSource>* sources)>;

// One change: the PDF read once under the lock, the plan made for its pages, the rewrite.
PagesResult Change(const Storage& storage, std::string_view id, const Plan& plan) {
  RecordStore store(storage);
  // Held until the function returns. The page count given to the plan, the rewrite and the row
  // update thus form one step for other holders of the lock.
  LibraryLock lock(storage);
  std::string why;
  auto doc = Load(store, id, &why);
  if (!doc) return Refused(why);
  const std::size_t n = doc->pages.size();
  std::vector<PageSource> sources;
  // The plan and the checks after it run before the first write, so a refusal up to there leaves
  // the document as it was.
  if (std::string e = plan(n, &sources); !e.empty()) return Refused(e);

  if (sources.empty()) return Refused("A document keeps at least one page");
  std::vector<bool> used(n, false);
  int added = 0;
  for (const PageSource& s : sources) {
    if (!s.old_index) {
      ++added;
      std::string jpeg_why;
      // The number in the message counts the added pages alone: the second new page is "New page
      // 2" wherever it stands in the sequence.
      if (!ReadJpegFrame(std::as_bytes(std::span(s.jpeg.data(), s.jpeg.size())), &jpeg_why))
        return Refused("New page " + std::to_string(added) + " is not a JPEG that can be embedded: " + jpeg_why);
      continue;
    }
    const int i = *s.old_index;
    if (i < 0 || static_cast<std::size_t>(i) >= n) return Refused(NoPage(i, n));
    // The page object itself is put back into the tree below, so an old index may appear once.
    if (used[i]) return Refused(PageName(i) + " is given twice");
    used[i] = true;
  }

  // The pages are laid out as a save would lay out new ones.
  const std::string type = store.GetFieldVal(kDocumentTable, "File_ID", id, "Type");
  const double scan_w = FieldNumber(store.GetFieldVal(kDocumentTable, "File_ID", id, "scan_width"));
  const double scan_h = FieldNumber(store.GetFieldVal(kDocumentTable, "File_ID", id, "scan_height"));
  const PageFit fit = type == "SinglePhoto" ? PageFit::kPhoto : PageFit::kPaper;
  // The same comparison as in DocumentSaver::WritePDF; equal sides do not count as landscape.
  const bool landscape = scan_w > scan_h;

  const auto path = store.PdfPath(id);
  try {
    QPDF pdf;
    pdf.setSuppressWarnings(true);
    // Without recovery a damaged PDF raises an exception, which ends as a refusal below, and qpdf
    // does not try to rebuild it.
    pdf.setAttemptRecovery(false);
    pdf.processMemoryFile("document PDF", doc->pdf->bytes().data(), doc->pdf->bytes().size());
    QPDFPageDocumentHelper helper(pdf);
    std::vector<QPDFPageObjectHelper> old = helper.getAllPages();
    // The indices in sources come from the page list Load made. If qpdf counted differently, they
    // could point at other pages.
    if (old.size() != n) return Refused("Unable to read the pages of " + path.string());
    // All pages leave the tree and the wanted ones come back in their new order. The handles in
    // old keep the page objects usable meanwhile. A page that is not put back is no longer
    // referenced from the tree, and qpdf leaves unreferenced objects out of its output.
    for (auto& page : old) helper.removePage(page);
    for (PageSource& s : sources) {
      if (s.old_index) {
        QPDFPageObjectHelper page = old[*s.old_index];
        // The new turn is added to the stored one: a page at 270 given one more quarter turn ends
        // at 0.
        SetRotate(page, Turned(doc->pages[*s.old_index].rotate, s.quarter_turns));
        // The argument false appends the page after the last one, so the order of sources becomes
        // the page order.
        helper.addPage(page, false);
        continue;
      }
      if (auto e = AppendJpegPage(pdf, s.jpeg, fit, landscape)) return Refused("Unable to add a page: " + *e);
      if (s.quarter_turns % 4 != 0) {
        // Relies on the new page having been appended last. It has no earlier turn, so Turned
        // counts from 0.
        QPDFPageObjectHelper page = helper.getAllPages().back();
        SetRotate(page, Turned(0, s.quarter_turns));
      }
    }

    files::MakeDirs(store.DocumentsPath(kPdfFolder));
    // qpdf still reads the old PDF through the mapping while it writes, so the output must not
    // overwrite that file in place. The new content replaces it at Commit.
    files::AtomicWriter out(path);
    AtomicPipeline pipe(&out);
    QPDFWriter writer(pdf);
    writer.setOutputPipeline(&pipe);
    // The images (and every other compressed stream) go through untouched.
    writer.setDecodeLevel(qpdf_dl_none);
    // Streams stored without a filter are still compressed; this does not conflict with the decode
    // level above.
    writer.setCompressStreams(true);
    writer.write();
    if (!out.Commit()) return Refused("Unable to write " + path.string() + " . Try again");
  } catch (const std::exception& e) {
    return Refused("Unable to rewrite " + path.string() + ": " + e.what());
  }

  // The PDF holds the change; the copy and the row follow it.
  const PageSource& first = sources.front();
  // The first page can be a kept one, with its image and stored turn in doc, or a new one that
  // starts at 0.
  const std::string& first_jpeg = first.old_index ? doc->pages[*first.old_index].jpeg : first.jpeg;
  const int first_rotate = Turned(first.old_index ? doc->pages[*first.old_index].rotate : 0, first.quarter_turns);
  PagesResult r = WriteDerived(store, id, first_jpeg, first_rotate, sources.size(), true, nullptr);
  // The prefix tells the caller that the edit itself is done and need not be repeated.
  if (!r.ok) r.message = "The pages were changed, but: " + r.message;
  return r;
}

}  // namespace

PagesResult EditDocumentPages(const Storage& storage, std::string_view id, std::vector<PageSource> sources) {
  // The plan ignores the page count, as Change checks the indices, repeats and an empty list.
  // Capturing by reference works because the plan runs before Change returns.
  return Change(storage, id, [&](std::size_t, std::vector<PageSource>* out) {
    *out = std::move(sources);
    return std::string();
  });
}

PagesResult ReorderDocumentPages(const Storage& storage, std::string_view id, const std::vector<int>& order) {
  return Change(storage, id, [&](std::size_t n, std::vector<PageSource>* out) {
    // The right length together with the checks in Change makes the order a permutation. For three
    // pages, 2, 0, 0 has the right length but is refused because page 1 is given twice.
    if (order.size() != n)
      return "The new order names " + PageCount(order.size()) + ", the document has " + PageCount(n);
    for (int i : order) out->push_back(PageSource::Existing(i));
    return std::string();
  });
}

PagesResult RotateDocumentPages(const Storage& storage, std::string_view id,
                                const std::vector<std::pair<int, int>>& turns) {
  return Change(storage, id, [&](std::size_t n, std::vector<PageSource>* out) {
    *out = AllPages(n);
    // Turns for the same page add up: 90 and 180 for page 0 make three quarter turns.
    for (const auto& [index, degrees] : turns) {
      // Negative multiples pass as well: -90 leaves no remainder and becomes -1 quarter turn.
      if (degrees % 90 != 0)
        return std::to_string(degrees) + " degrees is not a quarter turn (90, 180 or 270, or negative)";
      if (index < 0 || static_cast<std::size_t>(index) >= n) return NoPage(index, n);
      (*out)[index].quarter_turns += degrees / 90;
    }
    return std::string();
  });
}

PagesResult DeleteDocumentPages(const Storage& storage, std::string_view id, const std::vector<int>& indices) {
  return Change(storage, id, [&](std::size_t n, std::vector<PageSource>* out) {
    // With one flag per page, an index given twice deletes its page once and is no error.
    std::vector<bool> gone(n, false);
    for (int i : indices) {
      if (i < 0 || static_cast<std::size_t>(i) >= n) return NoPage(i, n);
      gone[i] = true;
    }
    for (std::size_t i = 0; i < n; ++i)
      if (!gone[i]) out->push_back(PageSource::Existing(static_cast<int>(i)));
    // Change would refuse an empty list too; testing here gives a message about deleting.
    if (out->empty()) return std::string("A document keeps at least one page: the last one cannot be deleted");
    return std::string();
  });
}

PagesResult AppendDocumentPages(const Storage& storage, std::string_view id, std::vector<std::string> jpegs) {
  return Change(storage, id, [&](std::size_t n, std::vector<PageSource>* out) {
    // Without this test an empty list would rewrite the PDF with the same pages.
    if (jpegs.empty()) return std::string("No page to add");
    *out = AllPages(n);
    // The strings can be moved out because Change runs the plan a single time.
    for (std::string& j : jpegs) out->push_back(PageSource::Added(std::move(j)));
    return std::string();
  });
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
  // Set first, so a refusal from Load also reports that nothing was written.
  if (changed) *changed = false;
  RecordStore store(storage);
  LibraryLock lock(storage);
  std::string why;
  auto doc = Load(store, id, &why);
  if (!doc) return Refused(why);
  // With force_backup false, the backups are refreshed only if the copy or a field had to be
  // written.
  return WriteDerived(store, id, doc->pages.front().jpeg, doc->pages.front().rotate, doc->pages.size(), false, changed);
}

}  // namespace quarvel
