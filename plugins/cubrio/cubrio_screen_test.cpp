// What a user sees of cubrio's window: every control inside it, apart and whole, its captions
// drawn, in both languages (and, run again by CTest, at 192 dpi).
#include <gtest/gtest.h>

#include "plugin_shell/plugin_screen_testing.h"
#include "plugins/cubrio/cubrio_dialog.h"

namespace volmira::cubrio {
namespace {

using volmira::testing::FormatFailures;

TEST(CubrioScreenCheck, MainWindowInBothLanguages) {
  volmira::testing::ScreenCheckOptions options;
  const auto failures = plugin::testing::CheckInBothLanguages<CDlg>("cubrio", options);
  EXPECT_TRUE(failures.empty()) << FormatFailures(failures);
}

}  // namespace
}  // namespace volmira::cubrio
