// What a user sees of convexa's window: every control inside it, apart and whole, its captions
// drawn, in both languages (and, run again by CTest, at 192 dpi).
#include <gtest/gtest.h>

#include "plugin_shell/plugin_screen_testing.h"
#include "plugins/convexa/convexa_dialog.h"

namespace volmira::convexa {
namespace {

using volmira::testing::FormatFailures;

TEST(ConvexaScreenCheck, MainWindowInBothLanguages) {
  volmira::testing::ScreenCheckOptions options;
  const auto failures = plugin::testing::CheckInBothLanguages<ConvexaDialog>("convexa", options);
  EXPECT_TRUE(failures.empty()) << FormatFailures(failures);
}

}  // namespace
}  // namespace volmira::convexa
