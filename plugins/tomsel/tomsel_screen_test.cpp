// What a user sees of tomsel's window: every control inside it, apart and whole, its captions
// drawn, in both languages (and, run again by CTest, at 192 dpi); with a series read from a
// long folder, its slice labels and the output size whole.
#include <gtest/gtest.h>

#include <optional>
#include <utility>
#include <vector>

#include "controls/widget_notify.h"
#include "platform/files_testing.h"
#include "platform/folder_chooser.h"
#include "plugin_shell/plugin_screen_testing.h"
#include "plugins/tomsel/ct_slice_fixture.h"
#include "plugins/tomsel/tomsel_dialog.h"

namespace volmira::tomsel {
namespace {

using volmira::testing::FormatFailures;

TEST(TomselScreenCheck, MainWindowInBothLanguages) {
  volmira::testing::ScreenCheckOptions options;
  options.colours[CDlg::kPreview] = {0};  // black until a slice is read
  const auto failures = plugin::testing::CheckInBothLanguages<CDlg>("tomsel", options);
  EXPECT_TRUE(failures.empty()) << FormatFailures(failures);
}

// Series of 128 × 96 and of 512 × 512 slices, chosen with the folder lamp and read: the
// output size of three numbers, with Y and Z exchanged and without, stands whole.
TEST(TomselScreenCheck, MainWindowWithASeriesInBothLanguages) {
  volmira::testing::ScreenCheckOptions options;
  options.required = {CDlg::kFolderLabel, CDlg::kFileLabel, CDlg::kMatrixLabel, CDlg::kPitchLabel,
                      CDlg::kOutSizeLabel};
  for (const auto& [size, rows] : {std::pair{128, 96}, std::pair{512, 512}}) {
    for (const bool exchange : {true, false}) {
      options.window = "tomsel-" + std::to_string(size) + (exchange ? "-yz" : "");
      std::string folder;
      const auto previous = platform::SetFolderChooserResponder(
          [&](const platform::FolderChoice&) { return std::optional<std::string>(folder); });
      const auto failures = plugin::testing::CheckInBothLanguages<CDlg>("tomsel", options, [&](CDlg& d) {
        folder = plugin::testing::LongFolder(100);
        // 21 slices 1.25 mm apart of 0.5 mm pixels: 51 output slices.
        for (int k = 1; k <= 21; ++k) {
          const std::vector<uint8_t> slice = CtSlice(size, k, 1.25 * k, false, "1.2.840.10008.1.2.1", true, rows);
          platform::WriteTestFile(folder + "/IM" + std::to_string(k), slice.data(), slice.size());
        }
        auto click = [&](platform::Window& w) {
          d.SendMessage(platform::WidgetNotifyMessage, reinterpret_cast<platform::WParam>(&w), kNotifyRelease);
        };
        if (d.exchangeLamp.state != (exchange ? 1 : 0)) click(d.exchangeLamp);
        click(d.folderLamp);
        click(d.readLamp);
        EXPECT_NE(d.outSizeLabel.caption.find(" × "), std::string::npos) << d.outSizeLabel.caption;
      });
      platform::SetFolderChooserResponder(previous);
      EXPECT_TRUE(failures.empty()) << FormatFailures(failures);
    }
  }
}

}  // namespace
}  // namespace volmira::tomsel
