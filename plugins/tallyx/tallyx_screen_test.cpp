// What a user sees of tallyx's window: every control inside it, apart and whole, its captions
// drawn, in both languages (and, run again by CTest, at 192 dpi); with a data set its folder
// lines, values and the labels of both graphs whole.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "plugin_shell/plugin_screen_testing.h"
#include "plugins/tallyx/tallyx_dialog.h"

namespace volmira {
namespace {

using volmira::testing::FormatFailures;

// A small volume with its header in `folder`, opened as a drop or the viewer opens it.
void OpenVolumeIn(TallyxDialog& d, const std::string& folder) {
  std::filesystem::create_directories(folder);
  std::vector<uint16_t> volume(32 * 16 * 4, 0);
  for (size_t i = 0; i < volume.size(); ++i) volume[i] = uint16_t(i % 3 ? 1200 + i % 7 : 0);
  plugin::testing::WriteDataSet(folder + "/scan_797", volume,
                                "ObjectType = Image\nDimSize = 32 16 4\nElementType = MET_USHORT\n");
  d.OpenHistogramData(folder + "/scan_797.raw");
}

TEST(TallyxScreenCheck, MainWindowInBothLanguages) {
  volmira::testing::ScreenCheckOptions options;
  const auto failures = plugin::testing::CheckInBothLanguages<TallyxDialog>("tallyx", options);
  EXPECT_TRUE(failures.empty()) << FormatFailures(failures);
}

// With a data set open: its folder and name lines appear beside their labels, every value
// beside its own; a folder of 60 characters on one line, one of 61 on two, a long one
// narrowed on both.
TEST(TallyxScreenCheck, MainWindowWithADataSetInBothLanguages) {
  volmira::testing::ScreenCheckOptions options;
  options.required = {1101, 1102, 1031, 1033, 1049, 1062, 1053, 1060, 1054, 1061,
                      1056, 1090, 1057, 1091, 1058, 1092, 1093, 1097, 2001, 2005};
  for (const size_t characters : {60, 61, 120}) {
    bool tooLong = false;
    options.window = "tallyx-folder" + std::to_string(characters);
    const auto failures = plugin::testing::CheckInBothLanguages<TallyxDialog>(
        "tallyx", options, [&](TallyxDialog& d) {
          const std::string folder = plugin::testing::FolderOfCharacters(characters);
          if (folder.empty()) {  // the temporary folder alone is as long: this length cannot be made
            tooLong = true;
            return;
          }
          OpenVolumeIn(d, folder);
          EXPECT_EQ(d.folder2.caption.empty(), characters == 60) << folder;
        });
    if (tooLong) continue;
    EXPECT_TRUE(failures.empty()) << FormatFailures(failures);
  }
}

// The percent labels left of each graph (green) and the count labels right of it (light red)
// stand whole: drawn, and none of them cut by the graph's top or bottom edge.
TEST(TallyxScreenCheck, GraphLabelsStandWholeInBothLanguages) {
  for (int ja : {1, 0}) {
    plugin::testing::ScreenCheckInstance instance("tallyx", ja);
    TallyxDialog d;
    ASSERT_TRUE(d.Create());
    OpenVolumeIn(d, plugin::ProgramFolder + "/data");
    platform::ProcessPendingMessages();
    plugin::testing::SaveCheckedPicture(d, "tallyx-graphs", ja);
    for (HistogramGraphWindow* g : {&d.graph1, &d.graph2})
      EXPECT_EQ(plugin::testing::GraphLabelProblem(
                    d, *g, 40, {{platform::Rgb(0x50, 0xDC, 0x50), true}, {platform::Rgb(0xFF, 0xA0, 0xA0), false}}),
                "")
          << "graph " << g->Id() << " " << plugin::testing::LanguageName(ja);
    d.DestroyWindow();
  }
}

// The title in its 20-pixel face and the four titles above the graphs in their 16-pixel face,
// whole.
TEST(TallyxScreenCheck, TitlesStandWholeInTheirFaces) {
  EXPECT_EQ(plugin::testing::TitleProblemsInBothLanguages<TallyxDialog>("tallyx", [](TallyxDialog& d) {
              std::vector<std::pair<platform::Window*, int>> labels = {{&d.heading, 20}};
              for (CSta& title : d.graphTitles) labels.push_back({&title, 16});
              return labels;
            }),
            "");
}

}  // namespace
}  // namespace volmira
