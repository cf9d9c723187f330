// The real QML on the offscreen platform: the app as started with --device 1080x1920@480.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QQmlComponent>
#include <QQuickItem>
#include <QSignalSpy>

#include "app_fixture.hpp"
#include "runtime.hpp"
#include "screens/about.hpp"
#include "screens/adshtml.hpp"
#include "screens/files_screen.hpp"
#include "screens/home_view.hpp"
#include "self_test.hpp"
#include "store/files.hpp"
#include "window_fixture.hpp"

namespace quarvel::app {
namespace {

// Drives the whole application window with simulated keys, taps and direct calls, then reads the
// outcome back from QML items, their properties and the C++ objects behind them. A test calls
// start() before it looks anything up, because the window and its screens come from there. Popups
// and screen changes are animated, so a step that depends on one polls for it, mostly with a limit
// of ten seconds, before the next input is sent. The end counter handed over at the start tells
// whether the app was asked to end.
class AppWindow : public test::AppWindowTest<> {
 protected:
  // Without arguments this is a first start with no advert account, where a confirmed exit ends
  // the app directly. The advert test passes both arguments to get the other path.
  void start(QString ad_account = {}, bool second_start = false) {
    StartApp(QStringLiteral("1080x1920@480"), ad_account, second_start, &end);
  }
  void shot(const QString& name) { SaveShot(name); }

