// The home screen's figures and buttons, the settings screen's preview, save, undo and
// sharing, and what the screens show when they are shown again, driven through their
// controllers.
#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QSignalSpy>
#include <QStorageInfo>
#include <QUrlQuery>

#include "app_fixture.hpp"
#include "screens/about.hpp"
#include "screens/documents.hpp"
#include "screens/files_screen.hpp"
#include "screens/home_view.hpp"
#include "services/share_service.hpp"
#include "store/files.hpp"

namespace quarvel::app {
namespace {

using test::MakeApp;
// Typed as qint64 so that products are computed in 64 bits: 5000 * kMB is 5,242,880,000, which
// does not fit a 32-bit int.
constexpr qint64 kMB = 1024 * 1024;

// The size goes into the record as decimal text. A failed ASSERT in here leaves this helper but
// not the test that called it, so the caller would go on with a document missing.
void AddDocument(RecordStore& store, const std::string& id, qint64 bytes) {
  DocumentRecord d;
  d.File_ID = id;
  d.File_Name = "Doc " + id;
  d.File_Folder = "1";
  d.File_Size = std::to_string(bytes);
  ASSERT_TRUE(store.AppendDocument(d));
}

// The progress sets the documents against the free space, not against the whole disk: 100 MB with
// 200 MB free gives 50, and 150 MB with 100 MB free gives 150, so the figure is not capped at 100.
// With no free bytes the expected progress is 0, so the division must be avoided there.
TEST(HomeScreen, SpaceFiguresAndShareLabel) {
  struct Case {
    qint64 free_bytes;
    std::vector<qint64> docs;
    const char* available;
    const char* documents;
    const char* share;
    double progress;
  } cases[] = {
      {5000 * kMB, {}, "Available 5,000 MB", "My Documents 0.00 MB", "0 %", 0},
      {5000 * kMB, {10 * kMB, 5 * kMB}, "Available 5,000 MB", "My Documents 15.00 MB", " <0.1 %", 0},
      {5000 * kMB + kMB / 2, {49 * kMB}, "Available 5,000 MB", "My Documents 49.00 MB", " <0.1 %", 0},
      {200 * kMB, {100 * kMB}, "Available 200 MB", "My Documents 100.00 MB", "50 %", 50},
      {100 * kMB, {150 * kMB}, "Available 100 MB", "My Documents 150.00 MB", "150 %", 150},
      {0, {3 * kMB}, "Available 0 MB", "My Documents 3.00 MB", " <0.1 %", 0},
      {0, {}, "Available 0 MB", "My Documents 0.00 MB", "0 %", 0},
  };
  // Counts on across the rows, so the ids run 1700000000000, 1700000000001 and so on. The literal
  // is too large for an int, which makes the sum 64 bits wide.
  int n = 0;
  for (const auto& c : cases) {
    quarvel::test::TempLibrary lib;
    RecordStore store(lib.storage);
    for (qint64 bytes : c.docs) AddDocument(store, std::to_string(1700000000000 + n++), bytes);
    auto app = MakeApp(lib.storage, test::Device(1080, 1920, 480));
    // The provider stands in for the real disk and is set before the view completes, so the
    // figures come from the row. Capturing c by reference works because the table outlives the
    // app, which is destroyed at the end of each pass.
    app->setFreeSpaceProvider([&] { return std::optional<qint64>(c.free_bytes); });
    QuarvelHomeView home;
    home.setApp(app.get());
    // No QML engine creates the view here, so the test itself makes the call an engine would make
    // once the properties are set. The app must be set before it, because the figures come from
    // there.
    home.componentComplete();
    EXPECT_EQ(home.lbSpaceAvailable().toStdString(), c.available);
    EXPECT_EQ(home.lbSpaceDocuments().toStdString(), c.documents);
    EXPECT_EQ(home.usedProgressLabel().toStdString(), c.share) << c.documents;
    EXPECT_DOUBLE_EQ(home.usedProgress(), c.progress);
    EXPECT_EQ(home.screenName(), QStringLiteral("ScannerHome"));
    EXPECT_EQ(home.paddingSize(), 19);
    EXPECT_EQ(home.spinnerMaxSize(), 192);
  }
}

TEST(HomeScreen, FreeSpaceComesFromTheFileSystemOfTheDocumentsArea) {
  quarvel::test::TempDir root;
  // The documents area does not exist yet: its nearest existing parent is asked.
  Storage storage{root / "private", root / "missing" / "Documents"};
  auto app = MakeApp(storage);
  const auto free = app->freeSpaceBytes();
  ASSERT_TRUE(free.has_value());
  // Read from the root itself, which is where the climb from root/missing/Documents by way of
  // root/missing has to end.
  const qint64 expected = QStorageInfo(QString::fromStdString(root.path().string())).bytesAvailable();
  // Other programs write too; the two readings are close, not equal.
  EXPECT_NEAR(static_cast<double>(*free), static_cast<double>(expected), 64.0 * kMB);
}

TEST(HomeScreen, ButtonsOpenTheirScreensOnceTheyExist) {
  quarvel::test::TempLibrary lib;
  auto app = MakeApp(lib.storage);
  // The spy takes the place of the StackView. Argument 0 of the signal is the URL of the screen's
  // QML, argument 1 its data record.
  QSignalSpy push(app.get(), &Quarvel::stackPush);
  QuarvelHomeView home;
  home.setApp(app.get());
  home.componentComplete();
  // The three scan screens exist and open without a data record.
  EXPECT_TRUE(home.openPaperOnePageScan());
  EXPECT_TRUE(home.openPaperMultiPageScan());
  EXPECT_TRUE(home.openPhotoOnePageScan());
  // ASSERT and not EXPECT, because the lines below index the spy and would read past its end if a
  // push were missing.
  ASSERT_EQ(push.count(), 3);
  EXPECT_EQ(push[0][0].toUrl().toString(), QStringLiteral("qrc:/QuarvelApp/qml/Scanner/PaperOnePageScanScreen.qml"));
  EXPECT_EQ(push[1][0].toUrl().toString(), QStringLiteral("qrc:/QuarvelApp/qml/Scanner/PaperMultiPageScanScreen.qml"));
  EXPECT_EQ(push[2][0].toUrl().toString(), QStringLiteral("qrc:/QuarvelApp/qml/Scanner/PhotoOnePageScanScreen.qml"));
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(push[i][1].toMap().isEmpty());
  // The library buttons open their screens once those exist.
  int pushed = 3;
  EXPECT_EQ(home.openDocuments(), app->screenExists(QStringLiteral("Documents")));
  EXPECT_EQ(home.openManage(), app->screenExists(QStringLiteral("Manage")));
  // The two bools add 0 or 1 each. With both screens present pushed becomes 5, so the settings
  // push further down is the sixth and has index 5, which is push[pushed].
  pushed += app->screenExists(QStringLiteral("Documents")) + app->screenExists(QStringLiteral("Manage"));
  EXPECT_EQ(push.count(), pushed);
  EXPECT_TRUE(home.openSettings());
  ASSERT_EQ(push.count(), pushed + 1);
  EXPECT_EQ(push[pushed][0].toUrl().toString(), QStringLiteral("qrc:/QuarvelApp/qml/views/AboutScreen.qml"));
}

// A settings screen on top of a home screen.
struct SettingsFixture {
  // The order of the members matters: the library is made before the app that works in it, and
  // destruction runs the other way, so the controller goes first, then the app, then the folders.
  quarvel::test::TempLibrary lib;
  std::unique_ptr<Quarvel> app = MakeApp(lib.storage);
  About about;
  // The size is set before the screen completes because that is the size Back returns to. The
  // screen is pushed before its controller is built, so that the controller finds its own entry on
  // top of the stack.
  explicit SettingsFixture(int start_size) {
    app->setFontSize(start_size);
    app->pushScreen(QStringLiteral("About"));
    about.setApp(app.get());
    about.componentComplete();
  }
  // Tells a preview from a save: a preview changes the app's size in memory, while a save writes
  // Font.dat.
  bool fontFileExists() const { return quarvel::files::Exists(lib.storage.PrivateFile("Font.dat")); }
};

TEST(SettingsScreen, LayoutMetricsAndStartingSize) {
  SettingsFixture f(26);
  EXPECT_EQ(f.about.globalFontSize(), 26);
  EXPECT_EQ(f.about.paddingSize(), 19);
  EXPECT_EQ(f.about.spinnerMaxSize(), 174);
  // A second app on the same library, with a small stage, so that the lower limit of the spinner
  // decides its size.
  auto small = MakeApp(f.lib.storage, test::Device(320, 480, 160));
  About a;
  a.setApp(small.get());
  a.componentComplete();
  EXPECT_EQ(a.spinnerMaxSize(), 70);  // never below 70
}

// The steps share one screen, so each expected size builds on the step before. The value 9 leaves
// the 32 standing, 10 is taken, and 0 leaves the 10.
TEST(SettingsScreen, PreviewChangesTheSizeOnlyAboveNine) {
  SettingsFixture f(20);
  struct Step {
    int index, val, size_after;
  } steps[] = {{3, 22, 22}, {5, 32, 32}, {2, 9, 32}, {1, 10, 10}, {0, 0, 10}, {6, 38, 38}};
  for (const auto& s : steps) {
    f.about.select(s.index, s.val);
    EXPECT_EQ(f.app->fontSize(), s.size_after) << s.index << " " << s.val;
  }
  // The value 44 would pass the limit of nine, so it must be the index of -1 that keeps the size
  // at 38.
  f.about.setSelectedIndex(-1);
  f.about.setSelectedValID(44);
  f.about.myChangedHandler();  // nothing selected
  EXPECT_EQ(f.app->fontSize(), 38);
  EXPECT_FALSE(f.fontFileExists());
}

// An entry is stored when its index is above 0 and its value above nine. Saving does not take a
// preview back: the row with index 0 and value 26 writes no file, yet the app stays at 26. In the
// other rows without a file the size is still the starting 30.
TEST(SettingsScreen, SaveStoresOnlyARealEntryAndAlwaysCloses) {
  struct Case {
    int index, val;
    const char* stored;
    int size_after;
  } cases[] = {
      {3, 22, "<row><fontsize==22></row>", 22},
      {7, 44, "<row><fontsize==44></row>", 44},
      {0, 0, nullptr, 30},   // the first entry is never stored
      {0, 26, nullptr, 26},  // even when its size previewed
      {-1, 0, nullptr, 30},  // nothing selected
      {2, 9, nullptr, 30},   // too small
  };
  for (const auto& c : cases) {
    SettingsFixture f(30);
    QSignalSpy pop(f.app.get(), &Quarvel::stackPop);
    // With -1 the selection is not touched, so the save meets the screen as it was opened.
    if (c.index >= 0) f.about.select(c.index, c.val);
    EXPECT_TRUE(f.about.cmd_save());
    EXPECT_EQ(pop.count(), 1) << c.index;
    EXPECT_EQ(f.app->stackDepth(), 1);
    if (c.stored) {
      EXPECT_EQ(quarvel::test::ReadFile(f.lib.storage.PrivateFile("Font.dat")), c.stored);
    } else {
      EXPECT_FALSE(f.fontFileExists()) << c.index << " " << c.val;
    }
    EXPECT_EQ(f.app->fontSize(), c.size_after) << c.index << " " << c.val;
  }
}

// Two previews are made so that going back to the starting size can be told from going back one
// step: from 15 the sizes are 26, then 38, then 15 again, not 26. A start of 10 or 0 is not above
// ten, so the last preview, 38, stays.
TEST(SettingsScreen, BackUndoesThePreviewsWhenTheScreenStartedAboveTen) {
  struct Case {
    int start, after_back;
  } cases[] = {{15, 15}, {11, 11}, {10, 38}, {0, 38}};
  for (const auto& c : cases) {
    SettingsFixture f(c.start);
    QSignalSpy pop(f.app.get(), &Quarvel::stackPop);
    f.about.select(4, 26);
    f.about.select(6, 38);
    f.about.BackBtn();
    EXPECT_EQ(f.app->fontSize(), c.after_back) << c.start;
    EXPECT_EQ(f.about.selectedIndex(), -1);
    EXPECT_EQ(pop.count(), 1);
    EXPECT_FALSE(f.fontFileExists());
  }
}

// Receives what the desktop services would hand to a mail program or a browser.
class UrlCatcher : public QObject {
  Q_OBJECT
 public:
  QList<QUrl> urls;
 public Q_SLOTS:
  // Has to be a slot, because QDesktopServices finds it by the name given to setUrlHandler. As the
  // class has Q_OBJECT inside a source file, the moc output is included at the end.
  void handle(const QUrl& url) { urls.append(url); }
};

TEST(SettingsScreen, ShareOpensAMailWithSubjectAndTextAndTheWebLinkOpensTheAddress) {
  SettingsFixture f(20);
  UrlCatcher mail, web;
  // From here on, opening an address of these two schemes calls the catchers, so no mail program
  // or browser is started.
  QDesktopServices::setUrlHandler(QStringLiteral("mailto"), &mail, "handle");
  QDesktopServices::setUrlHandler(QStringLiteral("https"), &web, "handle");

  // Both kinds of sharing hand over an address, but the result differs: false for the mail, true
  // for the web link.
  EXPECT_FALSE(f.about.Share(1));
  ASSERT_EQ(mail.urls.size(), 1);
  const QUrlQuery q(mail.urls[0]);
  EXPECT_EQ(mail.urls[0].scheme(), QStringLiteral("mailto"));
  EXPECT_EQ(q.queryItemValue(QStringLiteral("subject"), QUrl::FullyDecoded), QStringLiteral("Quarvel"));
  EXPECT_EQ(q.queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded),
            QStringLiteral("Powerful Scanner and Document Management App to try! https://apps.example.org/quarvel "));

