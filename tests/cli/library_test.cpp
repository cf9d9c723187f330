// quarvel-cli over a temporary library, end to end.
#include <unistd.h>

#include <gtest/gtest.h>

#include "cli_runner.hpp"
#include "library_fixture.hpp"
#include "store/files.hpp"
#include "store/record_store.hpp"
#include "test_support.hpp"

namespace quarvel::test {
namespace {

// Drives quarvel-cli over a temporary library and compares what it prints, its exit status and
// what it leaves on disk with what is expected. A test fills the library through the in-process
// store, runs the CLI on the same storage, then reads the result back through the store, the raw
// table files or a further CLI run. Both sides work on the same files, so a change made by one
// must be visible to the other. GoogleTest builds a new fixture for each test, but the steps
// within one test build on each other, and their order matters.
class CliLibrary : public ::testing::Test {
 protected:
  TempLibrary lib;
  // Must stay declared after lib: members are initialised in declaration order, and the store is
  // built from lib.storage.
  RecordStore store{lib.storage};
  CliResult Run(std::vector<std::string> args) { return RunCli(QUARVEL_CLI_PATH, lib.storage, args); }
  // The ids of a folder's documents in the order `list` prints them.
  std::vector<std::string> ListedIds(std::vector<std::string> args) {
    // Callers pass just the folder and its options: {"Taxes", "--sort", "name"} runs as list Taxes
    // --sort name --json.
    args.insert(args.begin(), "list");
    args.push_back("--json");
    auto r = Run(args);
    // An ASSERT_ macro returns without a value, so it can't be used in a function that returns a
    // vector; after a failure here the ids are still extracted.
    EXPECT_EQ(r.status, 0) << r.err;
    return JsonValues(r.out, "File_ID");
  }
};

// One library is carried through the whole life of a folder, so the counts and messages further
// down depend on the commands before them.
TEST_F(CliLibrary, FoldersMkdirListSortRenameMoveDelete) {
  auto r = Run({"mkdir", "Taxes"});
  ASSERT_EQ(r.status, 0) << r.err;
  // mkdir prints the new id in brackets, and the 13 characters after the first "(" are taken.
  // Without a bracket, npos + 1 wraps to 0 and the first 13 characters of the output are used, so
  // later checks fail rather than substr throwing.
  const std::string taxes_id = r.out.substr(r.out.find('(') + 1, 13);
  // Six default folders plus Taxes.
  EXPECT_EQ(store.Get_Folder_category().size(), 7u) << "the defaults come first";

  // The later id has the later name and the larger size, so newest-first gives the reverse of both
  // the name and the size order. The sizes add up to 2097152 + 1048576 = 3145728 bytes, exactly
  // 3.00 MB.
  AddDocument(store, Doc("1600000000000", "b-form", taxes_id, "2097152"));
  AddDocument(store, Doc("1500000000000", "a-form", taxes_id, "1048576", "Multi", "4"));
  // Lies outside Taxes: it must not count in that folder's totals, and it must survive the rmdir
  // at the end.
  AddDocument(store, Doc("1700000000000", "receipt", "3000000", "10"));

  r = Run({"folders"});
  ASSERT_EQ(r.status, 0);
  EXPECT_NE(r.out.find(taxes_id + "       2     3.00 MB  Taxes"), std::string::npos) << r.out;
  r = Run({"folders", "--json"});
  EXPECT_NE(r.out.find("{\"id\":\"" + taxes_id + "\",\"name\":\"Taxes\",\"documents\":2,\"size\":3145728}"),
            std::string::npos)
      << r.out;

  r = Run({"list", "Taxes"});
  ASSERT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("Files: 2  Size: 3.00 MB"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("A4 Multi Pages  72 DPI     1.00 MB      4  a-form"), std::string::npos) << r.out;
  // Without --sort the newest document comes first, the same order as --sort=newest below; the
  // folder is given by its id here and by its name in the next calls.
  EXPECT_EQ(ListedIds({taxes_id}), (std::vector<std::string>{"1600000000000", "1500000000000"}));
  EXPECT_EQ(ListedIds({"Taxes", "--sort", "name"}), (std::vector<std::string>{"1500000000000", "1600000000000"}));
  EXPECT_EQ(ListedIds({"Taxes", "--sort", "size"}), (std::vector<std::string>{"1500000000000", "1600000000000"}));
  EXPECT_EQ(ListedIds({"Taxes", "--sort=newest"}), (std::vector<std::string>{"1600000000000", "1500000000000"}));

  r = Run({"rename", "1500000000000", "x"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "Invalid file name\n");
  EXPECT_EQ(Run({"rename", "1500000000000", "form A"}).status, 0);
  // Reads the table in this process, which shows that the CLI's rename reached the disk.
  EXPECT_EQ(store.GetFieldVal(kDocumentTable, "File_ID", "1500000000000", "File_Name"), "form A");

  r = Run({"move", "Taxes", "Taxes"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "You can not move files to the same folder as their source !\n");
  // Needs Work Docs to be still empty, so it has to run before the move that fills it.
  r = Run({"move", "Work Docs", "Taxes"});
  EXPECT_EQ(r.err, "The Work Docs Folder Is empty ! You can not move files from empty folder.\n");
  // The destination is given by id, yet the message shows the folder's name.
  r = Run({"move", "Taxes", "4000000"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "Your documents have been moved successfully From Taxes To Work Docs\n");
  EXPECT_EQ(ListedIds({"Work Docs"}).size(), 2u);

  r = Run({"delete", "1600000000000"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(files::Exists(store.PdfPath("1600000000000")));
  // The row went with the files, so a second delete of the same id is refused.
  EXPECT_EQ(Run({"delete", "1600000000000"}).status, 1);

  r = Run({"rmdir", "Work Docs"});
  EXPECT_EQ(r.status, 0) << r.err;
  // Two documents were moved in and one has been deleted since, which leaves one.
  EXPECT_EQ(r.out, "Deleted folder Work Docs and its 1 documents\n");
  EXPECT_FALSE(files::Exists(store.JpgPath("1500000000000")));
  EXPECT_EQ(ListedIds({"3000000"}), (std::vector<std::string>{"1700000000000"}));
}

// Status 1 means that a well-formed command was refused, status 2 that the command line itself was
// wrong.
TEST_F(CliLibrary, RefusalsAndUsage) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err;
  } cases[] = {
      {{"mkdir", "a"}, 1, "invalid folder name\n"},
      {{"mkdir", "a>b"}, 1, "invalid folder name\n"},
      {{"list", "Nowhere"}, 1, "No folder named or numbered \"Nowhere\"\n"},
      {{"list"}, 2, "too few arguments"},
      {{"list", "Work Docs", "--sort", "colour"}, 2, "--sort takes"},
      {{"rename", "1"}, 2, "too few arguments"},
      {{"folders", "extra"}, 2, "unexpected argument 'extra'"},
      {{"move", "--bogus"}, 2, "unknown option --bogus"},
  };
  for (auto& c : cases) {
    auto r = Run(c.args);
    EXPECT_EQ(r.status, c.status) << c.args[0] << ": " << r.err;
    // Looks for a substring, so the usage cases can give just the telling part of a longer
    // message.
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
  }
  // With --json the refusal goes to standard output as an object, so a program reading the output
  // gets JSON in this case too.
  auto r = Run({"--json", "mkdir", "a"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "{\"error\":\"invalid folder name\"}\n");
}

TEST_F(CliLibrary, BackupThenRestoreIntoAnEmptyPrivateDirectory) {
  store.Get_Folder_category();
  ASSERT_EQ(Run({"mkdir", "Kept"}).status, 0);
  AddDocument(store, Doc("1600000000000", "doc", "1000000", "10"));
  // No row has this id, and the call must still report success.
  ASSERT_TRUE(store.DeleteRowByField(kDocumentTable, "File_ID", "nothing"));  // rows back to back
  AddDocument(store, Doc("1600000000001", "doc2", "1000000", "10"));
  // Taken before the backup, so that the restored tables can be compared byte for byte.
  const std::string docs = ReadFile(store.PrivatePath(kDocumentTable));
  const std::string folders = ReadFile(store.PrivatePath(kFolderTable));

  auto r = Run({"backup"});
  ASSERT_EQ(r.status, 0) << r.err;
  TempDir fresh;
  // Shares just the documents directory with the first library; its private directory is a new
  // path, as after a reinstall.
  Storage reinstalled{fresh.path() / "private", lib.storage.documents_dir};
  r = RunCli(QUARVEL_CLI_PATH, reinstalled, {"restore"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadFile(reinstalled.PrivateFile("filedata.dat")), docs);
  EXPECT_EQ(ReadFile(reinstalled.PrivateFile("Folder.dat")), folders);
  // The first restore has put filedata.dat in place, and restore refuses to overwrite it.
  r = RunCli(QUARVEL_CLI_PATH, reinstalled, {"restore"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "filedata.dat exists: nothing restored\n");
  // Kept is not a default folder, so its name can be found only if the restored folder table is
  // read.
  r = RunCli(QUARVEL_CLI_PATH, reinstalled, {"list", "Kept", "--json"});
  EXPECT_EQ(r.status, 0) << "the restored folder table is used";
}

// A folder argument may be a name or an id. Where the two readings lead to different folders, the
// command must refuse instead of preferring one, since a wrong guess in rmdir would delete
// someone's documents.
TEST_F(CliLibrary, AFolderNamedLikeAnotherFoldersIdIsNeverTakenForIt) {
  store.Get_Folder_category();
  AddDocument(store, Doc("1600000000000", "passport", "1000000", "10"));  // in "Personal Docs"
  auto r = Run({"mkdir", "1000000"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string mine = r.out.substr(r.out.find('(') + 1, 13);
  const std::string folders = ReadFile(store.PrivatePath(kFolderTable));

  for (const char* command : {"rmdir", "list"}) {
    r = Run({command, "1000000"});
    EXPECT_EQ(r.status, 1) << command;
    EXPECT_EQ(r.err, "\"1000000\" is the name of the folder with the id " + mine +
                         " and the id of the folder \"Personal Docs\": give --name or --id to choose\n");
  }
  // The destination of a move is checked for the same ambiguity as the folder of rmdir and list.
  r = Run({"move", "Personal Docs", "1000000"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(ReadFile(store.PrivatePath(kFolderTable)), folders);
  EXPECT_TRUE(files::Exists(store.PdfPath("1600000000000")));

  // Read as an id, 1000000 is Personal Docs, which holds the passport; read as a name, it is the
  // new, empty folder that the rmdir below deletes.
  EXPECT_EQ(ListedIds({"1000000", "--id"}), (std::vector<std::string>{"1600000000000"}));
  r = Run({"rmdir", "--name", "1000000"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "Deleted folder 1000000 and its 0 documents\n");
  EXPECT_EQ(ListedIds({"Personal Docs"}), (std::vector<std::string>{"1600000000000"}));
  // The two options contradict each other, which is a usage error and not a refusal.
  EXPECT_EQ(Run({"list", "1000000", "--id", "--name"}).status, 2);

  // Two folders of one name: neither is picked; the id chooses.
  ASSERT_EQ(Run({"mkdir", "Twins"}).status, 0);
  // mkdir accepts a name that is already taken, so commands that look a folder up by name have to
  // cope with duplicates.
  ASSERT_EQ(Run({"mkdir", "Twins"}).status, 0);
  r = Run({"rmdir", "Twins"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("\"Twins\" names 2 folders (ids "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(": give --id with one of the ids"), std::string::npos) << r.err;
  // Six defaults and both Twins: the folder named 1000000 is gone, and the refused rmdir removed
  // neither twin.
  EXPECT_EQ(store.Get_Folder_category().size(), 8u);
}

TEST_F(CliLibrary, NamesMustBeTextAndControlCharactersAreShownEscaped) {
  store.Get_Folder_category();
  AddDocument(store, Doc("1600000000000", "red", "4000000", "10"));
  const std::string folders = ReadFile(store.PrivatePath(kFolderTable));
  const std::string docs = ReadFile(store.PrivatePath(kDocumentTable));
  // Three ways to break UTF-8: bytes that cannot occur in it, a lead byte with nothing after it,
  // and a bad byte after good text.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"mkdir", "\xFF\xFE"}, std::vector<std::string>{"mkdir", "Caf\xC3"},
        std::vector<std::string>{"rename", "1600000000000", "Bad \xFF"}}) {
    auto r = Run(args);
    EXPECT_EQ(r.status, 1) << args[1];
    EXPECT_NE(r.err.find("the name is not UTF-8 text"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find('\xFF'), std::string::npos) << "the raw bytes are not printed back";
  }
  EXPECT_EQ(ReadFile(store.PrivatePath(kFolderTable)), folders);
  EXPECT_EQ(ReadFile(store.PrivatePath(kDocumentTable)), docs);

  // A name holding terminal escapes is stored as typed and printed escaped.
  const std::string loud =
      "\x1b[31mred\x1b[0m\tpage\xC2\x9B"
      "2J";
  ASSERT_EQ(Run({"rename", "1600000000000", loud}).status, 0);
  // The store returns the name with its control characters intact, so the escaping below belongs
  // to the output and not to the stored data.
  EXPECT_EQ(store.GetFieldVal(kDocumentTable, "File_ID", "1600000000000", "File_Name"), loud);
  auto r = Run({"list", "Work Docs"});
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(r.out.find('\x1b'), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("  \\x1b[31mred\\x1b[0m\\tpage\\u009b2J\n"), std::string::npos) << r.out;
  r = Run({"list", "Work Docs", "--json"});
  // The literal is split after \x9B because a hex escape takes every hex digit that follows and
  // would swallow the 2 of 2J.
  EXPECT_NE(r.out.find("\"File_Name\":\"\\u001b[31mred\\u001b[0m\\tpage\xC2\x9B"
                       "2J\""),
            std::string::npos)
      << r.out;
  ASSERT_EQ(Run({"mkdir", "\x1b]0;owned\x07"}).status, 0);
  r = Run({"folders"});
  EXPECT_NE(r.out.find("  \\x1b]0;owned\\x07\n"), std::string::npos) << r.out;
}

TEST_F(CliLibrary, CheckReportsRowsWithoutFilesAndFilesWithoutRows) {
  store.Get_Folder_category();
  AddDocument(store, Doc("1600000000000", "complete", "1000000", "10"));
  // A complete library first, to show that check exits with 0 when it finds nothing.
  auto r = Run({"check"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.out, "The library is complete: every row has its files and every file its row.\n");

  AddDocument(store, Doc("1600000000001", "lost its PDF", "1000000", "10"));
  // Only the PDF goes, so the report must tell the two files apart: pdf_missing is true and
  // jpg_missing false.
  ASSERT_TRUE(files::Remove(store.PdfPath("1600000000001")));
  WriteFile(store.JpgPath("1500000000000"), "a page whose row is gone");
  const std::string docs = ReadFile(store.PrivatePath(kDocumentTable));
  r = Run({"check"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out,
            "row without files: 1600000000001  lost its PDF  (PDF missing)\n"
            "file without a row: " +
                store.JpgPath("1500000000000").string() + "\n");
  r = Run({"check", "--json"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out,
            "{\"ok\":false,\"rows_without_files\":[{\"id\":\"1600000000001\",\"name\":\"lost its PDF\","
            "\"jpg_missing\":false,\"pdf_missing\":true}],\"files_without_rows\":[\"" +
                store.JpgPath("1500000000000").string() + "\"],\"duplicate_ids\":[],\"leftovers\":[]}\n");
  EXPECT_EQ(ReadFile(store.PrivatePath(kDocumentTable)), docs) << "check changes nothing";
  EXPECT_TRUE(files::Exists(store.JpgPath("1500000000000")));
}

// Runs the CLI as someone to whom `read_only` folders are read-only. Root writes anywhere, so
// under root the CLI runs as "nobody" (setpriv, from util-linux).
CliResult RunWithReadOnly(const TempLibrary& lib, const std::vector<fs::path>& read_only,
                          std::vector<std::string> args) {
  using fs::perms;
  // The CLI may run as another user, who has to pass through the root to reach the directories
  // below it.
  fs::permissions(lib.root.path(),
                  perms::owner_all | perms::group_read | perms::group_exec | perms::others_read | perms::others_exec);
  // The private directory and its tables are opened to everyone, so that a refusal can come only
  // from the documents area and not from a table that can't be written.
  fs::permissions(lib.storage.private_dir, perms::all);
  for (const auto& e : fs::directory_iterator(lib.storage.private_dir))
    fs::permissions(e.path(), perms::owner_read | perms::owner_write | perms::group_read | perms::group_write |
                                  perms::others_read | perms::others_write);
  // Undoes the restrictions of an earlier call, and so must come before the read-only loop, which
  // would otherwise be cancelled. A case with {jpgs, pdfs} followed by one with {pdfs} relies on
  // this.
  for (const auto& d :
       {lib.storage.documents_dir, lib.storage.DocumentsFile("ScannerJPG"), lib.storage.DocumentsFile("ScannerPDF")})
    fs::permissions(d, perms::all);
  // Deleting a file needs write permission on its directory, not on the file, so taking that away
  // from the folder is enough. The owner loses it too, which covers a run without root.
  for (const auto& d : read_only)
    fs::permissions(d, perms::owner_read | perms::owner_exec | perms::group_read | perms::group_exec |
                           perms::others_read | perms::others_exec);
  std::vector<std::string> all{"--private-dir", lib.storage.private_dir.string(), "--documents-dir",
                               lib.storage.documents_dir.string()};
  all.insert(all.end(), args.begin(), args.end());
  if (::geteuid() != 0) return RunCliRaw(QUARVEL_CLI_PATH, all);
  // setpriv reads its own options up to the program name, so these go in front of the CLI's
  // arguments. Clearing the groups keeps root's supplementary groups from granting access.
  all.insert(all.begin(), {"--reuid=65534", "--regid=65534", "--clear-groups", QUARVEL_CLI_PATH});
  return RunCliRaw("/usr/bin/setpriv", all);
}

TEST_F(CliLibrary, DeletesOnAReadOnlyDocumentsAreaChangeNothingAndSaySo) {
  store.Get_Folder_category();
  AddDocument(store, Doc("1600000000000", "kept", "4000000", "10"));
  AddDocument(store, Doc("1600000000001", "kept too", "4000000", "10"));
  const std::string docs = ReadFile(store.PrivatePath(kDocumentTable));
  const std::string folders = ReadFile(store.PrivatePath(kFolderTable));
  const fs::path jpgs = lib.storage.DocumentsFile("ScannerJPG"), pdfs = lib.storage.DocumentsFile("ScannerPDF");
  struct Case {
    std::vector<std::string> args;
    std::vector<fs::path> read_only;
    std::string refusal;
  } cases[] = {
      {{"delete", "1600000000000"},
       {jpgs, pdfs},
       "The document was not deleted: Could not delete " + store.JpgPath("1600000000000").string() + "\n"},
      // The JPEG copy could go, the PDF cannot: the copy comes back.
      {{"delete", "1600000000000"},
       {pdfs},
       "The document was not deleted: Could not delete " + store.PdfPath("1600000000000").string() + "\n"},
      {{"rmdir", "Work Docs"},
       {pdfs},
       "The folder was not deleted: Could not delete " + store.PdfPath("1600000000000").string() + "\n"},
  };
  // Every case must leave the library as it found it, which is why the same id can be deleted
  // again in the next one.
  for (const Case& c : cases) {
    auto r = RunWithReadOnly(lib, c.read_only, c.args);
    EXPECT_EQ(r.status, 1) << c.args[0];
    EXPECT_EQ(r.err, c.refusal);
    EXPECT_EQ(ReadFile(store.PrivatePath(kDocumentTable)), docs);
    EXPECT_EQ(ReadFile(store.PrivatePath(kFolderTable)), folders);
    // The whole directory listing is compared, so a stray temporary or set-aside file would fail
    // the test as well as a missing one.
    EXPECT_EQ(FileNames(jpgs), (std::vector<std::string>{"1600000000000.jpg", "1600000000001.jpg"}));
    EXPECT_EQ(FileNames(pdfs), (std::vector<std::string>{"1600000000000.pdf", "1600000000001.pdf"}));
  }
  // Writable again: the same commands go through.
  auto r = RunWithReadOnly(lib, {}, {"delete", "1600000000000"});
  EXPECT_EQ(r.status, 0) << r.err;
  // One document is left in Work Docs after the delete above; removing the folder takes its files
  // too, so both directories end up empty.
  r = RunWithReadOnly(lib, {}, {"rmdir", "Work Docs"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(FileNames(jpgs).empty());
  EXPECT_TRUE(FileNames(pdfs).empty());
}

}  // namespace
}  // namespace quarvel::test