  // Handed to StartApp by address, so it has to live as long as the running app. GoogleTest builds
  // a new fixture for each test, so counts don't carry over.
  test::EndCounter end;
};

TEST_F(AppWindow, StartsAsTheDeviceAndShowsTheHomeScreen) {
  start();
  EXPECT_EQ(window()->width(), 1080);
  EXPECT_EQ(window()->height(), 1920);
  EXPECT_EQ(app()->fontSize(), 38);
  EXPECT_EQ(app()->actionBarHeight(), 192);
  // The bar drawn in QML has to agree with the figure the C++ side reports, hence the same 192
  // twice.
  EXPECT_EQ(item("ActionBarSkin")->height(), 192);
  EXPECT_EQ(window()->property("font").value<QFont>().pixelSize(), 38);
  EXPECT_EQ(window()->color(), QColor(0xF9, 0xF9, 0xF9));

  EXPECT_EQ(text("lb_SpaceDocuments"), QStringLiteral("My Documents 0.00 MB"));
  EXPECT_EQ(text("Used_lb_Progress"), QStringLiteral("0 %"));
  // The free space depends on the machine running the test, so only the text around the number is
  // compared.
  EXPECT_TRUE(text("lb_Spaceavailable").startsWith(QStringLiteral("Available ")));
  EXPECT_TRUE(text("lb_Spaceavailable").endsWith(QStringLiteral(" MB")));

  // A button is enabled once its screen exists; until then it is disabled and drawn at half
  // opacity. The three scan screens exist.
  const std::pair<const char*, const char*> buttons[] = {{"cmd_paperOnePage", "PaperOnePageScan"},
                                                         {"cmd_paperMultiPage", "PaperMultiPageScan"},
                                                         {"cmd_photo", "PhotoOnePageScan"},
                                                         {"cmd_documents", "Documents"},
                                                         {"cmd_manage", "Manage"}};
  // The expected look is derived from screenExists, so a button passes in either state as long as
  // enabled, opacity and skin state agree with each other.
  for (const auto& [name, screen] : buttons) {
    QQuickItem* b = item(name);
    ASSERT_NE(b, nullptr) << name;
    const bool exists = app()->screenExists(QLatin1String(screen));
    EXPECT_EQ(b->isEnabled(), exists) << name;
    EXPECT_EQ(b->opacity(), exists ? 1.0 : 0.5) << name;
    EXPECT_EQ(b->property("skinState").toString(), exists ? QStringLiteral("up") : QStringLiteral("disabled")) << name;
  }
  // The loop above would also accept these screens as absent; this pins them as present.
  for (auto screen : {"PaperOnePageScan", "PaperMultiPageScan", "PhotoOnePageScan"})
    EXPECT_TRUE(app()->screenExists(QLatin1String(screen))) << screen;
  QQuickItem* settings = item("cmd_settings");
  ASSERT_NE(settings, nullptr);
  EXPECT_TRUE(settings->isEnabled());
  EXPECT_EQ(settings->opacity(), 1.0);
  // Icons come from the density folder of a 480 dpi screen.
  auto* icon = settings->findChild<QQuickItem*>(QStringLiteral("iconDisplay"));
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(icon->property("source").toUrl(), QUrl(QStringLiteral("qrc:/QuarvelApp/assets/400/Settings.png")));
  // The source address would read the same for a missing image; the status shows that it was
  // really loaded.
  EXPECT_EQ(icon->property("status").toInt(), 1);  // Image.Ready
  EXPECT_EQ(item("ActionBarSkin")->property("state").toString(), QStringLiteral("titleWithNavigation"));
  shot(QStringLiteral("home"));
}

TEST_F(AppWindow, BackKeyOnHomeAsksToExitAndStayKeepsEverything) {
  start();
  // Kept to compare by address after the dialog has gone: an equal pointer means the home screen
  // was not rebuilt.
  QObject* home_item = find("QuarvelHomeView");
  QTest::keyClick(window(), Qt::Key_Back);
  ASSERT_TRUE(QTest::qWaitFor([&] { return popupOpen("AskToExit"); }, 10000));
  QObject* dialog = find("AskToExit");
  // 80 percent of 1080 is 864, with half a pixel allowed for rounding. The height is only a
  // minimum: 30 percent of 1920 is 576, and longer text may make the dialog taller.
  EXPECT_NEAR(dialog->property("width").toDouble(), 1080 * 0.8, 0.5);
  EXPECT_GE(dialog->property("height").toDouble(), 1920 * 0.3 - 0.5);
  shot(QStringLiteral("exit_dialog"));
  click(item("cmd_stay"));
  // Waits until the dialog object can no longer be found, not merely until it looks closed, so
  // that the next back key is answered by a new dialog and not matched to this one.
  ASSERT_TRUE(QTest::qWaitFor([&] { return find("AskToExit") == nullptr; }, 10000));
  EXPECT_EQ(end.count, 0);
  EXPECT_TRUE(onScreen("ScannerHome"));
  EXPECT_EQ(find("QuarvelHomeView"), home_item);

  // Closed without an answer: nothing happens.
  QTest::keyClick(window(), Qt::Key_Back);
  ASSERT_TRUE(QTest::qWaitFor([&] { return popupOpen("AskToExit"); }, 10000));
  QMetaObject::invokeMethod(find("AskToExit"), "close");
  ASSERT_TRUE(QTest::qWaitFor([&] { return find("AskToExit") == nullptr; }, 10000));
  EXPECT_EQ(end.count, 0);
  EXPECT_TRUE(onScreen("ScannerHome"));

  // Escape stands for the back key on a desktop; exit ends at once without adverts.
  QTest::keyClick(window(), Qt::Key_Escape);
  ASSERT_TRUE(QTest::qWaitFor([&] { return popupOpen("AskToExit"); }, 10000));
  click(item("cmd_exit"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return end.count == 1; }, 10000));
}

TEST_F(AppWindow, MessageDialogShowsItsTextAndCloses) {
  start();
  // Nothing moves beforehand, so the running transition seen after the call belongs to the dialog.
  EXPECT_FALSE(TransitionsRunning(window()));
  app()->MsgBox_Open(QString());
  EXPECT_TRUE(TransitionsRunning(window()));  // the dialog comes in
  ASSERT_TRUE(QTest::qWaitFor([&] { return popupOpen("MsgBox"); }, 10000));
  EXPECT_EQ(text("lb_title"), QString());
  click(item("cmd_ok"));
  // The first box must be gone before the second opens, or the lookup by name could hit the old
  // one.
  ASSERT_TRUE(QTest::qWaitFor([&] { return find("MsgBox") == nullptr; }, 10000));

  // Every screen offers the dialog too.
  QMetaObject::invokeMethod(find("QuarvelHomeView"), "MsgBox_Open",
                            Q_ARG(QString, QStringLiteral("The folder already exists.")));
  ASSERT_TRUE(QTest::qWaitFor([&] { return popupOpen("MsgBox"); }, 10000));
  EXPECT_EQ(text("lb_title"), QStringLiteral("The folder already exists."));
  EXPECT_EQ(find("MsgBox")->property("modal").toBool(), true);
  shot(QStringLiteral("message"));
}

TEST_F(AppWindow, SettingsPreviewAndBackRestoreTheSize) {
  start();
  click(item("cmd_settings"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return app()->screenActive() && find("About"); }, 10000));
  // The settings screen reports an empty name, so waiting for it goes by screenActive and the
  // presence of its object.
  EXPECT_EQ(app()->activeScreenName(), QString());
  auto* about = qobject_cast<About*>(find("About"));
  ASSERT_NE(about, nullptr);
  EXPECT_EQ(about->globalFontSize(), 38);

