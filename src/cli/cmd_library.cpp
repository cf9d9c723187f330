// Library commands: folders, list, mkdir, rmdir, rename, delete, move, backup, restore.
#include <algorithm>
#include <array>
#include <ctime>
#include <iomanip>
#include <ostream>
#include <sstream>

#include "cli.hpp"
#include "store/document_fields.hpp"
#include "store/library.hpp"

namespace quarvel::cli {
namespace {

std::string Megabytes(double bytes) {
  std::ostringstream s;
  s << std::fixed << std::setprecision(2) << bytes / 1024 / 1024 << " MB";
  return s.str();
}

// month/day/year in local time, as the document list shows a document's date.
std::string DateOf(const std::string& id_ms) {
  double ms = records::ParseNumber(id_ms);
  // Written as a negated range so that NaN, which fails every comparison, is turned away as well.
  // The upper bound keeps the cast to time_t and the year in tm within range. For example
  // "1700000000000" is 1700000000 seconds, shown as 11/14/2023 where local time is UTC.
  if (!(ms >= 0 && ms < 1e17)) return "";
  std::time_t t = static_cast<std::time_t>(ms / 1000);
  std::tm tm{};
  if (!localtime_r(&t, &tm)) return "";
  return std::to_string(tm.tm_mon + 1) + "/" + std::to_string(tm.tm_mday) + "/" + std::to_string(tm.tm_year + 1900);
}

// A type outside these three gives an empty cell in the table; `list --json` still gives the
// stored value.
std::string KindText(const std::string& type) {
  if (type == "Single") return "A4 Single Page";
  if (type == "Multi") return "A4 Multi Pages";
  if (type == "SinglePhoto") return "Photo";
  return "";
}

// Only these three values get a label: "300" becomes "300 DPI", while "150" leaves the cell empty.
std::string QualityText(const std::string& q) {
  if (q == "300" || q == "96" || q == "72") return q + " DPI";
  return "";
}

// The fields of a document as `list --json` gives them: by their list names, in the table's
// order but for the size, which has always come before the type.
constexpr std::array<const DocumentField*, kDocumentFields.size()> kListedFields = [] {
  // Built at compile time as pointers into kDocumentFields, so a field added to that table appears
  // in the JSON without a change here. The searches below compare addresses, not names.
  std::array<const DocumentField*, kDocumentFields.size()> fields{};
  for (std::size_t i = 0; i < fields.size(); ++i) fields[i] = &kDocumentFields[i];
  const auto type = std::find(fields.begin(), fields.end(), FieldByListName("File_Type"));
  const auto size = std::find(fields.begin(), fields.end(), FieldByListName("File_Size"));
  // Moves the size to the type's place and shifts what lay between by one: type, x, size becomes
  // size, type, x. A table that already has the size first is left alone.
  if (size > type) std::rotate(type, size, size + 1);
  return fields;
}();

// --id and --name say how the FOLDER arguments of a command are looked up.
const std::vector<std::string_view> kFolderKeyFlags = {"id", "name"};

// Without a flag the text may match a name or an id. Giving both flags is a usage error, so
// neither silently wins.
Library::FolderKey FolderKeyOf(const Args& args) {
  if (args.Flag("id") && args.Flag("name")) throw UsageError("give --id or --name, not both");
  if (args.Flag("id")) return Library::FolderKey::kId;
  if (args.Flag("name")) return Library::FolderKey::kName;
  return Library::FolderKey::kNameOrId;
}

// On a refusal the message has already been printed, status holds the value to return, and the
// returned FolderItem is empty. Callers must test status before they use the folder, above all
// before a delete or a move.
FolderItem ResolveFolder(Context& ctx, Library& lib, const std::string& which, Library::FolderKey key, int& status) {
  auto found = lib.ResolveFolder(which, key);
  if (!found.folder) {
    status = Refuse(ctx, found.error + FolderChoiceHint(found.problem, "--name", "--id"));
    return {};
  }
  status = kDone;
  return *found.folder;
}

// Runs change(library, arguments) for a command of `count` arguments, the last a NAME typed on
// the command line. The table holds UTF-8 text only: another name is refused first.
template <class Change>
int WithName(Context& ctx, const std::vector<std::string>& raw, std::size_t count, std::string_view refusal,
             Change change) {
  Args args(raw, {}, {});
  // An exact count also guarantees that back() below has an element, and that `change` may index
  // the arguments up to count - 1.
  args.ExpectPositionals(count, count);
  if (!records::IsValidUtf8(args.positional().back()))
    return Refuse(ctx, std::string(refusal) + ": the name is not UTF-8 text");
  Library lib(ctx.storage);
  return change(lib, args.positional());
}

// Prints a library result: its message, or {"ok":..., "message":...}.
int Report(Context& ctx, const LibraryResult& r) {
  if (!r.ok) return Refuse(ctx, r.message);
  if (ctx.json)
    PrintJson(ctx.out, {{"ok", true}, {"message", r.message}});
  else
    ctx.out << Shown(r.message) << '\n';
  return kDone;
}

// Pads to w UTF-16 units, on the left when `right` is set. Longer text is written whole, so it
// pushes the rest of its row along instead of being cut: "12" with w 6 gets four spaces, an
// eight-unit text gets none.
void Pad(std::ostream& os, const std::string& s, std::size_t w, bool right = false) {
  const std::size_t n = records::Utf16Length(s);
  if (right && n < w) os << std::string(w - n, ' ');
  os << s;
  if (!right && n < w) os << std::string(w - n, ' ');
}

int Folders(Context& ctx, const std::vector<std::string>& raw) {
  Args args(raw, {}, {});
  args.ExpectPositionals(0, 0);
  Library lib(ctx.storage);
  auto folders = lib.Folders();
  // The total is the store's own figure, not a sum of the rows printed below.
  const double total = lib.store().GetDocsSize();
  if (ctx.json) {
    Json list = Json::array();
    for (auto& f : folders)
      list.push_back(
          {{"id", f.item.iddir}, {"name", f.item.name}, {"documents", f.documents}, {"size", f.item.UsedSpace}});
    PrintJson(ctx.out, {{"folders", list}, {"total_size", total}});
    return kDone;
  }
  ctx.out << "ID               DOCS        SIZE  NAME\n";
  for (auto& f : folders) {
    Pad(ctx.out, Shown(f.item.iddir), 15);
    Pad(ctx.out, std::to_string(f.documents), 6, true);
    Pad(ctx.out, Megabytes(f.item.UsedSpace), 12, true);
    ctx.out << "  " << Shown(f.item.name) << '\n';
  }
  ctx.out << "Total: " << Megabytes(total) << '\n';
  return kDone;
}

int List(Context& ctx, const std::vector<std::string>& raw) {
  Args args(raw, {"sort"}, kFolderKeyFlags);
  args.ExpectPositionals(1, 1);
  // kKeep leaves the listing in the order LoadTaskData gave it. `--sort table` asks for the same
  // thing by name, so it is accepted below without a branch of its own.
  SortOrder order = SortOrder::kKeep;
  if (auto s = args.Value("sort")) {
    if (*s == "name")
      order = SortOrder::kName;
    else if (*s == "size")
      order = SortOrder::kSize;
    else if (*s == "newest")
      order = SortOrder::kNewest;
    else if (*s != "table")
      throw UsageError("--sort takes name, size, newest or table");
  }
  Library lib(ctx.storage);
  int status = kDone;
  FolderItem folder = ResolveFolder(ctx, lib, args.Positional(0, "FOLDER"), FolderKeyOf(args), status);
  // An unresolved folder has to stop here: the empty item would otherwise be listed as though it
  // had been chosen.
  if (status != kDone) return status;
  FolderListing listing = LoadTaskData(lib.store(), folder.iddir);
  SortDocuments(listing.items, order);

  // JSON is handled before the test for an empty folder, so a script gets the same object with an
  // empty "documents" array instead of the text line.
  if (ctx.json) {
    Json documents = Json::array();
    for (auto& d : listing.items) {
      Json document = Json::object();
      // Each table entry holds a pointer to a DocumentRecord member, so this one loop copies the
      // listed fields in kListedFields order.
      for (const DocumentField* f : kListedFields) document[std::string(f->list_name)] = d.*f->member;
      // The date is not among the stored fields; it is derived from File_ID, which is read as
      // milliseconds since the epoch.
      document["date"] = DateOf(d.File_ID);
      documents.push_back(std::move(document));
    }
    PrintJson(ctx.out, {{"folder", {{"id", folder.iddir}, {"name", folder.name}}},
                        {"Totalfiles", listing.Totalfiles},
                        {"TotalSize", listing.TotalSize},
                        {"documents", documents}});
    return kDone;
  }
  if (listing.items.empty()) {
    ctx.out << Shown(folder.name) << " - empty\n";
    return kDone;
  }
  ctx.out << Shown(folder.name) << "  Files: " << listing.Totalfiles << "  Size: " << Megabytes(listing.TotalSize)
          << "\n";
  ctx.out << "ID              DATE        KIND            DPI          SIZE  PAGES  NAME\n";
  for (auto& d : listing.items) {
    Pad(ctx.out, Shown(d.File_ID), 16);
    Pad(ctx.out, DateOf(d.File_ID), 12);
    Pad(ctx.out, KindText(d.File_Type), 16);
    Pad(ctx.out, QualityText(d.File_Quality), 8);
    // File_Size is kept as text in the record, so it is parsed before it can be scaled to
    // megabytes.
    Pad(ctx.out, Megabytes(records::ParseNumber(d.File_Size)), 10, true);
    Pad(ctx.out, Shown(d.num_pages), 7, true);
    ctx.out << "  " << Shown(d.File_Name) << '\n';
  }
  return kDone;
}

int MakeFolder(Context& ctx, const std::vector<std::string>& raw) {
  return WithName(ctx, raw, 1, kInvalidFolderName, [&](Library& lib, const std::vector<std::string>& name) {
    FolderItem created;
    // CreateFolder fills `created`, and the output is taken from there because the id is known
    // only after the call.
    auto r = lib.CreateFolder(name[0], &created);
    if (!r.ok) return Refuse(ctx, r.message);
    if (ctx.json)
      PrintJson(ctx.out, {{"id", created.iddir}, {"name", created.name}});
    else
      ctx.out << "Created folder " << Shown(created.name) << " (" << created.iddir << ")\n";
    return kDone;
  });
}

int RemoveFolder(Context& ctx, const std::vector<std::string>& raw) {
  Args args(raw, {}, kFolderKeyFlags);
  args.ExpectPositionals(1, 1);
  Library lib(ctx.storage);
  int status = kDone;
  FolderItem folder = ResolveFolder(ctx, lib, args.Positional(0, "FOLDER"), FolderKeyOf(args), status);
  // Nothing may be deleted until the lookup has succeeded, since DeleteFolder acts on whatever
  // item it is handed.
  if (status != kDone) return status;
  int deleted = 0;
  auto r = lib.DeleteFolder(folder, &deleted);
  if (!r.ok) return Refuse(ctx, r.message);
  if (ctx.json)
    PrintJson(ctx.out, {{"id", folder.iddir}, {"name", folder.name}, {"deleted_documents", deleted}});
  else
    ctx.out << "Deleted folder " << Shown(folder.name) << " and its " << deleted << " documents\n";
  return kDone;
}

int Rename(Context& ctx, const std::vector<std::string>& raw) {
  return WithName(ctx, raw, 2, kInvalidFileName, [&](Library& lib, const std::vector<std::string>& id_name) {
    return Report(ctx, lib.RenameDocument(id_name[0], id_name[1]));
  });
}

int Delete(Context& ctx, const std::vector<std::string>& raw) {
  Args args(raw, {}, {});
  args.ExpectPositionals(1, 1);
  Library lib(ctx.storage);
  const std::string& id = args.Positional(0, "ID");
  auto r = lib.DeleteDocument(id);
  // Only a success gets this wording; a failed delete keeps the library's own message, which
  // Report passes to Refuse.
  if (r.ok) r.message = "Deleted document " + id;
  return Report(ctx, r);
}

int Move(Context& ctx, const std::vector<std::string>& raw) {
  Args args(raw, {}, kFolderKeyFlags);
  args.ExpectPositionals(2, 2);
  Library lib(ctx.storage);
  int status = kDone;
  // One key serves both folders: with --id, FROM and TO are both ids, and the two ways cannot be
  // mixed in one command.
  const Library::FolderKey key = FolderKeyOf(args);
  FolderItem from = ResolveFolder(ctx, lib, args.Positional(0, "FROM"), key, status);
  if (status != kDone) return status;
  FolderItem to = ResolveFolder(ctx, lib, args.Positional(1, "TO"), key, status);
  if (status != kDone) return status;
  // Both folders are resolved before anything moves. Whether they are the same one is passed
  // along, so the same folder given once by name and once by id is still noticed.
  return Report(ctx, lib.MoveDocuments(from, to, from == to));
}

int Backup(Context& ctx, const std::vector<std::string>& raw) {
  Args args(raw, {}, {});
  args.ExpectPositionals(0, 0);
  RecordStore store(ctx.storage);
  if (!store.Backup_Update())
    return Refuse(ctx, "Could not write the backups in " + (ctx.storage.documents_dir / "ScannerPDF").string());
  return Report(
      ctx, {true, "Backed up filedata.dat and Folder.dat to " + (ctx.storage.documents_dir / "ScannerPDF").string()});
}

int Restore(Context& ctx, const std::vector<std::string>& raw) {
  Args args(raw, {}, {});
  args.ExpectPositionals(0, 0);
  RecordStore store(ctx.storage);
  using O = RecordStore::RestoreOutcome;
  // The two folder backup outcomes are partial: filedata.dat has been restored by then, yet the
  // command still ends as a refusal, so a caller must read the message to learn what changed.
  switch (store.Restore()) {
    case O::kRestored: return Report(ctx, {true, "Restored filedata.dat and Folder.dat from the backups"});
    case O::kTableExists: return Refuse(ctx, "filedata.dat exists: nothing restored");
    case O::kNoDocumentBackup:
      return Refuse(ctx, "No backup " + store.DocumentsPath(kDocumentBackup).string() + ": nothing restored");
    case O::kDocumentBackupDamaged: return Refuse(ctx, "The backup FilesDB.dat is damaged: nothing restored");
    case O::kNoFolderBackup: return Refuse(ctx, "Restored filedata.dat; there is no folder backup FolderDB.dat");
    case O::kFolderBackupDamaged:
      return Refuse(ctx, "Restored filedata.dat; the folder backup FolderDB.dat is damaged");
    case O::kWriteFailed: return Refuse(ctx, "Could not write the tables in " + ctx.storage.private_dir.string());
  }
  // Each outcome named above returns by itself; this covers a value without a case. With no
  // default label, a compiler can warn when an outcome is added and not handled.
  return kRefused;
}

QUARVEL_CLI_COMMAND({"folders", "folders", "each folder with its id, document count and size", Folders});
QUARVEL_CLI_COMMAND({"list", "list FOLDER [--sort name|size|newest] [--id|--name]",
                     "a folder's documents (FOLDER: name or id; --id/--name: only that)", List});
QUARVEL_CLI_COMMAND({"mkdir", "mkdir NAME", "create a folder", MakeFolder});
QUARVEL_CLI_COMMAND({"rmdir", "rmdir FOLDER [--id|--name]", "delete a folder and all its documents", RemoveFolder});
QUARVEL_CLI_COMMAND({"rename", "rename ID NAME", "rename a document", Rename});
QUARVEL_CLI_COMMAND({"delete", "delete ID", "delete a document and its files", Delete});
QUARVEL_CLI_COMMAND({"move", "move FROM TO [--id|--name]", "move all documents of one folder into another", Move});
QUARVEL_CLI_COMMAND({"backup", "backup", "write the table backups into the documents area", Backup});
QUARVEL_CLI_COMMAND({"restore", "restore", "restore the tables from the backups when filedata.dat is missing",
                     Restore});

}  // namespace
}  // namespace quarvel::cli
