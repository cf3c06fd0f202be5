// What a user sees of tallyx's window: every control inside it, apart and whole, its captions
// drawn, in both languages (and, run again by CTest, at 192 dpi).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "plugin_shell/plugin_screen_testing.h"
#include "plugins/tallyx/tallyx_dialog.h"

namespace volmira {
namespace {

using volmira::testing::FormatFailures;

TEST(TallyxScreenCheck, MainWindowInBothLanguages) {
  volmira::testing::ScreenCheckOptions options;
  const auto failures = plugin::testing::CheckInBothLanguages<TallyxDialog>("tallyx", options);
  EXPECT_TRUE(failures.empty()) << FormatFailures(failures);
}

// With a data set open: its folder and name lines appear beside their labels, every value
// beside its own.
TEST(TallyxScreenCheck, MainWindowWithADataSetInBothLanguages) {
  volmira::testing::ScreenCheckOptions options;
  options.required = {1101, 1102, 1031, 1033, 1049, 1062, 1053, 1060, 1054, 1061,
                      1056, 1090, 1057, 1091, 1058, 1092, 1093, 1097, 2001, 2005};
  // The folder lines show where the test's temporary folder lies: as long as that path is.
  options.clippedData = {1031, 1032};
  const auto failures = plugin::testing::CheckInBothLanguages<TallyxDialog>(
      "tallyx", options, [](TallyxDialog& d) {
        const std::string folder = plugin::ProgramFolder + "/data";
        std::filesystem::create_directories(folder);
        std::vector<uint16_t> volume(32 * 16 * 4, 0);
        for (size_t i = 0; i < volume.size(); ++i) volume[i] = uint16_t(i % 3 ? 1200 : 0);
        std::ofstream(folder + "/scan_797.raw", std::ios::binary)
            .write(reinterpret_cast<const char*>(volume.data()), std::streamsize(volume.size() * 2));
        std::ofstream(folder + "/scan_797.mhd") << "ObjectType = Image\nDimSize = 32 16 4\nElementType = MET_USHORT\n";
        d.OpenHistogramData(folder + "/scan_797.raw");
      });
  EXPECT_TRUE(failures.empty()) << FormatFailures(failures);
}

}  // namespace
}  // namespace volmira
