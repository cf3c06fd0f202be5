// The start-up's theme by the Ctrl key and the wait for the left button after the dialog.
#include "plugin_shell/plugin_app.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "controls/theme.h"
#include "platform/files_testing.h"
#include "platform/key_state.h"

namespace volmira::plugin {
namespace {

// PrepareInstance reads Ctrl at the moment it runs, so the key is set before each call. Light
// needs both the program's consent and the key.
TEST(PluginStartUp, CtrlAtStartGivesTheLightThemeWhereTheProgramAllowsIt) {
  platform::ScopedTempFolder folder("start");
  const auto writable = [](const std::string&) { return true; };
  struct Case {
    bool themeByCtrl, ctrl;
    unsigned background;
  } cases[] = {{true, true, kLightBackground},
               {true, false, kDarkBackground},
               {false, true, kDarkBackground}};
  for (const Case& c : cases) {
    platform::SetKeyDown(platform::kVkControl, c.ctrl);
    PluginStart start;
    start.themeByCtrl = c.themeByCtrl;
    PrepareInstance(folder.path(), "quietra", folder.path(), start, writable);
    EXPECT_EQ(WindowBackgroundColor, c.background) << c.themeByCtrl << c.ctrl;
    EXPECT_EQ(IsLightTheme(), c.background == kLightBackground);
  }
  // The last case leaves Ctrl held in shared state, which a later start-up would read.
  platform::ClearKeyState();
}

TEST(PluginStartUp, WaitsForTheLeftButtonAtMostThreeSeconds) {
  using Clock = std::chrono::steady_clock;
  auto start = Clock::now();
  WaitForButtonRelease();
  const auto released = Clock::now() - start;
  // The wait sleeps before its first look at the button, so even a free button costs one 100 ms
  // step.
  EXPECT_GE(released, std::chrono::milliseconds(95));
  EXPECT_LT(released, std::chrono::milliseconds(1000));

  platform::SetKeyDown(platform::kVkLButton, true);
  // Looks at about 100, 200, 300 and 400 ms find the button held and the one near 500 ms finds it
  // free. The 2500 ms bound lies below the 30-step limit, so the release must have ended the wait.
  std::thread release([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(450));
    platform::SetKeyDown(platform::kVkLButton, false);
  });
  start = Clock::now();
  WaitForButtonRelease();
  const auto held = Clock::now() - start;
  release.join();
  EXPECT_GE(held, std::chrono::milliseconds(440));
  EXPECT_LT(held, std::chrono::milliseconds(2500));
  platform::ClearKeyState();
}

}  // namespace
}  // namespace volmira::plugin
