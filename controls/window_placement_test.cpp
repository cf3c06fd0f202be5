#include "controls/window_placement.h"

#include <gtest/gtest.h>

#include <QWidget>

#include "platform/files_testing.h"
#include "platform/messages.h"
#include "platform/profile.h"
#include "platform/screens.h"
#include "platform/window.h"

namespace volmira {
namespace {

using platform::Rect;

TEST(WindowPlacement, SectionNamesTheMonitorArrangement) {
  EXPECT_EQ(PlacementSection({0, 0, 1920, 1080}), "(0,0)-(1920,1080)");
  EXPECT_EQ(PlacementSection({-1280, -200, 1920, 1080}), "(-1280,-200)-(1920,1080)");
}

TEST(WindowPlacement, SavedTopIsPulledOntoTheScreen) {
  struct Case {
    Rect window, screen;
    const char* value;
  } cases[] = {
      {{100, -50, 900, 550}, {0, 0, 1920, 1080}, "100 0 800 600"},
      {{100, 700, 900, 1300}, {0, 0, 1920, 1080}, "100 480 800 600"},
      {{-300, 10, 200, 210}, {0, 0, 1920, 1080}, "-300 10 500 200"},  // left not adjusted
      {{0, 0, 800, 1200}, {0, 0, 1920, 1080}, "0 -120 800 1200"},     // taller than the screen
      {{-1000, -100, -500, 300}, {-1280, -200, 1920, 1080}, "-1000 -100 500 400"},
  };
  for (const Case& c : cases) EXPECT_EQ(PlacementValue(c.window, c.screen), c.value);
  // A framed window keeps its client size; its frame's height pulls the top up.
  EXPECT_EQ(PlacementValue({100, 700, 902, 1325}, {0, 0, 1920, 1080}, 800, 600), "100 455 800 600");
  EXPECT_EQ(PlacementValue({100, -50, 902, 575}, {0, 0, 1920, 1080}, 800, 600), "100 0 800 600");
}

TEST(WindowPlacement, RestoredPerMonitorArrangement) {
  const Rect one{0, 0, 1920, 1080};
  const Rect two{-1280, 0, 1920, 1080};  // a second monitor on the left
  struct Case {
    const char* name;
    const char* stored;
    const char* defaultText;
    Rect screen;
    Placement expected;
  } cases[] = {
      {"as stored", "100 200 800 600", "10 20 300 400", one, {100, 200, 800, 600, false}},
      {"at 0,0 goes to 0,1", "0 0 800 600", "10 20 300 400", one, {0, 1, 800, 600, false}},
      {"bottom pulled up", "100 700 800 600", "10 20 300 400", one, {100, 480, 800, 600, false}},
      {"taller than the screen", "10 -120 800 1200", "10 20 300 400", one,
       {10, 0, 800, 1200, false}},
      {"left pulled in", "-300 10 500 200", "10 20 300 400", one, {0, 10, 500, 200, false}},
      {"wholly right of the screen", "2000 10 500 200", "10 20 300 400", one,
       {10, 20, 300, 400, false}},
      {"wholly above", "10 -900 500 200", "10 20 300 400", one, {10, 20, 300, 400, false}},
      {"on the left monitor", "-1000 100 500 400", "10 20 300 400", two,
       {-1000, 100, 500, 400, false}},
      {"position only keeps the size", "50 60", "5 6", one, {50, 60, 640, 480, true}},
      {"position only, outside", "5000 60", "5 6", one, {5, 6, 0, 0, true}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(RestoredPlacement(c.stored, c.defaultText, 640, 480, c.screen), c.expected)
        << c.name;
}

TEST(WindowPlacement, PositionOnlyTakesTheResizableFrameAwayAndFourNumbersGiveItBack) {
  platform::ScopedTempFolder temp("placement");
  const std::string previous = platform::ApplicationProfile();
  platform::SetApplicationProfile(temp.path() + "/settings.ini");
  platform::Window panel;
  ASSERT_TRUE(panel.CreateTopLevel(nullptr, "panel", Rect{40, 50, 340, 250},
                                   platform::kWsPopup | platform::kWsThickFrame));
  auto resizable = [&] {
    return panel.Widget()->minimumSize() != panel.Widget()->maximumSize();
  };
  ASSERT_TRUE(resizable());

  RestoreWindowPlacement(&panel, "Panel", "60 70");
  EXPECT_FALSE(resizable());
  EXPECT_EQ(panel.Style() & platform::kWsThickFrame, 0u);
  EXPECT_EQ(panel.GetClientRect(), (Rect{0, 0, 300, 200}));  // keeps its size
  panel.MoveWindow(Rect{60, 70, 460, 370}, false);  // the program may still resize it
  EXPECT_EQ(panel.GetClientRect(), (Rect{0, 0, 400, 300}));
  EXPECT_FALSE(resizable());

  RestoreWindowPlacement(&panel, "Panel", "60 70 320 240");
  EXPECT_TRUE(resizable());
  EXPECT_NE(panel.Style() & platform::kWsThickFrame, 0u);
  EXPECT_EQ(panel.GetClientRect(), (Rect{0, 0, 320, 240}));
  panel.DestroyWindow();
  platform::ProcessPendingMessages();
  platform::SetApplicationProfile(previous);
}

// Placements are written and read in the screen's device pixels, also where Qt scales the
// windows (run at 192 dpi as well): the settings file holds what it holds on any desktop.
TEST(WindowPlacement, StoredInDevicePixels) {
  platform::ScopedTempFolder temp("placement");
  const std::string previous = platform::ApplicationProfile();
  const std::string ini = temp.path() + "/settings.ini";
  platform::SetApplicationProfile(ini);
  platform::Window panel;
  ASSERT_TRUE(panel.CreateTopLevel(nullptr, "panel", Rect{40, 50, 240, 150}, platform::kWsPopup));
  const int r = static_cast<int>(panel.PixelRatio() + 0.5);
  const Rect v = platform::VirtualScreenRect();
  const std::string section = PlacementSection(Rect{v.left, v.top, v.left + v.Width() * r, v.top + v.Height() * r});
  SaveWindowPlacement(&panel, "Panel");
  EXPECT_EQ(platform::GetProfileString(section, "Panel", ""),
            std::to_string(40 * r) + " " + std::to_string(50 * r) + " " + std::to_string(200 * r) + " " +
                std::to_string(100 * r));

  platform::WriteProfileString(section, "Panel", "60 40 200 100");
  RestoreWindowPlacement(&panel, "Panel", "10 10 100 50");
  EXPECT_EQ(panel.GetWindowRect(), (Rect{60 / r, 40 / r, 60 / r + 200 / r, 40 / r + 100 / r}));
  // A default's corner is in device pixels, its size in the window's own.
  RestoreWindowPlacement(&panel, "Other", "100 80 150 60");
  EXPECT_EQ(panel.GetWindowRect(), (Rect{100 / r, 80 / r, 100 / r + 150, 80 / r + 60}));
  panel.DestroyWindow();
  platform::ProcessPendingMessages();
  platform::SetApplicationProfile(previous);
}

// A default or restored placement comes whole into the work area of its screen: the main
// window's default at 192 dpi on a 1200-pixel-high screen is made as high as the screen, a
// window hanging off an edge is moved in, a position-only panel keeps its size.
TEST(WindowPlacement, APlacementIsFittedIntoTheWorkAreaOfItsScreen) {
  const Rect work{0, 0, 1920, 1200}, second{1920, 0, 3840, 1160};
  struct Case {
    Placement placement;
    Rect area;
    platform::Size frame;
    Placement expected;
  } cases[] = {
      {{100, 1, 1733, 2213, false}, work, {0, 0}, {100, 0, 1733, 1200, false}},
      {{100, 1, 1733, 2213, false}, work, {2, 24}, {100, 0, 1733, 1176, false}},
      {{100, 100, 866, 1106, false}, work, {0, 0}, {100, 94, 866, 1106, false}},
      {{1800, 50, 300, 200, true}, work, {0, 0}, {1620, 50, 300, 200, true}},
      {{4000, 1000, 300, 400, true}, second, {0, 0}, {3540, 760, 300, 400, true}},
      {{0, 1, 400, 300, false}, work, {0, 0}, {0, 1, 400, 300, false}},
      {{500, 500, 400, 300, false}, Rect{}, {0, 0}, {500, 500, 400, 300, false}},  // no screen known
  };
  for (const Case& c : cases)
    EXPECT_EQ(FitIntoWorkArea(c.placement, c.area, c.frame), c.expected)
        << c.placement.x << " " << c.placement.y << " " << c.placement.width << "x" << c.placement.height;
}

}  // namespace
}  // namespace volmira
