// What a user sees of sorvel's window: every control inside it, apart and whole, its captions
// drawn, in both languages (and, run again by CTest, at 192 dpi).
#include <gtest/gtest.h>

#include "plugin_shell/plugin_screen_testing.h"
#include "plugins/sorvel/sorvel_dialog.h"

namespace volmira::sorvel {
namespace {

using volmira::testing::FormatFailures;

TEST(SorvelScreenCheck, MainWindowInBothLanguages) {
  volmira::testing::ScreenCheckOptions options;
  const auto failures = plugin::testing::CheckInBothLanguages<CDlg>("sorvel", options);
  EXPECT_TRUE(failures.empty()) << FormatFailures(failures);
}

}  // namespace
}  // namespace volmira::sorvel
