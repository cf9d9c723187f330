// The library screens driven through their controllers on a seeded temporary library:
// the folders screen, the document list and folder management. The models are checked with QAbstractItemModelTester.
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QDateTime>
#include <QLocale>
#include <QSignalSpy>
#include <QTest>
#include <cstdlib>
#include <ctime>
#include <optional>

#include "app_fixture.hpp"
#include "library_fixture.hpp"
#include "models/document_item.hpp"
#include "screens/documents.hpp"
#include "screens/files_screen.hpp"
#include "screens/manage.hpp"
#include "store/files.hpp"

namespace quarvel::app {
namespace {

using quarvel::test::AddDocument;
using quarvel::test::Doc;
// Drives the screen controllers without any QML: a test fills a temporary library, opens a
// controller through Open, calls its methods and reads the models by role name. What a controller
// does to other screens shows in the app's stack and its signals; what it stores shows in the
// table files and in the document files. Tests that write a table behind an open screen open the
// screen again to see the change. The opened controllers are not on the app's stack themselves,
// which therefore holds only home and what the test pushes.
constexpr qint64 kMB = 1024 * 1024;

using Library = test::LibraryApp;

// Follows the order in which QML brings up an object: properties first, then componentComplete.
// App and data have to be in place by then, because the screen loads its rows in that call; tests
// read them right after Open returns. The caller owns the screen and must drop it before the app.
template <typename Screen>
std::unique_ptr<Screen> Open(Quarvel* app, const QVariantMap& data = {}) {
  auto s = std::make_unique<Screen>();
  s->setApp(app);
  s->setScreenData(data);
  s->componentComplete();
  return s;
}

// Looks the role number up from its name. A name the model does not have gives key 0, which is
// Qt::DisplayRole, so a misspelt name reads the display text and not an empty value.
QVariant Role(const QAbstractItemModel& m, int row, const char* role) {
  const QHash<int, QByteArray> names = m.roleNames();
  return m.data(m.index(row, 0), names.key(role));
}

// ---- the folders screen ----

TEST(FoldersScreen, SizesAndShareBarsOfEveryFolder) {
  // Shares and sizes stand in the order of the default folders, 1000000 to 6000000.
  struct Case {
    const char* what;
    std::vector<std::pair<const char*, qint64>> docs;  // folder, bytes
    std::vector<int> shares;                           // the six default folders
    std::vector<const char*> sizes;
  } cases[] = {
      {"no documents", {}, {0, 0, 0, 0, 0, 0}, {"0.00 MB", "0.00 MB", "0.00 MB", "0.00 MB", "0.00 MB", "0.00 MB"}},
      {"one folder holds all",
       {{"3000000", 2 * kMB}, {"3000000", kMB}},
       {0, 0, 100, 0, 0, 0},
       {"0.00 MB", "0.00 MB", "3.00 MB", "0.00 MB", "0.00 MB", "0.00 MB"}},
      {"99.9 % shows 99",
       {{"1000000", 999}, {"6000000", 1}},
       {99, 0, 0, 0, 0, 0},
       {"0.00 MB", "0.00 MB", "0.00 MB", "0.00 MB", "0.00 MB", "0.00 MB"}},
      {"a document of a deleted folder counts in the total only",
       {{"1000000", kMB}, {"777", kMB}},
       {50, 0, 0, 0, 0, 0},
       {"1.00 MB", "0.00 MB", "0.00 MB", "0.00 MB", "0.00 MB", "0.00 MB"}},
  };
  for (const auto& c : cases) {
    Library l;
    // Gives each document an id of its own; the ids also name the document files.
    int n = 0;
    for (auto [folder, bytes] : c.docs)
      l.add(Doc(std::to_string(1700000000000 + n++), "d", folder, std::to_string(bytes)));
    auto screen = Open<Documents>(l.app.get());
    FolderListModel* model = screen->folderArray();
    // Listens to the model as long as it lives and aborts the run on a breach of the item model
    // rules. It is made right after the screen opens, so later changes are checked as well.
    QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(screen->screenName(), QStringLiteral("DocumentsWin"));
    EXPECT_EQ(screen->lbTitle(), QStringLiteral("My Documents"));
    EXPECT_FALSE(screen->busy());
    // All six folders are listed, also those without documents.
    ASSERT_EQ(model->rowCount(), 6) << c.what;
    double total = 0;
    for (auto [f, bytes] : c.docs) total += bytes;
    // The total takes in documents whose folder no longer exists, so the shares need not add up to
    // 100.
    EXPECT_DOUBLE_EQ(screen->totalUsedSpace(), total);
    for (int i = 0; i < 6; ++i) {
      // Shares are cut and not rounded: 999 of 1000 bytes is 99.9 % and shows 99, and 1 of 1000
      // shows 0. With no documents the total is 0 and each share is 0 too.
      EXPECT_EQ(Role(*model, i, "share").toInt(), c.shares[i]) << c.what << " row " << i;
      EXPECT_EQ(Role(*model, i, "sizeText").toString(), QLatin1String(c.sizes[i])) << c.what << " row " << i;
      // Each row carries the total and the stage height along with its own values.
      EXPECT_DOUBLE_EQ(Role(*model, i, "TotalUsedSpace").toDouble(), total);
      EXPECT_DOUBLE_EQ(Role(*model, i, "AppHeight").toDouble(), 1920);
    }
    EXPECT_EQ(Role(*model, 0, "name").toString(), QStringLiteral("Personal Docs"));
    EXPECT_EQ(Role(*model, 5, "iddir").toString(), QStringLiteral("6000000"));
  }
}

TEST(FoldersScreen, SelectingAFolderPushesTheDocumentListWithThatVeryItem) {
  Library l;
  l.add(Doc("1700000000001", "d", "2000000", "5000"));
  // A seventh folder after the six defaults, which makes 0 to 6 the valid rows below.
  ASSERT_TRUE(l.store.AppendFolder({"Later", "1700000000009"}));
  // The folders screen needs no data, and an entry it does not know must not disturb it.
  auto screen = Open<Documents>(l.app.get(), {{QStringLiteral("ignored"), 1}});
  ASSERT_EQ(screen->folderArray()->count(), 7);
  EXPECT_EQ(Role(*screen->folderArray(), 6, "name").toString(), QStringLiteral("Later"));  // table order

  QSignalSpy push(l.app.get(), &Quarvel::stackPush);
  // One below and one above the valid rows: both are refused and push nothing.
  EXPECT_FALSE(screen->selectFolder(-1));
  EXPECT_FALSE(screen->selectFolder(7));
  EXPECT_EQ(push.count(), 0);
  ASSERT_TRUE(screen->selectFolder(1));
  ASSERT_EQ(push.count(), 1);
  EXPECT_TRUE(push[0][0].toUrl().toString().endsWith(QStringLiteral("views/FilesScreen.qml")));
  const QVariantMap data = push[0][1].toMap();
  EXPECT_EQ(data.value("name").toString(), QStringLiteral("Business Cards"));
  EXPECT_EQ(data.value("iddir").toString(), QStringLiteral("2000000"));
  // The single document lies in this folder, so its used space equals the total.
  EXPECT_DOUBLE_EQ(data.value("UsedSpace").toDouble(), 5000);
  EXPECT_DOUBLE_EQ(data.value("TotalUsedSpace").toDouble(), 5000);
  // The whole row is passed on as it stands in the model, not just name and id.
  EXPECT_EQ(data, screen->folderArray()->get(1));

  EXPECT_TRUE(screen->cmd_manage());
  EXPECT_EQ(l.app->screenTypeAt(l.app->stackDepth() - 1), QStringLiteral("Manage"));
  // Home drops the pushed document list and folder management together, leaving one screen.
  screen->cmd_home();
  EXPECT_EQ(l.app->stackDepth(), 1);
  EXPECT_EQ(l.app->screenTypeAt(0), Quarvel::kHome);
}

TEST(FoldersScreen, RowIconsAndTitleFontFollowTheDeviceAndTheGlobalSize) {
  Library l;
  auto screen = Open<Documents>(l.app.get());
  // MakeApp's default device, 1080 × 1920 at 480 dpi, takes its icons from the 400 folder.
  EXPECT_EQ(screen->dateIcon(), QUrl(QStringLiteral("qrc:/QuarvelApp/assets/400/Folder.png")));
  EXPECT_EQ(screen->goIcon(), QUrl(QStringLiteral("qrc:/QuarvelApp/assets/400/Next.png")));
  QSignalSpy fonts(screen.get(), &Documents::fontsChanged);
  l.app->setFontSize(20);
  EXPECT_EQ(fonts.count(), 1);
  // The title is 6 larger than the global size at 20, but at 9 it stays 9: the addition does not
  // apply to small sizes.
  EXPECT_EQ(screen->titleFontSize(), 26);
  l.app->setFontSize(9);
  EXPECT_EQ(screen->titleFontSize(), 9);
}

// ---- the document list ----

QVariantMap FolderData(const char* name, const char* iddir) {
  // The two entries the document list needs to open a folder.
  return {{QStringLiteral("name"), QString::fromLatin1(name)}, {QStringLiteral("iddir"), QString::fromLatin1(iddir)}};
}

// Names in row order, which makes a wrong sort readable in the failure message.
QStringList Names(const DocumentListModel& m) {
  QStringList out;
  for (int i = 0; i < m.rowCount(); ++i) out << Role(m, i, "File_Name").toString();
  return out;
}

TEST(DocumentList, CountSizeAndRowTexts) {
  Library l;
  l.add(Doc("1400000000000", "One", "1000000", std::to_string(kMB)));
  // Lies in another folder and must appear neither in the rows nor in the sums.
  l.add(Doc("1400000000001", "Other folder", "2000000", std::to_string(kMB)));
  auto multi = Doc("1400000000002", "Four pages", "1000000", std::to_string(kMB), "Multi", "4");
  multi.File_Quality = "300";
  l.add(multi);
  auto photo = Doc("1400000000003", "Holiday", "1000000", std::to_string(kMB), "SinglePhoto");
  photo.File_Quality = "96";
  l.add(photo);
  // No folder has the id 123, so this document belongs to no list.
  l.add(Doc("1400000000004", "Gone folder", "123", "10"));  // its folder was deleted

  auto screen = Open<Files>(l.app.get(), FolderData("Personal Docs", "1000000"));
  DocumentListModel* m = screen->fileArray();
  QAbstractItemModelTester tester(m, QAbstractItemModelTester::FailureReportingMode::Fatal);
  EXPECT_EQ(screen->screenName(), QStringLiteral("FilesListWin"));
  EXPECT_EQ(screen->folderName(), QStringLiteral("Personal Docs"));
  EXPECT_EQ(screen->lbTitle(), QStringLiteral("Personal Docs"));
  // Three of the five documents are in folder 1000000, each of 1 MB.
  EXPECT_EQ(screen->lbTotalfiles(), QStringLiteral("Files: 3"));
  // The total is written without a space before MB, while the rows have one; both texts are
  // checked to the letter.
  EXPECT_EQ(screen->lbTotalSize(), QStringLiteral("Size: 3.00MB"));
  EXPECT_TRUE(screen->sortEnabled());
  EXPECT_FALSE(screen->busy());
  ASSERT_EQ(Names(*m), (QStringList{"One", "Four pages", "Holiday"}));

  struct Row {
    const char* type;
    const char* quality;
    const char* pages;
  } rows[] = {{"A4 Single Page", "72 DPI", "Pages :1"},
              {"A4 Multi Pages", "300 DPI", "Pages :4"},
              {"Photo", "96 DPI", "Pages :1"}};
  // The stored type decides the label: Multi becomes A4 Multi Pages and SinglePhoto becomes Photo.
  // The first document keeps the defaults of Doc and shows a single page at 72 DPI.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(Role(*m, i, "lb_Type").toString(), QLatin1String(rows[i].type));
    EXPECT_EQ(Role(*m, i, "lb_Quality").toString(), QLatin1String(rows[i].quality));
    EXPECT_EQ(Role(*m, i, "lb_format").toString(), QLatin1String(rows[i].pages));
    EXPECT_EQ(Role(*m, i, "lb_Size").toString(), QStringLiteral("1.00 MB"));
    EXPECT_EQ(Role(*m, i, "AppHeight").toInt(), 1920);
  }
  // The item keys: three differ from the stored ones.
  EXPECT_EQ(Role(*m, 1, "File_Type").toString(), QStringLiteral("Multi"));
  EXPECT_EQ(Role(*m, 1, "File_Quality").toString(), QStringLiteral("300"));
  EXPECT_EQ(Role(*m, 1, "File_BackUp").toString(), QStringLiteral("0"));
  EXPECT_EQ(Role(*m, 1, "scan_width").toString(), QStringLiteral("595"));

