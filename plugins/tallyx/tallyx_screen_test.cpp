// What a user sees of tallyx's window: every control inside it, apart and whole, its captions
// drawn, in both languages (and, run again by CTest, at 192 dpi); with a data set its folder
// lines, values and the labels of both graphs whole.
#include <gtest/gtest.h>

#include <QImage>
#include <QWidget>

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
    options.window = "tallyx-folder" + std::to_string(characters);
    const auto failures = plugin::testing::CheckInBothLanguages<TallyxDialog>(
        "tallyx", options, [&](TallyxDialog& d) {
          const std::string folder = plugin::testing::FolderOfCharacters(characters);
          ASSERT_FALSE(folder.empty());
          OpenVolumeIn(d, folder);
          EXPECT_EQ(d.folder2.caption.empty(), characters == 60) << folder;
        });
    EXPECT_TRUE(failures.empty()) << FormatFailures(failures);
  }
}

// Pixels of `colour` (0x00BBGGRR) in the rows [top, bottom] and columns [left, right] of the
// grab.
int ColourPixels(const QImage& grab, int left, int top, int right, int bottom, platform::Color colour) {
  const QRgb want = qRgb(platform::RedOf(colour), platform::GreenOf(colour), platform::BlueOf(colour));
  int n = 0;
  for (int y = std::max(0, top); y <= std::min(bottom, grab.height() - 1); ++y)
    for (int x = std::max(0, left); x <= std::min(right, grab.width() - 1); ++x)
      n += (grab.pixel(x, y) | 0xFF000000u) == want ? 1 : 0;
  return n;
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
    const QImage grab = d.Capture();
    const double scale = double(grab.width()) / d.Widget()->width();
    plugin::testing::SaveCheckedPicture(d, "tallyx-graphs", ja);
    for (HistogramGraphWindow* g : {&d.graph1, &d.graph2}) {
      const QPoint at = g->Widget()->mapTo(d.Widget(), QPoint(0, 0));
      const int left = int(at.x() * scale), top = int(at.y() * scale);
      const int right = int((at.x() + g->Widget()->width()) * scale) - 1;
      const int bottom = int((at.y() + g->Widget()->height()) * scale) - 1;
      const int margin = int(40 * scale);  // the graph's left and right margins
      const platform::Color countLabels = platform::Rgb(0xFF, 0xA0, 0xA0), percentLabels = platform::Rgb(0x50, 0xDC, 0x50);
      for (const platform::Color colour : {countLabels, percentLabels}) {
        const bool leftSide = colour == percentLabels;
        const int x0 = leftSide ? left : right - margin, x1 = leftSide ? left + margin : right;
        EXPECT_GT(ColourPixels(grab, x0, top, x1, bottom, colour), 20) << "graph " << g->Id() << " " << ja;
        const int edge = int(scale) + 1;  // the outermost pixel rows
        EXPECT_EQ(ColourPixels(grab, x0, top, x1, top + edge - 1, colour), 0)
            << "a label cut by the top of graph " << g->Id() << " (" << (leftSide ? "left" : "right") << ")";
        EXPECT_EQ(ColourPixels(grab, x0, bottom - edge + 1, x1, bottom, colour), 0)
            << "a label cut by the bottom of graph " << g->Id();
      }
    }
    d.DestroyWindow();
  }
}

}  // namespace
}  // namespace volmira
