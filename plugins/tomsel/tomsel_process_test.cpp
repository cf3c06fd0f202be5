// The built tomsel as the viewer starts it: its window, the captions of its button in a new
// settings file, the viewer's "close", and the settings it keeps.
#include <gtest/gtest.h>

#include <filesystem>

#include "controls/clipboard_text.h"
#include "platform/profile.h"
#include "platform/session_store_testing.h"
#include "platform/window_registry.h"
#include "tools/testing/process_testing.h"
#include "viewer/data/formats_test_support.h"

namespace volmira::tomsel {
namespace {

namespace fs = std::filesystem;

TEST(TomselProcess, StartsShowsItsWindowAndClosesOnTheViewersWord) {
  platform::ScopedSessionStore store;
  const fs::path root = store.folder();
  const fs::path folder = root / "viewer" / "plug-in" / "tomsel";
  fs::create_directories(folder);
  // The program runs from a copy in the scratch folder, because its settings file is looked up
  // beside it and has to start out absent.
  fs::copy_file(fs::path(VOLMIRA_PROGRAM_DIR) / "plug-in" / "tomsel" / "tomsel", folder / "tomsel");
  fs::create_directories(root / "data");
  const fs::path data = root / "data" / "scan.raw";
  WriteBytes(data.string(), std::vector<uint8_t>(8, 0));
  // One argument carries a number and the data file, joined by a bar. Home and configuration
  // folders lie under the scratch root, so the user's own settings play no part.
  const pid_t pid = volmira::testing::Spawn(
      {(folder / "tomsel").string(), "12345678|" + data.string()},
      {"QT_QPA_PLATFORM=offscreen", "ASAN_OPTIONS=detect_leaks=0", "HOME=" + (root / "home").string(),
       "XDG_CONFIG_HOME=" + (root / "config").string(), "LANG=C.UTF-8", "VOLMIRA_MESSAGE_BOX_ANSWER=1"},
      root / "tomsel.log");
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(volmira::testing::WaitFor([] { return platform::FindTopLevelWindow("<tomsel>").has_value(); }, 60))
      << volmira::testing::ReadAll(root / "tomsel.log");
  // Read while the program still runs: the captions must be in the file before any close.
  const std::string ini = (folder / "tomsel.ini").string();
  EXPECT_EQ(platform::GetPrivateProfileString("PlugIn", "CaptionE", "", ini), "CT-DICOM Converter");
  EXPECT_EQ(platform::GetPrivateProfileString("PlugIn", "CaptionC", "", ini), "2");

  // The number here differs from the one in the start argument, and the program is still expected
  // to close.
  ASSERT_TRUE(SetClipboardText("@tomsel|99999999|close"));
  // The config keys below are read only after the exit. The deadline is in milliseconds, the wait
  // in seconds.
  EXPECT_EQ(volmira::testing::WaitForExit(pid, volmira::testing::kStateDeadlineMs / 1000), 0);
  // The folder of the data file is kept, without the file name.
  EXPECT_EQ(platform::GetPrivateProfileString("config", "RawDir", "", ini), (root / "data").string());
  EXPECT_EQ(platform::GetPrivateProfileString("config", "CTOffset", "", ini), "1");
  EXPECT_EQ(platform::GetPrivateProfileString("config", "ExchangeYZ", "", ini), "1");
  // The default "none" coming back shows that the key is absent; an empty default could not tell
  // that from an empty value.
  EXPECT_EQ(platform::GetPrivateProfileString("config", "DataPath", "none", ini), "none");
}

}  // namespace
}  // namespace volmira::tomsel