  // Tap the second entry of the list ("Small", 14).
  QQuickItem* list = item("FontsizeList");
  ASSERT_NE(list, nullptr);
  // Entries are spinnerMaxSize high, so 1.5 times that is the middle of the second one: with a
  // height of 100, y is 150, between 100 and 200. The point is mapped to the scene because
  // mouseClick expects window coordinates.
  const QPointF second = list->mapToScene(QPointF(list->width() / 2, about->spinnerMaxSize() * 1.5));
  QTest::mouseClick(window(), Qt::LeftButton, Qt::NoModifier, second.toPoint());
  // The tap changes the font size of the whole app at once, before anything is saved.
  ASSERT_TRUE(QTest::qWaitFor([&] { return app()->fontSize() == 14; }, 10000));
  EXPECT_EQ(about->selectedIndex(), 1);
  EXPECT_EQ(item("lb_preview")->property("font").value<QFont>().pixelSize(), 14);
  shot(QStringLiteral("settings_preview"));

  // The hardware back key has no action here: no undo, the screen stays.
  QTest::keyClick(window(), Qt::Key_Back);
  // There is no change to wait for when nothing should happen, so pending events are run first to
  // give a wrong reaction the chance to show.
  ASSERT_TRUE(test::ProcessPostedEvents());
  EXPECT_EQ(app()->fontSize(), 14);
  EXPECT_TRUE(find("About") != nullptr);

  click(item("cmd_back"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return onScreen("ScannerHome"); }, 10000));
  EXPECT_EQ(app()->fontSize(), 38);
  // Going back must not leave a stored size behind, or the previewed 14 could return at the next
  // start.
  EXPECT_FALSE(quarvel::files::Exists(lib.storage.PrivateFile("Font.dat")));
}

TEST_F(AppWindow, SettingsSaveStoresTheSizeAndTheHomeScreenShowsAgainWithFreshFigures) {
  start();
  auto* home = qobject_cast<QuarvelHomeView*>(find("QuarvelHomeView"));
  ASSERT_NE(home, nullptr);
  QObject* stack = find("screenStack");
  ASSERT_NE(stack, nullptr);
  // Reads the stack anew at each call, so a later call can be compared with the page remembered
  // here.
  const auto current = [&] { return stack->property("currentItem").value<QObject*>(); };
  QObject* home_page = current();
  ASSERT_NE(home_page, nullptr);
  EXPECT_EQ(text("lb_SpaceDocuments"), QStringLiteral("My Documents 0.00 MB"));

  app()->pushScreen(QStringLiteral("About"));
  EXPECT_TRUE(TransitionsRunning(window()));  // the settings screen slides in
  ASSERT_TRUE(QTest::qWaitFor([&] { return app()->screenActive() && find("About"); }, 10000));
  // A document saved meanwhile: the home screen shows it when it shows again.
  RecordStore store(lib.storage);
  // 3145728 bytes are 3 x 1048576, which the home screen has to show as 3.00 MB. The record goes
  // in through a separate store object, not through the running screens.
  quarvel::test::AddDocument(store, quarvel::test::Doc("1700000000100", "Invoice", "1000000", "3145728"), false);
  // Created only now, so signals from the first showing are not counted.
  QSignalSpy shown_again(home, &QuarvelHomeView::figuresChanged);
  auto* about = qobject_cast<About*>(find("About"));
  about->select(5, 32);
  QQuickItem* save = item("cmd_save");
  ASSERT_NE(save, nullptr);
  click(save);
  // The screen name alone is not enough: the stack may still be sliding, and its current item and
  // depth are read next.
  ASSERT_TRUE(QTest::qWaitFor([&] { return onScreen("ScannerHome") && !stack->property("busy").toBool(); }, 10000));
  EXPECT_EQ(quarvel::test::ReadFile(lib.storage.PrivateFile("Font.dat")), "<row><fontsize==32></row>");
  EXPECT_EQ(app()->fontSize(), 32);
  // The same screen, not one built anew, told once that it shows again.
  EXPECT_EQ(current(), home_page);
  EXPECT_EQ(find("QuarvelHomeView"), home);
  EXPECT_EQ(app()->screenAt(0), home);
  EXPECT_EQ(shown_again.count(), 1);
  EXPECT_EQ(text("lb_SpaceDocuments"), QStringLiteral("My Documents 3.00 MB"));
  // The QML stack and the C++ side each report a depth, and the two must not drift apart.
  EXPECT_EQ(stack->property("depth").toInt(), 1);
  EXPECT_EQ(app()->stackDepth(), 1);

  // Back to the first screen from two screens up: the same home screen again.
  app()->pushScreen(QStringLiteral("About"));
  // Pushed without waiting for the first one to arrive; both must still land, giving depth 3 with
  // the home screen.
  app()->pushScreen(QStringLiteral("About"));
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return stack->property("depth").toInt() == 3 && !stack->property("busy").toBool(); }, 10000));
  app()->popToFirstScreen();
  ASSERT_TRUE(QTest::qWaitFor([&] { return onScreen("ScannerHome") && !stack->property("busy").toBool(); }, 10000));
  EXPECT_EQ(current(), home_page);
  EXPECT_EQ(stack->property("depth").toInt(), 1);
  // Leaving two screens at once adds a single signal, from 1 to 2, not one for each screen
  // removed.
  EXPECT_EQ(shown_again.count(), 2);
}

