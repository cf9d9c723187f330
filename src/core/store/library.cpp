#include "store/library.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <locale>

#include "store/files.hpp"

namespace quarvel {

NameCheck CheckName(std::string_view name) {
  if (records::Utf16Length(name) < 2) return NameCheck::kTooShort;
  if (name.find_first_of("<>=") != std::string_view::npos) return NameCheck::kForbiddenCharacter;
  return NameCheck::kOk;
}

DocumentListItem DocumentListItem::FromRecord(const DocumentRecord& r, int app_height) {
  return {r.File_ID,   r.File_Name,  r.File_Folder, r.File_PDF,   r.File_JPG, r.File_Size, r.Type,
          r.scan_width, r.scan_height, r.Quality,   r.BackUp,     r.num_pages, app_height};
}

FolderListing LoadTaskData(const RecordStore& store, std::string_view folder_iddir, int app_height) {
  FolderListing listing;
  const std::string text = store.ReadDataFile(kDocumentTable);
  if (!records::HasTableLength(text)) return listing;
  records::ForEachRow(text, [&](std::string_view row) {
    if (records::getValString("File_Folder", row) != folder_iddir) return;
    DocumentRecord r = DocumentRecord::FromRow(row);
    double size = records::ParseNumber(r.File_Size);
    listing.items.push_back(DocumentListItem::FromRecord(r, app_height));
    ++listing.Totalfiles;
    if (std::isfinite(size)) listing.TotalSize += size;
  });
  return listing;
}

NameLess LocaleNameLess() {
  std::locale loc;
  try {
    loc = std::locale("");
  } catch (const std::runtime_error&) {
    loc = std::locale::classic();
  }
  return [loc](const std::string& a, const std::string& b) {
    const auto& coll = std::use_facet<std::collate<char>>(loc);
    return coll.compare(a.data(), a.data() + a.size(), b.data(), b.data() + b.size()) < 0;
  };
}

void SortDocuments(std::vector<DocumentListItem>& items, SortOrder order, const NameLess& name_less) {
  auto number = [](const std::string& s) {
    double v = records::ParseNumber(s);
    return std::isnan(v) ? 0.0 : v;
  };
  switch (order) {
    case SortOrder::kKeep:
      return;
    case SortOrder::kName:
      std::stable_sort(items.begin(), items.end(),
                       [&](const auto& a, const auto& b) { return name_less(a.File_Name, b.File_Name); });
      return;
    case SortOrder::kSize:
      std::stable_sort(items.begin(), items.end(),
                       [&](const auto& a, const auto& b) { return number(a.File_Size) < number(b.File_Size); });
      return;
    case SortOrder::kNewest:
      std::stable_sort(items.begin(), items.end(),
                       [&](const auto& a, const auto& b) { return number(a.File_ID) > number(b.File_ID); });
      return;
  }
}

std::int64_t SystemClockMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::vector<Library::FolderSummary> Library::Folders() {
  std::vector<FolderSummary> out;
  const double total = store_.GetDocsSize();
  for (auto& item : store_.Get_Folder_category()) {
    FolderSummary s{item, 0};
    s.item.TotalUsedSpace = total;
    s.item.UsedSpace = store_.GetDocsSize(item.iddir);
    s.documents = store_.GetNumRowByField(kDocumentTable, "File_Folder", item.iddir);
    out.push_back(std::move(s));
  }
  return out;
}

std::optional<FolderItem> Library::FindFolder(std::string_view id_or_name) {
  auto folders = store_.Get_Folder_category();
  for (auto& f : folders)
    if (f.iddir == id_or_name) return f;
  for (auto& f : folders)
    if (f.name == id_or_name) return f;
  return std::nullopt;
}

std::optional<DocumentRecord> Library::FindDocument(std::string_view id) {
  const std::string text = store_.ReadDataFile(kDocumentTable);
  std::optional<DocumentRecord> found;
  records::ForEachRow(text, [&](std::string_view row) {
    if (!found && records::getValString("File_ID", row) == id) found = DocumentRecord::FromRow(row);
  });
  return found;
}

LibraryResult Library::CreateFolder(std::string_view name, FolderItem* created) {
  if (CheckName(name) != NameCheck::kOk) return {false, std::string(kInvalidFolderName)};
  // The folder table starts with the default folders; a first new folder joins them.
  auto folders = store_.Get_Folder_category();
  std::int64_t id = now_ms_();
  auto taken = [&](std::int64_t candidate) {
    const std::string s = std::to_string(candidate);
    return std::any_of(folders.begin(), folders.end(), [&](const FolderItem& f) { return f.iddir == s; });
  };
  while (taken(id)) ++id;
  FolderRecord record{std::string(name), std::to_string(id)};
  if (!store_.AppendFolder(record)) return {false, "Could not write the folder table"};
  if (created) *created = {record.name, record.iddir};
  return {true, "Manage"};
}

LibraryResult Library::DeleteFolder(const FolderItem& folder, int* deleted_documents) {
  const std::string text = store_.ReadDataFile(kDocumentTable);
  std::vector<std::string> ids;
  if (records::HasTableLength(text)) {
    records::ForEachRow(text, [&](std::string_view row) {
      if (records::getValString("File_Folder", row) == folder.iddir)
        ids.emplace_back(records::getValString("File_ID", row));
    });
  }
  if (!ids.empty() && !store_.DeleteRowsByField(kDocumentTable, "File_ID", ids))
    return {false, "Could not write the document table"};
  if (!store_.DeleteRowByField(kFolderTable, "iddir", folder.iddir))
    return {false, "Could not write the folder table"};
  if (deleted_documents) *deleted_documents = static_cast<int>(ids.size());
  return {true, ""};
}

LibraryResult Library::RenameDocument(std::string_view id, std::string_view name) {
  if (CheckName(name) != NameCheck::kOk) return {false, std::string(kInvalidFileName)};
  if (!FindDocument(id)) return {false, "No document with the id " + std::string(id)};
  if (!store_.FileDataChangeByField("File_ID", id, "File_Name", name))
    return {false, "Could not write the document table"};
  return {true, std::string(name)};
}

LibraryResult Library::DeleteDocument(std::string_view id) {
  if (!FindDocument(id)) return {false, "No document with the id " + std::string(id)};
  if (!store_.DeleteRowByField(kDocumentTable, "File_ID", id))
    return {false, "Could not write the document table"};
  return {true, ""};
}

std::string Library::MoveQuestion(int n, const FolderItem& from, const FolderItem& to) {
  if (n > 0)
    return "Are you sure you want to move " + std::to_string(n) + " documents From " + from.name + " To " +
           to.name + " ?";
  return "The " + from.name + " Folder Is empty !";
}

std::string Library::DeleteFolderQuestion(const FolderItem& folder, int n) {
  std::string q = "Are you sure you want to delete " + folder.name + " Folder ?";
  if (n > 0) q += "\r\n(The Folder Contains " + std::to_string(n) + " Documents)";
  return q;
}

LibraryResult Library::MoveDocuments(const FolderItem& from, const FolderItem& to, bool same_position) {
  if (same_position) return {false, "You can not move files to the same folder as their source !"};
  const int n = store_.GetNumRowByField(kDocumentTable, "File_Folder", from.iddir);
  if (n == 0)
    return {false, "The " + from.name + " Folder Is empty ! You can not move files from empty folder."};
  if (!store_.FileDataChangeByField("File_Folder", from.iddir, "File_Folder", to.iddir))
    return {false, "Could not write the document table"};
  return {true, "Your documents have been moved successfully From " + from.name + " To " + to.name};
}

}  // namespace quarvel
