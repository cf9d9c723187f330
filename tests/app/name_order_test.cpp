// The document list's name order is the one quarvel-cli lists by: the same names, the same
// environment, the same order, for the root order and for a locale with letters of its own.
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <cstdlib>
#include <optional>

#include "app_fixture.hpp"
#include "cli_runner.hpp"
#include "screens/files_screen.hpp"

namespace quarvel::app {
namespace {

using quarvel::test::Doc;

// Sets LC_ALL for its lifetime (it decides over LC_COLLATE and LANG); afterwards it is as before.
class ScopedLcAll {
 public:
  explicit ScopedLcAll(const char* value) {
    if (const char* old = std::getenv("LC_ALL")) old_ = old;
    ::setenv("LC_ALL", value, 1);
  }
  ~ScopedLcAll() {
    if (old_)
      ::setenv("LC_ALL", old_->c_str(), 1);
    else
      ::unsetenv("LC_ALL");
  }

 private:
  std::optional<std::string> old_;
};

std::vector<std::string> ModelIds(const DocumentListModel& m) {
  std::vector<std::string> ids;
  for (int i = 0; i < m.rowCount(); ++i) ids.push_back(m.at(i)->File_ID);
  return ids;
}

#ifdef QUARVEL_CLI_PATH
// The ids in the order `quarvel-cli list FOLDER --sort name --json` prints them.
std::vector<std::string> CliIds(const Storage& storage, const char* folder) {
  const auto r = quarvel::test::RunCli(QUARVEL_CLI_PATH, storage, {"list", folder, "--sort", "name", "--json"});
  EXPECT_EQ(r.status, 0) << r.err;
  return quarvel::test::JsonValues(r.out, "File_ID");
}
#endif

TEST(NameOrder, DocumentListAndCliSortNamesAlike) {
  test::LibraryApp l;
  // Saved in no order; the id's last digits are the place in the root order.
  struct D {
    const char* id;
    const char* name;
  } docs[] = {
      {"1400000000009", "Zebra"},
      {"1400000000007", "item 9"},
      {"1400000000001", "\xC3\x84rlig"}, /* Ärlig */
      {"1400000000003", "cherry"},
      {"1400000000004", "eclair"},
      {"1400000000010",
       "z\xC3\xA8"
       "bre"},  // zèbre
      {"1400000000002", "Banana"},
      {"1400000000005",
       "\xC3\x89"
       "clair"},  // Éclair
      {"1400000000006", "item 10"},
      {"1400000000008", "\xC3\x96l"},  // Öl
      {"1400000000000", "apple"},
  };
  for (const auto& d : docs) l.add(Doc(d.id, d.name, "1000000", "100"));

  auto ids = [](std::initializer_list<int> places) {
    std::vector<std::string> out;
    for (int p : places) out.push_back(std::to_string(1400000000000 + p));
    return out;
  };
  struct Case {
    const char* lc_all;
    std::vector<std::string> order;
  } cases[] = {
      // apple Ärlig Banana cherry eclair Éclair "item 10" "item 9" Öl Zebra zèbre
      {"C.UTF-8", ids({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10})},
      // Swedish puts Ä and Ö after Z.
      {"sv_SE.UTF-8", ids({0, 2, 3, 4, 5, 6, 7, 9, 10, 1, 8})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lc_all);
    ScopedLcAll env(c.lc_all);
    Files screen;
    screen.setApp(l.app.get());
    screen.setScreenData({{QStringLiteral("name"), QStringLiteral("Personal Docs")},
                          {QStringLiteral("iddir"), QStringLiteral("1000000")}});
    screen.componentComplete();
    QAbstractItemModelTester tester(screen.fileArray(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    screen.Sort_List_changeHandler(1);
    EXPECT_EQ(ModelIds(*screen.fileArray()), c.order);
#ifdef QUARVEL_CLI_PATH
    EXPECT_EQ(CliIds(l.lib.storage, "Personal Docs"), c.order);
#endif
  }
}

}  // namespace
}  // namespace quarvel::app