TEST_F(AppWindow, TheDocumentListShownAgainStartsInTableOrderWithItsSpinnerOnTheFirstEntry) {
  RecordStore store(lib.storage);
  store.Get_Folder_category();
  // Added first, so it leads in table order, while the next document has the higher number and
  // leads when sorted newest first. The two orders therefore differ in their first entry.
  quarvel::test::AddDocument(store, quarvel::test::Doc("1700000000100", "Tax return", "1000000", "1048576"), false);
  quarvel::test::AddDocument(store, quarvel::test::Doc("1700000000200", "Contract", "1000000", "2097152"), false);
  start();
  ASSERT_TRUE(app()->pushScreen(QStringLiteral("Files"), {{"name", "Personal Docs"}, {"iddir", "1000000"}}));
  ASSERT_TRUE(QTest::qWaitFor([&] { return onScreen("FilesListWin"); }, 10000));
  auto* files = qobject_cast<Files*>(find("Files"));
  ASSERT_NE(files, nullptr);
  // Reads the live array at each call. front() needs at least one entry, which the two documents
  // added before the start provide.
  const auto first = [&] { return QString::fromStdString(files->fileArray()->items().front().File_Name); };
  QQuickItem* spinner = item("Sort_List");
  ASSERT_NE(spinner, nullptr);
  spinner->setProperty("currentIndex", 3);  // newest first
  // Proves that the sorting took effect; otherwise the return to table order below would show
  // nothing.
  ASSERT_TRUE(QTest::qWaitFor([&] { return first() == QLatin1String("Contract"); }, 10000));

  ASSERT_TRUE(app()->pushScreen(QStringLiteral("About")));
  ASSERT_TRUE(QTest::qWaitFor([&] { return app()->screenActive() && find("About"); }, 10000));
  app()->popScreen();
  ASSERT_TRUE(QTest::qWaitFor([&] { return onScreen("FilesListWin"); }, 10000));
  EXPECT_EQ(find("Files"), files);
  EXPECT_EQ(files->sortIndex(), 0);
  // The index is held by the screen and shown by the spinner, so both are checked: a spinner left
  // at 3 would contradict the list.
  EXPECT_EQ(spinner->property("currentIndex").toInt(), 0);
  EXPECT_EQ(first(), QStringLiteral("Tax return"));
}

