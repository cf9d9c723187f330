#include "store/record_store.hpp"

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "store/backup_codec.hpp"
#include "store/files.hpp"

namespace quarvel {

using records::ForEachRow;
using records::getValString;

namespace {

// Byte caps for what is read from outside the private tables.
constexpr std::uintmax_t kMaxBackupFile = backup::kMaxInflated + (1u << 20);

// The field that a FileDataChangeByField target names, by its stored key.
std::string* TargetField(DocumentRecord& r, std::string_view target) {
  if (target == "File_ID") return &r.File_ID;
  if (target == "File_Name") return &r.File_Name;
  if (target == "File_Folder") return &r.File_Folder;
  if (target == "File_PDF") return &r.File_PDF;
  if (target == "File_JPG") return &r.File_JPG;
  if (target == "File_Size") return &r.File_Size;
  if (target == "File_Type") return &r.Type;
  if (target == "scan_width") return &r.scan_width;
  if (target == "scan_height") return &r.scan_height;
  if (target == "File_Quality") return &r.Quality;
  if (target == "File_BackUp") return &r.BackUp;
  if (target == "num_pages") return &r.num_pages;
  return nullptr;
}

}  // namespace

DocumentRecord DocumentRecord::FromRow(std::string_view row) {
  DocumentRecord r;
  r.File_ID = getValString("File_ID", row);
  r.File_Name = getValString("File_Name", row);
  r.File_Folder = getValString("File_Folder", row);
  r.File_PDF = getValString("File_PDF", row);
  r.File_JPG = getValString("File_JPG", row);
  r.Type = getValString("Type", row);
  r.File_Size = getValString("File_Size", row);
  r.scan_width = getValString("scan_width", row);
  r.scan_height = getValString("scan_height", row);
  r.Quality = getValString("Quality", row);
  r.BackUp = getValString("BackUp", row);
  r.num_pages = getValString("num_pages", row);
  return r;
}

std::string DocumentRecord::ToRow() const {
  using records::AppendField;
  std::string s = "<row>";
  AppendField(s, "File_ID", File_ID);
  AppendField(s, "File_Name", File_Name);
  AppendField(s, "File_Folder", File_Folder);
  AppendField(s, "File_PDF", File_PDF);
  AppendField(s, "File_JPG", File_JPG);
  AppendField(s, "Type", Type);
  AppendField(s, "File_Size", File_Size);
  AppendField(s, "scan_width", scan_width);
  AppendField(s, "scan_height", scan_height);
  AppendField(s, "Quality", Quality);
  AppendField(s, "BackUp", BackUp);
  AppendField(s, "num_pages", num_pages);
  s += "</row>";
  return s;
}

std::string FolderRecord::ToRow() const {
  return "<row><name==" + name + "><iddir==" + iddir + "></row>";
}

const std::vector<FolderRecord>& DefaultFolders() {
  static const std::vector<FolderRecord> folders{
      {"Personal Docs", "1000000"}, {"Business Cards", "2000000"}, {"Receipts,Bills", "3000000"},
      {"Work Docs", "4000000"},     {"My Photo", "5000000"},       {"My Archive", "6000000"},
  };
  return folders;
}

std::string DefaultFolderTable() {
  std::string s;
  for (const auto& f : DefaultFolders()) {
    s += f.ToRow();
    s += records::kSeparator;
  }
  return s;
}

bool IsDocumentId(std::string_view v) {
  return !v.empty() && v.size() <= 20 &&
         std::all_of(v.begin(), v.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::filesystem::path RecordStore::JpgPath(std::string_view id) const {
  return storage_.documents_dir / std::string(kJpgFolder) / (std::string(id) + ".jpg");
}

std::filesystem::path RecordStore::PdfPath(std::string_view id) const {
  return storage_.documents_dir / std::string(kPdfFolder) / (std::string(id) + ".pdf");
}

std::string RecordStore::ReadDataFile(std::string_view file) const {
  auto bytes = files::ReadWhole(PrivatePath(file));
  if (!bytes) return {};
  return records::SanitizeUtf8(std::move(*bytes));
}

bool RecordStore::Rewrite(std::string_view file, std::string_view text) {
  files::MakeDirs(storage_.private_dir);
  return files::WriteWhole(PrivatePath(file), text);
}

int RecordStore::GetNumRowByField(std::string_view file, std::string_view key,
                                  std::string_view value) const {
  const std::string text = ReadDataFile(file);
  if (!records::HasTableLength(text)) return 0;
  int n = 0;
  ForEachRow(text, [&](std::string_view row) { n += getValString(key, row) == value; });
  return n;
}

std::string RecordStore::GetFieldVal(std::string_view file, std::string_view key,
                                     std::string_view value, std::string_view wanted) const {
  const std::string text = ReadDataFile(file);
  if (!records::HasTableLength(text)) return "0";
  std::optional<std::string_view> found;
  ForEachRow(text, [&](std::string_view row) {
    if (!found && getValString(key, row) == value) found = getValString(wanted, row);
  });
  return found ? std::string(*found) : std::string("0");
}

bool RecordStore::DeleteRowByField(std::string_view file, std::string_view key, std::string_view value) {
  return DeleteRowsByField(file, key, {std::string(value)});
}

bool RecordStore::DeleteRowsByField(std::string_view file, std::string_view key,
                                    const std::vector<std::string>& values) {
  const std::string text = ReadDataFile(file);
  if (!records::HasTableLength(text)) return true;
  const std::unordered_set<std::string_view> wanted(values.begin(), values.end());
  std::unordered_set<std::string_view> matched;
  std::string out;
  out.reserve(text.size());
  ForEachRow(text, [&](std::string_view row) {
    std::string_view v = getValString(key, row);
    if (wanted.contains(v)) {
      matched.insert(*wanted.find(v));
    } else {
      out += row;
    }
  });
  if (!Rewrite(file, out)) return false;
  // The files go only once the row is gone, so a failed rewrite leaves both in place.
  if (file == kDocumentTable) {
    for (std::string_view id : matched) {
      if (!IsDocumentId(id)) continue;  // never build a path from anything but an id
      files::Remove(JpgPath(id));
      files::Remove(PdfPath(id));
    }
  }
  return true;
}

bool RecordStore::FileDataChangeByField(std::string_view key, std::string_view value,
                                        std::string_view target, std::string_view newValue) {
  const std::string text = ReadDataFile(kDocumentTable);
  if (!records::HasTableLength(text)) return true;
  std::string out;
  out.reserve(text.size() + text.size() / 4);
  ForEachRow(text, [&](std::string_view row) {
    if (getValString(key, row) != value) {
      out += row;
      return;
    }
    DocumentRecord r = DocumentRecord::FromRow(row);
    if (std::string* field = TargetField(r, target)) *field = newValue;
    out += r.ToRow();
    out += records::kSeparator;
  });
  return Rewrite(kDocumentTable, out);
}

double RecordStore::GetDocsSize(std::optional<std::string_view> folder) const {
  const std::string text = ReadDataFile(kDocumentTable);
  if (!records::HasTableLength(text)) return 0;
  double sum = 0;
  ForEachRow(text, [&](std::string_view row) {
    if (folder && getValString("File_Folder", row) != *folder) return;
    double size = records::ParseNumber(getValString("File_Size", row));
    // A damaged size must not turn every total into NaN.
    if (std::isfinite(size)) sum += size;
  });
  return sum;
}

std::vector<FolderItem> RecordStore::Get_Folder_category() {
  std::vector<FolderItem> items;
  if (files::Exists(PrivatePath(kFolderTable))) {
    const std::string text = ReadDataFile(kFolderTable);
    ForEachRow(text, [&](std::string_view row) {
      items.push_back({std::string(getValString("name", row)), std::string(getValString("iddir", row))});
    });
    if (!items.empty()) return items;
  }
  Rewrite(kFolderTable, DefaultFolderTable());
  for (const auto& f : DefaultFolders()) items.push_back({f.name, f.iddir});
  return items;
}

bool RecordStore::AppendDocument(const DocumentRecord& record) {
  files::MakeDirs(storage_.private_dir);
  return files::Append(PrivatePath(kDocumentTable), record.ToRow() + std::string(records::kSeparator));
}

bool RecordStore::AppendFolder(const FolderRecord& record) {
  files::MakeDirs(storage_.private_dir);
  return files::Append(PrivatePath(kFolderTable), record.ToRow() + std::string(records::kSeparator));
}

bool RecordStore::Backup_Update() {
  files::MakeDirs(storage_.documents_dir / std::string(kPdfFolder));
  bool ok = files::WriteWhole(DocumentsPath(kDocumentBackup), backup::Encode(ReadDataFile(kDocumentTable)));
  ok = files::WriteWhole(DocumentsPath(kFolderBackup), backup::Encode(ReadDataFile(kFolderTable))) && ok;
  return ok;
}

RecordStore::RestoreOutcome RecordStore::Restore() {
  std::error_code ec;
  if (std::filesystem::exists(std::filesystem::symlink_status(PrivatePath(kDocumentTable), ec)))
    return RestoreOutcome::kTableExists;
  if (!files::Exists(DocumentsPath(kDocumentBackup))) return RestoreOutcome::kNoDocumentBackup;
  auto read = [&](std::string_view rel) -> std::optional<std::string> {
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

bool RecordStore::CheckBackup() { return Restore() == RestoreOutcome::kRestored; }

}  // namespace quarvel
