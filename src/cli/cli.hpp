#pragma once
// quarvel-cli plumbing: the command registry, argument parsing, and output helpers.
// Each command lives in its own cmd_*.cpp and registers itself with QUARVEL_CLI_COMMAND.
#include <cstdint>
#include <iosfwd>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "json_out.hpp"
#include "options.hpp"
#include "store/library.hpp"
#include "store/storage.hpp"

namespace quarvel::cli {

// Exit statuses: done, refused (with the same message the app shows), bad usage.
inline constexpr int kDone = 0;
inline constexpr int kRefused = 1;
inline constexpr int kUsage = 2;

struct Context {
  Storage storage;
  bool json = false;
  std::ostream& out;
  std::ostream& err;
};

using CommandFn = int (*)(Context&, const std::vector<std::string>& args);

struct Command {
  std::string_view name;
  std::string_view usage;    // e.g. "list FOLDER [--sort name|size|newest]"
  std::string_view summary;  // one line for --help
  CommandFn run;
};

const std::map<std::string_view, Command>& Commands();
struct Registrar {
  explicit Registrar(const Command& c);
};

#define QUARVEL_CLI_CONCAT2(a, b) a##b
#define QUARVEL_CLI_CONCAT(a, b) QUARVEL_CLI_CONCAT2(a, b)
#define QUARVEL_CLI_COMMAND(...) \
  static const ::quarvel::cli::Registrar QUARVEL_CLI_CONCAT(quarvel_cli_registrar_, __LINE__) { __VA_ARGS__ }

// Text from outside (names, paths, picture tags) as printed for people: control characters
// (C0, DEL, C1) are shown escaped ("\n", "\t", "\r", "\x1b", "\u009b") and bytes that are
// not UTF-8 as "\xff", so nothing printed can steer the terminal or break a line.
std::string Shown(std::string_view text);

// What to add to a folder lookup's refusal so the user can choose: by_name and by_id are the
// command's options that look a folder up only by name or only by id.
std::string FolderChoiceHint(Library::LookupProblem problem, std::string_view by_name, std::string_view by_id);

// Prints a refusal the way the app shows it: text on stderr, or {"error": ...} with --json.
int Refuse(Context& ctx, std::string_view message);

}  // namespace quarvel::cli
