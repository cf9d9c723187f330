#pragma once
// A quarvel-cli process running in the background, for tests that run several at once or
// kill one half-way.
#include <sys/types.h>

#include <string>
#include <vector>

#include "cli_runner.hpp"
#include "test_support.hpp"

namespace quarvel::test {

class CliProcess {
 public:
  // Starts `cli args...` with --private-dir/--documents-dir of storage in front; stdin is
  // /dev/null, stdout and stderr go to files that Wait() reads.
  CliProcess(const std::string& cli, const Storage& storage, const std::vector<std::string>& args);
  ~CliProcess();  // a process still running is killed
  CliProcess(const CliProcess&) = delete;
  CliProcess& operator=(const CliProcess&) = delete;

  bool started() const { return pid_ > 0; }
  void Kill();      // SIGKILL, at once
  CliResult Wait();  // waits for the end; status is 128 + signal for a killed process

 private:
  TempDir out_dir_;
  pid_t pid_ = -1;
  bool waited_ = false;
  CliResult result_;
};

}  // namespace quarvel::test
