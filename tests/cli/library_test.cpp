// quarvel-cli over a temporary library, end to end.
#include <gtest/gtest.h>

#include "cli_runner.hpp"
#include "library_fixture.hpp"
#include "store/files.hpp"
#include "store/record_store.hpp"
#include "test_support.hpp"

namespace quarvel::test {
namespace {

class CliLibrary : public ::testing::Test {
 protected:
  TempLibrary lib;
  RecordStore store{lib.storage};
  CliResult Run(std::vector<std::string> args) { return RunCli(QUARVEL_CLI_PATH, lib.storage, args); }
  // The ids of a folder's documents in the order `list` prints them.
  std::vector<std::string> ListedIds(std::vector<std::string> args) {
    args.insert(args.begin(), "list");
    args.push_back("--json");
    auto r = Run(args);
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<std::string> ids;
    for (std::size_t p = 0; (p = r.out.find("\"File_ID\":\"", p)) != std::string::npos;) {
      p += 11;
      ids.push_back(r.out.substr(p, r.out.find('"', p) - p));
    }
    return ids;
  }
};

TEST_F(CliLibrary, FoldersMkdirListSortRenameMoveDelete) {
  auto r = Run({"mkdir", "Taxes"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string taxes_id = r.out.substr(r.out.find('(') + 1, 13);
  EXPECT_EQ(store.Get_Folder_category().size(), 7u) << "the defaults come first";

  AddDocument(store, Doc("1600000000000", "b-form", taxes_id, "2097152"));
  AddDocument(store, Doc("1500000000000", "a-form", taxes_id, "1048576", "Multi", "4"));
  AddDocument(store, Doc("1700000000000", "receipt", "3000000", "10"));

  r = Run({"folders"});
  ASSERT_EQ(r.status, 0);
  EXPECT_NE(r.out.find(taxes_id + "       2     3.00 MB  Taxes"), std::string::npos) << r.out;
  r = Run({"folders", "--json"});
  EXPECT_NE(r.out.find("{\"id\":\"" + taxes_id + "\",\"name\":\"Taxes\",\"documents\":2,\"size\":3145728}"),
            std::string::npos) << r.out;

  r = Run({"list", "Taxes"});
  ASSERT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("Files: 2  Size: 3.00 MB"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("A4 Multi Pages  72 DPI     1.00 MB      4  a-form"), std::string::npos) << r.out;
  EXPECT_EQ(ListedIds({taxes_id}), (std::vector<std::string>{"1600000000000", "1500000000000"}));
  EXPECT_EQ(ListedIds({"Taxes", "--sort", "name"}), (std::vector<std::string>{"1500000000000", "1600000000000"}));
  EXPECT_EQ(ListedIds({"Taxes", "--sort", "size"}), (std::vector<std::string>{"1500000000000", "1600000000000"}));
  EXPECT_EQ(ListedIds({"Taxes", "--sort=newest"}), (std::vector<std::string>{"1600000000000", "1500000000000"}));

  r = Run({"rename", "1500000000000", "x"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "Invalid file name\n");
  EXPECT_EQ(Run({"rename", "1500000000000", "form A"}).status, 0);
  EXPECT_EQ(store.GetFieldVal(kDocumentTable, "File_ID", "1500000000000", "File_Name"), "form A");

  r = Run({"move", "Taxes", "Taxes"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "You can not move files to the same folder as their source !\n");
  r = Run({"move", "Work Docs", "Taxes"});
  EXPECT_EQ(r.err, "The Work Docs Folder Is empty ! You can not move files from empty folder.\n");
  r = Run({"move", "Taxes", "4000000"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "Your documents have been moved successfully From Taxes To Work Docs\n");
  EXPECT_EQ(ListedIds({"Work Docs"}).size(), 2u);

  r = Run({"delete", "1600000000000"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(files::Exists(store.PdfPath("1600000000000")));
  EXPECT_EQ(Run({"delete", "1600000000000"}).status, 1);

  r = Run({"rmdir", "Work Docs"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "Deleted folder Work Docs and its 1 documents\n");
  EXPECT_FALSE(files::Exists(store.JpgPath("1500000000000")));
  EXPECT_EQ(ListedIds({"3000000"}), (std::vector<std::string>{"1700000000000"}));
}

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
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
  }
  auto r = Run({"--json", "mkdir", "a"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "{\"error\":\"invalid folder name\"}\n");
}

TEST_F(CliLibrary, BackupThenRestoreIntoAnEmptyPrivateDirectory) {
  store.Get_Folder_category();
  ASSERT_EQ(Run({"mkdir", "Kept"}).status, 0);
  AddDocument(store, Doc("1600000000000", "doc", "1000000", "10"));
  ASSERT_TRUE(store.DeleteRowByField(kDocumentTable, "File_ID", "nothing"));  // rows back to back
  AddDocument(store, Doc("1600000000001", "doc2", "1000000", "10"));
  const std::string docs = ReadFile(store.PrivatePath(kDocumentTable));
  const std::string folders = ReadFile(store.PrivatePath(kFolderTable));

  auto r = Run({"backup"});
  ASSERT_EQ(r.status, 0) << r.err;
  TempDir fresh;
  Storage reinstalled{fresh.path() / "private", lib.storage.documents_dir};
  r = RunCli(QUARVEL_CLI_PATH, reinstalled, {"restore"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadFile(reinstalled.PrivateFile("filedata.dat")), docs);
  EXPECT_EQ(ReadFile(reinstalled.PrivateFile("Folder.dat")), folders);
  r = RunCli(QUARVEL_CLI_PATH, reinstalled, {"restore"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "filedata.dat exists: nothing restored\n");
  r = RunCli(QUARVEL_CLI_PATH, reinstalled, {"list", "Kept", "--json"});
  EXPECT_EQ(r.status, 0) << "the restored folder table is used";
}

}  // namespace
}  // namespace quarvel::test
