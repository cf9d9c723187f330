/*
 * Turns the working files of one scan into a stored document. initApp loads the folders and the
 * first image, and enables saving if that image could be read. cmd_next checks the name and the
 * folder, takes an id by writing the JPEG copy under the library lock, builds the PDF outside the
 * lock, then locks again to add the row and refresh the backups. If the PDF or the row fails, the
 * copy is removed and the working files stay for another try.
 */
#include "document/document_saver.hpp"

#include <algorithm>
#include <exception>

#include "document/pdf_writer.hpp"
#include "document/working_files.hpp"
#include "store/files.hpp"
#include "store/library.hpp"
#include "store/library_lock.hpp"

namespace quarvel {
namespace {

// Working files come from our own scan screens; anything larger is not one of them.
constexpr std::uintmax_t kMaxWorkingFile = 256u << 20;

std::string WriteFailed(const std::filesystem::path& p) {
  std::string s = "Unable to write ";
  s += p.string();
  s += " . Try again";
  return s;
}

}  // namespace

// The large sizes are tested first and either side is enough: 2480 by 3508 gives "300" through its
// height. 595 by 842 gives "72" and 1240 by 1754 gives "96".
std::string QualityTier(int scan_width, int scan_height) {
  if (scan_width > 2480 || scan_height > 2480) return "300";
  if (scan_width == 595) return "72";
  return "96";
}

// A PageNum of 0 means a single photo without numbered page files, so it is shown as 1.
std::string PageNumText(int PageNum) { return "Number of Pages " + std::to_string(PageNum == 0 ? 1 : PageNum); }

// Both the id and the name must match an entry. A selection whose name differs from the list gives
// nullopt even if its id is there.
std::optional<std::string> GetDirname(const std::vector<FolderItem>& FolderArray, const FolderItem* selected) {
  if (!selected) return std::nullopt;
  for (const FolderItem& f : FolderArray)
    if (f.iddir == selected->iddir && f.name == selected->name) return f.iddir;
  return std::nullopt;
}

DocumentSaver::DocumentSaver(Storage storage, ScanResult scan, std::function<std::int64_t()> now_ms)
    : store_(std::move(storage)), scan_(std::move(scan)), now_ms_(std::move(now_ms)) {}

// Without a color the previous one stays, as when WritePDF reports progress. The callback may be
// unset.
void DocumentSaver::SetStatus(std::string_view text, std::optional<unsigned> color) {
  status_.text = std::string(text);
  if (color) status_.color = color;
  if (on_status) on_status(status_);
}

void DocumentSaver::initApp() {
  folders_ = store_.Get_Folder_category();
  const std::string first = scan_.PageNum == 0 ? std::string(kWorkingPhoto) : PageFileName(1);
  page_num_text_ = PageNumText(scan_.PageNum);
  enabled_ = false;
  // If the first image cannot be read, saving stays disabled and cmd_next returns without doing
  // anything.
  if (auto bytes = files::ReadWhole(store_.storage().WorkingFile(first), kMaxWorkingFile)) {
    ImageByteArray = std::move(*bytes);
    enabled_ = true;
  } else {
    SetStatus(save_status::kUnexpectedError, save_status::kRefusedColor);
  }
  dir_save_text_ = "Local Backup " + store_.DocumentsPath(kPdfFolder).string();
}

std::int64_t DocumentSaver::NewFileId() const {
  // Two saves in one millisecond (or a clock set back) must not share an id: the id names
  // the row and both files.
  std::int64_t id = now_ms_();
  // The files are tested as well as the table, because a save in progress has its JPEG copy before
  // it has a row. If 1000 and 1001 are taken, the loop ends at 1002.
  auto taken = [&](std::int64_t candidate) {
    const std::string s = std::to_string(candidate);
    return files::Exists(store_.JpgPath(s)) || files::Exists(store_.PdfPath(s)) ||
           store_.GetNumRowByField(kDocumentTable, "File_ID", s) > 0;
  };
  while (taken(id)) ++id;
  return id;
}

// Writes the first image unchanged and returns "" on success, else the message to show. The
// written file also marks the id as taken for NewFileId.
std::string DocumentSaver::WriteJPG(std::string_view File_ID) {
  const auto path = store_.JpgPath(File_ID);
  if (!files::MakeDirs(store_.DocumentsPath(kJpgFolder)) || !files::WriteWhole(path, ImageByteArray))
    return WriteFailed(path);
  return "";
}

// Returns "" on success, else the message to show.
std::string DocumentSaver::WritePDF(std::string_view File_ID, std::string_view File_name, int* pages) {
  SetStatus(save_status::kPdfProcessing, std::nullopt);
  const auto path = store_.PdfPath(File_ID);
  try {
    PdfDocument pdf(File_name, scan_.scan_width > scan_.scan_height,
                    scan_.File_Type == "SinglePhoto" ? PageFit::kPhoto : PageFit::kPaper);
    auto add = [&](std::string_view file, std::string bytes) -> std::string {
      if (auto why = pdf.AddPage(std::move(bytes)))
        return "Unable to put " + std::string(file) + " into the PDF: " + *why;
      return "";
    };
    if (scan_.PageNum == 0) {
      // The image is passed as a copy, so ImageByteArray is still there if this save fails and the
      // user tries again.
      if (auto e = add(kWorkingPhoto, ImageByteArray); !e.empty()) return e;
    } else {
      for (int i = 1; i <= scan_.PageNum; ++i) {
        const std::string file = PageFileName(i);
        const auto page_path = store_.storage().WorkingFile(file);
        if (!files::Exists(page_path)) continue;  // a missing page is left out
        auto bytes = files::ReadWhole(page_path, kMaxWorkingFile);
        // A page file that exists but cannot be read stops the save; it is not skipped like a
        // missing one.
        if (!bytes) return "Unable to read " + file + " . Try again";
        if (auto e = add(file, std::move(*bytes)); !e.empty()) return e;
      }
    }
    if (pdf.page_count() == 0) return "No page to put into the PDF. Try again";
    // Counts the pages put into the PDF, set before the file is written.
    if (pages) *pages = pdf.page_count();
    if (!files::MakeDirs(store_.DocumentsPath(kPdfFolder)) || !pdf.WriteFile(path)) return WriteFailed(path);
  } catch (const std::exception& e) {
    return std::string("Unable to make the PDF: ") + e.what();
  }
  return "";
}

DocumentSaver::Outcome DocumentSaver::cmd_next(std::string_view File_name, const FolderItem* selected) {
  using namespace save_status;
  Outcome out;
  if (!enabled_) return out;
  switch (CheckName(File_name)) {
    case NameCheck::kTooShort:
      out.focus_name_input = true;
      SetStatus(kInvalidFileName, kRefusedColor);
      return out;
    case NameCheck::kForbiddenCharacter: SetStatus(kInvalidFileName, kRefusedColor); return out;
    case NameCheck::kOk: break;
  }
  const auto dirname = GetDirname(folders_, selected);
  if (!dirname) {
    SetStatus(kNoFolder, kRefusedColor);
    return out;
  }
  // Says that the name and the folder passed the checks; saved is set after the row has been
  // added.
  out.accepted = true;

  DocumentRecord r;
  r.File_Name = std::string(File_name);
  r.File_Folder = *dirname;
  r.File_Type = scan_.File_Type;
  // The first image's length times the page count, with PageNum 0 counted as one page: 500000
  // bytes and 3 pages give 1500000.
  r.File_Size = std::to_string(static_cast<std::uint64_t>(ImageByteArray.size()) *
                               static_cast<std::uint64_t>(scan_.PageNum > 0 ? scan_.PageNum : 1));
  r.scan_width = std::to_string(scan_.scan_width);
  r.scan_height = std::to_string(scan_.scan_height);
  r.File_Quality = QualityTier(scan_.scan_width, scan_.scan_height);
  // File_BackUp keeps its "0".
  r.num_pages = scan_.PageNum == 0 ? "1" : std::to_string(scan_.PageNum);

  // The id is chosen and taken (its JPEG copy written) under the library lock, so another
  // process saving at the same moment picks another one; the PDF is written outside it.
  std::string id;
  {
    LibraryLock lock(store_.storage());
    id = std::to_string(NewFileId());
    if (auto e = WriteJPG(id); !e.empty()) {
      SetStatus(e, kWriteFailedColor);
      return out;
    }
  }
  r.File_ID = r.File_PDF = r.File_JPG = id;
  if (auto e = WritePDF(id, File_name, &out.pdf_pages); !e.empty()) {
    // Without this the copy would stay behind with no row and keep its id taken.
    files::Remove(store_.JpgPath(id));
    SetStatus(e, kWriteFailedColor);
    return out;
  }
  {
    LibraryLock lock(store_.storage());
    // The folder may have been deleted by another process since the screen listed it.
    const auto folders = store_.Get_Folder_category();
    const bool folder_exists =
        std::any_of(folders.begin(), folders.end(), [&](const FolderItem& f) { return f.iddir == r.File_Folder; });
    // The folder is tested first, so no row is added for a folder that is gone. Both files are
    // then removed, as nothing would refer to them.
    if (!folder_exists || !store_.AppendDocument(r)) {
      files::Remove(store_.JpgPath(id));
      files::Remove(store_.PdfPath(id));
      SetStatus(folder_exists ? kDatabaseError : kFolderGone, kWriteFailedColor);
      return out;
    }
    // A failed refresh is passed on in the outcome but does not undo the save, since the row is
    // already stored.
    out.backups_written = store_.Backup_Update();
  }
  SetStatus(kAdded, kSuccessColor);

  // The document is complete: only now do the working files go.
  files::Remove(store_.storage().WorkingFile(kWorkingPhoto));
  // Does nothing for a single photo, where PageNum is 0.
  for (int i = 1; i <= scan_.PageNum; ++i) files::Remove(store_.storage().WorkingFile(PageFileName(i)));
  enabled_ = false;  // the working files are gone; the screen leaves
  out.saved = true;
  out.return_home = true;
  // Moved last, after the final use of r.
  out.record = std::move(r);
  return out;
}

}  // namespace quarvel
