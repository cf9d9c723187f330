#pragma once
// RecordStore: the document table "filedata.dat", the folder table "Folder.dat" and their
// compressed backups. Every operation reads the file anew and, when it changes it,
// rewrites it whole; nothing is cached. Missing files, rows and fields read as neutral
// values ("", 0, "0", an empty list); writes answer whether they reached the disk.
//
// Every change holds the library lock (library_lock.hpp) from its read to its rewrite, so
// changes made by several processes at once are never lost.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "store/document_fields.hpp"
#include "store/record_text.hpp"
#include "store/storage.hpp"

namespace quarvel {

inline constexpr std::string_view kDocumentTable = "filedata.dat";
inline constexpr std::string_view kFolderTable = "Folder.dat";
inline constexpr std::string_view kDocumentBackup = "ScannerPDF/FilesDB.dat";
inline constexpr std::string_view kFolderBackup = "ScannerPDF/FolderDB.dat";
inline constexpr std::string_view kJpgFolder = "ScannerJPG";
inline constexpr std::string_view kPdfFolder = "ScannerPDF";

// One row of "Folder.dat".
struct FolderRecord {
  std::string name, iddir;
  std::string ToRow() const;  // "<row><name==...><iddir==...></row>", no separator
};

// A folder as the screens list it.
struct FolderItem {
  std::string name;
  std::string iddir;
  double AppHeight = 0;
  double TotalUsedSpace = 0;
  double UsedSpace = 0;
  bool operator==(const FolderItem&) const = default;
};

// The six folders a new folder table starts with, and that table's exact text.
const std::vector<FolderRecord>& DefaultFolders();
std::string DefaultFolderTable();

// A document's two files are named by its id. Only a decimal id of 1 to 20 digits names a
// file; any other value (a backup may come from a shared folder) touches no file.
bool IsDocumentId(std::string_view value);

// Document files moved aside (files::AsideName) while the rows that name them are
// rewritten: put back when the change fails, deleted once it holds. Whatever is still aside
// when the object goes is put back.
class AsideFiles {
 public:
  AsideFiles() = default;
  ~AsideFiles() { PutBack(); }
  AsideFiles(const AsideFiles&) = delete;
  AsideFiles& operator=(const AsideFiles&) = delete;

  // Moves the file aside; true when it is aside now or never existed.
  bool MoveAside(const std::filesystem::path& p);
  void PutBack();
  void Drop();  // deletes them

 private:
  std::vector<std::pair<std::filesystem::path, std::filesystem::path>> moved_;  // original, aside
};

class RecordStore {
 public:
  explicit RecordStore(Storage storage) : storage_(std::move(storage)) {}
  const Storage& storage() const { return storage_; }

  // Whole text of a file in private storage; "" when missing or empty.
  std::string ReadDataFile(std::string_view file) const;

  int GetNumRowByField(std::string_view file, std::string_view key, std::string_view value) const;
  std::string GetFieldVal(std::string_view file, std::string_view key, std::string_view value,
                          std::string_view wanted) const;
  // Removes every matching row (and for "filedata.dat" the documents-area files named by
  // value). Either the rows and their files are gone, or nothing changed and the answer is
  // false, with the reason in *why.
  bool DeleteRowByField(std::string_view file, std::string_view key, std::string_view value,
                        std::string* why = nullptr);
  // The same for several values in one pass: the result is that of one DeleteRowByField
  // call per value, with one rewrite instead of many. With `keep`, the deleted documents'
  // files stay aside in it (for a caller whose change goes on) instead of being deleted.
  bool DeleteRowsByField(std::string_view file, std::string_view key, const std::vector<std::string>& values,
                         std::string* why = nullptr, AsideFiles* keep = nullptr);
  // Sets one field of every matching row of "filedata.dat" and rewrites those rows in the
  // table's order, without fields the table does not know. target is a field's list name
  // (kDocumentFields); any other name, the three stored keys that differ from theirs
  // included, changes no value. False when the rewrite failed.
  bool FileDataChangeByField(std::string_view key, std::string_view value, std::string_view target,
                             std::string_view newValue);
  // Sum of File_Size over all documents, or over one folder's.
  double GetDocsSize(std::optional<std::string_view> folder = std::nullopt) const;
  // The folder list, writing the default folder table when there is no folder row.
  std::vector<FolderItem> Get_Folder_category();

  // Appends a row followed by the separator line, in one write (the two appenders).
  bool AppendDocument(const DocumentRecord& record);
  bool AppendFolder(const FolderRecord& record);

  // Replaces a table's whole text (under the library lock). False when it could not be written.
  bool WriteDataFile(std::string_view file, std::string_view text);

  // Writes both backups into the documents area. False when a file could not be written.
  bool Backup_Update();
  // Restores the tables from the backups when "filedata.dat" is missing. True when both
  // were restored.
  bool CheckBackup();

  enum class RestoreOutcome {
    kTableExists,            // "filedata.dat" is there: nothing read or written
    kNoDocumentBackup,       // no "FilesDB.dat": nothing written
    kDocumentBackupDamaged,  // "FilesDB.dat" unreadable: nothing written
    kNoFolderBackup,         // documents restored, no "FolderDB.dat"
    kFolderBackupDamaged,    // documents restored, "FolderDB.dat" unreadable
    kWriteFailed,            // a table could not be written
    kRestored,               // both tables restored
  };
  // CheckBackup with the reason; CheckBackup() is true only for kRestored.
  RestoreOutcome Restore();

  std::filesystem::path PrivatePath(std::string_view file) const { return storage_.PrivateFile(file); }
  std::filesystem::path DocumentsPath(std::string_view rel) const { return storage_.DocumentsFile(rel); }
  std::filesystem::path JpgPath(std::string_view id) const;  // ScannerJPG/<id>.jpg
  std::filesystem::path PdfPath(std::string_view id) const;  // ScannerPDF/<id>.pdf

 private:
  bool Rewrite(std::string_view file, std::string_view text);
  Storage storage_;
};

}  // namespace quarvel
