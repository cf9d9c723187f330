#include "cli_runner.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "test_support.hpp"

extern char** environ;

namespace quarvel::test {

CliResult RunCliRaw(const std::string& cli, const std::vector<std::string>& args) {
  TempDir tmp;
  const auto out_path = tmp / "out", err_path = tmp / "err";
  std::vector<std::string> all{cli};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&fa, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = 0;
  CliResult r;
  if (posix_spawn(&pid, cli.c_str(), &fa, nullptr, argv.data(), environ) == 0) {
    int st = 0;
    waitpid(pid, &st, 0);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
  }
  posix_spawn_file_actions_destroy(&fa);
  r.out = ReadFile(out_path);
  r.err = ReadFile(err_path);
  return r;
}

CliResult RunCli(const std::string& cli, const Storage& storage, const std::vector<std::string>& args) {
  std::vector<std::string> all{"--private-dir", storage.private_dir.string(), "--documents-dir",
                               storage.documents_dir.string()};
  all.insert(all.end(), args.begin(), args.end());
  return RunCliRaw(cli, all);
}

}  // namespace quarvel::test
