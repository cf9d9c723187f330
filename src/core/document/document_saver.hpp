#pragma once
// Saving a scan as a document: what the save-document screen does when the user has typed
// a name, picked a folder and tapped the save button. A screen controller holds one
// DocumentSaver per visit of the screen and shows its labels.
//
// A save writes "ScannerJPG/<File_ID>.jpg" (a copy of the first working file) and
// "ScannerPDF/<File_ID>.pdf" in the documents area, appends the document's row to
// "filedata.dat", deletes the used working files and refreshes both table backups.
// Nothing is half done: the copy and the PDF are each written to a temporary file and
// renamed; when the copy, the PDF or the row cannot be written, the files this attempt
// wrote are removed, every working file stays, no row is appended, and the failure is
// shown on the screen, which stays open so the user can try again.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/library.hpp"
#include "store/record_store.hpp"
#include "store/storage.hpp"

namespace quarvel {

// What a scan screen hands to the save screen.
struct ScanResult {
  int scan_width = 0, scan_height = 0;
  std::string File_Type;  // "Single", "Multi" or "SinglePhoto"
  int PageNum = 0;        // 0: one page in "Photo.jpg"; n: pages "Photo1.jpg" to "Photo<n>.jpg"
};

namespace save_status {
// The name refusal is kInvalidFileName ("Invalid file name") of the library.
inline constexpr std::string_view kUnexpectedError = "An unexpected error .Try again";
inline constexpr std::string_view kPdfProcessing = "PDF file processing...";
inline constexpr std::string_view kAdded = "The File has been added successfully";
inline constexpr std::string_view kDatabaseError = "[Err] unable to create a new database file! Try again";
inline constexpr std::string_view kNoFolder = "Choose a folder for the document";
inline constexpr std::string_view kFolderGone = "The folder was deleted meanwhile. Choose another folder";
inline constexpr unsigned kRefusedColor = 0xff4444;
inline constexpr unsigned kWriteFailedColor = 0x994444;
inline constexpr unsigned kSuccessColor = 0x449944;
}  // namespace save_status

// A label's text and colour (0xRRGGBB); no colour: the label's own, never set yet.
struct StatusLine {
  std::string text;
  std::optional<unsigned> color;
  bool operator==(const StatusLine&) const = default;
};

// "300" when either side is above 2480, else "72" when the width is 595, else "96".
std::string QualityTier(int scan_width, int scan_height);
// lb_PageNum: "Number of Pages 1" for one page, else "Number of Pages " + PageNum.
std::string PageNumText(int PageNum);
// The folder the spinner shows as selected, looked up in FolderArray by id and name; its
// iddir, or nullopt when nothing is selected or the item is not in the list.
std::optional<std::string> GetDirname(const std::vector<FolderItem>& FolderArray, const FolderItem* selected);

class DocumentSaver {
 public:
  DocumentSaver(Storage storage, ScanResult scan, std::function<std::int64_t()> now_ms);

  // Start-up: the folder list (writing the default folders into an empty table), lb_PageNum,
  // lb_dir_save, and the first working file ("Photo.jpg", or "Photo1.jpg" for pages); without
  // it the status is "An unexpected error .Try again" and saving stays disabled.
  void initApp();

  const ScanResult& scan() const { return scan_; }
  const std::vector<FolderItem>& FolderArray() const { return folders_; }
  bool cmd_add_enabled() const { return enabled_; }
  const StatusLine& lb_Completion() const { return status_; }
  const std::string& lb_PageNum() const { return page_num_text_; }
  const std::string& lb_dir_save() const { return dir_save_text_; }
  // Called each time lb_Completion changes, in order (a screen may show them as they come).
  std::function<void(const StatusLine&)> on_status;

  struct Outcome {
    bool accepted = false;                 // cmd_next's answer: false when the name was refused
    bool saved = false;                    // the document is in the library
    bool focus_name_input = false;         // give the name input the focus
    bool return_home = false;              // leave for the home screen
    bool backups_written = false;          // both backups refreshed (after a save)
    std::optional<DocumentRecord> record;  // the appended row
    int pdf_pages = 0;                     // pages in the PDF (missing page files skipped)
  };
  // The save (cmd_next) under the typed name into the selected folder.
  Outcome cmd_next(std::string_view File_name, const FolderItem* selected);

  // The steps of the save, for a given id. Each answers an empty text when it wrote its
  // file, else the status text to show; on failure no file (temporary or final) is left.
  std::string WriteJPG(std::string_view File_ID);
  std::string WritePDF(std::string_view File_ID, std::string_view File_name, int* pages = nullptr);

 private:
  void SetStatus(std::string_view text, std::optional<unsigned> color);
  std::int64_t NewFileId() const;

  RecordStore store_;
  ScanResult scan_;
  std::function<std::int64_t()> now_ms_;
  std::vector<FolderItem> folders_;
  std::string ImageByteArray;
  bool enabled_ = false;
  StatusLine status_;
  std::string page_num_text_, dir_save_text_;
};

}  // namespace quarvel
