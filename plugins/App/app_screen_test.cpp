// What a user sees of App's window: every control inside it, apart and whole, its captions
// drawn, in both languages (and, run again by CTest, at 192 dpi).
#include <gtest/gtest.h>

#include "plugin_shell/plugin_screen_testing.h"
#include "plugins/App/app_dialog.h"

namespace volmira::app {
namespace {

using volmira::testing::FormatFailures;

TEST(AppScreenCheck, MainWindowInBothLanguages) {
  volmira::testing::ScreenCheckOptions options;
  const auto failures = plugin::testing::CheckInBothLanguages<CDlg>("App", options);
  EXPECT_TRUE(failures.empty()) << FormatFailures(failures);
}

}  // namespace
}  // namespace volmira::app
