/*
 * Checks the shell's rules that hang on a screen's name, namely what the back key does and where
 * the banner shows, then the advert's marker file and exit countdown. The name rules are plain
 * lookups, while the marker lives in storage and the countdown in its object, so for those two the
 * order of calls matters.
 */
#include <gtest/gtest.h>

#include "device/density.hpp"
#include "device/device.hpp"
#include "device/home_figures.hpp"
#include "device/settings.hpp"
#include "navigation/adverts.hpp"
#include "navigation/navigation.hpp"
#include "test_support.hpp"

namespace quarvel::navigation {
namespace {

// No name and an empty name differ: the first returns home, the second does nothing. Names match
// in their exact case.
TEST(ShellBackKey, PolicyPerScreenName) {
  struct Case {
    std::optional<std::string_view> name;
    BackAction action;
  } cases[] = {
      {std::nullopt, BackAction::ReturnHome},
      {"ScannerHome", BackAction::AskToExit},
      {"DocumentsWin", BackAction::ReturnHome},
      {"SaveToDatabaseWin", BackAction::ReturnHome},
      {"ManageWin", BackAction::ReturnHome},
      {"FilesListWin", BackAction::None},
      {"FileViewWin", BackAction::None},
      {"PaperOnePageScanWin", BackAction::None},
      {"PaperMultiPageScanWin", BackAction::None},
      {"PhotoOnePageScanWin", BackAction::None},
      {"", BackAction::None},  // the settings screen keeps a name of no entry
      {"scannerhome", BackAction::None},
  };
  for (const auto& c : cases) EXPECT_EQ(BackKeyAction(c.name), c.action) << (c.name ? *c.name : "<none>");
}

TEST(ShellBanner, ShownOnlyOnTheLibraryScreens) {
  for (auto name : {"FilesListWin", "DocumentsWin", "FileViewWin"}) EXPECT_TRUE(BannerShownOn(name)) << name;
  for (auto name : {"ScannerHome", "ManageWin", "SaveToDatabaseWin", "PaperOnePageScanWin", "", "About"})
    EXPECT_FALSE(BannerShownOn(name)) << name;
  // The offset is 0.6 of the height: 1920 * 0.6 = 1152.
  EXPECT_DOUBLE_EQ(BannerOffsetY(1920), 1152);
}

TEST(ShellAdverts, MarkerIsWrittenOnceOnTheFirstStart) {
  test::TempLibrary lib;
  // The first call answers and writes the marker in one step, so asking again changes the answer
  // to true.
  EXPECT_FALSE(AdsMarkerSeenBefore(lib.storage));
  EXPECT_EQ(test::ReadFile(lib.storage.PrivateFile("ads.txt")), "ok");
  EXPECT_TRUE(AdsMarkerSeenBefore(lib.storage));
  EXPECT_TRUE(AdsMarkerSeenBefore(lib.storage));
  EXPECT_EQ(test::ReadFile(lib.storage.PrivateFile("ads.txt")), "ok");
}

TEST(ShellAdverts, CountdownShowsFiveToOneThenExit) {
  ExitCountdown c;
  // The label is taken before the first tick, so five ticks give six labels; the exit is enabled
  // only at the last.
  std::vector<std::string> labels{c.Label()};
  std::vector<bool> enabled{c.ExitEnabled()};
  for (int i = 0; i < 5; ++i) {
    c.Tick();
    labels.push_back(c.Label());
    enabled.push_back(c.ExitEnabled());
  }
  EXPECT_EQ(labels, (std::vector<std::string>{"5", "4", "3", "2", "1", "Exit"}));
  EXPECT_EQ(enabled, (std::vector<bool>{false, false, false, false, false, true}));
}

}  // namespace
}  // namespace quarvel::navigation
