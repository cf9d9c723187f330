/*
 * Turns a raw argument list into named options and positionals in two stages. TakeOptions rewrites
 * the list where CLI11 would misread it, parses it, and hands back what no option claimed along
 * with the first problem as text. Args declares one command's options on a parser of its own,
 * passes the list through TakeOptions, throws UsageError for bad input and answers its lookups
 * from the two lists it has filled.
 */
#include "options.hpp"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <map>

namespace quarvel::cli {

// No variable is bound, so the values stay in the option's results(). TakeAll keeps each repeat,
// where CLI11's default policy would reject a second use.
CLI::Option* AddValueOption(CLI::App& parser, const std::string& name, const std::string& description) {
  return parser.add_option(name, description)->expected(1)->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
}

CLI::Option* AddFlag(CLI::App& parser, const std::string& names, const std::string& description) {
  return parser.add_flag(names, description);
}

namespace {

bool IsFlag(const CLI::Option& o) { return o.get_expected_max() == 0; }
// "--name" (get_name() is empty for an option hidden from --help).
std::string LongName(const CLI::Option& o) { return "--" + o.get_lnames().front(); }

}  // namespace

TakenOptions TakeOptions(CLI::App& parser, std::vector<std::string> raw) {
  TakenOptions taken;
  // CLI11 reads "--name=" as "--name" alone and takes the next argument as the value: an empty
  // value is handed over on its own instead. A flag given "=" has been given a value.
  for (std::size_t i = 0; i < raw.size() && raw[i] != "--"; ++i) {
    const std::string& a = raw[i];
    if (!a.starts_with("--") || !a.ends_with('=') || a.find('=') != a.size() - 1) continue;
    // A copy, since a refers into raw and the insert below may move the elements. {"--x=", "y"}
    // becomes {"--x", "", "y"}, and the extra ++i steps over the empty value.
    const std::string name = a.substr(0, a.size() - 1);
    const CLI::Option* o = parser.get_option_no_throw(name);
    if (!o) continue;
    if (IsFlag(*o)) {
      if (taken.problem.empty()) taken.problem = name + " takes no value";
      continue;
    }
    raw[i] = name;
    raw.insert(raw.begin() + static_cast<std::ptrdiff_t>(i) + 1, "");
    ++i;
  }
  // Unknown options and plain arguments then land in remaining() instead of making parse throw.
  parser.allow_extras();
  std::vector<std::string> reversed(raw.rbegin(), raw.rend());  // CLI11 takes them from the back
  try {
    parser.parse(reversed);
  } catch (const CLI::ArgumentMismatch&) {
    // A value option ran out of arguments: it was the last one.
    if (taken.problem.empty()) taken.problem = raw.back().substr(0, raw.back().find('=')) + " needs a value";
  } catch (const CLI::ParseError& e) {
    if (taken.problem.empty()) taken.problem = e.what();
  }
  // A flag's results are "true" for each "--flag"; "--flag=x" leaves x.
  for (const CLI::Option* o : parser.get_options()) {
    if (!IsFlag(*o)) continue;
    const auto& results = o->results();
    if (taken.problem.empty() && std::any_of(results.begin(), results.end(), [](auto& r) { return r != "true"; }))
      taken.problem = LongName(*o) + " takes no value";
  }
  taken.rest = parser.remaining();
  return taken;
}

Args::Args(std::vector<std::string> raw, const std::vector<std::string_view>& value_options,
           const std::vector<std::string_view>& flags) {
  CLI::App parser;
  parser.set_help_flag();  // main has taken --help
  for (auto name : value_options) AddValueOption(parser, "--" + std::string(name));
  for (auto name : flags) AddFlag(parser, "--" + std::string(name));
  const TakenOptions taken = TakeOptions(parser, std::move(raw));

  bool options_done = false;
  for (const std::string& a : taken.rest) {
    if (!options_done && a == "--") {
      // Only this first "--" is dropped; whatever follows is positional, even "--x" or a second
      // "--".
      options_done = true;
    } else if (!options_done && a.size() > 2 && a.starts_with("--")) {
      throw UsageError("unknown option " + a.substr(0, a.find('=')));
    } else {
      positional_.push_back(a);
    }
  }
  // Checked after the loop, so an unknown option is reported ahead of a missing or unwanted value.
  if (!taken.problem.empty()) throw UsageError(taken.problem);

  // parse_order() names an option once per use, while its results() hold all its values together,
  // so a counter per option picks the next one: "--a 1 --b --a 2" with b a flag gives (a,1),
  // (b,""), (a,2).
  std::map<const CLI::Option*, std::size_t> values_taken;
  for (const CLI::Option* o : parser.parse_order())
    ordered_.emplace_back(o->get_lnames().front(), IsFlag(*o) ? "" : o->results().at(values_taken[o]++));
}

const std::string& Args::Positional(std::size_t i, std::string_view what) const {
  if (i >= positional_.size()) throw UsageError("missing " + std::string(what));
  return positional_[i];
}

void Args::ExpectPositionals(std::size_t min, std::size_t max) const {
  if (positional_.size() < min) throw UsageError("too few arguments");
  if (positional_.size() > max) throw UsageError("unexpected argument '" + positional_[max] + "'");
}

bool Args::Flag(std::string_view name) const {
  for (auto& [k, v] : ordered_)
    if (k == name) return true;
  return false;
}

// Each match overwrites the one before. nullopt means the option was not given, while "--name="
// yields an empty string.
std::optional<std::string> Args::Value(std::string_view name) const {
  std::optional<std::string> r;
  for (auto& [k, v] : ordered_)
    if (k == name) r = v;
  return r;
}

std::vector<std::string> Args::Values(std::string_view name) const {
  std::vector<std::string> r;
  for (auto& [k, v] : ordered_)
    if (k == name) r.push_back(v);
  return r;
}

}  // namespace quarvel::cli
