// What a user sees of cadenzo's window: every control inside it, apart and whole, its captions
// drawn, in both languages (and, run again by CTest, at 192 dpi); its message window on the
// theme's background.
#include <gtest/gtest.h>

#include "controls/c_sta.h"
#include "controls/theme.h"
#include "plugin_shell/plugin_screen_testing.h"
#include "plugins/cadenzo/c_msg.h"
#include "plugins/cadenzo/cadenzo_dialog.h"

namespace volmira::cadenzo {
namespace {

using volmira::testing::FormatFailures;

TEST(CadenzoScreenCheck, MainWindowInBothLanguages) {
  volmira::testing::ScreenCheckOptions options;
  const auto failures = plugin::testing::CheckInBothLanguages<CDlg>("cadenzo", options);
  EXPECT_TRUE(failures.empty()) << FormatFailures(failures);
}

TEST(CadenzoScreenCheck, MessageWindowShowsTitleAndBody) {
  plugin::testing::ScreenCheckInstance instance("cadenzo", 0);
  CMsg message;
  ASSERT_TRUE(message.Create());
  message.ShowWindow(platform::kSwShow);
  message.Layout();
  message.titleLabel.SetText("Scan 2");
  message.bodyLabel.SetText("Move the probe");
  volmira::testing::ScreenCheckOptions options;
  options.window = "cadenzo message";
  options.background = LabelPaletteColor(WindowBackgroundColor);  // the theme's, no strips of another
  const auto failures = volmira::testing::CheckWindow(message, options);
  EXPECT_TRUE(failures.empty()) << FormatFailures(failures);
  plugin::testing::SaveCheckedPicture(message, "cadenzo-message", 0);
}

}  // namespace
}  // namespace volmira::cadenzo
