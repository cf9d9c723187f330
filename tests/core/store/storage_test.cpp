/*
 * Checks which private and documents directories StorageFromEnvironment derives from a given set
 * of variables. The variables come from a map instead of the process environment, so the machine's
 * own settings play no part in those lookups.
 */
#include "store/storage.hpp"

#include <gtest/gtest.h>

#include <map>

#include "test_support.hpp"

namespace quarvel {
namespace {

// The returned lookup owns the map, so it outlives the argument. An absent name gives nullopt,
// which stays distinct from a variable set to an empty string.
EnvLookup FakeEnv(std::map<std::string, std::string> vars) {
  return [vars = std::move(vars)](std::string_view name) -> std::optional<std::string> {
    auto it = vars.find(std::string(name));
    if (it == vars.end()) return std::nullopt;
    return it->second;
  };
}

TEST(Storage, DefaultsFollowTheXdgRules) {
  test::TempDir cfg;
  // Papiere differs from the fallback name Documents, so only a run that read this file, found
  // through XDG_CONFIG_HOME, can give /home/u/Papiere.
  test::WriteFile(cfg / "user-dirs.dirs",
                  "# comment\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOCUMENTS_DIR=\"$HOME/Papiere\"\n");
  struct Case {
    std::map<std::string, std::string> env;
    std::string private_dir, documents_dir;
  } cases[] = {
      {{{"HOME", "/home/u"}}, "/home/u/.local/share/Quarvel", "/home/u/Documents"},
      {{{"HOME", "/home/u"}, {"XDG_DATA_HOME", "/data"}}, "/data/Quarvel", "/home/u/Documents"},
      // A relative XDG directory is ignored.
      {{{"HOME", "/home/u"}, {"XDG_DATA_HOME", "rel"}}, "/home/u/.local/share/Quarvel", "/home/u/Documents"},
      {{{"HOME", "/home/u"}, {"XDG_CONFIG_HOME", cfg.path().string()}},
       "/home/u/.local/share/Quarvel",
       "/home/u/Papiere"},
      {{{"HOME", "/home/u"}, {"QUARVEL_PRIVATE_DIR", "/p"}, {"QUARVEL_DOCUMENTS_DIR", "/d"}}, "/p", "/d"},
  };
  for (auto& c : cases) {
    Storage s = StorageFromEnvironment(FakeEnv(c.env));
    EXPECT_EQ(s.private_dir, c.private_dir);
    EXPECT_EQ(s.documents_dir, c.documents_dir);
  }
}

}  // namespace
}  // namespace quarvel
