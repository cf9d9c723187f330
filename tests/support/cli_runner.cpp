/*
 * Runs a command to its end, or in the background through Process, and hands back its exit status
 * and captured output. RunCli puts the library's directories in front of the arguments, RunCliRaw
 * passes them as they are, and both wait on a temporary Process. JsonValues then picks string
 * values out of the printed JSON.
 */
#include "cli_runner.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>

extern char** environ;

namespace quarvel::test {

Process::Process(std::vector<std::string> argv) {
  std::vector<char*> args;
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  const auto out = out_dir_ / "out", err = out_dir_ / "err";
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // Unlike the exec calls, this returns the error number directly; a program name without a slash
  // is looked up in PATH.
  spawn_error_ = posix_spawnp(&pid_, args[0], &fa, nullptr, args.data(), environ);
  if (spawn_error_ != 0) pid_ = -1;
  posix_spawn_file_actions_destroy(&fa);
}

Process::~Process() {
  if (started() && !waited_) {
    Kill();
    Wait();
  }
}

void Process::Kill() {
  // Once the child is reaped its pid may belong to another process, hence the test of waited_.
  if (started() && !waited_) ::kill(pid_, SIGKILL);
}

CliResult Process::Wait() {
  if (!started() || waited_) return result_;
  int st = 0;
  while (::waitpid(pid_, &st, 0) < 0 && errno == EINTR) {}
  waited_ = true;
  // An exit code of 3 stays 3, while a child ended by SIGKILL (9) gives 137.
  result_.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
  result_.out = ReadFile(out_dir_ / "out");
  result_.err = ReadFile(out_dir_ / "err");
  return result_;
}

std::vector<std::string> CliCommand(const std::string& cli, const Storage& storage,
                                    const std::vector<std::string>& args) {
  std::vector<std::string> all{cli, "--private-dir", storage.private_dir.string(), "--documents-dir",
                               storage.documents_dir.string()};
  all.insert(all.end(), args.begin(), args.end());
  return all;
}

CliResult RunCliRaw(const std::string& cli, const std::vector<std::string>& args) {
  std::vector<std::string> all{cli};
  all.insert(all.end(), args.begin(), args.end());
  return Process(std::move(all)).Wait();
}

CliResult RunCli(const std::string& cli, const Storage& storage, const std::vector<std::string>& args) {
  return Process(CliCommand(cli, storage, args)).Wait();
}

std::vector<std::string> JsonValues(const std::string& json, const std::string& key) {
  // The pattern takes in the opening quote, so numbers and a colon followed by a space do not
  // match. For key id in {"id":"7"} it is found at 1, p moves to 7, and the quote at 8 ends the
  // value "7".
  const std::string k = "\"" + key + "\":\"";
  std::vector<std::string> values;
  for (std::size_t p = 0; (p = json.find(k, p)) != std::string::npos;) {
    p += k.size();
    values.push_back(json.substr(p, json.find('"', p) - p));
  }
  return values;
}

}  // namespace quarvel::test