  // The folder of the orphan row is listed nowhere: not even under an empty id.
  auto none = Open<Files>(l.app.get(), FolderData("x", ""));
  EXPECT_EQ(none->fileArray()->rowCount(), 0);
}

TEST(DocumentList, EmptyFolderAndMissingTable) {
  // Without the addition the document table does not exist at all; with it the table exists but
  // holds nothing for this folder. Both must look the same to the user.
  for (bool table : {false, true}) {
    Library l;
    if (table) l.add(Doc("1400000000000", "Elsewhere", "2000000", "10"));
    auto screen = Open<Files>(l.app.get(), FolderData("Receipts,Bills", "3000000"));
    QAbstractItemModelTester tester(screen->fileArray(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(screen->lbTitle(), QStringLiteral("Receipts,Bills - empty"));
    EXPECT_EQ(screen->lbTitleColor(), QStringLiteral("#994444"));
    EXPECT_EQ(screen->lbTotalfiles(), QStringLiteral("Files: 0"));
    // The empty total is written as a plain 0, not as 0.00.
    EXPECT_EQ(screen->lbTotalSize(), QStringLiteral("Size: 0MB"));
    EXPECT_FALSE(screen->sortEnabled());
    EXPECT_EQ(screen->totalFiles(), 0);
    // Row 0 does not exist in an empty list, so nothing is opened.
    EXPECT_FALSE(screen->selectDocument(0));
  }
}

TEST(DocumentList, DatesAreLocalMonthDayYear) {
  // Built from local time, so the expected date holds in whatever zone the tests run. Half an hour
  // after midnight and one second before it are chosen because a conversion in UTC would slip to
  // the neighbouring day east or west of Greenwich.
  const qint64 ms = QDateTime(QDate(2014, 5, 14), QTime(0, 30)).toMSecsSinceEpoch();  // local time
  // Month and day have no leading zeros.
  EXPECT_EQ(DocumentDateText(QString::number(ms)), QStringLiteral("5/14/2014"));
  const qint64 late = QDateTime(QDate(2023, 12, 1), QTime(23, 59, 59)).toMSecsSinceEpoch();
  EXPECT_EQ(DocumentDateText(QString::number(late)), QStringLiteral("12/1/2023"));
  // An id that is no number has no date, and the empty text stays empty in the second step too.
  EXPECT_EQ(DocumentDateText(QStringLiteral("abc")), QString());
  // The date takes two steps: milliseconds to month/day/year, and from that text to the form on
  // the row.
  EXPECT_EQ(DocumentShownDate(QStringLiteral("5/14/2014")), QStringLiteral("May 14, 2014"));
  EXPECT_EQ(DocumentShownDate(QString()), QString());

  Library l;
  l.add(Doc(std::to_string(ms), "May", "1000000", "1"));
  auto screen = Open<Files>(l.app.get(), FolderData("Personal Docs", "1000000"));
  QAbstractItemModelTester tester(screen->fileArray(), QAbstractItemModelTester::FailureReportingMode::Fatal);
  EXPECT_EQ(Role(*screen->fileArray(), 0, "lb_date").toString(), QStringLiteral("May 14, 2014"));
}

// Sets TZ for its lifetime (nullptr: unset); afterwards it is as before.
class ScopedTz {
 public:
  // The old value is copied before setenv runs, since the pointer from getenv may not survive the
  // change. tzset makes the C library read the variable again. The zone holds for the whole
  // process.
  explicit ScopedTz(const char* value) {
    if (const char* old = std::getenv("TZ")) before_ = old;
    if (value)
      ::setenv("TZ", value, 1);
    else
      ::unsetenv("TZ");
    ::tzset();
  }
  // An empty before_ means that TZ was not set. It is then removed again, because TZ set to an
  // empty text is something else than no TZ.
  ~ScopedTz() {
    if (before_)
      ::setenv("TZ", before_->c_str(), 1);
    else
      ::unsetenv("TZ");
    ::tzset();
  }
  // A copy would restore the old zone a second time, and too early.
  ScopedTz(const ScopedTz&) = delete;
  ScopedTz& operator=(const ScopedTz&) = delete;

 private:
  std::optional<std::string> before_;
};

// Checks the date text of rows in several zones, once against fixed texts and once against the two
// conversion functions.
TEST(DocumentList, ARowShowsTheDateOfItsDateTextInTheLocalTimeZone) {
  // Noon UTC is still the 13th from UTC-12 to just short of UTC+12, so the date also holds for the
  // machine's own zone when TZ is not set. In Kiritimati it is 02:00 on the 14th, in Pago Pago
  // 01:00 on the 13th.
  const qint64 noon_13_may_utc = QDateTime(QDate(2014, 5, 13), QTime(12, 0), Qt::UTC).toMSecsSinceEpoch();
  // Around the first and last days with a four-digit year, and ids that are no moment.
  const std::vector<std::string> ids{std::to_string(noon_13_may_utc),
                                     "0",
                                     "-30610224000000",  // 1000-01-01 00:00 UTC
                                     "-30610224000001",  // a millisecond earlier
                                     "253402300799999",  // 9999-12-31 23:59:59.999 UTC
                                     "253402300800000",  // 10000-01-01 UTC
                                     "1e15",
                                     "0x10",
                                     "abc",
                                     "",
                                     "9e18"};
  struct Case {
    const char* tz;  // nullptr: not set
    const char* shown;
  } cases[] = {
      {nullptr, "May 13, 2014"},
      {"UTC0", "May 13, 2014"},
      {"Pacific/Kiritimati", "May 14, 2014"},  // UTC+14
      {"America/New_York", "May 13, 2014"},
      {"EST5EDT", "May 13, 2014"},
      {"Pacific/Pago_Pago", "May 13, 2014"},  // UTC-11
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tz ? c.tz : "TZ not set");
    // The zone has to be set before the screen opens, because the date texts are made when the
    // rows are set.
    ScopedTz zone(c.tz);
    Library l;
    for (const std::string& id : ids) l.add(Doc(id, "d", "1000000", "1"), /*files=*/false);
    auto screen = Open<Files>(l.app.get(), FolderData("Personal Docs", "1000000"));
    QAbstractItemModelTester tester(screen->fileArray(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    // An id that is no moment still gets its row.
    ASSERT_EQ(screen->fileArray()->rowCount(), static_cast<int>(ids.size()));
    EXPECT_EQ(Role(*screen->fileArray(), 0, "lb_date").toString().toStdString(), c.shown);
    for (size_t i = 0; i < ids.size(); ++i) {
      const QString id = QString::fromStdString(ids[i]);
      // Whatever way the model takes to its date, it must agree with the two functions for each
      // id, including the limits and the ids that give no date.
      EXPECT_EQ(Role(*screen->fileArray(), static_cast<int>(i), "lb_date").toString().toStdString(),
                DocumentShownDate(DocumentDateText(id)).toStdString())
          << ids[i];
    }
  }
}

TEST(DocumentList, FourSortOrdersAndIndexZeroKeepsTheOrder) {
  Library l;
  // Saved in this order; names need the locale's order (byte order puts "Banana" and
  // "Zebra" before "apple" and "Éclair" last), sizes and ids need numbers (not text).
  struct D {
    const char* id;
    const char* name;
    const char* size;
  } docs[] = {
      {"1400000000300", "cherry", "900"}, {"1400000000100", "Banana", "10000"}, {"999999999999", "Éclair", "5"},
      {"1400000000200", "apple", "80"},   {"1400000000050", "Zebra", ""},
  };
  for (const auto& d : docs) l.add(Doc(d.id, d.name, "4000000", d.size));
  auto screen = Open<Files>(l.app.get(), FolderData("Work Docs", "4000000"));
  DocumentListModel* m = screen->fileArray();
  QAbstractItemModelTester tester(m, QAbstractItemModelTester::FailureReportingMode::Fatal);
  const QStringList saved{"cherry", "Banana", "Éclair", "apple", "Zebra"};
  // Without a choice in the spinner the rows stand as they were saved.
  ASSERT_EQ(Names(*m), saved);

  screen->Sort_List_changeHandler(0);
  EXPECT_EQ(Names(*m), saved);
  screen->Sort_List_changeHandler(1);
  // By name, with É sorted beside E and upper case mixed with lower case.
  EXPECT_EQ(Names(*m), (QStringList{"apple", "Banana", "cherry", "Éclair", "Zebra"}));
  screen->Sort_List_changeHandler(2);
  // By size as a number, smallest first: none, 5, 80, 900, 10000. As text, 10000 would come before
  // 5. The empty size counts as the smallest.
  EXPECT_EQ(Names(*m), (QStringList{"Zebra", "Éclair", "apple", "cherry", "Banana"}));
  screen->Sort_List_changeHandler(3);
  // By id as a number, largest first. 999999999999 has one digit fewer than the others and is
  // therefore the oldest; compared as text it would come first.
  const QStringList newest{"cherry", "apple", "Banana", "Zebra", "Éclair"};
  EXPECT_EQ(Names(*m), newest);
  screen->Sort_List_changeHandler(0);
  // Entry 0 does not go back to the saved order; it leaves the rows as the last sort put them.
  EXPECT_EQ(Names(*m), newest);
  EXPECT_EQ(screen->sortIndex(), 0);
  screen->Sort_List_changeHandler(7);  // no such entry
  EXPECT_EQ(Names(*m), newest);

  // The viewer gets the document at the row as it now stands.
  QSignalSpy push(l.app.get(), &Quarvel::stackPush);
  // Row 1 is apple in the newest-first order; in the saved order it would have been Banana.
  ASSERT_TRUE(screen->selectDocument(1));
  const std::optional<DocumentRecord> item = DocumentOfScreenData(push[0][1].toMap());
  ASSERT_TRUE(item);
  EXPECT_EQ(item->File_Name, "apple");
  EXPECT_EQ(item->File_ID, "1400000000200");
  // The document survives the trip through the screen data with all its fields, not just the two
  // checked above.
  EXPECT_EQ(*item, *m->at(1));
  EXPECT_TRUE(push[0][0].toUrl().toString().endsWith(QStringLiteral("views/FileViewScreen.qml")));

  // A new screen starts again in table order.
  auto again = Open<Files>(l.app.get(), FolderData("Work Docs", "4000000"));
  // The sort belongs to the screen and is not written to the table.
  EXPECT_EQ(Names(*again->fileArray()), saved);
}

TEST(DocumentList, ASortMovesTheRowsWithTheirIndexesInsteadOfAReset) {
  Library l;
  struct D {
    const char* id;
    const char* name;
    const char* size;
  } docs[] = {
      {"1400000000300", "cherry", "900"}, {"1400000000100", "banana", "10000"}, {"1400000000200", "apple", "80"}};
  for (const auto& d : docs) l.add(Doc(d.id, d.name, "4000000", d.size));
  auto screen = Open<Files>(l.app.get(), FolderData("Work Docs", "4000000"));
  DocumentListModel* m = screen->fileArray();
  QAbstractItemModelTester tester(m, QAbstractItemModelTester::FailureReportingMode::Fatal);
  // The three signals tell apart a reset, after which a view builds all its rows anew, and a
  // layout change, in which it can keep them.
  QSignalSpy reset(m, &QAbstractItemModel::modelReset), about(m, &QAbstractItemModel::layoutAboutToBeChanged),
      changed(m, &QAbstractItemModel::layoutChanged);
  // Persistent indexes are what a view holds on to. The model has to move them with their rows
  // during a sort; a reset would make them invalid.
  const QPersistentModelIndex cherry(m->index(0, 0)), apple(m->index(2, 0));

  screen->Sort_List_changeHandler(1);
  EXPECT_EQ(Names(*m), (QStringList{"apple", "banana", "cherry"}));
  EXPECT_EQ(reset.count(), 0);
  // The announcement and the completion must come as a pair, once per sort.
  EXPECT_EQ(about.count(), 1);
  EXPECT_EQ(changed.count(), 1);
  // From cherry, banana, apple to apple, banana, cherry: the first row goes to 2 and the last to
  // 0.
  EXPECT_EQ(cherry.row(), 2);
  EXPECT_EQ(apple.row(), 0);
  // The index not only has the right number, it also reads the same document as before.
  EXPECT_EQ(cherry.data(DocumentListModel::FieldRole("File_Name")).toString(), QStringLiteral("cherry"));
  EXPECT_EQ(Role(*m, 0, "lb_Size").toString(), QStringLiteral("0.00 MB"));  // the texts moved along
  EXPECT_EQ(m->at(0)->File_ID, "1400000000200");

  // An order the rows already have moves nothing and says so to nobody.
  screen->Sort_List_changeHandler(1);
  EXPECT_EQ(changed.count(), 1);
  screen->Sort_List_changeHandler(2);
  // Sizes 80, 900 and 10000: apple stays at 0, while cherry and banana change places.
  EXPECT_EQ(Names(*m), (QStringList{"apple", "cherry", "banana"}));
  EXPECT_EQ(changed.count(), 2);
  EXPECT_EQ(cherry.row(), 1);
  EXPECT_EQ(reset.count(), 0);
}

// Sets the default locale for its lifetime.
class ScopedLocale {
 public:
  explicit ScopedLocale(QLocale::Language language) { QLocale::setDefault(QLocale(language)); }
  // Scopes may be nested: the inner one ends first and gives back the outer one's locale.
  ~ScopedLocale() { QLocale::setDefault(before_); }
  ScopedLocale(const ScopedLocale&) = delete;
  ScopedLocale& operator=(const ScopedLocale&) = delete;

 private:
  // Holds the default locale from before the change: a QLocale made without arguments copies the
  // current default, and members are initialised before the constructor body sets the new one.
  QLocale before_;
};

// The texts of a row are made once and then travel with it, so scrolling and sorting need no
// formatting. The change of locale makes any later formatting visible.
TEST(DocumentList, RowsAreTurnedIntoTextsOnceWhenTheyAreSet) {
  Library l;
  const qint64 may = QDateTime(QDate(2014, 5, 14), QTime(12, 0)).toMSecsSinceEpoch();
  // 1536 × 1024 bytes are 1.5 MB, a size whose text differs between the two locales.
  l.add(Doc(std::to_string(may), "Small", "1000000", std::to_string(1536 * 1024)));
  l.add(Doc(std::to_string(may + 1), "Big", "1000000", std::to_string(2048 * 1024)));
  // In force before the screen opens, since that is when the texts are made.
  ScopedLocale english(QLocale::English);
  auto screen = Open<Files>(l.app.get(), FolderData("Personal Docs", "1000000"));
  DocumentListModel* m = screen->fileArray();
  QAbstractItemModelTester tester(m, QAbstractItemModelTester::FailureReportingMode::Fatal);
  // A locale that writes numbers and months otherwise: texts made from here on would show it.
  ScopedLocale german(QLocale::German);
  EXPECT_EQ(Role(*m, 0, "lb_Size").toString(), QStringLiteral("1.50 MB"));
  // The sort runs under the German locale, so texts made again on the way would read 1,50 MB.
  screen->Sort_List_changeHandler(3);
  ASSERT_EQ(Names(*m), (QStringList{"Big", "Small"}));
  EXPECT_EQ(Role(*m, 0, "lb_Size").toString(), QStringLiteral("2.00 MB"));
  EXPECT_EQ(Role(*m, 1, "lb_Size").toString(), QStringLiteral("1.50 MB"));
  EXPECT_EQ(Role(*m, 1, "lb_date").toString(), QStringLiteral("May 14, 2014"));
  // Rows set anew are made in the locale of then.
  auto again = Open<Files>(l.app.get(), FolderData("Personal Docs", "1000000"));
  // The new screen starts in table order, so Small is row 0 again.
  EXPECT_EQ(Role(*again->fileArray(), 0, "lb_Size").toString(), QStringLiteral("1,50 MB"));
  // The locale supplies the month's name; the order of month, day and year stays the same.
  EXPECT_EQ(Role(*again->fileArray(), 0, "lb_date").toString(), QStringLiteral("Mai 14, 2014"));
}

TEST(DocumentList, EveryFieldIsARoleAndAPropertyOfTheItemUnderItsListName) {
  // The prefix holds é as its two UTF-8 bytes, so a field converted as Latin-1 would come out
  // wrong.
  const DocumentRecord d = quarvel::test::DistinctDocument("Caf\xC3\xA9 ");  // not ASCII
  DocumentListModel m;
  QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::Fatal);
  m.setItems({d}, 1280);
  const DocumentItem item(d);
  const QMetaObject& meta = DocumentItem::staticMetaObject;
  // Counts the properties the item adds itself, without inherited ones. The loop below finds a
  // missing property; this count also finds one that has no field in the list.
  EXPECT_EQ(meta.propertyCount() - meta.propertyOffset(), static_cast<int>(kDocumentFields.size()));
  for (const DocumentField& f : kDocumentFields) {
    const std::string name(f.list_name);
    // The table of fields holds pointers to members, so one loop reads each field of the record.
    const QString value = QString::fromStdString(d.*f.member);
    EXPECT_EQ(Role(m, 0, name.c_str()).toString(), value) << name;
    const int p = meta.indexOfProperty(name.c_str());
    ASSERT_GE(p, 0) << name;
    // DocumentItem is a gadget and not a QObject, so its properties are read through readOnGadget.
    EXPECT_EQ(meta.property(p).readOnGadget(&item).toString(), value) << name;
  }
  EXPECT_EQ(Role(m, 0, "AppHeight").toInt(), 1280);
  // Views that ask for the plain display text get the document's name.
  EXPECT_EQ(m.data(m.index(0, 0), Qt::DisplayRole).toString(), QString::fromStdString(d.File_Name));

  // A screen handed the document gets it whole; data without one holds none.
  EXPECT_EQ(DocumentOfScreenData(DocumentScreenData(d)), d);
  EXPECT_EQ(DocumentOfScreenData({}), std::nullopt);
  // Text under the document key and a loose File_ID do not make a document; the viewer gets the
  // record itself or nothing.
  EXPECT_EQ(DocumentOfScreenData({{QStringLiteral("document"), QStringLiteral("1400000000000")},
                                  {QStringLiteral("File_ID"), QStringLiteral("1400000000000")}}),
            std::nullopt);
}

// ---- folder management ----

struct Management {
  // Declared first so that it is destroyed last: the screen and the spy both refer to its app.
  Library l;
  std::unique_ptr<Manage> screen;
  QSignalSpy* messages = nullptr;
  std::unique_ptr<QSignalSpy> spy;
  Management() { reopen(); }
  // Needed after a test writes to the tables directly, so that a new screen reads them. The spy is
  // new as well and counts messages from zero.
  void reopen() {
    screen = Open<Manage>(l.app.get());
    spy = std::make_unique<QSignalSpy>(l.app.get(), &Quarvel::msgBoxRequested);
  }
  QStringList names() const {
    QStringList out;
    for (const auto& f : screen->folderCategory()->folders()) out << QString::fromStdString(f.name);
    return out;
  }
  // The text is the first argument of the last message signal; empty when there was none.
  QString lastMessage() const { return spy->isEmpty() ? QString() : spy->last().at(0).toString(); }
  // Finds a row by its name, so that tests do not depend on positions. It gives the first of
  // several equal names, and -1 when there is none.
  int index(const char* name) const {
    const auto& f = screen->folderCategory()->folders();
    for (size_t i = 0; i < f.size(); ++i)
      if (f[i].name == name) return static_cast<int>(i);
    return -1;
  }
};

TEST(FolderManagement, NewFolderIsAppendedLastWithAThirteenDigitId) {
  Management m;
  QAbstractItemModelTester tester(m.screen->folderCategory(), QAbstractItemModelTester::FailureReportingMode::Fatal);
  EXPECT_EQ(m.screen->screenName(), QStringLiteral("ManageWin"));
  EXPECT_EQ(m.screen->statusText(), QStringLiteral("Manage"));
  EXPECT_EQ(m.screen->statusTextColor(), QStringLiteral("#444444"));
  EXPECT_EQ(m.screen->dateIcon(), QUrl(QStringLiteral("qrc:/QuarvelApp/assets/400/Folder.png")));
  QSignalSpy focus(m.screen.get(), &Manage::nameInputFocusRequested);
  QSignalSpy scroll(m.screen.get(), &Manage::scrollToBottomRequested);
  // The bytes of the table before any change, to prove later that refusals write nothing and that
  // an addition leaves the older rows alone.
  const std::string before = quarvel::test::ReadFile(m.l.lib.storage.PrivateFile(kFolderTable));

  // Empty and one-letter names are refused, and so are those with <, > or =, the characters that
  // mark fields in a table row, as the row checked further down shows.
  for (const char* bad : {"", "Q", "a<b", "x=y", "b>"}) {
    EXPECT_FALSE(m.screen->NewFolder_Fun(QString::fromLatin1(bad)));
    EXPECT_EQ(m.screen->statusText(), QStringLiteral("invalid folder name")) << bad;
    EXPECT_EQ(m.screen->statusTextColor(), QStringLiteral("#ff4444"));
  }
  // Each of the five refusals puts the cursor back into the input.
  EXPECT_EQ(focus.count(), 5);
  EXPECT_EQ(quarvel::test::ReadFile(m.l.lib.storage.PrivateFile(kFolderTable)), before);

  const qint64 t0 = QDateTime::currentMSecsSinceEpoch();
  // Two letters are the shortest name accepted, and success also clears the error status.
  ASSERT_TRUE(m.screen->NewFolder_Fun(QStringLiteral("Qx")));
  EXPECT_EQ(m.screen->statusText(), QStringLiteral("Manage"));
  EXPECT_EQ(m.screen->statusTextColor(), QStringLiteral("#444444"));
  EXPECT_EQ(scroll.count(), 1);
  ASSERT_EQ(m.names().size(), 7);
  EXPECT_EQ(m.names().last(), QStringLiteral("Qx"));
  const std::string id = m.screen->folderCategory()->folders().back().iddir;
  EXPECT_EQ(id.size(), 13u);
  // The id is the time of creation in milliseconds, so it cannot be smaller than the time taken
  // just before.
  EXPECT_GE(std::stoll(id), t0);
  // The new row is added at the end with its separator line and nothing else changes, down to the
  // line ends.
  EXPECT_EQ(
      quarvel::test::ReadFile(m.l.lib.storage.PrivateFile(kFolderTable)),
      before + "<row><name==Qx><iddir==" + id + "></row>\r\n**************************************************\r\n");
  // Same name twice is allowed; both show, in order.
  ASSERT_TRUE(m.screen->NewFolder_Fun(QStringLiteral("Qx")));
  // From position 6 on, behind the six defaults.
  EXPECT_EQ(m.names().mid(6), (QStringList{"Qx", "Qx"}));
  // The folders screen lists it last too.
  auto docs = Open<Documents>(m.l.app.get());
  EXPECT_EQ(Role(*docs->folderArray(), 7, "name").toString(), QStringLiteral("Qx"));
}

TEST(FolderManagement, DeletingAFolderTakesItsDocumentsRowsAndFiles) {
  Management m;
  // These documents come with their JPEG and PDF files, so the deletion has something to remove on
  // disk.
  for (int i = 0; i < 3; ++i) m.l.add(Doc(std::to_string(1700000000000 + i), "r" + std::to_string(i), "3000000", "10"));
  // The witness in another folder: its row and files must still be there afterwards.
  m.l.add(Doc("1700000000050", "keep", "4000000", "10"));
  m.reopen();
  // Without a selection the button opens no question.
  m.screen->DeleteFolder_Fun();  // nothing selected
  EXPECT_FALSE(m.screen->popDeleteOpen());
  EXPECT_FALSE(m.screen->deleteEnabled());

  m.screen->selectFolder(m.index("Receipts,Bills"));
  EXPECT_TRUE(m.screen->deleteEnabled());
  m.screen->DeleteFolder_Fun();
  ASSERT_TRUE(m.screen->popDeleteOpen());
  // A folder with documents adds a second line to the question, with their number.
  EXPECT_EQ(
      m.screen->deleteNote(),
      QStringLiteral("Are you sure you want to delete Receipts,Bills Folder ?\r\n(The Folder Contains 3 Documents)"));
  ASSERT_TRUE(m.screen->DeleteFolderConfirm());
  EXPECT_FALSE(m.screen->popDeleteOpen());
  EXPECT_FALSE(m.screen->busy());
  // The store is asked for rows that still carry the folder's id: deleting the folder must not
  // leave orphans in the table.
  EXPECT_EQ(m.l.store.GetNumRowByField(kDocumentTable, "File_Folder", "3000000"), 0);
  for (int i = 0; i < 3; ++i) {
    EXPECT_FALSE(m.l.jpg(std::to_string(1700000000000 + i)));
    EXPECT_FALSE(m.l.pdf(std::to_string(1700000000000 + i)));
  }
  EXPECT_TRUE(m.l.jpg("1700000000050") && m.l.pdf("1700000000050"));
  EXPECT_EQ(m.l.store.GetNumRowByField(kFolderTable, "iddir", "3000000"), 0);
  // The remaining five keep their order.
  EXPECT_EQ(m.names(), (QStringList{"Personal Docs", "Business Cards", "Work Docs", "My Photo", "My Archive"}));

  // An empty folder: the one-line note.
  m.screen->selectFolder(m.index("My Photo"));
  m.screen->DeleteFolder_Fun();
  EXPECT_EQ(m.screen->deleteNote(), QStringLiteral("Are you sure you want to delete My Photo Folder ?"));

  // Cancel clears the selection; the still enabled button then does nothing.
  m.screen->DeleteFolderCancel();
  EXPECT_EQ(m.screen->galleryIndex(), -1);
  EXPECT_TRUE(m.screen->deleteEnabled());
  m.screen->DeleteFolder_Fun();
  EXPECT_FALSE(m.screen->popDeleteOpen());
  // Cancelling deleted nothing: still the five folders from before.
  EXPECT_EQ(m.names().size(), 4 + 1);
}

TEST(FolderManagement, DeletingTheLastFolderBringsBackTheSixDefaults) {
  Management m;
  // A table of one user folder.
  quarvel::test::WriteFile(m.l.lib.storage.PrivateFile(kFolderTable), FolderRecord{"Only", "1700000000000"}.ToRow());
  // The table was replaced behind the screen's back, so it has to be read again.
  m.reopen();
  ASSERT_EQ(m.names(), QStringList{"Only"});
  m.screen->selectFolder(0);
  m.screen->DeleteFolder_Fun();
  ASSERT_TRUE(m.screen->DeleteFolderConfirm());
  EXPECT_EQ(m.names(),
            (QStringList{"Personal Docs", "Business Cards", "Receipts,Bills", "Work Docs", "My Photo", "My Archive"}));
  // The defaults are written to the table and not just shown, so the next start finds them too.
  EXPECT_EQ(quarvel::test::ReadFile(m.l.lib.storage.PrivateFile(kFolderTable)), DefaultFolderTable());
}

TEST(FolderManagement, MovesSameFolderEmptySourceAndTwoDocuments) {
  Management m;
  m.l.add(Doc("1700000000001", "a", "1000000", std::to_string(kMB)));
  m.l.add(Doc("1700000000002", "b", "1000000", std::to_string(2 * kMB)));
  m.l.add(Doc("1700000000003", "c", "5000000", std::to_string(kMB)));
  m.reopen();
  // Both choices start on the first folder, so pressing Move right away meets the refusal for
  // equal folders.
  EXPECT_EQ(m.screen->sourceIndex(), 0);
  EXPECT_EQ(m.screen->targetIndex(), 0);

  // Same entry: the message, no pop-up, the confirm button refuses the same way.
  m.screen->MoveFilesFun();
  EXPECT_FALSE(m.screen->popMoveOpen());
  EXPECT_EQ(m.lastMessage(), QStringLiteral("You can not move files to the same folder as their source !"));

  // An empty source.
  m.screen->setSourceIndex(m.index("Work Docs"));
  m.screen->setTargetIndex(m.index("My Photo"));
  m.screen->MoveFilesFun();
  EXPECT_FALSE(m.screen->popMoveOpen());
  EXPECT_EQ(m.screen->moveNote(), QStringLiteral("The Work Docs Folder Is empty !"));
  // The message box says more than the note, which ends after the first sentence.
  EXPECT_EQ(m.lastMessage(),
            QStringLiteral("The Work Docs Folder Is empty ! You can not move files from empty folder."));
  // Confirming needs the open question; without it nothing is moved and the answer is false.
  EXPECT_FALSE(m.screen->MoveFilesConfirm());  // no pop-up open

  // Two documents, with a look at the folders screen before and after.
  const double photo_before = Open<Documents>(m.l.app.get())->folderArray()->folders()[4].UsedSpace;
  // Index 4 is My Photo, which holds document c of 1 MB so far.
  EXPECT_DOUBLE_EQ(photo_before, kMB);
  // The target is still My Photo from the step before.
  m.screen->setSourceIndex(m.index("Personal Docs"));
  m.screen->MoveFilesFun();
  ASSERT_TRUE(m.screen->popMoveOpen());
  EXPECT_EQ(m.screen->moveNote(),
            QStringLiteral("Are you sure you want to move 2 documents From Personal Docs To My Photo ?"));
  m.screen->MoveFilesCancel();
  // After Cancel both documents are still in their old folder.
  EXPECT_EQ(m.l.store.GetNumRowByField(kDocumentTable, "File_Folder", "1000000"), 2);
  m.screen->MoveFilesFun();
  // Earlier refusals have already sent messages, so the success is checked as exactly one more.
  const int before_messages = m.spy->count();
  ASSERT_TRUE(m.screen->MoveFilesConfirm());
  EXPECT_FALSE(m.screen->popMoveOpen());
  EXPECT_FALSE(m.screen->busy());
  EXPECT_EQ(m.spy->count(), before_messages + 1);
  EXPECT_EQ(m.lastMessage(),
            QStringLiteral("Your documents have been moved successfully From Personal Docs To My Photo"));
  // Document c was there already; a and b make three.
  EXPECT_EQ(m.l.store.GetNumRowByField(kDocumentTable, "File_Folder", "5000000"), 3);
  // A move changes the folder field of the row. The path of a file comes from the document's id,
  // so there is no file to move.
  EXPECT_TRUE(m.l.jpg("1700000000001"));  // files stay where they are
  auto docs = Open<Documents>(m.l.app.get());
  // 1 MB of c plus the 1 MB and 2 MB moved here. The other folder drops to 0, so this one now
  // holds the whole 100 %.
  EXPECT_DOUBLE_EQ(docs->folderArray()->folders()[4].UsedSpace, 4.0 * kMB);
  EXPECT_DOUBLE_EQ(docs->folderArray()->folders()[0].UsedSpace, 0);
  EXPECT_EQ(Role(*docs->folderArray(), 4, "share").toInt(), 100);
}

TEST(FolderManagement, HomeAndDocumentsButtons) {
  Management m;
  EXPECT_TRUE(m.screen->cmd_documents());
  EXPECT_EQ(m.l.app->screenTypeAt(m.l.app->stackDepth() - 1), QStringLiteral("Documents"));
  // The folders screen is opened without data, as it reads what it shows from the library.
  EXPECT_TRUE(m.l.app->screenDataAt(m.l.app->stackDepth() - 1).isEmpty());
  m.screen->cmd_home();
  // Home clears the pushed screen here as well.
  EXPECT_EQ(m.l.app->stackDepth(), 1);
}

}  // namespace
}  // namespace quarvel::app
