// quarvel-cli's JSON, byte for byte: no spaces, control characters escaped (\b \f \n \r \t, the
// others as \u00XX), each byte that is not UTF-8 as U+FFFD, whole numbers without a fraction and
// the others in the shortest digits that read back as the same number.
#include <gtest/gtest.h>

#include "cli_runner.hpp"
#include "library_fixture.hpp"
#include "store/record_store.hpp"
#include "test_support.hpp"

namespace quarvel::test {
namespace {

const std::string kFffd = "\xEF\xBF\xBD";

class CliJson : public ::testing::Test {
 protected:
  TempLibrary lib;
  RecordStore store{lib.storage};
  // The dates of `list` are local: TZ=UTC0 makes them the same wherever the test runs.
  CliResult Run(const std::vector<std::string>& args) {
    std::vector<std::string> argv = CliCommand(QUARVEL_CLI_PATH, lib.storage, args);
    argv.insert(argv.begin(), {"env", "TZ=UTC0"});
    return Process(argv).Wait();
  }
};

TEST_F(CliJson, TextNumbersAndRefusalsAreWrittenAsBefore) {
  store.Get_Folder_category();
  // Every control character a name may hold, the two that must be escaped, UTF-8 and a C1
  // control (which JSON leaves as it is); a size with a fraction and a whole one.
  AddDocument(store, Doc("1600000000000",
                         "t\tb\bf\fs\x01u\x1f"
                         "d\x7fq\"k\\\xC3\xA9\xC2\x85",
                         "3000000", "0.1"));
  const std::string name_json = R"(t\tb\bf\fs\u0001u\u001fd)"
                                "\x7f"
                                R"(q\"k\\)"
                                "\xC3\xA9\xC2\x85";
  AddDocument(store, Doc("1600000000001", "plain", "3000000", "3145728", "Multi", "4"));
  // A file whose name was cut in the middle of a character: two bytes, two U+FFFD.
  const fs::path cut = lib.storage.DocumentsFile("ScannerJPG") / "17\xE2\x82x.jpg";
  WriteFile(cut, "a page whose row is gone");
  const std::string cut_shown = (lib.storage.DocumentsFile("ScannerJPG") / ("17" + kFffd + kFffd + "x.jpg")).string();

  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out;
  } cases[] = {
      {{"list", "Receipts,Bills", "--json"},
       0,
       R"({"folder":{"id":"3000000","name":"Receipts,Bills"},"Totalfiles":2,"TotalSize":3145728.1,)"
       R"("documents":[{"File_ID":"1600000000000","File_Name":")" +
           name_json +
           R"(","File_Folder":"3000000",)"
           R"("File_PDF":"1600000000000","File_JPG":"1600000000000","File_Size":"0.1","File_Type":"Single",)"
           R"("scan_width":"595","scan_height":"842","File_Quality":"72","File_BackUp":"0","num_pages":"1",)"
           R"("date":"9/13/2020"},)"
           R"({"File_ID":"1600000000001","File_Name":"plain","File_Folder":"3000000",)"
           R"("File_PDF":"1600000000001","File_JPG":"1600000000001","File_Size":"3145728","File_Type":"Multi",)"
           R"("scan_width":"595","scan_height":"842","File_Quality":"72","File_BackUp":"0","num_pages":"4",)"
           R"("date":"9/13/2020"}]})"
           "\n"},
      {{"--json", "list", "Work Docs", "--sort", "name"},
       0,
       R"({"folder":{"id":"4000000","name":"Work Docs"},"Totalfiles":0,"TotalSize":0,"documents":[]})"
       "\n"},
      {{"folders", "--json"},
       0,
       R"({"folders":[{"id":"1000000","name":"Personal Docs","documents":0,"size":0},)"
       R"({"id":"2000000","name":"Business Cards","documents":0,"size":0},)"
       R"({"id":"3000000","name":"Receipts,Bills","documents":2,"size":3145728.1},)"
       R"({"id":"4000000","name":"Work Docs","documents":0,"size":0},)"
       R"({"id":"5000000","name":"My Photo","documents":0,"size":0},)"
       R"({"id":"6000000","name":"My Archive","documents":0,"size":0}],"total_size":3145728.1})"
       "\n"},
      {{"--json", "list", "cut \xE2\x82x"},
       1,
       R"({"error":"No folder named or numbered \"cut )" + kFffd + kFffd +
           R"(x\""})"
           "\n"},
      {{"check", "--json"},
       1,
       R"({"ok":false,"rows_without_files":[],"files_without_rows":[")" + cut_shown +
           R"("],"duplicate_ids":[],"leftovers":[]})"
           "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    const CliResult r = Run(c.args);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, "");
  }
}

}  // namespace
}  // namespace quarvel::test
