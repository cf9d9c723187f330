#include "comma_locale.hpp"

#include <langinfo.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "cli_runner.hpp"
#include "test_support.hpp"

namespace quarvel::test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kInstallHint =
    "the locale sources and localedef come with the Debian package `locales` "
    "(scripts/install-deps.sh installs it)";

std::optional<std::string> GetEnv(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::optional<std::string>(v) : std::nullopt;
}

void RestoreEnv(const char* name, const std::optional<std::string>& value) {
  if (value)
    ::setenv(name, value->c_str(), 1);
  else
    ::unsetenv(name);
}

// Whenever LOCPATH is set, glibc's setlocale leaks the search path it builds from it (a few
// bytes, once); LeakSanitizer would fail every sanitized program run under the comma locale.
constexpr const char* kLocpathLeak = "leak:__argz_add_sep\n";
constexpr const char* kSuppressionFile = "lsan-suppressions.txt";

// Whether kCommaLocale loads from `dir` with a comma as its decimal point. glibc remembers
// a locale file that failed to load for the rest of the process, so this is asked only of
// folders that hold the compiled files.
bool Usable(const fs::path& dir, std::string* why) {
  if (!fs::exists(dir / kCommaLocale / "LC_NUMERIC") || !fs::exists(dir / kSuppressionFile)) {
    *why = "no compiled " + std::string(kCommaLocale) + " in " + dir.string();
    return false;
  }
  const auto old = GetEnv("LOCPATH");
  ::setenv("LOCPATH", dir.c_str(), 1);  // newlocale reads it on every call
  locale_t loc = ::newlocale(LC_ALL_MASK, kCommaLocale, locale_t{});
  RestoreEnv("LOCPATH", old);
  if (loc == locale_t{}) {
    *why = std::string(kCommaLocale) + " in " + dir.string() + " does not load: " + std::strerror(errno);
    return false;
  }
  const std::string radix = ::nl_langinfo_l(RADIXCHAR, loc);
  ::freelocale(loc);
  if (radix != ",") {
    *why = std::string(kCommaLocale) + " in " + dir.string() + " has \"" + radix + "\" as its decimal point";
    return false;
  }
  return true;
}

// Runs localedef to compile kCommaLocale into `dir`; false with *why when that fails.
bool Compile(const fs::path& dir, std::string* why) {
  const std::string out = (dir / kCommaLocale).string();
  Process localedef({"localedef", "-i", "de_DE", "-f", "UTF-8", out});
  if (!localedef.started()) {
    *why = std::string("cannot run localedef (") + std::strerror(localedef.spawn_error()) + "): " + kInstallHint;
    return false;
  }
  const CliResult ran = localedef.Wait();
  std::string text = ran.out + ran.err;
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  std::ofstream(dir / kSuppressionFile) << kLocpathLeak;
  // localedef may exit non-zero for mere warnings; whether the locale loads decides.
  std::string unusable;
  if (Usable(dir, &unusable)) return true;
  *why = "`localedef -i de_DE -f UTF-8 " + out + "` did not make a usable comma-decimal locale (" + unusable +
         "; exit status " + std::to_string(ran.status) + ", it printed: " + text + "); " + kInstallHint;
  if (!fs::exists("/usr/share/i18n/locales/de_DE")) *why += "; /usr/share/i18n/locales/de_DE is missing";
  return false;
}

// Where the compiled locale is kept: beside the test program, so that every test program
// of the build tree (and every run) shares it.
fs::path CacheDir() {
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec || !exe.has_parent_path()) return {};
  return exe.parent_path() / "comma-locale";
}

// A folder this process compiled its locale into and removes at exit.
struct OwnCopy {
  fs::path path;
  ~OwnCopy() {
    std::error_code ec;
    if (!path.empty()) fs::remove_all(path, ec);
  }
};

std::optional<fs::path> MakeCommaLocaleDir(std::string* why) {
  static OwnCopy own;
  std::error_code ec;
  const fs::path cache = CacheDir();
  // A cache folder that does not load cannot be asked again (glibc remembers the failure):
  // this process then uses a copy of its own and deletes the broken cache, unless another
  // test program has replaced it meanwhile.
  std::optional<ino_t> stale;
  if (struct stat st{}; !cache.empty() && ::stat(cache.c_str(), &st) == 0) {
    std::string unusable;
    if (Usable(cache, &unusable)) return cache;
    stale = st.st_ino;
  }

  // Compile into a folder of our own, then move it into place in one rename, so that test
  // programs that start together never see half a locale.
  fs::path mine;
  if (!cache.empty()) {
    mine = cache.parent_path() / ("comma-locale.tmp-" + std::to_string(::getpid()));
    fs::remove_all(mine, ec);
    if (!fs::create_directory(mine, ec)) mine.clear();  // nothing writable beside the program
  }
  if (mine.empty()) {
    static TempDir temp;
    mine = temp.path();
  } else {
    own.path = mine;
  }
  if (!Compile(mine, why)) return std::nullopt;
  if (own.path.empty()) return mine;

  if (!stale) {
    if (::rename(mine.c_str(), cache.c_str()) == 0) {
      own.path.clear();
      return cache;
    }
    std::string unusable;
    if (Usable(cache, &unusable)) return cache;  // another test program was quicker
  } else if (struct stat st{}; ::stat(cache.c_str(), &st) == 0 && st.st_ino == *stale) {
    fs::remove_all(cache, ec);  // the next test program makes it anew
  }
  return mine;
}

}  // namespace

// The same for this test program (sanitizer runtimes call this hook at start).
extern "C" const char* __lsan_default_suppressions() { return kLocpathLeak; }

std::optional<fs::path> CommaLocaleDir(std::string* why) {
  static std::string error;
  static const std::optional<fs::path> dir = MakeCommaLocaleDir(&error);
  if (!dir && why) *why = error;
  return dir;
}

CommaLocale::CommaLocale(Scope scope) : scope_(scope) {
  const auto dir = CommaLocaleDir(&error_);
  if (!dir) return;
  Set("LOCPATH", dir->string());
  if (scope_ == kChildren) {
    Set("LC_ALL", kCommaLocale);
    const std::string lsan = GetEnv("LSAN_OPTIONS").value_or("");
    Set("LSAN_OPTIONS", lsan + (lsan.empty() ? "" : ":") + "suppressions=" + (*dir / kSuppressionFile).string());
    return;
  }
  old_locale_ = std::setlocale(LC_ALL, nullptr);
  if (!std::setlocale(LC_ALL, kCommaLocale)) {
    error_ = std::string("setlocale(LC_ALL, \"") + kCommaLocale + "\") failed with LOCPATH=" + dir->string();
    old_locale_.reset();
    return;
  }
  if (std::string(std::localeconv()->decimal_point) != ",")
    error_ = std::string(kCommaLocale) + " is set but its decimal point is not a comma";
}

CommaLocale::~CommaLocale() {
  if (old_locale_) std::setlocale(LC_ALL, old_locale_->c_str());
  for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) RestoreEnv(it->name.c_str(), it->value);
}

void CommaLocale::Set(const char* name, const std::string& value) {
  saved_.push_back({name, GetEnv(name)});
  ::setenv(name, value.c_str(), 1);
}

}  // namespace quarvel::test
