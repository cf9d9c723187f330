#pragma once
// quarvel-cli's options, read by CLI11: "--name value", "--name=value" (an empty value too)
// and "--flag", anywhere before a "--". Everything else is an argument, "-x" too.
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace CLI {
class App;
class Option;
}  // namespace CLI

namespace quarvel::cli {

// Thrown for bad arguments; main prints the message and the command's usage, exit 2.
struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// An option ("--name") that takes one value and may be given again; a flag takes none.
CLI::Option* AddValueOption(CLI::App& parser, const std::string& name, const std::string& description = "");
CLI::Option* AddFlag(CLI::App& parser, const std::string& names, const std::string& description = "");

struct TakenOptions {
  std::vector<std::string> rest;  // the arguments no option took, in order, "--" included
  std::string problem;            // "--x needs a value", "--x takes no value", or ""
};
// Takes the options declared on parser out of raw. An option parser does not know stays in
// rest as it was given.
TakenOptions TakeOptions(CLI::App& parser, std::vector<std::string> raw);

// Options of one command.
class Args {
 public:
  // value_options: options that take a value; flags: those that take none. Throws UsageError
  // for an option of neither kind, a value option without its value and a flag given one.
  Args(std::vector<std::string> raw, const std::vector<std::string_view>& value_options,
       const std::vector<std::string_view>& flags);

  const std::vector<std::string>& positional() const { return positional_; }
  // The positional argument at i, or a usage error naming what is missing.
  const std::string& Positional(std::size_t i, std::string_view what) const;
  void ExpectPositionals(std::size_t min, std::size_t max) const;

  bool Flag(std::string_view name) const;
  std::optional<std::string> Value(std::string_view name) const;  // last one given
  std::vector<std::string> Values(std::string_view name) const;   // all, in order
  // All value options and flags (without "--") in the order given, for commands whose steps
  // follow it; a flag's value is "".
  const std::vector<std::pair<std::string, std::string>>& Ordered() const { return ordered_; }

 private:
  std::vector<std::string> positional_;
  std::vector<std::pair<std::string, std::string>> ordered_;
};

}  // namespace quarvel::cli
