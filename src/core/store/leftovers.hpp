#pragma once
// What a killed process can leave in a library, and a check of the library as a whole.
//
// A process writes every file through a temporary "<name>.tmp-<pid>-..." beside it and
// renames it into place; a delete moves a document's files aside ("<file>.deleting-<pid>")
// until the table no longer names them. A process killed in between leaves these behind.
// They are tidied up when nobody can still be using them: their process no longer runs.
//
// Document files without a row are never deleted here: they may be the only copy of a page.
// CheckLibrary reports them, with rows whose files are missing.
#include <filesystem>
#include <string>
#include <vector>

#include "store/storage.hpp"

namespace quarvel {

// Removes the temporaries (files and working folders) of processes that no longer run, in
// the private storage and the documents area; a document file left aside by a killed delete
// goes back to its name when its row is still there, and is removed when the row is gone.
// Answers the paths removed or put back.
std::vector<std::filesystem::path> TidyLeftovers(const Storage& storage);

struct LibraryCheck {
  struct RowWithoutFiles {
    std::string id, name;
    bool jpg_missing = false, pdf_missing = false;
  };
  std::vector<RowWithoutFiles> rows_without_files;
  std::vector<std::filesystem::path> files_without_rows;  // ScannerJPG/*.jpg, ScannerPDF/*.pdf
  std::vector<std::string> duplicate_ids;                 // File_ID values held by several rows
  std::vector<std::filesystem::path> leftovers;           // what TidyLeftovers would tidy
  bool clean() const {
    return rows_without_files.empty() && files_without_rows.empty() && duplicate_ids.empty() && leftovers.empty();
  }
};

// Reads the tables and the documents area; changes nothing.
LibraryCheck CheckLibrary(const Storage& storage);

}  // namespace quarvel
