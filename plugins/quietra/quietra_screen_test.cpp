// What a user sees of quietra's window: every control inside it, apart and whole, its captions
// drawn, in both languages (and, run again by CTest, at 192 dpi).
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "controls/paths.h"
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

// A data set from a folder too long for one line: its parent on the top line and its last
// folder on the bottom one, each narrowed to stand whole.
TEST(QuietraScreenCheck, MainWindowWithADataSetFromALongFolderInBothLanguages) {
  volmira::testing::ScreenCheckOptions options;
  options.window = "quietra-data";
  options.required = {1005, 1012, 1008};
  const auto failures = plugin::testing::CheckInBothLanguages<QuietraDialog>("quietra", options, [](QuietraDialog& d) {
    const std::string folder = plugin::testing::LongFolder(120);
    plugin::testing::WriteDataSet(folder + "/scan_797", std::vector<uint16_t>(16 * 8 * 4, 100),
                                  "ObjectType = Image\r\nDimSize = 16 8 4\r\nElementType = MET_USHORT\r\n");
    d.dataPath = folder + "/scan_797.raw";
    d.SendMessage(platform::kWmTimer, plugin::kPluginTimerId, 0);
    EXPECT_EQ(d.folderMiddle.caption, "");
    EXPECT_EQ(d.folderTop.caption, GetPathFolder(folder));
  });
  EXPECT_TRUE(failures.empty()) << FormatFailures(failures);
}

// A data file of another kind handed over: the refusal stands whole on the message line,
// narrowed where it is wider than the line, as the other plug-ins' message lines do.
TEST(QuietraScreenCheck, ARefusalStandsWholeOnTheMessageLineInBothLanguages) {
  volmira::testing::ScreenCheckOptions options;
  options.window = "quietra-refusal";
  options.required = {kMessageLineId};
  const auto failures = plugin::testing::CheckInBothLanguages<QuietraDialog>("quietra", options, [](QuietraDialog& d) {
    const std::string folder = plugin::testing::LongFolder(20);
    plugin::testing::WriteDataSet(folder + "/scan_797", std::vector<uint16_t>(16 * 8 * 4, 100),
                                  "ObjectType = Image\r\nDimSize = 16 8 4\r\nElementType = MET_USHORT\r\n");
    std::rename((folder + "/scan_797.raw").c_str(), (folder + "/scan_797.txt").c_str());
    d.dataPath = folder + "/scan_797.txt";
    d.SendMessage(platform::kWmTimer, plugin::kPluginTimerId, 0);
    EXPECT_NE(d.messageLine.caption.find("RAW"), std::string::npos) << d.messageLine.caption;
  });
  EXPECT_TRUE(failures.empty()) << FormatFailures(failures);
}

// The title in its 20-pixel face, whole, in both languages.
TEST(QuietraScreenCheck, TheTitleStandsWholeInItsFace) {
  EXPECT_EQ(plugin::testing::TitleProblemsInBothLanguages<QuietraDialog>(
                "quietra", [](QuietraDialog& d) { return std::vector<std::pair<platform::Window*, int>>{{&d.titleText, 20}}; }),
            "");
}

}  // namespace
}  // namespace volmira::quietra
