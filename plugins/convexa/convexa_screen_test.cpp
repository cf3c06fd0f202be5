// What a user sees of convexa's window: every control inside it, apart and whole, its captions
// drawn, in both languages (and, run again by CTest, at 192 dpi); with a data set its folder
// on one line up to 60 characters and on two beyond, both whole.
#include <gtest/gtest.h>

#include <fstream>
#include <vector>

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

TEST(ConvexaScreenCheck, MainWindowWithADataSetInBothLanguages) {
  volmira::testing::ScreenCheckOptions options;
  options.required = {1011, 1013, 1046, 1035, 1040, 1010};
  for (const size_t characters : {60, 61, 120}) {
    bool tooLong = false;
    options.window = "convexa-folder" + std::to_string(characters);
    const auto failures = plugin::testing::CheckInBothLanguages<ConvexaDialog>(
        "convexa", options, [&](ConvexaDialog& d) {
          const std::string folder = plugin::testing::FolderOfCharacters(characters);
          if (folder.empty()) {  // the temporary folder alone is as long: this length cannot be made
            tooLong = true;
            return;
          }
          std::vector<uint16_t> volume(48 * 32 * 6);
          for (size_t i = 0; i < volume.size(); ++i) volume[i] = uint16_t(i * 37 % 3000);
          plugin::testing::WriteDataSet(folder + "/scan_797", volume,
                                        "ObjectType = Image\r\nDimSize = 48 32 6\r\nElementType = MET_SHORT\r\n");
          d.dataPath = folder + "/scan_797.raw";
          d.SendMessage(platform::kWmTimer, plugin::kPluginTimerId, 0);
          EXPECT_EQ(d.folder2.caption.empty(), characters == 60) << folder;
        });
    if (tooLong) continue;
    EXPECT_TRUE(failures.empty()) << FormatFailures(failures);
  }
}

// The percent labels left of both graphs (green) and the labels right of them (light red)
// stand whole, the top grid line's too, after a data set's estimate drew them.
TEST(ConvexaScreenCheck, GraphLabelsStandWholeInBothLanguages) {
  for (int ja : {1, 0}) {
    plugin::testing::ScreenCheckInstance instance("convexa", ja);
    ConvexaDialog d;
    ASSERT_TRUE(d.Create());
    std::vector<uint16_t> volume(48 * 32 * 6);
    for (size_t i = 0; i < volume.size(); ++i) volume[i] = uint16_t(i * 37 % 3000);
    plugin::testing::WriteDataSet(plugin::ProgramFolder + "/scan_797", volume,
                                  "ObjectType = Image\r\nDimSize = 48 32 6\r\nElementType = MET_SHORT\r\n");
    d.dataPath = plugin::ProgramFolder + "/scan_797.raw";
    d.SendMessage(platform::kWmTimer, plugin::kPluginTimerId, 0);
    platform::ProcessPendingMessages();
    for (ConvexaGraphWindow* g : {&d.rawGraph, &d.estimateGraph})
      EXPECT_EQ(plugin::testing::GraphLabelProblem(
                    d, *g, 40, {{platform::Rgb(80, 220, 80), true}, {platform::Rgb(255, 160, 160), false}}),
                "")
          << "graph " << g->Id() << " " << plugin::testing::LanguageName(ja);
    d.DestroyWindow();
  }
}

}  // namespace
}  // namespace volmira::convexa
