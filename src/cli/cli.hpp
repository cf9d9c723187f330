#pragma once
// quarvel-cli plumbing: the command registry, argument parsing, and output helpers.
// Each command lives in its own cmd_*.cpp and registers itself with QUARVEL_CLI_COMMAND.
#include <cstdint>
#include <iosfwd>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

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

// Thrown for bad arguments; main prints the message and the command's usage, exit 2.
struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Options of one command: "--name value", "--name=value" and boolean "--flag".
// Everything else is positional. "--" ends the options.
class Args {
 public:
  // value_options: options that take a value; flags: those that take none.
  Args(std::vector<std::string> raw, std::vector<std::string_view> value_options,
       std::vector<std::string_view> flags);

  const std::vector<std::string>& positional() const { return positional_; }
  // The positional argument at i, or a usage error naming what is missing.
  const std::string& Positional(std::size_t i, std::string_view what) const;
  void ExpectPositionals(std::size_t min, std::size_t max) const;

  bool Flag(std::string_view name) const;
  std::optional<std::string> Value(std::string_view name) const;  // last one given
  std::vector<std::string> Values(std::string_view name) const;   // all, in order
  // All value options and flags in the order given, for commands whose steps follow it.
  const std::vector<std::pair<std::string, std::string>>& Ordered() const { return ordered_; }

 private:
  std::vector<std::string> positional_;
  std::vector<std::pair<std::string, std::string>> ordered_;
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
  static const ::quarvel::cli::Registrar QUARVEL_CLI_CONCAT(quarvel_cli_registrar_, __LINE__){__VA_ARGS__}

// Text from outside (names, paths, picture tags) as printed for people: control characters
// (C0, DEL, C1) are shown escaped ("\n", "\t", "\r", "\x1b", "\u009b") and bytes that are
// not UTF-8 as "\xff", so nothing printed can steer the terminal or break a line.
std::string Shown(std::string_view text);

// Minimal JSON output. Strings come out as valid UTF-8 (bytes that are not are replaced
// by U+FFFD) with control characters escaped.
std::string JsonString(std::string_view s);

class JsonWriter {
 public:
  explicit JsonWriter(std::ostream& os) : os_(os) {}
  JsonWriter& BeginObject();
  JsonWriter& EndObject();
  JsonWriter& BeginArray();
  JsonWriter& EndArray();
  JsonWriter& Key(std::string_view k);
  JsonWriter& String(std::string_view v);
  JsonWriter& Int(std::int64_t v);
  JsonWriter& Number(double v);
  JsonWriter& Bool(bool v);
  JsonWriter& Null();
  template <class T>
  JsonWriter& Field(std::string_view k, const T& v) {
    Key(k);
    if constexpr (std::is_same_v<T, bool>) return Bool(v);
    else if constexpr (std::is_integral_v<T>) return Int(static_cast<std::int64_t>(v));
    else if constexpr (std::is_floating_point_v<T>) return Number(v);
    else return String(v);
  }

 private:
  void Separate();
  std::ostream& os_;
  std::vector<bool> first_;  // per open container: no element written yet
  bool after_key_ = false;
};

// What to add to a folder lookup's refusal so the user can choose: by_name and by_id are the
// command's options that look a folder up only by name or only by id.
std::string FolderChoiceHint(Library::LookupProblem problem, std::string_view by_name, std::string_view by_id);

// Prints a refusal the way the app shows it: text on stderr, or {"error": ...} with --json.
int Refuse(Context& ctx, std::string_view message);

}  // namespace quarvel::cli
