#pragma once
// A locale that writes decimals with a comma, for tests of text that must not follow the
// user's locale. It is compiled with localedef (Debian package `locales`) into a folder
// beside the test program, once per build tree, and found through LOCPATH: no installed
// locale and no root needed.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quarvel::test {

inline constexpr const char* kCommaLocale = "de_DE.UTF-8";

// The LOCPATH folder that holds kCommaLocale, made on first use; nullopt with *why saying
// what is missing when it cannot be made.
std::optional<std::filesystem::path> CommaLocaleDir(std::string* why);

// While alive, LOCPATH names the folder of the comma locale and, by scope:
//   kProcess:  this process runs under it (setlocale), as the CLI and the app do at start;
//   kChildren: LC_ALL names it, so the programs this process starts run under it (and
//              LSAN_OPTIONS lets sanitized ones pass over the leak of glibc's LOCPATH).
// Afterwards the previous locale and environment are back.
// Use: CommaLocale comma(CommaLocale::kProcess); ASSERT_TRUE(comma.ok()) << comma.error();
class CommaLocale {
 public:
  enum Scope { kProcess, kChildren };
  explicit CommaLocale(Scope scope);
  ~CommaLocale();
  CommaLocale(const CommaLocale&) = delete;
  CommaLocale& operator=(const CommaLocale&) = delete;

  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }

 private:
  struct SavedVariable {
    std::string name;
    std::optional<std::string> value;
  };
  void Set(const char* name, const std::string& value);

  Scope scope_;
  std::string error_;
  std::optional<std::string> old_locale_;
  std::vector<SavedVariable> saved_;
};

}  // namespace quarvel::test
