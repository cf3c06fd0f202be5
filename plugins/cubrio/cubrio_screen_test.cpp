// What a user sees of cubrio's window: every control inside it, apart and whole, its captions
// drawn, in both languages (and, run again by CTest, at 192 dpi); with data sets from a long
// folder: the refusal of one without trimming, and the longest name check's message; the
// base-name edit in its colours.
#include <gtest/gtest.h>

#include <fstream>
#include <vector>

#include "controls/theme.h"
#include "controls/widget_notify.h"
#include "plugin_shell/plugin_screen_testing.h"
#include "plugins/cubrio/cubrio_dialog.h"
#include "viewer/data/load_reporter.h"
#include "viewer/data/zero_run_coding.h"

namespace volmira::cubrio {
namespace {

using volmira::testing::FormatFailures;

TEST(CubrioScreenCheck, MainWindowInBothLanguages) {
  volmira::testing::ScreenCheckOptions options;
  const auto failures = plugin::testing::CheckInBothLanguages<CDlg>("cubrio", options);
  EXPECT_TRUE(failures.empty()) << FormatFailures(failures);
}

// scan_797.raw of 8 × 6 × 4 in a long folder, with a trimming file or without.
std::string WriteDataSet(bool trimmed) {
  const std::string folder = plugin::testing::LongFolder(100);
  std::ofstream(folder + "/scan_797.raw", std::ios::binary) << std::string(8 * 6 * 4 * 2, '\7');
  std::ofstream(folder + "/scan_797.mhd") << "DimSize = 8 6 4\r\nqimVoxelSize = 0.1\r\n";
  if (trimmed) {
    std::vector<uint8_t> labels(8 * 6 * 4, 0);
    labels[9] = labels[40] = 1;
    SilentReporter quiet;
    WriteLabelFile(folder + "/scan_797.trim", labels.data(), labels.size(), quiet);
  }
  return folder + "/scan_797.raw";
}

TEST(CubrioScreenCheck, MainWindowWithDataSetsInBothLanguages) {
  volmira::testing::ScreenCheckOptions options;
  const CtlColors edit = ThemeCtlColor(CtlColorType::Edit);
  // Orange on the dark theme's edit fill; the theme's edit text on the light one.
  options.colours[CDlg::kBaseEdit] = {edit.backColor, IsLightTheme() ? edit.textColor : RgbColor(255, 200, 100)};
  for (const bool trimmed : {false, true}) {
    options.window = trimmed ? "cubrio-same-name" : "cubrio-no-trim";
    options.required = {CDlg::kFolderLabel, CDlg::kFileLabel, CDlg::kDataLabel, CDlg::kSizeLabel};
    if (trimmed) options.required.insert(CDlg::kMessageLabel);
    const auto failures = plugin::testing::CheckInBothLanguages<CDlg>("cubrio", options, [&](CDlg& d) {
      d.holdNameLamp.state = 1;  // the typed base name stays through the refusal
      d.baseEdit.SetWindowText("scan");
      d.dataPath = WriteDataSet(trimmed);
      d.SendMessage(platform::kWmTimer, plugin::kPluginTimerId, 0);
      if (!trimmed) return;
      // "None" adds nothing: the output would be the data itself, the longest refusal.
      d.SendMessage(platform::WidgetNotifyMessage, reinterpret_cast<platform::WParam>(&d.nameLamps[0]),
                    kNotifyRelease);
      EXPECT_EQ(d.output.check, NameCheck::SameAsData);
    });
    EXPECT_TRUE(failures.empty()) << FormatFailures(failures);
  }
}

// The title in its 20-pixel face, whole, in both languages.
TEST(CubrioScreenCheck, TheTitleStandsWholeInItsFace) {
  EXPECT_EQ(plugin::testing::TitleProblemsInBothLanguages<CDlg>(
                "cubrio", [](CDlg& d) { return std::vector<std::pair<platform::Window*, int>>{{&d.bigTitle, 20}}; }),
            "");
}

}  // namespace
}  // namespace volmira::cubrio
