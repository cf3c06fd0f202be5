// What a user sees of sorvel's window: every control inside it, apart and whole, its captions
// drawn, its five groups framed, in both languages (and, run again by CTest, at 192 dpi);
// also with a data set from a long folder extracted, thinned and mapped.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "controls/widget_notify.h"
#include "plugin_shell/plugin_screen_testing.h"
#include "plugins/sorvel/sorvel_dialog.h"

namespace volmira::sorvel {
namespace {

using volmira::testing::FormatFailures;

volmira::testing::ScreenCheckOptions SorvelOptions() {
  volmira::testing::ScreenCheckOptions options;
  options.required = {1050, 1056, 1057};
  options.groups = {
      {1011, 1004, 1005, 1007, 1008, 1009, 1010, 1017, 1026, 1012},
      {1027, 1014, 1046, 1049, 1019, 1015},
      {1040, 1022, 1023, 1016, 1021, 1020, 1028, 1051, 1024, 1025},
      {1041, 1018, 1030, 1031, 1033, 1013, 1029},
      {1042, 1037, 1036, 1044, 1038, 1035, 1050, 1056, 1057, 1039, 1045, 1032, 1047, 1048, 1052}};
  return options;
}

void WriteVolume(const std::string& base, const std::vector<uint16_t>& v) {
  plugin::testing::WriteDataSet(base, v,
                                "ObjectType = Image\r\nNDims = 3\r\nDimSize = 40 30 10\r\n"
                                "ElementType = MET_USHORT\r\nqimVoxelSize = 0.125\r\nqimWaveEnergy = 2.0\r\n");
}

TEST(SorvelScreenCheck, MainWindowInBothLanguages) {
  const auto failures = plugin::testing::CheckInBothLanguages<CDlg>("sorvel", SorvelOptions());
  EXPECT_TRUE(failures.empty()) << FormatFailures(failures);
}

// A data set from a folder too long for one line, loaded as the viewer hands it over,
// extracted, thinned and mapped: every value line whole.
TEST(SorvelScreenCheck, MainWindowWithAMappedDataSetInBothLanguages) {
  auto options = SorvelOptions();
  options.window = "sorvel-mapped";
  const auto failures = plugin::testing::CheckInBothLanguages<CDlg>("sorvel", options, [](CDlg& d) {
    const std::string folder = plugin::testing::LongFolder(100);
    constexpr int W = 40, H = 30, D = 10;
    std::vector<uint16_t> p(W * H * D, 100), q(W * H * D, 100);
    for (int x = 3; x < 37; ++x)
      for (int y = 5; y < 8; ++y)
        for (int z = 3; z < 6; ++z) p[x + W * (y + H * z)] = 2000, q[x + W * (y + H * z)] = 1600;
    WriteVolume(folder + "/scan_797", p);
    WriteVolume(folder + "/scan_756", q);
    std::ofstream(folder + "/scan_797.trace") << "#T 0\r\n1 2 3 4 5 128\r\n1 2 4 4 5 128\r\n";
    d.dataPath = folder + "/scan_797.raw";
    d.SendMessage(platform::kWmTimer, plugin::kPluginTimerId, 0);
    for (CLed* button : {&d.extractButton, &d.thinningButton})
      d.SendMessage(platform::WidgetNotifyMessage, reinterpret_cast<platform::WParam>(button),
                    kNotifyRelease);
  });
  EXPECT_TRUE(failures.empty()) << FormatFailures(failures);
}

// Capture, clicked once the map is drawn: the file holds the dialog as the screen shows it, at
// its device size (twice the client units at 192 dpi), the map and every group included.
TEST(SorvelScreenCheck, CaptureHoldsTheWindowAsShownInBothLanguages) {
  auto options = SorvelOptions();
  options.window = "sorvel-captured";
  std::vector<std::string> problems;
  const auto failures = plugin::testing::CheckInBothLanguages<CDlg>("sorvel", options, [&](CDlg& d) {
    const std::string folder = plugin::ProgramFolder + "/data";
    std::filesystem::create_directories(folder);
    constexpr int W = 40, H = 30, D = 10;
    std::vector<uint16_t> p(W * H * D, 100);
    for (int x = 3; x < 37; ++x)
      for (int y = 5; y < 8; ++y)
        for (int z = 3; z < 6; ++z) p[x + W * (y + H * z)] = 2000;
    WriteVolume(folder + "/scan_797", p);
    WriteVolume(folder + "/scan_756", p);
    plugin::testing::RunSteps(d, folder + "/scan_797.raw", {&d.extractButton, &d.thinningButton});
    const std::string problem = plugin::testing::ClickedCaptureProblem(d, d.captureButton, "sorvel");
    if (!problem.empty()) problems.push_back(problem);
  });
  EXPECT_TRUE(failures.empty()) << FormatFailures(failures);
  EXPECT_TRUE(problems.empty()) << ::testing::PrintToString(problems);
}

}  // namespace
}  // namespace volmira::sorvel