  EXPECT_TRUE(f.about.Share(2));
  ASSERT_EQ(web.urls.size(), 1);
  EXPECT_EQ(web.urls[0], QUrl(QStringLiteral("https://apps.example.org/quarvel")));
  EXPECT_EQ(f.app->stackDepth(), 2);  // the screen stays

  // The handlers are registered for the whole process. Left in place, they would take the
  // addresses opened by later tests.
  QDesktopServices::unsetUrlHandler(QStringLiteral("mailto"));
  QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
}

// ---- screens shown again ----

std::unique_ptr<ScreenController> MakeScreen(const QString& type) {
  // Any type other than the first two becomes a document list, so a new kind of screen in the
  // table below needs its own line here.
  if (type == Quarvel::kHome) return std::make_unique<QuarvelHomeView>();
  if (type == QLatin1String("Documents")) return std::make_unique<Documents>();
  return std::make_unique<Files>();
}

// What a screen shows from the tables, as one text.
QString Shown(ScreenController& screen) {
  // The casts try one controller type after another, and a type not listed gives an empty text.
  // Two screens compare equal when the texts do, so a value left out here is not checked.
  QStringList out;
  if (auto* home = qobject_cast<QuarvelHomeView*>(&screen)) {
    out << home->lbSpaceDocuments() << home->usedProgressLabel();
  } else if (auto* docs = qobject_cast<Documents*>(&screen)) {
    for (int i = 0; i < docs->folderArray()->count(); ++i) {
      const FolderItem* f = docs->folderArray()->at(i);
      out << QString::fromStdString(f->name) + QLatin1Char('=') + QString::number(f->UsedSpace);
    }
  } else if (auto* files = qobject_cast<Files*>(&screen)) {
    // The sort index is part of the text, so a list that comes back in a different order setting
    // than a new one would show up as a difference.
    out << files->lbTitle() << files->lbTitleColor() << files->lbTotalfiles() << files->lbTotalSize()
        << (files->sortEnabled() ? QStringLiteral("sortable") : QStringLiteral("unsortable"))
        << QStringLiteral("sorted by %1").arg(files->sortIndex());
    for (const auto& d : files->fileArray()->items()) out << QString::fromStdString(d.File_Name);
  }
  return out.join(QStringLiteral(" | "));
}

// Each case builds a screen, covers it with another, changes the tables through a separate store
// and uncovers it. The screen must then have read the tables again. For the home screen, the two
// documents of 1 MB and 2 MB make 3 MB; saving one of 3 MB makes 6 MB, deleting the second leaves
// 1 MB.
TEST(ScreensShownAgain, ShowWhatTheScreensAboveChangedAsTheSameObject) {
  const QVariantMap folder{{QStringLiteral("name"), QStringLiteral("Personal Docs")},
                           {QStringLiteral("iddir"), QStringLiteral("1000000")}};
  const auto saved = [](RecordStore& store) {
    quarvel::test::AddDocument(store, quarvel::test::Doc("1700000000300", "Invoice", "1000000", "3145728"), false);
  };
  const auto renamed = [](RecordStore& store) {
    ASSERT_TRUE(store.FileDataChangeByField("File_ID", "1700000000100", "File_Name", "Tax 2024"));
  };
  const auto deleted = [](RecordStore& store) {
    ASSERT_TRUE(store.DeleteRowByField(kDocumentTable, "File_ID", "1700000000200"));
  };
  const auto emptied = [&](RecordStore& store) {
    deleted(store);
    ASSERT_TRUE(store.DeleteRowByField(kDocumentTable, "File_ID", "1700000000100"));
  };
  struct Case {
    const char* what;
    QString type;  // the screen shown again
    QVariantMap data;
    int sort;            // the document list's spinner, chosen before leaving (a new list is in table order)
    // Kept as a SIGNAL string, because the home controller and the two lists name their change
    // signal differently and one spy line has to serve them all.
    const char* signal;  // the screen's change signal
    std::function<void(RecordStore&)> change;  // what a screen above did
  } cases[] = {
      {"home, a document saved", Quarvel::kHome, {}, 0, SIGNAL(figuresChanged()), saved},
      {"home, a document deleted", Quarvel::kHome, {}, 0, SIGNAL(figuresChanged()), deleted},
      {"folders, a document saved", QStringLiteral("Documents"), {}, 0, SIGNAL(changed()), saved},
      {"document list, a document renamed", QStringLiteral("Files"), folder, 0, SIGNAL(changed()), renamed},
      {"document list newest first, a document saved", QStringLiteral("Files"), folder, 3, SIGNAL(changed()), saved},
      {"document list by name, a document renamed", QStringLiteral("Files"), folder, 1, SIGNAL(changed()), renamed},
      {"document list emptied", QStringLiteral("Files"), folder, 0, SIGNAL(changed()), emptied},
      {"document list newest first, nothing changed", QStringLiteral("Files"), folder, 3, SIGNAL(changed()),
       [](RecordStore&) {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    quarvel::test::TempLibrary lib;
    RecordStore store(lib.storage);
    store.Get_Folder_category();
    quarvel::test::AddDocument(store, quarvel::test::Doc("1700000000100", "Tax return", "1000000", "1048576"), false);
    quarvel::test::AddDocument(store, quarvel::test::Doc("1700000000200", "Contract", "1000000", "2097152"), false);
    auto app = MakeApp(lib.storage);
    app->setFreeSpaceProvider([] { return std::optional<qint64>(500 * kMB); });
    const auto build = [&](int sort) {
      std::unique_ptr<ScreenController> screen = MakeScreen(c.type);
      screen->setApp(app.get());
      screen->setScreenData(c.data);
      screen->componentComplete();
      // The cast is not checked, so a sort other than 0 belongs in rows of the type Files.
      if (sort) qobject_cast<Files*>(screen.get())->Sort_List_changeHandler(sort);
      return screen;
    };
    // The home screen is already the first entry of the stack, so it is not pushed. That makes
    // place 0 for home and 1 for the lists.
    if (c.type != Quarvel::kHome) {
      ASSERT_TRUE(app->pushScreen(c.type, c.data));
    }
    const int place = app->stackDepth() - 1;
    std::unique_ptr<ScreenController> screen = build(c.sort);
    // Building the controller must have tied it to its stack entry, as the app tells the screen
    // through that entry when it is shown again.
    ASSERT_EQ(app->screenAt(place), screen.get());
    const QString before = Shown(*screen);
    // Created after the build, so that signals sent while the screen was being set up are not
    // counted.
    QSignalSpy shown_again(screen.get(), c.signal);

    ASSERT_TRUE(app->pushScreen(QStringLiteral("About")));
    c.change(store);
    app->popScreen();

    EXPECT_EQ(app->screenAt(place), screen.get());
    EXPECT_EQ(shown_again.count(), 1);
    // It shows what a new screen of its kind shows.
    const std::unique_ptr<ScreenController> fresh = build(0);
    EXPECT_EQ(Shown(*screen), Shown(*fresh));
    // In the last row no table changes. The texts differ there because the sort index chosen
    // before leaving, 3, has gone back to that of a new list.
    EXPECT_NE(Shown(*screen), before);
  }
}

// Without percent-encoding, the ampersand in the subject would start a third query item and the
// hash in the body would cut the rest off as a fragment. Two items that decode to the given texts
// show that neither happened.
TEST(ShareService, MailtoKeepsSpecialCharactersInsideTheirParts) {
  const QUrl url = DesktopShareService::MailtoUrl(QStringLiteral("A&B=C"), QStringLiteral("x+y #1 & more\nline 2"));
  const QUrlQuery q(url);
  EXPECT_EQ(q.queryItemValue(QStringLiteral("subject"), QUrl::FullyDecoded), QStringLiteral("A&B=C"));
  EXPECT_EQ(q.queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded), QStringLiteral("x+y #1 & more\nline 2"));
  EXPECT_EQ(q.queryItems().size(), 2);

  DesktopShareService s;
  UrlCatcher any;
  QDesktopServices::setUrlHandler(QStringLiteral("file"), &any, "handle");
  // The catcher is registered for the file scheme, so it would notice that address being opened.
  // For the javascript address the returned false is the check.
  EXPECT_FALSE(s.openWebAddress(QUrl(QStringLiteral("file:///etc/passwd"))));
  EXPECT_FALSE(s.openWebAddress(QUrl(QStringLiteral("javascript:alert(1)"))));
  EXPECT_TRUE(any.urls.isEmpty());
  QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
}

}  // namespace
}  // namespace quarvel::app

#include "screens_test.moc"
