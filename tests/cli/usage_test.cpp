#include <gtest/gtest.h>

#include "cli_runner.hpp"

namespace quarvel::test {
namespace {

TEST(CliUsage, ExitStatusesAndHelp) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string in_out, in_err;
  } cases[] = {
      {{"--help"}, 0, "Commands:", ""},
      {{}, 2, "", "usage: quarvel-cli"},
      {{"no-such-command"}, 2, "", "unknown command 'no-such-command'"},
      {{"--private-dir"}, 2, "", "--private-dir needs a value"},
  };
  for (auto& c : cases) {
    auto r = RunCliRaw(QUARVEL_CLI_PATH, c.args);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_NE(r.out.find(c.in_out), std::string::npos) << r.out;
    EXPECT_NE(r.err.find(c.in_err), std::string::npos) << r.err;
  }
}

}  // namespace
}  // namespace quarvel::test
