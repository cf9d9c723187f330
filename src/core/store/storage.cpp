/*
 * Works out the two root directories of a Storage from environment variables. An override wins;
 * otherwise the default comes from the XDG settings, then from the home directory. Variables are
 * read through the EnvLookup passed in, so a caller can supply its own values. working_dir stays
 * empty.
 */
#include "store/storage.hpp"

#include <cstdlib>

#include "store/files.hpp"

namespace quarvel {
namespace {

std::string HomeDir(const EnvLookup& env) {
  auto home = env("HOME");
  return home && !home->empty() ? *home : std::string("/");
}

// An XDG base directory is used only when it is set and absolute.
std::optional<std::string> XdgDir(const EnvLookup& env, std::string_view name) {
  auto v = env(name);
  if (!v || v->empty() || (*v)[0] != '/') return std::nullopt;
  return v;
}

}  // namespace

EnvLookup ProcessEnvironment() {
  return [](std::string_view name) -> std::optional<std::string> {
    // The copy supplies the terminating null that getenv needs and a string_view may lack.
    const char* v = std::getenv(std::string(name).c_str());
    if (!v) return std::nullopt;
    return std::string(v);
  };
}

fs::path DefaultPrivateDir(const EnvLookup& env) {
  fs::path base = XdgDir(env, "XDG_DATA_HOME").value_or(HomeDir(env) + "/.local/share");
  return base / std::string(kAppName);
}

fs::path DefaultDocumentsDir(const EnvLookup& env) {
  const std::string home = HomeDir(env);
  fs::path config = XdgDir(env, "XDG_CONFIG_HOME").value_or(home + "/.config");
  if (auto text = files::ReadWhole(config / "user-dirs.dirs", 1 << 20)) {
    std::string_view rest = *text;
    while (!rest.empty()) {
      auto eol = rest.find('\n');
      // Without a final newline eol is npos, and substr then takes all that remains.
      std::string_view line = rest.substr(0, eol);
      rest = eol == std::string_view::npos ? std::string_view{} : rest.substr(eol + 1);
      constexpr std::string_view key = "XDG_DOCUMENTS_DIR=";
      if (!line.starts_with(key)) continue;
      std::string_view value = line.substr(key.size());
      if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
      std::string path(value);
      // With home "/home/u", "$HOME/Docs" loses its first five characters and becomes
      // "/home/u/Docs".
      if (path.starts_with("$HOME")) path = home + path.substr(5);
      // The first absolute path wins; a relative or empty one lets the search go on.
      if (!path.empty() && path[0] == '/') return fs::path(path);
    }
  }
  return fs::path(home) / "Documents";
}

Storage StorageFromEnvironment(const EnvLookup& env) {
  Storage s;
  auto priv = env("QUARVEL_PRIVATE_DIR");
  // An empty override counts as unset; a relative one is accepted.
  s.private_dir = priv && !priv->empty() ? fs::path(*priv) : DefaultPrivateDir(env);
  auto docs = env("QUARVEL_DOCUMENTS_DIR");
  s.documents_dir = docs && !docs->empty() ? fs::path(*docs) : DefaultDocumentsDir(env);
  return s;
}

}  // namespace quarvel
