/*
 * Runs one quarvel-cli child in the background, with its output going to files in the object's own
 * temporary directory, so a chatty child cannot block on a full pipe before anyone reads. Wait()
 * reaps the child once and keeps the result; later calls to Kill() do nothing and later calls to
 * Wait() return that result.
 */
#include "cli_process.hpp"

#include <fcntl.h>
#include <cerrno>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace quarvel::test {

CliProcess::CliProcess(const std::string& cli, const Storage& storage, const std::vector<std::string>& args) {
  std::vector<std::string> all{cli, "--private-dir", storage.private_dir.string(), "--documents-dir",
                               storage.documents_dir.string()};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // These pointers refer into the strings of `all`, which must not change until the spawn call
  // returns.
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  const auto out = out_dir_ / "out", err = out_dir_ / "err";
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // With pid_ at -1 started() is false, so Kill(), Wait() and the destructor leave a failed start
  // alone.
  if (posix_spawn(&pid_, cli.c_str(), &fa, nullptr, argv.data(), environ) != 0) pid_ = -1;
  posix_spawn_file_actions_destroy(&fa);
}

CliProcess::~CliProcess() {
  if (started() && !waited_) {
    Kill();
    Wait();
  }
}

void CliProcess::Kill() {
  if (started() && !waited_) ::kill(pid_, SIGKILL);
}

CliResult CliProcess::Wait() {
  if (!started() || waited_) return result_;
  int st = 0;
  while (::waitpid(pid_, &st, 0) < 0 && errno == EINTR) {
  }
  waited_ = true;
  result_.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
  result_.out = ReadFile(out_dir_ / "out");
  result_.err = ReadFile(out_dir_ / "err");
  return result_;
}

}  // namespace quarvel::test
