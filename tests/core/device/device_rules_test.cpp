/*
 * Pins what the density, skin, home figure and settings rules answer for fixed inputs. Each test
 * passes literals to plain functions and compares the results, mostly row by row from a local
 * table. The tests share no state and can run in any order. A changed threshold, colour or label
 * has to be changed here too.
 */
#include <gtest/gtest.h>

#include "device/density.hpp"
#include "device/device.hpp"
#include "device/home_figures.hpp"
#include "device/settings.hpp"
#include "navigation/adverts.hpp"
#include "navigation/navigation.hpp"
#include "test_support.hpp"

namespace quarvel::device {
namespace {

// The rows sit on both sides of the density steps: 199 and 200, 279 and 280, 379 and 380. Within a
// band the longer side picks the folder, so at 240 dpi 1280 gives assets/200/, 1920 gives
// assets/300/ and 2560 gives assets/400/. At 380 and above even 320x240 gets assets/400/.
TEST(ShellDensity, RuleForEveryBand) {
  struct Case {
    double dpi;
    int w, h;
    std::string_view folder;
    int padding;
  } cases[] = {
      {160, 800, 480, "assets/200/", 10},   {160, 480, 320, "assets/100/", 5},    {199, 700, 400, "assets/100/", 5},
      {240, 1920, 1200, "assets/300/", 15}, {240, 2560, 1600, "assets/400/", 15}, {240, 1280, 800, "assets/200/", 7},
      {200, 1500, 900, "assets/200/", 7},   {279, 2000, 1200, "assets/300/", 15}, {320, 1920, 1080, "assets/300/", 10},
      {320, 2560, 1440, "assets/400/", 15}, {280, 2000, 1000, "assets/300/", 10}, {379, 2001, 1000, "assets/400/", 15},
      {380, 320, 240, "assets/400/", 15},   {480, 1080, 1920, "assets/400/", 15}, {480, 5000, 5000, "assets/400/", 15},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DensityRule(c.dpi, std::max(c.w, c.h)), (DensityChoice{c.folder, c.padding}))
        << c.dpi << " " << c.w << "x" << c.h;
  }
}

// The variants part in two rows, 240 dpi with 1920 and with 2000, where FolderManagement stays on
// assets/200/ while the standard rule has moved to assets/300/.
TEST(ShellDensity, FolderManagementHasNoMiddleStepAt200To279) {
  struct Case {
    double dpi;
    int res;
    std::string_view standard, manage;
  } cases[] = {
      {240, 1920, "assets/300/", "assets/200/"}, {240, 2000, "assets/300/", "assets/200/"},
      {240, 1280, "assets/200/", "assets/200/"}, {240, 2560, "assets/400/", "assets/400/"},
      {320, 1920, "assets/300/", "assets/300/"}, {160, 800, "assets/200/", "assets/200/"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DensityRule(c.dpi, c.res).folder, c.standard) << c.dpi << " " << c.res;
    EXPECT_EQ(DensityRule(c.dpi, c.res, DensityVariant::FolderManagement).folder, c.manage) << c.dpi << " " << c.res;
  }
  EXPECT_EQ(SkinIconPath("Folder.png", DensityRule(240, 1920, DensityVariant::FolderManagement).folder),
            "assets/200/Folder.png");
  EXPECT_EQ(SkinIconPath("Folder.png", DensityRule(240, 1920).folder), "assets/300/Folder.png");
}

TEST(ShellSkins, IconPathAndStateTables) {
  EXPECT_EQ(SkinIconPath("Next.png", "assets/100/"), "assets/100/Next.png");
  for (auto folder : {"assets/100/", "assets/400/"})
    EXPECT_EQ(SkinIconPath("qrc:/x/assets/200/Next.png", folder), "qrc:/x/assets/200/Next.png");
  EXPECT_EQ(SkinIconPath("", "assets/300/"), "");

  // Precedence of the three flags: a false first one gives Disabled whatever the others say, then
  // the second gives Down before the third can give Over.
  EXPECT_EQ(SkinStateOf(false, true, true), SkinState::Disabled);
  EXPECT_EQ(SkinStateOf(true, true, true), SkinState::Down);
  EXPECT_EQ(SkinStateOf(true, false, true), SkinState::Over);
  EXPECT_EQ(SkinStateOf(true, false, false), SkinState::Up);

  using V = std::vector<std::uint32_t>;
  for (auto kind : {SkinKind::ButtonSkin, SkinKind::ActionBarButton}) {
    EXPECT_EQ(SkinStops(kind, SkinState::Over), (V{0x9FA0A1, 0xBBBDBD, 0x9FA0A1}));
    EXPECT_EQ(SkinStops(kind, SkinState::Down), (V{0x929496, 0xAAAAAA, 0x929496}));
    EXPECT_EQ(SkinStops(kind, SkinState::Up).size(), 3u);
    // Disabled has no colours of its own; it borrows those of Up, and the 0.5 opacity below sets
    // it apart.
    EXPECT_EQ(SkinStops(kind, SkinState::Disabled), SkinStops(kind, SkinState::Up));
  }
  EXPECT_EQ(SkinStops(SkinKind::TabButtonSkin, SkinState::Over), (V{0x9FA0A1, 0xBBBDBD}));
  EXPECT_EQ(SkinStops(SkinKind::TabButtonSkin, SkinState::Down), (V{0x929496, 0xAAAAAA}));
  EXPECT_EQ(SkinStops(SkinKind::TabButtonSkin, SkinState::Up).size(), 2u);
  EXPECT_EQ(SkinOpacity(SkinState::Disabled), 0.5);
  EXPECT_EQ(SkinOpacity(SkinState::Down), 1.0);
}

TEST(ShellSkins, ActionBarStatesFromItsAreas) {
  struct Case {
    bool content, nav, action;
    std::string_view state;
  } cases[] = {
      {true, true, true, "titleContentWithActionAndNavigation"},
      {true, true, false, "titleContentWithNavigation"},
      {true, false, true, "titleContentWithAction"},
      {true, false, false, "titleContent"},
      {false, true, true, "titleWithActionAndNavigation"},
      {false, true, false, "titleWithNavigation"},
      {false, false, true, "titleWithAction"},
      {false, false, false, "title"},
  };
  for (const auto& c : cases) EXPECT_EQ(ActionBarState(c.content, c.nav, c.action), c.state);
  EXPECT_EQ(SplashPicture(160), "Splash.png");
  EXPECT_EQ(SplashPicture(480), "Splash_2x.png");
}

TEST(ShellHomeFigures, ShareLabelRules) {
  struct Case {
    double used, free;
    std::int64_t p;
    std::string label;
  } cases[] = {
      {0, 5000, 0, "0 %"},        {10, 5000, 0, " <0.1 %"},  // 0.2 %
      {49.9, 5000, 0, " <0.1 %"},                            // just under 1 %
      {50, 5000, 1, "1 %"},       {2500, 5000, 50, "50 %"},
      {7500, 5000, 150, "150 %"}, {10, 0, 0, " <0.1 %"},  // no free space: the share counts as 0
      {0, 0, 0, "0 %"},
  };
  for (const auto& c : cases) {
    // The share is used over free, not over the total, so 7500 against 5000 is 150 %. Fractions
    // are dropped: 49.9 against 5000 is 0.998 % and becomes 0.
    const auto p = UsedSharePercent(c.used, c.free);
    EXPECT_EQ(p, c.p) << c.used << "/" << c.free;
    // The label needs the used amount as well, because a share of 0 covers two cases: nothing used
    // reads "0 %", a little used reads " <0.1 %" with a leading space.
    EXPECT_EQ(UsedShareLabel(p, c.used), c.label) << c.used << "/" << c.free;
  }
  // The share works out at 1e20 percent, above the roughly 9.2e18 that a std::int64_t can hold;
  // just the sign is checked.
  EXPECT_GT(UsedSharePercent(1e6, 1e-12), 0);  // huge but finite shares do not overflow
  EXPECT_DOUBLE_EQ(BytesToMegabytes(3 * 1024 * 1024), 3.0);
}

// The limits differ by one: a preview or a save accepts 10, while an undo needs 11. A save also
// needs an index above 0, so index 0 or -1 stores nothing even with the usable size 38.
TEST(ShellSettings, PreviewSaveUndoAndShareText) {
  EXPECT_EQ(PreviewSize(std::nullopt), std::nullopt);
  EXPECT_EQ(PreviewSize(9), std::nullopt);
  EXPECT_EQ(PreviewSize(10), 10);
  EXPECT_EQ(PreviewSize(38), 38);

  struct Save {
    int index, val;
    std::optional<int> stored;
  } saves[] = {{-1, 38, std::nullopt}, {0, 38, std::nullopt}, {1, 9, std::nullopt}, {1, 10, 10}, {4, 32, 32}};
  for (const auto& s : saves) EXPECT_EQ(SaveSize(s.index, s.val), s.stored) << s.index << " " << s.val;

  EXPECT_EQ(UndoSize(10), std::nullopt);
  EXPECT_EQ(UndoSize(0), std::nullopt);
  EXPECT_EQ(UndoSize(11), 11);

  EXPECT_EQ(ShareText("https://apps.example.org/"),
            "Powerful Scanner and Document Management App to try! https://apps.example.org/ ");
}

TEST(ShellDevice, ParsesTheDeviceFlag) {
  EXPECT_EQ(ParseDeviceSpec("1080x1920@480"), (DeviceSpec{1080, 1920, 480}));
  EXPECT_EQ(ParseDeviceSpec("2048x1536@264"), (DeviceSpec{2048, 1536, 264}));
  for (auto bad : {"", "1080x1920", "1080@480", "x@", "1080x1920@", "10x1920@480", "1080x1920@4800", "1080X1920@480",
                   "1080x1920@480dpi", "-1080x1920@480", "1080x1920@48@0", "99999999x1@1"}) {
    // Declared inside the loop so that a reason left by one bad text cannot satisfy the check for
    // the next.
    std::string why;
    EXPECT_EQ(ParseDeviceSpec(bad, &why), std::nullopt) << bad;
    EXPECT_FALSE(why.empty()) << bad;
  }
}

}  // namespace
}  // namespace quarvel::device