TEST_F(AppWindow, ConfirmedExitWithAdvertsRunsTheAdvertWindow) {
  start(QStringLiteral("test-account"), /*second_start=*/true);
  EXPECT_TRUE(app()->bannerFollowsScreens());
  EXPECT_FALSE(app()->localAds()->adVisible());  // hidden on the home screen
  QTest::keyClick(window(), Qt::Key_Back);
  ASSERT_TRUE(QTest::qWaitFor([&] { return popupOpen("AskToExit"); }, 10000));
  click(item("cmd_exit"));
  // With adverts, the confirmed exit opens this window first instead of ending the app.
  ASSERT_TRUE(QTest::qWaitFor([&] { return popupOpen("ADSHTML"); }, 10000));
  auto* win = qobject_cast<ADSHTML*>(app()->adswin());
  ASSERT_NE(win, nullptr);
  QQuickItem* exit = item("cmd_Exit");
  ASSERT_NE(exit, nullptr);
  EXPECT_EQ(exit->property("text").toString(), QStringLiteral("5"));
  EXPECT_FALSE(exit->isEnabled());
  // Half of the 1080 wide screen.
  EXPECT_NEAR(exit->width(), 540, 0.5);
  EXPECT_EQ(item("adMediumRectangle") != nullptr, true);
  shot(QStringLiteral("advert_window"));

  // A press during the countdown does nothing.
  click(exit);
  EXPECT_EQ(end.count, 0);
  // Shortened only after the press above has been tested; with quick ticks the button might
  // already be enabled by then and the press would end the app.
  win->setTickInterval(10);
  ASSERT_TRUE(QTest::qWaitFor([&] { return exit->isEnabled(); }, 10000));
  EXPECT_EQ(exit->property("text").toString(), QStringLiteral("Exit"));
  click(exit);
  // Read straight after the click without waiting, so the end has to be requested while the click
  // is being handled.
  EXPECT_EQ(end.count, 1);
  EXPECT_FALSE(app()->localAds()->hasAd());
}

TEST_F(AppWindow, SkinsAndIconSet) {
  start();
  // Uses the running app's engine, so the skins are built in the same environment as on the real
  // screens.
  QQmlComponent tab(&runtime->engine());
  tab.setData(
      "import QtQuick\nimport QuarvelApp\nItem { TabButtonSkin { objectName: 't'; iconPath: 'Folder.png'; text: "
      "'Folders' }"
      " MySpinnerListRenderer { objectName: 'r'; width: 10; height: 10 } }",
      QUrl(QStringLiteral("qrc:/QuarvelApp/qml/test.qml")));
  // The root has no parent, so the pointer owns it and its children. create() gives null if the
  // QML has an error, and the message then prints the reason.
  std::unique_ptr<QObject> root(tab.create());
  ASSERT_NE(root, nullptr) << tab.errorString().toStdString();
  QObject* t = root->findChild<QObject*>(QStringLiteral("t"));
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->property("stops").toList().size(), 2);
  EXPECT_EQ(t->property("skinState").toString(), QStringLiteral("up"));
  auto* icon = t->findChild<QObject*>(QStringLiteral("iconDisplay"));
  // The bare file name from iconPath has been resolved to the density folder of this device.
  EXPECT_EQ(icon->property("source").toUrl(), QUrl(QStringLiteral("qrc:/QuarvelApp/assets/400/Folder.png")));
  t->setProperty("enabled", false);
  EXPECT_EQ(t->property("opacity").toDouble(), 0.5);

  // Every icon exists in the four density folders, larger for a denser screen.
  QDir svgs(QStringLiteral(":/QuarvelApp/assets/100"));
  // The folder 100 sets the list of names that the other folders are checked against.
  const QStringList names = svgs.entryList({QStringLiteral("*.png")});
  // An empty listing would let the loop below pass without checking anything; these names rule
  // that out.
  for (auto required : {"Folder.png", "Next.png", "Photo_Scanner.png", "Settings.png", "Back.png"})
    EXPECT_TRUE(names.contains(QLatin1String(required))) << required;
  for (const QString& name : names) {
    // Starts at 0 for each icon and then requires strict growth: widths 10, 20, 30, 40 pass, while
    // 10, 20, 20 fail at the third folder.
    int last = 0;
    for (auto folder : {"100", "200", "300", "400"}) {
      const QImage img(QStringLiteral(":/QuarvelApp/assets/%1/%2").arg(QLatin1String(folder), name));
      ASSERT_FALSE(img.isNull()) << folder << "/" << name.toStdString();
      EXPECT_GT(img.width(), last) << folder << "/" << name.toStdString();
      last = img.width();
    }
  }
  EXPECT_FALSE(QImage(QStringLiteral(":/QuarvelApp/assets/splash/Splash_2x.png")).isNull());
}

}  // namespace
}  // namespace quarvel::app
