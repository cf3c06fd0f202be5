// What a user sees of App's window: every control inside it, apart and whole, its captions
// drawn, in both languages (and, run again by CTest, at 192 dpi).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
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

// Capture, clicked once the skeleton's map is drawn: the file holds the dialog as the screen
// shows it, at its device size (twice the client units at 192 dpi), the map included.
TEST(AppScreenCheck, CaptureHoldsTheWindowAsShownInBothLanguages) {
  volmira::testing::ScreenCheckOptions options;
  options.window = "App-captured";
  std::vector<std::string> problems;
  const auto failures = plugin::testing::CheckInBothLanguages<CDlg>("App", options, [&](CDlg& d) {
    // A 5 x 5 x 16 bar at 2000 in a 48 x 40 x 18 volume; the rest 0 to 99.
    constexpr int W = 48, H = 40, D = 18;
    std::vector<uint16_t> v(W * H * D);
    for (size_t i = 0; i < v.size(); ++i) v[i] = uint16_t(i % 100);
    for (int z = 1; z <= 16; ++z)
      for (int y = 10; y <= 14; ++y)
        for (int x = 20; x <= 24; ++x) v[x + W * (y + H * z)] = 2000;
    const std::string folder = plugin::ProgramFolder + "/data";
    std::filesystem::create_directories(folder);
    plugin::testing::WriteDataSet(folder + "/scan", v,
                                  "ObjectType = Image\r\nNDims = 3\r\nDimSize = 48 40 18\r\n"
                                  "ElementType = MET_USHORT\r\nqimVoxelSize = 0.125\r\nElementDataFile = scan.raw\r\n");
    plugin::testing::RunSteps(d, folder + "/scan.raw", {&d.extract, &d.thinning});
    const std::string problem = plugin::testing::ClickedCaptureProblem(d, d.capture, "App");
    if (!problem.empty()) problems.push_back(problem);
  });
  EXPECT_TRUE(failures.empty()) << FormatFailures(failures);
  EXPECT_TRUE(problems.empty()) << ::testing::PrintToString(problems);
}

}  // namespace
}  // namespace volmira::app
