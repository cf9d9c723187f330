#pragma once
// The document library's operations as the screens and quarvel-cli perform them: listing
// folders with their sizes, a folder's documents and their orders, creating and deleting
// folders, renaming, deleting and moving documents. Every change goes through RecordStore.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "store/record_store.hpp"

namespace quarvel {

inline constexpr std::string_view kInvalidFileName = "Invalid file name";
inline constexpr std::string_view kInvalidFolderName = "invalid folder name";

// Names typed by the user: at least 2 text units and none of "<", ">", "=" (the record
// format has no escaping); bytes that are not UTF-8 are no name either. Nothing else is
// refused.
enum class NameCheck { kOk, kTooShort, kForbiddenCharacter };
NameCheck CheckName(std::string_view name);

// A folder's documents in table order, with their count and total size in bytes.
struct FolderListing {
  std::vector<DocumentRecord> items;
  int Totalfiles = 0;
  double TotalSize = 0;
};
FolderListing LoadTaskData(const RecordStore& store, std::string_view folder_iddir);

// The sort spinner's orders: 0 keeps the order, 1 name (locale-aware), 2 size ascending,
// 3 newest first.
enum class SortOrder { kKeep = 0, kName = 1, kSize = 2, kNewest = 3 };
// "less than" for names; the app passes its locale collator.
using NameLess = std::function<bool(const std::string&, const std::string&)>;
NameLess LocaleNameLess();  // ICU collation for the environment's locale (collation.hpp)
// The positions of `items` in that order: the i-th document of the order is
// items[result[i]]. Documents that compare equal keep their order; sizes and ids compare as
// numbers (FieldNumber), each read once per document. Without name_less, names compare by
// LocaleNameLess(), made only when the order needs it.
std::vector<std::size_t> SortedPositions(std::span<const DocumentRecord> items, SortOrder order,
                                         const NameLess& name_less = {});
// The elements of `v` in the order `positions` gives: the i-th is the one that was at positions[i].
template <class T>
void ApplyPositions(std::vector<T>& v, const std::vector<std::size_t>& positions) {
  std::vector<T> out;
  out.reserve(v.size());
  for (std::size_t p : positions) out.push_back(std::move(v[p]));
  v = std::move(out);
}
// Puts the documents in that order.
void SortDocuments(std::vector<DocumentRecord>& items, SortOrder order, const NameLess& name_less = {});

std::int64_t SystemClockMs();

// The outcome of a library change: the message is the one the screen shows.
struct LibraryResult {
  bool ok = false;
  std::string message;
};

class Library {
 public:
  explicit Library(Storage storage, std::function<std::int64_t()> now_ms = SystemClockMs)
      : store_(std::move(storage)), now_ms_(std::move(now_ms)) {}

  RecordStore& store() { return store_; }

  // Folder items with UsedSpace and TotalUsedSpace set, plus each folder's document count.
  struct FolderSummary {
    FolderItem item;
    int documents = 0;
  };
  std::vector<FolderSummary> Folders();

  // How a folder named on a command line is looked up: by its name or its id, or by either.
  enum class FolderKey { kNameOrId, kId, kName };
  enum class LookupProblem { kNone, kNotFound, kNameAndId, kSharedName, kSharedId };
  struct FolderLookup {
    std::optional<FolderItem> folder;
    LookupProblem problem = LookupProblem::kNone;
    std::string error;  // why there is none
  };
  // The one folder that `value` names. With kNameOrId, a value that is the name of one folder
  // and the id of another is ambiguous (kNameAndId: choose by name or by id), and so is a
  // name that several folders share (kSharedName: choose by id).
  FolderLookup ResolveFolder(std::string_view value, FolderKey key = FolderKey::kNameOrId);
  // ResolveFolder's folder, or nullopt when there is none or the value is ambiguous.
  std::optional<FolderItem> FindFolder(std::string_view id_or_name);
  std::optional<DocumentRecord> FindDocument(std::string_view id);

  // New folder appended last; its id is the creation time in milliseconds (the next free
  // millisecond when one is taken).
  LibraryResult CreateFolder(std::string_view name, FolderItem* created = nullptr);
  // Deletes the folder's documents (rows and files), then the folder row. Either all of it
  // is gone, or nothing changed and the result says why.
  LibraryResult DeleteFolder(const FolderItem& folder, int* deleted_documents = nullptr);
  LibraryResult RenameDocument(std::string_view id, std::string_view name);
  LibraryResult DeleteDocument(std::string_view id);
  // Moves every document of `from` into `to`; same_position: both choices name one entry.
  LibraryResult MoveDocuments(const FolderItem& from, const FolderItem& to, bool same_position);

  static std::string MoveQuestion(int n, const FolderItem& from, const FolderItem& to);
  static std::string DeleteFolderQuestion(const FolderItem& folder, int n);

 private:
  RecordStore store_;
  std::function<std::int64_t()> now_ms_;
};

}  // namespace quarvel
