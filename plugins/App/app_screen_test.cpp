// What a user sees of App's window: every control inside it, apart and whole, its captions
// drawn, in both languages (and, run again by CTest, at 192 dpi).
#include <gtest/gtest.h>

#include <vector>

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

// A data set from a folder too long for one line, loaded as the viewer hands it over: the
// folder lines and the data name whole.
TEST(AppScreenCheck, MainWindowWithALongFolderInBothLanguages) {
  volmira::testing::ScreenCheckOptions options;
  options.window = "App-long-folder";
  const auto failures = plugin::testing::CheckInBothLanguages<CDlg>("App", options, [](CDlg& d) {
    const std::string folder = plugin::testing::LongFolder(100);
    plugin::testing::WriteDataSet(folder + "/scan_of_the_left_hand_with_a_long_name_797", std::vector<uint16_t>(32 * 24 * 6, 100),
                                  "ObjectType = Image\r\nNDims = 3\r\nDimSize = 32 24 6\r\n"
                                  "ElementType = MET_USHORT\r\nqimVoxelSize = 0.125\r\n");
    d.dataPath = folder + "/scan_of_the_left_hand_with_a_long_name_797.raw";
    d.SendMessage(platform::kWmTimer, plugin::kPluginTimerId, 0);
  });
  EXPECT_TRUE(failures.empty()) << FormatFailures(failures);
}

}  // namespace
}  // namespace volmira::app
