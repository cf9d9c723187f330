#pragma once
// Runs programs — the real quarvel-cli binary above all — and captures what they print.
#include <sys/types.h>

#include <string>
#include <vector>

#include "store/storage.hpp"
#include "test_support.hpp"

namespace quarvel::test {

struct CliResult {
  int status = -1;  // the exit status; 128 + the signal for a killed process
  std::string out;
  std::string err;
};

// A program running in the background: argv[0] is a path or a name looked up on PATH;
// stdin is /dev/null, stdout and stderr go to files that Wait() reads.
class Process {
 public:
  explicit Process(std::vector<std::string> argv);
  ~Process();  // a process still running is killed
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  bool started() const { return pid_ > 0; }
  int spawn_error() const { return spawn_error_; }  // errno of a failed start
  void Kill();                                      // SIGKILL, at once
  CliResult Wait();                                 // waits for the end

 private:
  TempDir out_dir_;
  pid_t pid_ = -1;
  int spawn_error_ = 0;
  bool waited_ = false;
  CliResult result_;
};

// `cli` with --private-dir/--documents-dir of storage in front of args.
std::vector<std::string> CliCommand(const std::string& cli, const Storage& storage,
                                    const std::vector<std::string>& args);
// Runs `cli args...` with the library of storage, and waits for it.
CliResult RunCli(const std::string& cli, const Storage& storage, const std::vector<std::string>& args);
// Runs `cli args...` as given, and waits for it.
CliResult RunCliRaw(const std::string& cli, const std::vector<std::string>& args);

// Every string value of `key` in JSON printed by quarvel-cli, in order ("id" finds "id":"…").
std::vector<std::string> JsonValues(const std::string& json, const std::string& key);

}  // namespace quarvel::test
