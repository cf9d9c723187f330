// How quarvel-cli reads its command line: help, options, arguments and the messages and exit
// statuses of bad usage.
#include <gtest/gtest.h>

#include "cli_runner.hpp"
#include "test_support.hpp"

namespace quarvel::test {
namespace {

// What one stream shows: `part` somewhere in it, or nothing at all when `part` is empty.
::testing::AssertionResult Shows(const std::string& stream, const std::string& part) {
  if (part.empty() ? stream.empty() : stream.find(part) != std::string::npos) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << (part.empty() ? "expected nothing" : "expected \"" + part + "\"")
                                       << ", got \"" << stream << "\"";
}

TEST(CliUsage, HelpListsTheCommandsAndGlobalOptionsInColumns) {
  const CliResult help = RunCliRaw(QUARVEL_CLI_PATH, {"--help"});
  ASSERT_EQ(help.status, 0);
  EXPECT_EQ(help.err, "");
  const std::string& h = help.out;
  EXPECT_TRUE(
      h.starts_with("usage: quarvel-cli [--private-dir DIR] [--documents-dir DIR] [--json] COMMAND [ARGS]\n"
                    "\nCommands:\n"
                    "  backup                                write the table backups into the documents area\n"))
      << h;
  // A usage shorter than the column is padded to it; a longer one has the summary below.
  EXPECT_TRUE(Shows(h, "\n  delete ID                             delete a document and its files\n"));
  EXPECT_TRUE(Shows(h,
                    "\n  list FOLDER [--sort name|size|newest] [--id|--name]\n"
                    "                                        a folder's documents (FOLDER: name or id; "
                    "--id/--name: only that)\n"));
  EXPECT_TRUE(Shows(h, "\n  rmdir FOLDER [--id|--name]            delete a folder and all its documents\n"));
  EXPECT_TRUE(
      h.ends_with("\n\nGlobal options:\n"
                  "  --private-dir DIR     the application's private storage (tables, working files);\n"
                  "                        default $QUARVEL_PRIVATE_DIR, else ~/.local/share/Quarvel\n"
                  "  --documents-dir DIR   the documents area (ScannerJPG/, ScannerPDF/);\n"
                  "                        default $QUARVEL_DOCUMENTS_DIR, else the XDG documents folder\n"
                  "  --json                machine-readable output\n"
                  "\nExit status: 0 done, 1 refused (the message the app shows), 2 bad usage.\n"))
      << h;
  EXPECT_EQ(h.find("--help"), std::string::npos) << "help itself is not listed";

  // The same text for -h and "help"; without a command it goes to stderr as bad usage.
  struct Case {
    std::vector<std::string> args;
    int status;
    bool on_stderr;
  } cases[] = {
      {{"-h"}, 0, false}, {{"help"}, 0, false}, {{"help", "list"}, 0, false}, {{}, 2, true}, {{"--json"}, 2, true}};
  for (const Case& c : cases) {
    const CliResult r = RunCliRaw(QUARVEL_CLI_PATH, c.args);
    EXPECT_EQ(r.status, c.status) << ::testing::PrintToString(c.args);
    EXPECT_EQ(c.on_stderr ? r.err : r.out, h) << ::testing::PrintToString(c.args);
    EXPECT_EQ(c.on_stderr ? r.out : r.err, "") << ::testing::PrintToString(c.args);
  }
}

TEST(CliUsage, OptionsArgumentsAndTheirMessages) {
  TempLibrary lib;
  ASSERT_EQ(RunCli(QUARVEL_CLI_PATH, lib.storage, {"mkdir", "Kept"}).status, 0);
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out, err;  // what each stream shows (see Shows)
  } cases[] = {
      // A command's help, wherever --help or -h stands.
      {{"list", "--help"},
       0,
       "usage: quarvel-cli list FOLDER [--sort name|size|newest] [--id|--name]\n"
       "  a folder's documents (FOLDER: name or id; --id/--name: only that)\n",
       ""},
      {{"--help", "rename"}, 0, "usage: quarvel-cli rename ID NAME\n  rename a document\n", ""},
      {{"folders", "-h"}, 0, "usage: quarvel-cli folders\n  each folder with its id, document count and size\n", ""},
      {{"nosuch"}, 2, "", "quarvel-cli: unknown command 'nosuch' (see --help)\n"},
      {{"nosuch", "--help"}, 2, "", "quarvel-cli: unknown command 'nosuch' (see --help)\n"},
      // Global options, before or after the command, with a space or "=".
      {{"--private-dir"}, 2, "", "quarvel-cli: --private-dir needs a value\n"},
      {{"folders", "--documents-dir"}, 2, "", "quarvel-cli: --documents-dir needs a value\n"},
      {{"--json=1", "folders"}, 2, "", "quarvel-cli: --json takes no value\n"},
      {{"list", "Work Docs", "--json"}, 0, "{\"folder\":{\"id\":\"4000000\",\"name\":\"Work Docs\"}", ""},
      {{"list", "Kept", "--private-dir=" + (lib.root / "elsewhere").string()},
       1,
       "",
       "No folder named or numbered \"Kept\"\n"},
      // A command's options: a value option needs its value, a flag takes none.
      {{"list", "Work Docs", "--sort"},
       2,
       "",
       "quarvel-cli list: --sort needs a value\nusage: quarvel-cli list FOLDER [--sort name|size|newest] "
       "[--id|--name]\n"},
      {{"list", "--sort=", "Work Docs"}, 2, "", "quarvel-cli list: --sort takes name, size, newest or table\n"},
      {{"list", "Work Docs", "--sort", "-x"}, 2, "", "quarvel-cli list: --sort takes name, size, newest or table\n"},
      {{"list", "Work Docs", "--sort", "colour", "--sort=name"}, 0, "Work Docs - empty\n", ""},
      {{"list", "--id=x", "4000000"}, 2, "", "quarvel-cli list: --id takes no value\n"},
      {{"list", "--id=", "4000000"}, 2, "", "quarvel-cli list: --id takes no value\n"},
      {{"list", "--bogus=1", "--sort"}, 2, "", "quarvel-cli list: unknown option --bogus\n"},
      // Arguments: "-x" is one, and after "--" everything is one, global options too.
      {{"list", "-x"}, 1, "", "No folder named or numbered \"-x\"\n"},
      {{"list", "--", "--id"}, 1, "", "No folder named or numbered \"--id\"\n"},
      {{"list", "--", "--json"}, 1, "", "No folder named or numbered \"--json\"\n"},
      {{"list", "--id", "--", "4000000"}, 0, "Work Docs - empty\n", ""},
      {{"folders", "extra"}, 2, "", "quarvel-cli folders: unexpected argument 'extra'\nusage: quarvel-cli folders\n"},
      {{"rename", "1"}, 2, "", "quarvel-cli rename: too few arguments\nusage: quarvel-cli rename ID NAME\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const CliResult r = RunCli(QUARVEL_CLI_PATH, lib.storage, c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_TRUE(Shows(r.out, c.out)) << "stdout";
    EXPECT_TRUE(Shows(r.err, c.err)) << "stderr";
  }
}

}  // namespace
}  // namespace quarvel::test
