#include "store/collation.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <optional>

namespace quarvel {
namespace {

// Names with case, accents, digits and the letters Swedish puts after z, in no order.
const std::vector<std::string> kNames = {
    "Zebra",
    "item 9",
    "\xC3\x84rlig" /* Ärlig */,
    "cherry",
    "eclair",
    "z\xC3\xA8"
    "bre" /* zèbre */,
    "Banana",
    "\xC3\x89"
    "clair" /* Éclair */,
    "item 10",
    "\xC3\x96l" /* Öl */,
    "apple",
};

std::vector<std::string> Sorted(std::vector<std::string> names, const NameLess& less) {
  std::stable_sort(names.begin(), names.end(), less);
  return names;
}

// The root order: case and accents only break ties between the same letters (lower case and
// the unaccented letter first), digits compare as characters, Ä and Ö are A and O.
const std::vector<std::string> kRootOrder = {
    "apple",
    "\xC3\x84rlig",
    "Banana",
    "cherry",
    "eclair",
    "\xC3\x89"
    "clair",
    "item 10",
    "item 9",
    "\xC3\x96l",
    "Zebra",
    "z\xC3\xA8"
    "bre",
};
// Swedish: Ä and Ö are letters of their own after Z; É stays an accented E.
const std::vector<std::string> kSwedishOrder = {
    "apple",
    "Banana",
    "cherry",
    "eclair",
    "\xC3\x89"
    "clair",
    "item 10",
    "item 9",
    "Zebra",
    "z\xC3\xA8"
    "bre",
    "\xC3\x84rlig",
    "\xC3\x96l",
};

TEST(Collation, OrdersOfTheRootAndOfALocaleWithLettersOfItsOwn) {
  struct Case {
    const char* locale;
    const std::vector<std::string>& order;
  } cases[] = {
      {"", kRootOrder},      {"sv_SE", kSwedishOrder},
      {"sv", kSwedishOrder}, {"de_DE", kRootOrder},  // German collates as the root does
      {"xx_YY", kRootOrder},                         // no data for it
  };
  for (const auto& c : cases) EXPECT_EQ(Sorted(kNames, CollationNameLess(c.locale)), c.order) << c.locale;
}

TEST(Collation, IsAStrictOrderAndReadsBadBytesAsReplacementCharacters) {
  const NameLess less = CollationNameLess("");
  EXPECT_FALSE(less("apple", "apple"));
  EXPECT_TRUE(less("", "a"));
  EXPECT_FALSE(less("a", ""));
  // Bytes that are not UTF-8 neither crash nor compare unlike U+FFFD in their place.
  struct Case {
    std::string bad, replaced;
  } cases[] = {
      {"a\xFF"
       "b",
       "a\xEF\xBF\xBD"
       "b"},
      {"Caf\xC3", "Caf\xEF\xBF\xBD"},                              // cut off in the middle of a character
      {"\xED\xA0\x80x", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBDx"},  // an encoded surrogate
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(less(c.bad, c.replaced)) << c.replaced;
    EXPECT_FALSE(less(c.replaced, c.bad)) << c.replaced;
    EXPECT_TRUE(less("a", c.bad)) << c.replaced;
  }
  // Names that differ only in a NUL keep it: they do not end at the first one.
  EXPECT_TRUE(less(std::string("a\0a", 3), std::string("a\0b", 3)));
}

TEST(Collation, IcuLocaleOfAPosixValue) {
  struct Case {
    const char* value;
    const char* locale;
  } cases[] = {
      {"de_DE.UTF-8@euro", "de_DE"},
      {"sv_SE.UTF-8", "sv_SE"},
      {"en_US.ISO-8859-1", "en_US"},
      {"sv_SE", "sv_SE"},
      {"fr", "fr"},
      {"sr_RS@latin", "sr_RS"},
      {"C", ""},
      {"C.UTF-8", ""},
      {"POSIX", ""},
      {"", ""},
      {".UTF-8", ""},
      {"@euro", ""},
      {"en US", ""},
      {"../de_DE", ""},
      {"de_DE;x", ""},
      {"_DE", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(IcuLocaleOf(c.value), c.locale) << '"' << c.value << '"';
}

TEST(Collation, EnvironmentPrecedenceLcAllThenLcCollateThenLang) {
  using Env = std::map<std::string, std::string>;
  struct Case {
    Env env;
    const char* locale;
  } cases[] = {
      {{{"LC_ALL", "sv_SE.UTF-8"}, {"LC_COLLATE", "de_DE.UTF-8"}, {"LANG", "fr_FR.UTF-8"}}, "sv_SE"},
      {{{"LC_COLLATE", "de_DE.UTF-8@euro"}, {"LANG", "fr_FR.UTF-8"}}, "de_DE"},
      {{{"LANG", "fr_FR.UTF-8"}}, "fr_FR"},
      {{{"LC_ALL", ""}, {"LC_COLLATE", ""}, {"LANG", "sv_SE"}}, "sv_SE"},  // empty is unset
      {{{"LC_ALL", "C"}, {"LANG", "sv_SE.UTF-8"}}, ""},                    // C is a choice
      {{{"LC_COLLATE", "POSIX"}, {"LANG", "sv_SE.UTF-8"}}, ""},
      {{{"LC_MESSAGES", "sv_SE"}, {"LC_CTYPE", "sv_SE"}}, ""},  // not about order
      {{}, ""},
  };
  for (const auto& c : cases) {
    const auto lookup = [&](std::string_view name) -> std::optional<std::string> {
      auto it = c.env.find(std::string(name));
      return it == c.env.end() ? std::nullopt : std::optional(it->second);
    };
    EXPECT_EQ(CollationLocale(lookup), c.locale) << ::testing::PrintToString(c.env);
  }
}

// Sets environment variables for its lifetime; afterwards they are as before.
class ScopedEnvironment {
 public:
  ScopedEnvironment(std::initializer_list<std::pair<const char*, const char*>> values) {
    for (auto [name, value] : values) {
      const char* old = std::getenv(name);
      saved_.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
      if (value)
        ::setenv(name, value, 1);
      else
        ::unsetenv(name);
    }
  }
  ~ScopedEnvironment() {
    for (auto& [name, value] : saved_) {
      if (value)
        ::setenv(name.c_str(), value->c_str(), 1);
      else
        ::unsetenv(name.c_str());
    }
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// The comparison SortDocuments takes by default follows this process's environment, also
// for a locale the system has not installed (ICU brings its own data).
TEST(Collation, LocaleNameLessFollowsTheEnvironment) {
  struct Case {
    const char* lc_all;
    const char* lc_collate;
    const char* lang;
    const std::vector<std::string>& order;
  } cases[] = {
      {"sv_SE.UTF-8", nullptr, "C", kSwedishOrder},     {nullptr, "sv_SE.UTF-8", "C", kSwedishOrder},
      {nullptr, nullptr, "sv_SE.UTF-8", kSwedishOrder}, {"C", "sv_SE.UTF-8", "sv_SE.UTF-8", kRootOrder},
      {nullptr, nullptr, nullptr, kRootOrder},
  };
  for (const auto& c : cases) {
    ScopedEnvironment env{{"LC_ALL", c.lc_all}, {"LC_COLLATE", c.lc_collate}, {"LANG", c.lang}};
    EXPECT_EQ(Sorted(kNames, LocaleNameLess()), c.order)
        << (c.lc_all ? c.lc_all : "-") << ' ' << (c.lc_collate ? c.lc_collate : "-") << ' ' << (c.lang ? c.lang : "-");
  }
}

}  // namespace
}  // namespace quarvel
