// The advert flow with the local advert service: first and second start, the banner rule,
// the exit with the advert window, its countdown, and a failing service.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "app_fixture.hpp"
#include "screens/adshtml.hpp"
#include "store/files.hpp"

namespace quarvel::app {
namespace {

using test::MakeApp;
// Starts an app on a temporary library, walks it through start-up, screen changes and the exit,
// and reads the outcome from the advert service, the marker file and signal spies. The account id
// handed to MakeApp decides whether there is a local service; without one localAds() is null. A
// start is the call of creationCompleteHandler, and the ads.txt it writes in private storage is
// what a later start on the same library finds. Tests that reach the exit attach an EndCounter
// first, so that ending the process becomes a number to check.
const QString kAccount = QStringLiteral("test-account");

// The kind is part of the test because the same service also shows the exit window's
// MediumRectangle, which must not count as a banner. Without a service the answer is false.
bool BannerVisible(Quarvel& app) {
  auto* ads = app.localAds();
  return ads && ads->hasAd() && ads->kind() == AdService::Kind::SmartBanner && ads->adVisible();
}

TEST(Adverts, FirstStartWritesTheMarkerAndShowsNoBanner) {
  quarvel::test::TempLibrary lib;
  auto app = MakeApp(lib.storage, test::Device(1080, 1920, 480), kAccount);
  ASSERT_TRUE(app->adsAvailable());
  app->creationCompleteHandler(nullptr);
  EXPECT_EQ(quarvel::test::ReadFile(lib.storage.PrivateFile("ads.txt")), "ok");
  auto* ads = app->localAds();
  ASSERT_NE(ads, nullptr);
  EXPECT_EQ(ads->accountId(), kAccount);
  // Set up and hidden at once: a banner at the top, 60 % of the stage down.
  EXPECT_TRUE(ads->hasAd());
  EXPECT_EQ(ads->kind(), AdService::Kind::SmartBanner);
  EXPECT_EQ(ads->hAlign(), AdService::HAlign::Center);
  EXPECT_EQ(ads->vAlign(), AdService::VAlign::Top);
  EXPECT_DOUBLE_EQ(ads->offsetX(), 0);
  // 0.6 × 1920 = 1152 on this stage.
  EXPECT_DOUBLE_EQ(ads->offsetY(), 1152);
  EXPECT_FALSE(app->bannerFollowsScreens());
  QObject screen;
  // The first three of these names bring the banner up from the second start on; on a first start
  // they must leave it hidden.
  for (auto name : {"DocumentsWin", "FilesListWin", "FileViewWin", "ScannerHome"}) {
    app->screenActivated(&screen, QString::fromLatin1(name));
    EXPECT_FALSE(BannerVisible(*app)) << name;
  }
}

TEST(Adverts, FromTheSecondStartTheBannerFollowsTheScreens) {
  quarvel::test::TempLibrary lib;
  // This app is a temporary, gone at the end of the statement. The files under lib.storage outlive
  // it and make the next app a second start.
  MakeApp(lib.storage, test::Device(1080, 1920, 480), kAccount)->creationCompleteHandler(nullptr);
  auto app = MakeApp(lib.storage, test::Device(1080, 1920, 480), kAccount);
  app->creationCompleteHandler(nullptr);
  EXPECT_TRUE(app->bannerFollowsScreens());
  struct Case {
    const char* name;
    bool shown;
  } cases[] = {
      {"DocumentsWin", true},       {"ScannerHome", false}, {"FilesListWin", true},
      {"ManageWin", false},         {"FileViewWin", true},  {"", false},
      {"SaveToDatabaseWin", false},
  };
  // Each screen change is a new screen object; the rule runs once the change completed.
  std::vector<std::unique_ptr<QObject>> screens;
  for (const auto& c : cases) {
    // The vector keeps earlier screens alive, so that no later one can get the address of a freed
    // one and pass for the same screen.
    screens.push_back(std::make_unique<QObject>());
    app->screenActivated(screens.back().get(), QString::fromLatin1(c.name));
    // The first six cases flip between shown and hidden, so a rule that did not run would leave
    // the previous state and fail here.
    EXPECT_EQ(BannerVisible(*app), c.shown) << c.name;
  }
  EXPECT_EQ(quarvel::test::ReadFile(lib.storage.PrivateFile("ads.txt")), "ok");
}

TEST(Adverts, NoServiceMeansNoMarkerNoBannerAndAnImmediateExit) {
  quarvel::test::TempLibrary lib;
  auto app = MakeApp(lib.storage);
  test::EndCounter end;
  end.attach(*app);
  QSignalSpy windows(app.get(), &Quarvel::adsWindowRequested);
  app->creationCompleteHandler(nullptr);
  EXPECT_FALSE(quarvel::files::Exists(lib.storage.PrivateFile("ads.txt")));
  EXPECT_EQ(app->localAds(), nullptr);
  app->AskToExit_Close(QVariantList{99});
  EXPECT_EQ(end.count, 1);
  EXPECT_EQ(windows.count(), 0);
}

TEST(Adverts, ConfirmedExitDestroysTheBannerAndOpensOneAdvertWindow) {
  quarvel::test::TempLibrary lib;
  auto app = MakeApp(lib.storage, test::Device(1080, 1920, 480), kAccount);
  test::EndCounter end;
  end.attach(*app);
  app->creationCompleteHandler(nullptr);
  QSignalSpy windows(app.get(), &Quarvel::adsWindowRequested);

  // With 0 the app stays as it is, banner included; 99 goes through with the exit.
  app->AskToExit_Close(QVariantList{0});
  EXPECT_EQ(windows.count(), 0);
  EXPECT_TRUE(app->localAds()->hasAd());

  app->AskToExit_Close(QVariantList{99});
  // The window shows its own advert from windowBuilt, which this test does not call, so no advert
  // is left once the banner is destroyed.
  EXPECT_FALSE(app->localAds()->hasAd());
  ASSERT_EQ(windows.count(), 1);
  EXPECT_NE(app->adswin(), nullptr);
  EXPECT_EQ(end.count, 0);  // the window ends the process, later

  // A second request while the window is open is ignored.
  QObject* first = app->adswin();
  app->ADSHTML_Open();
  app->AskToExit_Close(QVariantList{99});
  EXPECT_EQ(windows.count(), 1);
  EXPECT_EQ(app->adswin(), first);

  app->ADSHTML_Close();
  EXPECT_EQ(app->adswin(), nullptr);
}

TEST(Adverts, WindowCountsDownFiveSecondsOnItsTimerThenExits) {
  quarvel::test::TempLibrary lib;
  auto app = MakeApp(lib.storage, test::Device(1080, 1920, 480), kAccount);
  test::EndCounter end;
  end.attach(*app);
  app->creationCompleteHandler(nullptr);
  app->localAds()->setReceiveDelay(5);
  app->ADSHTML_Open();
  auto* win = qobject_cast<ADSHTML*>(app->adswin());
  ASSERT_NE(win, nullptr);
  // Short ticks bring the five steps well inside the 5000 ms wait below.
  win->setTickInterval(15);

  EXPECT_EQ(win->exitLabel(), QStringLiteral("5"));
  EXPECT_FALSE(win->exitEnabled());
  EXPECT_EQ(win->lbText(), ADSHTML::kWaitingText);

  // countChanged reports changes and not the start value, so the first entry is put in by hand:
  // one plus five ticks gives the six expected pairs.
  std::vector<std::pair<QString, bool>> seen{{win->exitLabel(), win->exitEnabled()}};
  QObject::connect(win, &ADSHTML::countChanged, [&] { seen.emplace_back(win->exitLabel(), win->exitEnabled()); });
  win->windowBuilt();
  auto* ads = app->localAds();
  EXPECT_TRUE(ads->hasAd());
  EXPECT_EQ(ads->kind(), AdService::Kind::MediumRectangle);
  EXPECT_EQ(ads->hAlign(), AdService::HAlign::Center);
  EXPECT_EQ(ads->vAlign(), AdService::VAlign::Center);
  EXPECT_TRUE(ads->adVisible());

  ASSERT_TRUE(QTest::qWaitFor([&] { return win->exitEnabled(); }, 5000));
  EXPECT_TRUE(QTest::qWaitFor([&] { return win->lbText().isEmpty(); }, 2000));
  // The timer fired five times and stopped: no tick comes after.
  EXPECT_TRUE(QTest::qWaitFor([&] { return !win->timerActive(); }, 2000));
  // A change still queued would reach the list before the comparison and make it too long.
  ASSERT_TRUE(test::ProcessPostedEvents());
  const std::vector<std::pair<QString, bool>> expected{{"5", false}, {"4", false}, {"3", false},
                                                       {"2", false}, {"1", false}, {"Exit", true}};
  EXPECT_EQ(seen, expected);
  EXPECT_FALSE(win->timerActive());
  EXPECT_EQ(win->numCount(), 0);
  // Reaching zero just enables the button. The process ends through ExitWin, and a second ExitWin
  // must not end it again.
  EXPECT_EQ(end.count, 0);

  win->ExitWin();
  EXPECT_EQ(end.count, 1);
  EXPECT_FALSE(ads->hasAd());
  win->ExitWin();
  EXPECT_EQ(end.count, 1);
}

// A service that fails as soon as an advert is to be shown.
class FailingAdService : public AdService {
 public:
  bool isAvailable() const override { return true; }
  bool initialise(const QString&) override { return true; }
  // The start-up banner succeeds and the window's MediumRectangle fails, which puts the error into
  // windowBuilt and not into the start.
  bool showAd(Kind kind, HAlign, VAlign, double, double) override { return kind == Kind::SmartBanner; }
  bool setVisible(bool) override { return true; }
  bool destroyAd() override {
    ++destroyed;
    return true;
  }
  int destroyed = 0;
};

TEST(Adverts, AnErrorWhileTheWindowShowsItsAdvertEndsTheProcessAtOnce) {
  quarvel::test::TempLibrary lib;
  auto app = MakeApp(lib.storage, test::Device(1080, 1920, 480), kAccount);
  auto failing = std::make_unique<FailingAdService>();
  // The raw pointer is taken before the move: afterwards the app owns the service, and the test
  // still needs its counter.
  FailingAdService* service = failing.get();
  // Replaces the service MakeApp installed. It has to happen before creationCompleteHandler, so
  // that the start-up banner is already counted here.
  app->setAdService(std::move(failing));
  test::EndCounter end;
  end.attach(*app);
  app->creationCompleteHandler(nullptr);
  app->AskToExit_Close(QVariantList{99});
  auto* win = qobject_cast<ADSHTML*>(app->adswin());
  ASSERT_NE(win, nullptr);
  win->windowBuilt();
  // No event loop runs in between: the failure ends the process inside windowBuilt, without a
  // countdown.
  EXPECT_EQ(end.count, 1);
  EXPECT_FALSE(win->timerActive());
  EXPECT_EQ(service->destroyed, 2);  // the banner at the exit, the window's advert in ExitWin
}

}  // namespace
}  // namespace quarvel::app
