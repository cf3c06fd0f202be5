// What a user sees of filvane's window: every control inside it, apart and whole, its captions
// drawn, in both languages (and, run again by CTest, at 192 dpi); also with a data set from a
// folder too long for one line.
#include <gtest/gtest.h>

#include <fstream>
#include <vector>

#include "plugin_shell/plugin_screen_testing.h"
#include "plugins/filvane/filvane_dialog.h"

namespace volmira::filvane {
namespace {

using volmira::testing::FormatFailures;

TEST(FilvaneScreenCheck, MainWindowInBothLanguages) {
  volmira::testing::ScreenCheckOptions options;
  const auto failures = plugin::testing::CheckInBothLanguages<CDlg>("filvane", options);
  EXPECT_TRUE(failures.empty()) << FormatFailures(failures);
}

TEST(FilvaneScreenCheck, MainWindowWithADataSetFromALongFolderInBothLanguages) {
  volmira::testing::ScreenCheckOptions options;
  options.window = "filvane-data";
  options.required = {1010, 1014, 1003, 1004, 1005, 1011, 1017};
  const auto failures = plugin::testing::CheckInBothLanguages<CDlg>("filvane", options, [](CDlg& d) {
    const std::string folder = plugin::testing::LongFolder(120);
    std::vector<uint16_t> volume(32 * 24 * 16, 100);
    for (size_t i = 0; i < volume.size(); i += 7) volume[i] = 1800;
    plugin::testing::WriteDataSet(folder + "/scan_797", volume,
                                  "ObjectType = Image\r\nDimSize = 32 24 16\r\n"
                                  "ElementType = MET_SHORT\r\nqimVoxelSize = 0.125\r\n");
    d.dataPath = folder + "/scan_797.raw";
    d.SendMessage(platform::kWmTimer, plugin::kPluginTimerId, 0);
  });
  EXPECT_TRUE(failures.empty()) << FormatFailures(failures);
}

// The title in its 20-pixel face, whole, in both languages.
TEST(FilvaneScreenCheck, TheTitleStandsWholeInItsFace) {
  EXPECT_EQ(plugin::testing::TitleProblemsInBothLanguages<CDlg>(
                "filvane", [](CDlg& d) { return std::vector<std::pair<platform::Window*, int>>{{&d.captions[0], 20}}; }),
            "");
}

}  // namespace
}  // namespace volmira::filvane
