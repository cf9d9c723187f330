/*
 * Matches the files in a library's written folders against the rows of the document table. Both
 * entry points read the table's ids, list the same folders and let FateOf judge each entry, so
 * checking and tidying follow one rule. TidyLeftovers acts on that judgement while it holds the
 * library lock. CheckLibrary only collects findings and takes no lock, so a delete under way in
 * another process can show up as a row with missing files.
 */
#include "store/leftovers.hpp"

#include <algorithm>
#include <map>
#include <set>
#include <system_error>

#include "ocr/text_store.hpp"
#include "store/files.hpp"
#include "store/library_lock.hpp"
#include "store/record_store.hpp"

namespace quarvel {
namespace {

namespace fs = std::filesystem;

// The folders where files are written: the tables and working pictures, the recognised
// texts, and the documents.
std::vector<fs::path> WrittenFolders(const Storage& s) {
  return {s.private_dir, s.PrivateFile(ocr::kTextFolder), s.documents_dir / std::string(kJpgFolder),
          s.documents_dir / std::string(kPdfFolder)};
}

// The list is complete before a caller removes or renames anything, because changing a folder
// during a directory_iterator walk leaves it open which entries the walk visits. A folder that
// cannot be opened gives an empty list.
std::vector<fs::directory_entry> Entries(const fs::path& dir) {
  std::vector<fs::directory_entry> out;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) out.push_back(*it);
  std::sort(out.begin(), out.end());
  return out;
}

// Links are not followed: one whose target is gone still occupies the name, so nothing is renamed
// over it.
bool Present(const fs::path& p) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(p, ec));
}

// The document ids of the table, each with its name, in table order.
std::vector<std::pair<std::string, std::string>> DocumentIds(const RecordStore& store) {
  std::vector<std::pair<std::string, std::string>> ids;
  const std::string text = store.ReadDataFile(kDocumentTable);
  if (!records::HasTableLength(text)) return ids;
  records::ForEachRow(text, [&](std::string_view row) {
    ids.emplace_back(records::getValString("File_ID", row), records::getValString("File_Name", row));
  });
  return ids;
}

// The id a document file is named by: "<id>.jpg" in ScannerJPG, "<id>.pdf" in ScannerPDF.
std::string DocumentIdOf(const fs::path& file) {
  const std::string ext = file.extension().string();
  const std::string folder = file.parent_path().filename().string();
  if ((ext == ".jpg" && folder == kJpgFolder) || (ext == ".pdf" && folder == kPdfFolder)) return file.stem().string();
  return {};
}

enum class Fate { kKeep, kRemove, kPutBack };

// What becomes of a leftover of an ended process; kKeep for everything else.
Fate FateOf(const fs::directory_entry& e, const std::set<std::string>& row_ids) {
  const std::string name = e.path().filename().string();
  if (auto owner = files::TemporaryOwner(name)) return files::ProcessRuns(*owner) ? Fate::kKeep : Fate::kRemove;
  // Take ScannerJPG/17.jpg.deleting-4242 with process 4242 ended. Without a row 17 it is removed;
  // with the row and no 17.jpg it goes back to that name; with both it stays. A process id that is
  // in use again also keeps the file for now.
  if (auto aside = files::AsideOriginal(name); aside && !files::ProcessRuns(aside->second)) {
    const fs::path original = e.path().parent_path() / aside->first;
    const std::string id = DocumentIdOf(original);
    if (id.empty()) return Fate::kKeep;
    if (!row_ids.contains(id)) return Fate::kRemove;  // the delete went through
    return Present(original) ? Fate::kKeep : Fate::kPutBack;
  }
  return Fate::kKeep;
}

std::set<std::string> RowIdSet(const std::vector<std::pair<std::string, std::string>>& rows) {
  std::set<std::string> ids;
  for (const auto& [id, name] : rows) ids.insert(id);
  return ids;
}

}  // namespace

std::vector<fs::path> TidyLeftovers(const Storage& storage) {
  std::vector<fs::path> done;
  RecordStore store(storage);
  // Under the lock, so that the table read decides for the files as they are.
  LibraryLock lock(storage);
  const std::set<std::string> row_ids = RowIdSet(DocumentIds(store));
  for (const fs::path& dir : WrittenFolders(storage)) {
    for (const auto& e : Entries(dir)) {
      std::error_code ec;
      // FateOf is asked just before each action because an earlier action can change the answer.
      // Of two aside copies of 17.jpg, the first is put back, and the second then finds the name
      // taken and is kept.
      switch (FateOf(e, row_ids)) {
        case Fate::kKeep: continue;
        case Fate::kRemove: fs::remove_all(e.path(), ec); break;
        case Fate::kPutBack:
          fs::rename(e.path(), e.path().parent_path() / files::AsideOriginal(e.path().filename().string())->first, ec);
          break;
      }
      // A failed action is left out of the result and the entry stays for a later run. For a file
      // put back, the path listed is its aside name.
      if (!ec) done.push_back(e.path());
    }
  }
  return done;
}

LibraryCheck CheckLibrary(const Storage& storage) {
  LibraryCheck check;
  RecordStore store(storage);
  const auto rows = DocumentIds(store);
  std::map<std::string, int> count;
  for (const auto& [id, name] : rows) {
    // Equality with 2 reports an id once, even when three rows hold it.
    if (++count[id] == 2) check.duplicate_ids.push_back(id);
    if (count[id] > 1) continue;
    LibraryCheck::RowWithoutFiles r{id, name};
    if (IsDocumentId(id)) {
      r.jpg_missing = !files::Exists(store.JpgPath(id));
      r.pdf_missing = !files::Exists(store.PdfPath(id));
    } else {
      r.jpg_missing = r.pdf_missing = true;  // an id that names no file
    }
    if (r.jpg_missing || r.pdf_missing) check.rows_without_files.push_back(std::move(r));
  }
  const std::set<std::string> row_ids = RowIdSet(rows);
  for (const fs::path& dir : WrittenFolders(storage)) {
    for (const auto& e : Entries(dir)) {
      if (FateOf(e, row_ids) != Fate::kKeep) {
        check.leftovers.push_back(e.path());
        continue;
      }
      const std::string id = DocumentIdOf(e.path());
      std::error_code ec;
      // Aside and temporary names end in neither .jpg nor .pdf, so the kept ones give no id and
      // are not reported here.
      if (!id.empty() && e.is_regular_file(ec) && !row_ids.contains(id)) check.files_without_rows.push_back(e.path());
    }
  }
  return check;
}

}  // namespace quarvel
