/*
 * Keeps the document and folder tables as text files of rows and makes every change to them under
 * the LibraryLock. Changing or deleting rows reads the whole table, streams the new version
 * through an AtomicWriter and commits it, while new rows are appended at the end. Deleting
 * documents also moves their files aside before the commit, and then drops them or puts them back
 * depending on how it went. The tables can be copied to encoded backups in the documents area,
 * from which Restore rebuilds them when the document table is missing.
 */
#include "store/record_store.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <unordered_set>

#include "ocr/text_store.hpp"
#include "store/backup_codec.hpp"
#include "store/files.hpp"
#include "store/library_lock.hpp"

namespace quarvel {

using records::ForEachRow;
using records::getValString;

namespace {

// Byte caps for what is read from outside the private tables.
constexpr std::uintmax_t kMaxBackupFile = backup::kMaxInflated + (1u << 20);

}  // namespace

// Values go in unescaped, so the name must have been checked beforehand, as CreateFolder does with
// CheckName.
std::string FolderRecord::ToRow() const { return "<row><name==" + name + "><iddir==" + iddir + "></row>"; }

const std::vector<FolderRecord>& DefaultFolders() {
  static const std::vector<FolderRecord> folders{
      {"Personal Docs", "1000000"}, {"Business Cards", "2000000"}, {"Receipts,Bills", "3000000"},
      {"Work Docs", "4000000"},     {"My Photo", "5000000"},       {"My Archive", "6000000"},
  };
  return folders;
}

// Each row is followed by the separator, the last one too, so an appended folder starts cleanly
// after it. The first row is <row><name==Personal Docs><iddir==1000000></row>.
std::string DefaultFolderTable() {
  std::string s;
  for (const auto& f : DefaultFolders()) {
    s += f.ToRow();
    s += records::kSeparator;
  }
  return s;
}

// Accepts 1 to 20 ASCII digits. With no dots or slashes possible, a file name built from such an
// id stays in its folder.
bool IsDocumentId(std::string_view v) {
  return !v.empty() && v.size() <= 20 && std::all_of(v.begin(), v.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A file that does not exist counts as success, because a document need not have all of its files.
// A move is recorded only once the rename has worked, so PutBack touches nothing that stayed in
// place.
bool AsideFiles::MoveAside(const std::filesystem::path& p) {
  std::error_code ec;
  if (!std::filesystem::exists(std::filesystem::symlink_status(p, ec))) return true;
  const std::filesystem::path aside = files::AsideName(p);
  if (::rename(p.c_str(), aside.c_str()) != 0) return false;
  moved_.emplace_back(p, aside);
  return true;
}

// Undoes the moves in reverse order. Clearing the list makes a second call, or a later Drop, do
// nothing.
void AsideFiles::PutBack() {
  for (auto it = moved_.rbegin(); it != moved_.rend(); ++it)
    [[maybe_unused]] int r = ::rename(it->second.c_str(), it->first.c_str());
  moved_.clear();
}

// Call this only when the table no longer names the documents: after it there is no way back. A
// picture or PDF that cannot be removed keeps its aside name, and TidyLeftovers can take it once
// this process has ended.
void AsideFiles::Drop() {
  for (const auto& [original, aside] : moved_) files::Remove(aside);
  moved_.clear();
}

// The id goes into the path as it stands, so callers check it with IsDocumentId first; the same
// holds for PdfPath.
std::filesystem::path RecordStore::JpgPath(std::string_view id) const {
  return storage_.documents_dir / std::string(kJpgFolder) / (std::string(id) + ".jpg");
}

std::filesystem::path RecordStore::PdfPath(std::string_view id) const {
  return storage_.documents_dir / std::string(kPdfFolder) / (std::string(id) + ".pdf");
}

// A missing and an unreadable file both give empty text. Rewrites copy their rows from the
// sanitised text, so that form, not the raw bytes, ends up in the file.
std::string RecordStore::ReadDataFile(std::string_view file) const {
  auto bytes = files::ReadWhole(PrivatePath(file));
  if (!bytes) return {};
  return records::SanitizeUtf8(std::move(*bytes));
}

// Takes no lock itself; the caller must hold it.
bool RecordStore::Rewrite(std::string_view file, std::string_view text) {
  files::MakeDirs(storage_.private_dir);
  return files::WriteWhole(PrivatePath(file), text);
}

bool RecordStore::WriteDataFile(std::string_view file, std::string_view text) {
  LibraryLock lock(storage_);
  return Rewrite(file, text);
}

int RecordStore::GetNumRowByField(std::string_view file, std::string_view key, std::string_view value) const {
  const std::string text = ReadDataFile(file);
  if (!records::HasTableLength(text)) return 0;
  int n = 0;
  ForEachRow(text, [&](std::string_view row) { n += getValString(key, row) == value; });
  return n;
}

std::string RecordStore::GetFieldVal(std::string_view file, std::string_view key, std::string_view value,
                                     std::string_view wanted) const {
  const std::string text = ReadDataFile(file);
  if (!records::HasTableLength(text)) return "0";
  std::optional<std::string_view> found;
  ForEachRow(text, [&](std::string_view row) {
    if (!found && getValString(key, row) == value) found = getValString(wanted, row);
  });
  // "0" also stands for no matching row, so a caller cannot tell that from a stored "0". The view
  // points into text and is copied before text goes away.
  return found ? std::string(*found) : std::string("0");
}

bool RecordStore::DeleteRowByField(std::string_view file, std::string_view key, std::string_view value,
                                   std::string* why) {
  return DeleteRowsByField(file, key, {std::string(value)}, why);
}

// Removes the rows whose key field holds one of the values. For the document table the matched
// values also serve as document ids for finding files, so key has to be File_ID there. A table too
// short to hold rows counts as success. With keep, the caller receives the moved files and decides
// their end, as DeleteFolder does.
bool RecordStore::DeleteRowsByField(std::string_view file, std::string_view key, const std::vector<std::string>& values,
                                    std::string* why, AsideFiles* keep) {
  auto fail = [&](std::string text) {
    if (why) *why = std::move(text);
    return false;
  };
  LibraryLock lock(storage_);
  const std::string text = ReadDataFile(file);
  if (!records::HasTableLength(text)) return true;
  // These sets hold views: wanted into values, seen and matched into text. Both must outlive them
  // and stay unchanged.
  const std::unordered_set<std::string_view> wanted(values.begin(), values.end());
  std::unordered_set<std::string_view> seen;
  std::vector<std::string_view> matched;  // in table order
  files::MakeDirs(storage_.private_dir);
  files::AtomicWriter out(PrivatePath(file));
  ForEachRow(text, [&](std::string_view row) {
    std::string_view v = getValString(key, row);
    if (wanted.contains(v)) {
      if (seen.insert(v).second) matched.push_back(v);
    } else {
      out.Write(row);
    }
  });
  // The documents' files go aside before the rows go: when they cannot be moved (a read-only
  // documents area) or the rewrite fails, everything is put back and nothing has changed.
  AsideFiles local;
  AsideFiles& aside = keep ? *keep : local;
  if (file == kDocumentTable) {
    for (std::string_view id : matched) {
      if (!IsDocumentId(id)) continue;  // never build a path from anything but an id
      // The recognised text goes with the document; it is derived, but not kept for a
      // document that is gone.
      for (const auto& p : {JpgPath(id), PdfPath(id), ocr::DocumentTextFile(storage_, id)}) {
        if (!aside.MoveAside(p)) {
          aside.PutBack();
          return fail("Could not delete " + p.string());
        }
      }
    }
  }
  // This commit decides the delete. A process killed before it leaves the rows in place, and
  // TidyLeftovers puts the pictures and PDFs back; killed after it, the rows are gone and the same
  // files are removed.
  if (!out.Commit()) {
    aside.PutBack();
    return fail("Could not write " + std::string(file));
  }
  if (!keep) aside.Drop();
  return true;
}

// Sets one field in every row that matches. Other rows are copied as they are, while matching ones
// are parsed and written anew. The result is true when no row matches as well, so callers that
// need a hit look first. newValue is not checked here.
bool RecordStore::FileDataChangeByField(std::string_view key, std::string_view value, std::string_view target,
                                        std::string_view newValue) {
  LibraryLock lock(storage_);
  const std::string text = ReadDataFile(kDocumentTable);
  if (!records::HasTableLength(text)) return true;
  const DocumentField* field = FieldByListName(target);
  files::MakeDirs(storage_.private_dir);
  files::AtomicWriter out(PrivatePath(kDocumentTable));
  ForEachRow(text, [&](std::string_view row) {
    if (getValString(key, row) != value) {
      out.Write(row);
      return;
    }
    DocumentRecord record = DocumentRecord::FromRow(row);
    // An unknown target leaves the record's values as they were.
    if (field) record.*field->member = newValue;
    out.Write(record.ToRow() + std::string(records::kSeparator));
  });
  return out.Commit();
}

double RecordStore::GetDocsSize(std::optional<std::string_view> folder) const {
  const std::string text = ReadDataFile(kDocumentTable);
  if (!records::HasTableLength(text)) return 0;
  double sum = 0;
  static constexpr std::string_view keys[] = {"File_Folder", "File_Size"};
  ForEachRow(text, [&](std::string_view row) {
    std::string_view v[2];
    if (folder) {
      // Fetches both fields in one call; v follows the order of keys, so v[0] is the folder and
      // v[1] the size.
      records::getValStrings(keys, row, v);
      if (v[0] != *folder) return;
    } else {
      v[1] = getValString("File_Size", row);
    }
    double size = records::ParseNumber(v[1]);
    // A damaged size must not turn every total into NaN.
    if (std::isfinite(size)) sum += size;
  });
  return sum;
}

// Reading can write: when no folder is found, the default table is stored and returned. That also
// happens after the last folder has been deleted, so the list is never empty. The defaults are
// returned even if storing them fails.
std::vector<FolderItem> RecordStore::Get_Folder_category() {
  auto read = [&] {
    std::vector<FolderItem> items;
    if (files::Exists(PrivatePath(kFolderTable))) {
      const std::string text = ReadDataFile(kFolderTable);
      // Only an estimate to save reallocations: a table of 6400 bytes reserves room for 100 items,
      // and more still fit.
      items.reserve(text.size() / 64);
      static constexpr std::string_view keys[] = {"name", "iddir"};
      ForEachRow(text, [&](std::string_view row) {
        std::string_view v[2];
        records::getValStrings(keys, row, v);
        items.push_back({std::string(v[0]), std::string(v[1])});
      });
    }
    return items;
  };
  if (auto items = read(); !items.empty()) return items;
  // Another process may be writing its first folder: look again under the lock before the
  // defaults replace the table.
  LibraryLock lock(storage_);
  if (auto items = read(); !items.empty()) return items;
  Rewrite(kFolderTable, DefaultFolderTable());
  std::vector<FolderItem> items;
  for (const auto& f : DefaultFolders()) items.push_back({f.name, f.iddir});
  return items;
}

bool RecordStore::AppendDocument(const DocumentRecord& record) {
  LibraryLock lock(storage_);
  files::MakeDirs(storage_.private_dir);
  // Row and separator go out in one append, which is cut back on failure, so the next row does not
  // land behind half of this one.
  return files::Append(PrivatePath(kDocumentTable), record.ToRow() + std::string(records::kSeparator));
}

bool RecordStore::AppendFolder(const FolderRecord& record) {
  LibraryLock lock(storage_);
  files::MakeDirs(storage_.private_dir);
  return files::Append(PrivatePath(kFolderTable), record.ToRow() + std::string(records::kSeparator));
}

bool RecordStore::Backup_Update() {
  // Both copies are taken from one state of the tables.
  LibraryLock lock(storage_);
  files::MakeDirs(storage_.documents_dir / std::string(kPdfFolder));
  bool ok = files::WriteWhole(DocumentsPath(kDocumentBackup), backup::Encode(ReadDataFile(kDocumentTable)));
  // The write stands before "&& ok" so that the folder backup is still attempted when the document
  // backup failed; the other way round it would be skipped.
  ok = files::WriteWhole(DocumentsPath(kFolderBackup), backup::Encode(ReadDataFile(kFolderTable))) && ok;
  return ok;
}

// The document table's presence decides whether anything is restored, and that table is written
// first. The outcomes about the folder backup therefore come with the documents already in place,
// and a later call answers kTableExists.
RecordStore::RestoreOutcome RecordStore::Restore() {
  auto nothing_to_restore = [&]() -> std::optional<RestoreOutcome> {
    std::error_code ec;
    if (std::filesystem::exists(std::filesystem::symlink_status(PrivatePath(kDocumentTable), ec)))
      return RestoreOutcome::kTableExists;
    if (!files::Exists(DocumentsPath(kDocumentBackup))) return RestoreOutcome::kNoDocumentBackup;
    return std::nullopt;
  };
  // Looked at first without the lock, so that a start with nothing to restore writes nothing
  // at all, and again under it, in case another process restored the tables meanwhile.
  if (auto outcome = nothing_to_restore()) return *outcome;
  LibraryLock lock(storage_);
  if (auto outcome = nothing_to_restore()) return *outcome;
  auto read = [&](std::string_view rel) -> std::optional<std::string> {
    // A file over the cap is refused like an unreadable one, so both end in the same "damaged"
    // outcome as bytes that do not decode.
    auto bytes = files::ReadWhole(DocumentsPath(rel), kMaxBackupFile);
    if (!bytes) return std::nullopt;
    return backup::Decode(*bytes);
  };
  auto documents = read(kDocumentBackup);
  if (!documents) return RestoreOutcome::kDocumentBackupDamaged;
  if (!Rewrite(kDocumentTable, *documents)) return RestoreOutcome::kWriteFailed;
  if (!files::Exists(DocumentsPath(kFolderBackup))) return RestoreOutcome::kNoFolderBackup;
  auto folders = read(kFolderBackup);
  if (!folders) return RestoreOutcome::kFolderBackupDamaged;
  if (!Rewrite(kFolderTable, *folders)) return RestoreOutcome::kWriteFailed;
  return RestoreOutcome::kRestored;
}

// True only when both tables were restored; an ordinary start with an existing table gives false.
bool RecordStore::CheckBackup() { return Restore() == RestoreOutcome::kRestored; }

}  // namespace quarvel
