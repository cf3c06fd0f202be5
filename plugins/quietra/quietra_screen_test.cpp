// What a user sees of quietra's window: every control inside it, apart and whole, its captions
// drawn, in both languages (and, run again by CTest, at 192 dpi).
#include <gtest/gtest.h>

#include "plugin_shell/plugin_screen_testing.h"
#include "plugins/quietra/quietra_dialog.h"

namespace volmira::quietra {
namespace {

using volmira::testing::FormatFailures;

TEST(QuietraScreenCheck, MainWindowInBothLanguages) {
  volmira::testing::ScreenCheckOptions options;
  const auto failures = plugin::testing::CheckInBothLanguages<QuietraDialog>("quietra", options);
  EXPECT_TRUE(failures.empty()) << FormatFailures(failures);
}

}  // namespace
}  // namespace volmira::quietra
