/*
 * Carries out the library operations on top of RecordStore, which does the reading and writing of
 * the tables. Listings read the tables without a lock, while each change takes the LibraryLock
 * first, looks at the current rows and then writes, so that what it looked at still holds when it
 * writes. The store's own methods take the same lock again, which works because it is re-entrant
 * on a thread. Changes answer with a LibraryResult whose message explains a refusal or a failed
 * write.
 */
#include "store/library.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "store/collation.hpp"
#include "store/files.hpp"
#include "store/library_lock.hpp"

namespace quarvel {

NameCheck CheckName(std::string_view name) {
  // The length counts UTF-16 units, not characters: "A" is too short, while a single emoji outside
  // the basic plane counts as two and passes.
  if (records::Utf16Length(name) < 2) return NameCheck::kTooShort;
  // Bytes that are no UTF-8 text would make the tables unreadable as text.
  if (!records::IsValidUtf8(name)) return NameCheck::kForbiddenCharacter;
  // Rows are written as <name==value>, so one of these characters inside a name would be read as
  // part of the row's structure.
  if (name.find_first_of("<>=") != std::string_view::npos) return NameCheck::kForbiddenCharacter;
  return NameCheck::kOk;
}

FolderListing LoadTaskData(const RecordStore& store, std::string_view folder_iddir) {
  FolderListing listing;
  const std::string text = store.ReadDataFile(kDocumentTable);
  if (!records::HasTableLength(text)) return listing;
  records::ForEachRow(text, [&](std::string_view row) {
    if (records::getValString("File_Folder", row) != folder_iddir) return;
    listing.items.push_back(DocumentRecord::FromRow(row));
    const double size = records::ParseNumber(listing.items.back().File_Size);
    ++listing.Totalfiles;
    // A document whose size is not a finite number is still listed and counted, but adds nothing
    // to the total. One NaN added here would make the whole sum NaN.
    if (std::isfinite(size)) listing.TotalSize += size;
  });
  return listing;
}

NameLess LocaleNameLess() { return CollationNameLess(CollationLocale()); }

namespace {

// What each order compares: a text field by the name order, a numeric one as numbers.
struct OrderRule {
  const DocumentField* field;
  bool descending;
};

std::optional<OrderRule> RuleOf(SortOrder order) {
  switch (order) {
    case SortOrder::kKeep: return std::nullopt;
    case SortOrder::kName: return OrderRule{FieldByListName("File_Name"), false};
    case SortOrder::kSize: return OrderRule{FieldByListName("File_Size"), false};
    case SortOrder::kNewest: return OrderRule{FieldByListName("File_ID"), true};
  }
  return std::nullopt;
}

}  // namespace

// Sorts positions instead of records, so the caller's items stay untouched and other lists can
// follow the same order. Sizes 300, 100, 200 sorted by size give 1, 2, 0: the smallest stands at
// index 1. An order without a rule returns 0, 1, 2 and so on.
std::vector<std::size_t> SortedPositions(std::span<const DocumentRecord> items, SortOrder order,
                                         const NameLess& name_less) {
  std::vector<std::size_t> positions(items.size());
  for (std::size_t i = 0; i < positions.size(); ++i) positions[i] = i;
  const std::optional<OrderRule> rule = RuleOf(order);
  if (!rule) return positions;
  const auto member = rule->field->member;
  if (rule->field->kind == FieldKind::kText) {
    const NameLess less = name_less ? name_less : LocaleNameLess();
    std::stable_sort(positions.begin(), positions.end(), [&](std::size_t a, std::size_t b) {
      // Descending swaps the arguments rather than negating less. Negation would call equal names
      // less than each other, which breaks the strict ordering stable_sort requires.
      return rule->descending ? less(items[b].*member, items[a].*member) : less(items[a].*member, items[b].*member);
    });
    return positions;
  }
  std::vector<double> keys(items.size());
  // Numbers are read once here, because the comparison runs many times per element.
  for (std::size_t i = 0; i < items.size(); ++i) keys[i] = FieldNumber(items[i].*member);
  std::stable_sort(positions.begin(), positions.end(), [&](std::size_t a, std::size_t b) {
    return rule->descending ? keys[a] > keys[b] : keys[a] < keys[b];
  });
  return positions;
}

void SortDocuments(std::vector<DocumentRecord>& items, SortOrder order, const NameLess& name_less) {
  if (order == SortOrder::kKeep) return;
  // ApplyPositions moves elements out of the old vector, so each position has to occur exactly
  // once, as it does in what SortedPositions returns.
  ApplyPositions(items, SortedPositions(items, order, name_less));
}

// Wall-clock time can be set back, so a later call may return a smaller or repeated value.
// CreateFolder therefore checks its id against the existing ones.
std::int64_t SystemClockMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// The document table is read once for the total and twice per folder, so six folders cost 13
// reads. The total covers every row, including those whose File_Folder matches no listed folder,
// and can thus exceed the sum of the folders' sizes.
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

// Collects the matches by name and by id separately, then rules out the ambiguous cases before
// picking one. The lists point into the local folders vector, which must not change while they are
// in use; the chosen item is copied into the result.
Library::FolderLookup Library::ResolveFolder(std::string_view value, FolderKey key) {
  const auto folders = store_.Get_Folder_category();
  std::vector<const FolderItem*> by_name, by_id;
  for (const auto& f : folders) {
    if (key != FolderKey::kId && f.name == value) by_name.push_back(&f);
    if (key != FolderKey::kName && f.iddir == value) by_id.push_back(&f);
  }
  const std::string quoted = std::string("\"").append(value).append("\"");
  auto ids = [](const std::vector<const FolderItem*>& list) {
    std::string s;
    for (const FolderItem* f : list) {
      if (!s.empty()) s += ", ";
      s += f->iddir;
    }
    return s;
  };
  using P = LookupProblem;
  if (by_name.empty() && by_id.empty()) {
    if (key == FolderKey::kId) return {std::nullopt, P::kNotFound, "No folder with the id " + quoted};
    if (key == FolderKey::kName) return {std::nullopt, P::kNotFound, "No folder named " + quoted};
    return {std::nullopt, P::kNotFound, "No folder named or numbered " + quoted};
  }
  if (by_name.size() > 1)
    return {std::nullopt, P::kSharedName,
            quoted + " names " + std::to_string(by_name.size()) + " folders (ids " + ids(by_name) + ")"};
  // If a folder with another id is named "5000000", that value also matches the id of the default
  // folder My Photo, and neither is picked. A folder named like its own id is no conflict, since
  // both lists lead to the same iddir.
  if (!by_name.empty() && !by_id.empty() && by_id.front()->iddir != by_name.front()->iddir)
    return {std::nullopt, P::kNameAndId,
            quoted + " is the name of the folder with the id " + by_name.front()->iddir +
                " and the id of the folder \"" + by_id.front()->name + "\""};
  if (by_name.empty() && by_id.size() > 1)
    return {std::nullopt, P::kSharedId, quoted + " is the id of " + std::to_string(by_id.size()) + " folders"};
  return {by_name.empty() ? *by_id.front() : *by_name.front(), P::kNone, ""};
}

std::optional<FolderItem> Library::FindFolder(std::string_view id_or_name) { return ResolveFolder(id_or_name).folder; }

std::optional<DocumentRecord> Library::FindDocument(std::string_view id) {
  const std::string text = store_.ReadDataFile(kDocumentTable);
  std::optional<DocumentRecord> found;
  records::ForEachRow(text, [&](std::string_view row) {
    // With a duplicate id the first row in table order wins.
    if (!found && records::getValString("File_ID", row) == id) found = DocumentRecord::FromRow(row);
  });
  return found;
}

LibraryResult Library::CreateFolder(std::string_view name, FolderItem* created) {
  if (CheckName(name) != NameCheck::kOk) return {false, std::string(kInvalidFolderName)};
  // The id is chosen and the row appended under one lock, so no other process takes the id.
  LibraryLock lock(store_.storage());
  // The folder table starts with the default folders; a first new folder joins them.
  auto folders = store_.Get_Folder_category();
  // If the clock gives 1000 and the ids 1000 and 1001 are taken, the folder gets 1002. The ids are
  // compared as text, just as the table stores them.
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
  // Held from the first read to the last write, so the text kept for writing back cannot overwrite
  // another process's change. Being declared before the aside files, the lock is also released
  // after they are destroyed.
  LibraryLock lock(store_.storage());
  const std::string text = store_.ReadDataFile(kDocumentTable);
  std::vector<std::string> ids;
  if (records::HasTableLength(text)) {
    records::ForEachRow(text, [&](std::string_view row) {
      if (records::getValString("File_Folder", row) == folder.iddir)
        ids.emplace_back(records::getValString("File_ID", row));
    });
  }
  // The documents' files stay aside until the folder row is gone too; when that fails, the
  // document table is written back and the files return, so nothing has changed.
  AsideFiles aside;
  std::string why;
  // Passing aside hands the moved files to this method, so they are not yet deleted when the
  // document rows go. An empty folder skips this step.
  if (!ids.empty() && !store_.DeleteRowsByField(kDocumentTable, "File_ID", ids, &why, &aside))
    return {false, "The folder was not deleted: " + why};
  if (!store_.DeleteRowByField(kFolderTable, "iddir", folder.iddir)) {
    if (!ids.empty() && !store_.WriteDataFile(kDocumentTable, text)) {
      // The rows are gone; their files come back all the same (a check reports them), so
      // no page is lost.
      return {false, "The documents of " + folder.name + " were deleted, but not the folder: could not write " +
                         std::string(kFolderTable)};
    }
    return {false, "The folder was not deleted: could not write " + std::string(kFolderTable)};
  }
  // Only now are both tables written, so the files are no longer needed for a way back. Dropping
  // them earlier would lose them if the folder row could not be deleted.
  aside.Drop();
  if (deleted_documents) *deleted_documents = static_cast<int>(ids.size());
  return {true, ""};
}

LibraryResult Library::RenameDocument(std::string_view id, std::string_view name) {
  if (CheckName(name) != NameCheck::kOk) return {false, std::string(kInvalidFileName)};
  LibraryLock lock(store_.storage());
  // The store reports success even when no row matches, so an unknown id has to be caught here.
  // The lock keeps the row from vanishing between this look and the write.
  if (!FindDocument(id)) return {false, "No document with the id " + std::string(id)};
  if (!store_.FileDataChangeByField("File_ID", id, "File_Name", name))
    return {false, "Could not write the document table"};
  return {true, std::string(name)};
}

LibraryResult Library::DeleteDocument(std::string_view id) {
  LibraryLock lock(store_.storage());
  // Without this look an unknown id would count as deleted, since removing no rows is a success
  // for the store.
  if (!FindDocument(id)) return {false, "No document with the id " + std::string(id)};
  std::string why;
  if (!store_.DeleteRowByField(kDocumentTable, "File_ID", id, &why))
    return {false, "The document was not deleted: " + why};
  return {true, ""};
}

std::string Library::MoveQuestion(int n, const FolderItem& from, const FolderItem& to) {
  // With no documents there is nothing to confirm, and the text is a statement instead of a
  // question.
  if (n > 0)
    return "Are you sure you want to move " + std::to_string(n) + " documents From " + from.name + " To " + to.name +
           " ?";
  return "The " + from.name + " Folder Is empty !";
}

std::string Library::DeleteFolderQuestion(const FolderItem& folder, int n) {
  std::string q = "Are you sure you want to delete " + folder.name + " Folder ?";
  if (n > 0) q += "\r\n(The Folder Contains " + std::to_string(n) + " Documents)";
  return q;
}

LibraryResult Library::MoveDocuments(const FolderItem& from, const FolderItem& to, bool same_position) {
  if (same_position) return {false, "You can not move files to the same folder as their source !"};
  LibraryLock lock(store_.storage());
  // Counted under the lock, so the folder cannot be emptied by another process before the rewrite.
  const int n = store_.GetNumRowByField(kDocumentTable, "File_Folder", from.iddir);
  if (n == 0) return {false, "The " + from.name + " Folder Is empty ! You can not move files from empty folder."};
  // Key and target are the same field: rows holding the old folder id get the new one. It is one
  // rewrite of the table, so either all the documents move or none do.
  if (!store_.FileDataChangeByField("File_Folder", from.iddir, "File_Folder", to.iddir))
    return {false, "Could not write the document table"};
  return {true, "Your documents have been moved successfully From " + from.name + " To " + to.name};
}

}  // namespace quarvel
