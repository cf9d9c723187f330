// The application object without a window: start-up, back key, screen stack, exit flow.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QStandardPaths>

#include "app_fixture.hpp"
#include "device/font_size.hpp"
#include "runtime.hpp"
#include "screens/about.hpp"
#include "screens/home_view.hpp"
#include "store/files.hpp"

namespace quarvel::app {
namespace {

using test::Device;
using test::MakeApp;

// A usable size in Font.dat wins over the rules for the device: 14 is taken on a stage of
// 2560x1600. A size of 9 is passed over, giving the 32 that the same device gets without a file,
// 22.7 loses its fraction, and a line break before the number makes the row unreadable.
TEST(AppStartup, GlobalFontSizeFromFontDatOrTheRules) {
  struct Case {
    // A null pointer and an empty string are different cases: the first writes no file, the second
    // a file of no bytes. The 800x1280 device gives 22 either way.
    const char* font_dat;  // nullptr: no file
    DeviceMetrics device;
    int expected;
  } cases[] = {
      {nullptr, Device(1080, 1920, 480), 38},
      {nullptr, Device(1080, 1920, 320), 32},
      {nullptr, Device(800, 1280, 213), 22},
      {nullptr, Device(480, 800, 240), device::FrameworkDefaultFontSize(240)},
      {nullptr, Device(2048, 1536, 264), 38},
      {"<row><fontsize==14></row>", Device(2560, 1600, 320), 14},
      {"<row><fontsize==9></row>", Device(1080, 1920, 320), 32},
      {"<row><fontsize==22.7></row>", Device(480, 800, 160), 22},
      {"<row><fontsize==\n30></row>", Device(800, 1280, 213), 22},
      {"", Device(800, 1280, 213), 22},
  };
  for (const auto& c : cases) {
    quarvel::test::TempLibrary lib;
    // Written before the start-up call, which is where the size is settled.
    if (c.font_dat) quarvel::test::WriteFile(lib.storage.PrivateFile("Font.dat"), c.font_dat);
    auto app = MakeApp(lib.storage, c.device);
    app->creationCompleteHandler(nullptr);
    EXPECT_EQ(app->fontSize(), c.expected) << (c.font_dat ? c.font_dat : "<none>") << " " << c.device.stageWidth << "x"
                                           << c.device.stageHeight << "@" << c.device.dpi;
    // Integer division, as in the app: a stage height of 1536 gives 153.
    EXPECT_EQ(app->actionBarHeight(), c.device.stageHeight / 10);
    EXPECT_TRUE(app->started());
  }
}

// Two heights are in play. The action bar keeps a tenth of the 1920 asked for, 192, and not the
// 100 that the window's real height would give, while the font rules see the 1000. The resize has
// to come before the start-up call that works both out.
TEST(AppStartup, RulesUseTheLaidOutStageAndTheActionBarTheNominalOne) {
  quarvel::test::TempLibrary lib;
  auto app = MakeApp(lib.storage, Device(1080, 1920, 300));
  // The window manager gave the window less height than asked for.
  app->stageResized(1080, 1000);
  app->creationCompleteHandler(nullptr);
  EXPECT_EQ(app->fontSize(), 22);
  EXPECT_EQ(app->actionBarHeight(), 192);
}

TEST(AppStartup, AppSetFontSizeWritesTheRowAndTheNextStartReadsIt) {
  quarvel::test::TempLibrary lib;
  auto app = MakeApp(lib.storage);
  // 0 stands for no stored size, which sends start-up to the device rules.
  EXPECT_EQ(app->AppReadFontSize(), 0);
  EXPECT_TRUE(app->AppSetFontSize(32));
  EXPECT_EQ(quarvel::test::ReadFile(lib.storage.PrivateFile("Font.dat")), "<row><fontsize==32></row>");
  // A second app on the same storage plays the next start. It is given another device, so the
  // stored size must hold across devices.
  auto next = MakeApp(lib.storage, Device(480, 800, 160));
  next->creationCompleteHandler(nullptr);
  EXPECT_EQ(next->fontSize(), 32);
}

// The backup is made after both tables have been written, because it can hold no more than what
// exists at that moment. The table's bytes are kept before the file is removed, so the restored
// file can be compared as a whole.
TEST(AppStartup, RestoresTheTablesFromTheBackupsWhenTheDocumentTableIsMissing) {
  quarvel::test::TempLibrary lib;
  RecordStore store(lib.storage);
  DocumentRecord doc;
  doc.File_ID = "1700000000000";
  doc.File_Name = "Invoice";
  doc.File_Size = "2048";
  ASSERT_TRUE(store.AppendDocument(doc));
  store.Get_Folder_category();
  ASSERT_TRUE(store.Backup_Update());
  const std::string table = quarvel::test::ReadFile(lib.storage.PrivateFile("filedata.dat"));
  std::filesystem::remove(lib.storage.PrivateFile("filedata.dat"));

  // Made after the removal, so that the app meets the library without its document table.
  auto app = MakeApp(lib.storage);
  app->creationCompleteHandler(nullptr);
  EXPECT_EQ(quarvel::test::ReadFile(lib.storage.PrivateFile("filedata.dat")), table);
  EXPECT_TRUE(app->started());
}

// Temporary names carry the process id after "tmp-". What decides is whether that process still
// runs: the two names with the ended id go, the one with this process's id stays, and a finished
// PDF stays even though no row points to it.
TEST(AppStartup, TidiesWhatKilledProcessesLeftBehind) {
  quarvel::test::TempLibrary lib;
  // A process that has ended, and its temporaries; ours are in use and stay.
  const pid_t ended = ::fork();
  // The child leaves with _exit so that it does not run the exit handlers or flush the output
  // buffers it inherited from the test process. The parent then waits for it, since an ended child
  // that was not waited for still counts as an existing process.
  if (ended == 0) ::_exit(0);
  ::waitpid(ended, nullptr, 0);
  const std::string dead = std::to_string(ended), mine = std::to_string(::getpid());
  const auto pdfs = lib.storage.documents_dir / "ScannerPDF";
  quarvel::test::WriteFile(pdfs / ("1700000000000.pdf.tmp-" + dead + "-0"), "half a PDF");
  quarvel::test::WriteFile(lib.storage.PrivateFile("Scan.tmp-" + dead + "-1-0/Photo1.jpg"), "a killed scan's page");
  quarvel::test::WriteFile(pdfs / ("1700000000001.pdf.tmp-" + mine + "-0"), "being written");
  quarvel::test::WriteFile(pdfs / "1700000000002.pdf", "a PDF without a row");

  auto app = MakeApp(lib.storage);
  app->creationCompleteHandler(nullptr);
  // The whole folder listing is compared, so a file removed too many fails the test as well as one
  // left over.
  EXPECT_EQ(quarvel::test::FileNames(pdfs),
            (std::vector<std::string>{"1700000000001.pdf.tmp-" + mine + "-0", "1700000000002.pdf"}));
  EXPECT_FALSE(files::Exists(lib.storage.PrivateFile("Scan.tmp-" + dead + "-1-0/Photo1.jpg")));
}

TEST(AppStartup, DefaultStorageIsWhereQtKeepsTheAppsFiles) {
  // The storage defaults are what Qt answers for an application named "Quarvel".
  ASSERT_EQ(QCoreApplication::applicationName(), QStringLiteral("Quarvel"));
  // The old values are kept because the variables would otherwise hide the defaults being checked.
  // After this point there are only EXPECTs, which do not end the test, so the restoring lines at
  // the end are reached.
  const QByteArray priv = qgetenv("QUARVEL_PRIVATE_DIR"), docs = qgetenv("QUARVEL_DOCUMENTS_DIR");
  qunsetenv("QUARVEL_PRIVATE_DIR");
  qunsetenv("QUARVEL_DOCUMENTS_DIR");
  const Storage s = StorageFromEnvironment();
  EXPECT_EQ(QString::fromStdString(s.private_dir.string()),
            QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
  EXPECT_EQ(QString::fromStdString(s.documents_dir.string()),
            QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
  // qgetenv gives a null array for a variable that was not set and an empty one for a variable set
  // to nothing. A variable that was missing is therefore left missing.
  if (!priv.isNull()) qputenv("QUARVEL_PRIVATE_DIR", priv);
  if (!docs.isNull()) qputenv("QUARVEL_DOCUMENTS_DIR", docs);
}

// The flag of listIcon picks the folder for the rows of the manage screen. It makes a difference
// on the first device, 200 in place of 300; on the other two all three icons come from the same
// folder.
TEST(AppSkins, IconFoldersFollowTheDevice) {
  quarvel::test::TempLibrary lib;
  struct Case {
    DeviceMetrics device;
    const char *button, *folder_row, *manage_row;
  } cases[] = {
      {Device(1200, 1920, 240), "qrc:/QuarvelApp/assets/300/Next.png", "qrc:/QuarvelApp/assets/300/Folder.png",
       "qrc:/QuarvelApp/assets/200/Folder.png"},
      {Device(480, 320, 160), "qrc:/QuarvelApp/assets/100/Next.png", "qrc:/QuarvelApp/assets/100/Folder.png",
       "qrc:/QuarvelApp/assets/100/Folder.png"},
      {Device(1080, 1920, 480), "qrc:/QuarvelApp/assets/400/Next.png", "qrc:/QuarvelApp/assets/400/Folder.png",
       "qrc:/QuarvelApp/assets/400/Folder.png"},
  };
  for (const auto& c : cases) {
    auto app = MakeApp(lib.storage, c.device);
    EXPECT_EQ(app->skinIcon(QStringLiteral("Next.png")).toString().toStdString(), c.button);
    EXPECT_EQ(app->listIcon(QStringLiteral("Folder.png")).toString().toStdString(), c.folder_row);
    EXPECT_EQ(app->listIcon(QStringLiteral("Folder.png"), true).toString().toStdString(), c.manage_row);
    // A path that already names its folder is shown unchanged.
    EXPECT_EQ(app->skinIcon(QStringLiteral("assets/200/Next.png")).toString(),
              QStringLiteral("qrc:/QuarvelApp/assets/200/Next.png"));
    // No name gives an empty URL, not the URL of the bare icon folder.
    EXPECT_TRUE(app->skinIcon(QString()).isEmpty());
  }
}

TEST(AppNavigation, StackOperationsAndReturnHome) {
  quarvel::test::TempLibrary lib;
  auto app = MakeApp(lib.storage);
  QSignalSpy push(app.get(), &Quarvel::stackPush), pop(app.get(), &Quarvel::stackPop),
      clear(app.get(), &Quarvel::stackClear);
  // The home screen is an entry from the beginning, before any start-up call, so pushed screens
  // start at index 1.
  EXPECT_EQ(app->stackDepth(), 1);
  EXPECT_EQ(app->screenTypeAt(0), QStringLiteral("QuarvelHomeView"));

  // A screen that does not exist is not pushed, nor is a path.
  EXPECT_FALSE(app->pushScreen(QStringLiteral("NoSuchScreen")));
  EXPECT_FALSE(app->pushScreen(QStringLiteral("../Main")));
  EXPECT_EQ(push.count(), 0);

  QVariantMap data{{QStringLiteral("File_Type"), QStringLiteral("Single")}};
  EXPECT_TRUE(app->pushScreen(QStringLiteral("About"), data));
  // Pushed without data, so that the check after the pop can tell whether index 1 still has its
  // own record.
  EXPECT_TRUE(app->pushScreen(QStringLiteral("About")));
  ASSERT_EQ(push.count(), 2);
  EXPECT_EQ(push[0][1].toMap(), data);
  EXPECT_EQ(app->stackDepth(), 3);

  // Popping tells the StackView how many screens stay; the screen below keeps its data
  // record and is not built again.
  app->popScreen();
  ASSERT_EQ(pop.count(), 1);
  // The argument is the number of screens that stay, not the number removed: 3 becomes 2 here, and
  // the pop to the first screen then gives 1.
  EXPECT_EQ(pop[0][0].toInt(), 2);
  EXPECT_EQ(app->screenDataAt(1), data);
  app->popToFirstScreen();
  ASSERT_EQ(pop.count(), 2);
  EXPECT_EQ(pop[1][0].toInt(), 1);
  EXPECT_EQ(app->stackDepth(), 1);
  // With one screen left, both calls do nothing, and no signal is sent that would make the
  // StackView drop its last page.
  app->popScreen();  // the first screen stays
  app->popToFirstScreen();
  EXPECT_EQ(pop.count(), 2);
  EXPECT_EQ(push.count(), 2);

  // Unlike a pop, returning home clears the stack and pushes a new home screen. That makes one
  // clear and a third push, and the depth is 1 again.
  app->returnHome();
  EXPECT_EQ(clear.count(), 1);
  EXPECT_EQ(push.count(), 3);
  EXPECT_EQ(app->stackDepth(), 1);
  EXPECT_EQ(push[2][0].toUrl().toString(), QStringLiteral("qrc:/QuarvelApp/qml/views/QuarvelHomeViewScreen.qml"));
}

TEST(AppNavigation, EachScreenHasItsControllerAndOnlyTheOneShownAgainIsTold) {
  quarvel::test::TempLibrary lib;
  // Declared before the controllers, so it is destroyed after them and the pointer they were given
  // stays valid for as long as they live.
  auto app = MakeApp(lib.storage);
  // A controller claims the top entry of the stack while it is being built, if the entry is of its
  // type and has no controller yet. The order of pushing and building in this test therefore
  // matters.
  const auto built = [&](ScreenController& screen) {
    screen.setApp(app.get());
    screen.componentComplete();
  };
  // A controller of another type, built while the home screen is on top, is not its screen;
  // the first home controller is, and a second one does not take its place.
  About stray;
  built(stray);
  EXPECT_EQ(app->screenAt(0), nullptr);
  QuarvelHomeView home, second_home;
  built(home);
  built(second_home);
  EXPECT_EQ(app->screenAt(0), &home);
  // The spies are made after the controllers are built, so they count what happens when screens
  // are shown again and not the first filling.
  QSignalSpy home_shown(&home, &QuarvelHomeView::figuresChanged),
      second_shown(&second_home, &QuarvelHomeView::figuresChanged);

  About settings, more_settings;
  ASSERT_TRUE(app->pushScreen(QStringLiteral("About")));
  built(settings);
  ASSERT_TRUE(app->pushScreen(QStringLiteral("About")));
  built(more_settings);
  EXPECT_EQ(app->screenAt(1), &settings);
  EXPECT_EQ(app->screenAt(2), &more_settings);
  EXPECT_EQ(app->screenAt(3), nullptr);

  // One pop shows the screen below: the home screen stays hidden and is not told.
  app->popScreen();
  EXPECT_EQ(app->screenAt(1), &settings);
  EXPECT_EQ(app->screenAt(2), nullptr);
  EXPECT_EQ(home_shown.count(), 0);
  // A new entry in a place used before starts without a controller. The old settings controller
  // still exists as an object but is not taken up again.
  ASSERT_TRUE(app->pushScreen(QStringLiteral("About")));
  EXPECT_EQ(app->screenAt(2), nullptr);  // a screen of its own, not yet built
  app->popToFirstScreen();
  // Two screens were removed in one go, and the home screen is told once, not once for each.
  EXPECT_EQ(home_shown.count(), 1);
  EXPECT_EQ(second_shown.count(), 0);
  app->popToFirstScreen();  // already there: nothing is shown again
  app->popScreen();
  EXPECT_EQ(home_shown.count(), 1);

  // Return home puts a new home screen there; the old controller is not told.
  app->returnHome();
  // The new entry waits for a controller of its own. The old home object is still alive here, so a
  // signal sent to it by mistake would raise its count.
  EXPECT_EQ(app->screenAt(0), nullptr);
  ASSERT_TRUE(app->pushScreen(QStringLiteral("About")));
  app->popScreen();
  EXPECT_EQ(home_shown.count(), 1);
}

TEST(AppNavigation, BackKeyActsOnTheActiveScreenName) {
  quarvel::test::TempLibrary lib;
  auto app = MakeApp(lib.storage);
  QSignalSpy ask(app.get(), &Quarvel::askToExitRequested), clear(app.get(), &Quarvel::stackClear);
  // A plain QObject will do as the active screen, because the back key goes by the name passed
  // with it.
  QObject screen;
  struct Case {
    const char* name;
    int asks, clears;
  } cases[] = {
      {"ScannerHome", 1, 0},
      {"DocumentsWin", 0, 1},
      {"SaveToDatabaseWin", 0, 1},
      {"ManageWin", 0, 1},
      {"FilesListWin", 0, 0},
      {"FileViewWin", 0, 0},
      {"", 0, 0},
  };
  for (const auto& c : cases) {
    // The spies are emptied for each row, so the expected counts are those of one key press.
    ask.clear();
    clear.clear();
    app->screenActivated(&screen, QString::fromLatin1(c.name));
    app->myExiting();
    EXPECT_EQ(ask.count(), c.asks) << c.name;
    EXPECT_EQ(clear.count(), c.clears) << c.name;
  }
  // Between two screens the back key returns home.
  clear.clear();
  // Having no active screen is not the same as having one with an empty name: the last row of the
  // table does nothing, while here the key clears the stack and leaves the home screen.
  app->screenDeactivated();
  app->myExiting();
  EXPECT_EQ(clear.count(), 1);
  EXPECT_EQ(app->stackDepth(), 1);
}

TEST(AppExit, AnswersOfTheExitDialogWithoutAdverts) {
  quarvel::test::TempLibrary lib;
  auto app = MakeApp(lib.storage);
  test::EndCounter end;
  // The counter receives the request to end the process, so the test can count it and go on.
  end.attach(*app);
  app->creationCompleteHandler(nullptr);
  EXPECT_FALSE(app->adsAvailable());
  EXPECT_FALSE(quarvel::files::Exists(lib.storage.PrivateFile("ads.txt")));

  // None of these means exit: no value, an empty list, two other numbers and a text. The app ends
  // for a list that holds 99, so a dialog closed without a choice keeps it open.
  for (const QVariant& no_exit : {QVariant(), QVariant(QVariantList{}), QVariant(QVariantList{0}),
                                  QVariant(QVariantList{98}), QVariant(QVariantList{QStringLiteral("x")})}) {
    app->AskToExit_Close(no_exit);
    EXPECT_EQ(end.count, 0) << no_exit.toString().toStdString();
  }
  app->AskToExit_Close(QVariantList{99});
  EXPECT_EQ(end.count, 1);
  EXPECT_EQ(app->adswin(), nullptr);
}

TEST(AppArguments, DeviceFlagAndBadCommandLines) {
  QString error;
  auto o = ParseArguments({QStringLiteral("--device"), QStringLiteral("1080x1920@480")}, &error);
  ASSERT_TRUE(o);
  ASSERT_TRUE(o->device);
  EXPECT_EQ(*o->device, (device::DeviceSpec{1080, 1920, 480}));
  // With a device given on the command line no real screen is needed, hence the null pointer. The
  // screen height then equals the stage height.
  const DeviceMetrics m = MetricsFor(o->device, nullptr);
  EXPECT_EQ(m.stageWidth, 1080);
  EXPECT_EQ(m.stageHeight, 1920);
  EXPECT_EQ(m.screenHeight, 1920);
  EXPECT_EQ(m.dpi, 480);

  o = ParseArguments({QStringLiteral("--device=800x1280@213"), QStringLiteral("--self-test")}, &error);
  ASSERT_TRUE(o);
  EXPECT_TRUE(o->selfTest);
  EXPECT_EQ(o->device->dpi, 213);

  // A flag without its value, a value that is not a size, an unknown flag, and a second flag
  // standing alone. Each must give no options and a message.
  for (const QStringList& bad :
       {QStringList{QStringLiteral("--device")}, QStringList{QStringLiteral("--device"), QStringLiteral("big")},
        QStringList{QStringLiteral("--frobnicate")}, QStringList{QStringLiteral("--screenshots")}}) {
    // Emptied first, so that the message of the previous line cannot pass for one about this line.
    error.clear();
    EXPECT_FALSE(ParseArguments(bad, &error)) << bad.join(' ').toStdString();
    EXPECT_FALSE(error.isEmpty());
  }
}

TEST(AppSettings, EnvironmentOverridesOnlyWithUsableValues) {
  struct Case {
    const char* web;
    bool taken;
  } cases[] = {
      {"https://apps.example.org/more", true}, {"http://example.org", true}, {"javascript:alert(1)", false},
      {"file:///etc/passwd", false},           {"not a url", false},
  };
  for (const auto& c : cases) {
    qputenv("QUARVEL_APPS_WEB_ADDRESS", c.web);
    QString warning;
    const QString v = AppsWebAddressSetting(&warning);
    // A taken value comes back unchanged and without a warning. For a refused one, something else
    // comes back and the warning is filled, so both checks turn on the same flag.
    EXPECT_EQ(v == QLatin1String(c.web), c.taken) << c.web;
    EXPECT_EQ(warning.isEmpty(), c.taken) << c.web;
  }
  // With the variable gone the built-in address is returned, and it has to pass the same check.
  // The call also shows that the warning pointer may be left out.
  qunsetenv("QUARVEL_APPS_WEB_ADDRESS");
  EXPECT_TRUE(IsWebAddress(QUrl(AppsWebAddressSetting())));

  qputenv("QUARVEL_AD_ACCOUNT_ID", "demo-account-0001");
  EXPECT_EQ(AdAccountIdSetting(), QStringLiteral("demo-account-0001"));
  // The quote, the semicolon and the spaces make this id unusable, so another value is returned
  // together with a warning.
  qputenv("QUARVEL_AD_ACCOUNT_ID", "id\"; rm -rf");
  QString warning;
  EXPECT_NE(AdAccountIdSetting(&warning), QStringLiteral("id\"; rm -rf"));
  EXPECT_FALSE(warning.isEmpty());
  qunsetenv("QUARVEL_AD_ACCOUNT_ID");
}

}  // namespace
}  // namespace quarvel::app
