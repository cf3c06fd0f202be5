// Every way another data set takes the open one's place, through the main dialog in this
// process on the offscreen platform: the browser's list, a drop, a plug-in's "load data" and
// the sequencer's "read data" on the clipboard. What the user made on the old data set (a
// point Alt+clicked, an annotation deleted with Space + right click) is in its files after.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "controls/clipboard_text.h"
#include "controls/control_test_support.h"
#include "controls/profile_access.h"
#include "platform/key_state.h"
#include "platform/message_box.h"
#include "platform/messages.h"
#include "platform/session_store_testing.h"
#include "platform/window.h"
#include "tools/sample_data.h"
#include "viewer/interaction/annotations.h"
#include "viewer/main/dlg.h"
#include "viewer/main/dlg_test_support.h"
#include "viewer/main/viewer_state.h"

namespace fs = std::filesystem;
using namespace volmira;

namespace {

class DlgReplaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = dlg_testing::FreshTestFolder("volmira_replace_");
    dlg_testing::ResetViewerState(root);
    sample_data::Options options;
    options.writeAcquisition = false;
    options.writeKdz = false;
    std::string error;
    ASSERT_TRUE(sample_data::WriteSampleData((root / "data").string(), options, &error)) << error;
    SaveProfileInt("Prf", "UseGpu", 0);
    SaveProfileInt("config", "LedData", 1);  // the browser lists the data's folder
    previous = platform::SetMessageBoxResponder([this](const std::string& text, const std::string&, unsigned) {
      messages.push_back(text);
      return platform::kIdOk;
    });
  }
  void TearDown() override {
    for (unsigned k : {platform::kVkMenu, platform::kVkSpace}) platform::SetKeyDown(k, false);
    platform::SetMessageBoxResponder(previous);
    fs::remove_all(root);
  }
  std::string Data(const char* name) const { return (root / "data" / name).string(); }
  void Ticks(CDlg& dlg, int n) { dlg_testing::Ticks(&dlg, n); }
  void Send(CDlg& dlg, uint32_t message, unsigned flags, int x, int y) {
    platform::SendMessage(&dlg, message, flags, platform::MakeLParam(x, y));
  }
  // A client point of the view whose projection pixel shows a voxel.
  static bool VoxelPoint(CDlg& dlg, int* x, int* y) {
    const VolumeDataSet& d = dlg.loader.data;
    const ViewTransform& v = dlg.view;
    for (int py = v.viewTop + 5; py < v.viewTop + v.viewHeight - 5; py += 3)
      for (int px = v.viewLeft + 5; px < v.viewLeft + v.viewWidth - 5; px += 3) {
        uint16_t u, w;
        if (!v.ScreenToMipPixel({px, py}, d.mipSize, &u, &w)) continue;
        const uint16_t* s = d.mipSource.get() + 3 * (static_cast<size_t>(w) * d.mipSize + u);
        if (s[0] + s[1] + s[2] == 0) continue;
        *x = px, *y = py;
        return true;
      }
    return false;
  }

  struct Way {
    const char* way;
    std::function<void(CDlg&)> open;
  };
  // Every way of opening the data set of path.
  static std::vector<Way> WaysToOpen(const std::string& other) {
    auto poll = [](CDlg& dlg, const std::string& text) {
      ASSERT_TRUE(SetClipboardText(text));
      dlg.Do(TickWork::PollCommandLink, 0, 0);
    };
    return {
        {"a click on the browser's row",
         [other](CDlg& dlg) {
           CFiler& f = dlg.browser.filer();
           const int row = f.RowOfPath(other);
           ASSERT_GE(row, 0);
           const platform::Point at{f.list.rightEdges[8] - f.list.widths[8] / 2,
                                    f.list.headerHeight + (row - f.list.topRow) * f.list.rowHeight + f.list.rowHeight / 2};
           volmira::testing::Move(f.list, at);
           volmira::testing::Click(f.list, at);
           platform::ProcessPendingMessages();
         }},
        {"a drop",
         [other](CDlg& dlg) {
           platform::PostDroppedFiles(&dlg, {other}, platform::Point{10, 10});
           platform::ProcessPendingMessages();
         }},
        {"a plug-in's load data", [other, poll](CDlg& dlg) { poll(dlg, "@volmira|99999999|load data," + other); }},
        {"the sequencer's read data",
         [other, poll](CDlg& dlg) { poll(dlg, "@volmira|99999999|seq read data," + other); }},
    };
  }

  fs::path root;
  std::vector<std::string> messages;
  platform::MessageBoxResponder previous;
  platform::ScopedSessionStore store;
};

TEST_F(DlgReplaceTest, EveryWayOfOpeningAnotherDataSetSavesWhatTheUserMadeFirst) {
  const std::string first = Data("scan_797.raw"), other = Data("scan_756.raw");
  const std::string base = GetPathWithoutExt(first);
  const std::vector<Way> ways = WaysToOpen(other);
  for (const auto& w : ways) {
    SCOPED_TRACE(w.way);
    for (const char* ext : {".user", ".ann", ".ini"}) fs::remove(base + ext);
    std::ofstream(base + ".ann", std::ios::binary) << "000 0032 0024 0020 measured\r\n";
    dlg_testing::ResetViewerState(root);  // a fresh start of the viewer
    SaveProfileText("config", "DataPath", first);
    CDlg dlg;
    ASSERT_TRUE(dlg.Create());
    dlg.prefs.loResoTimeMs = 1e9;  // clicks land on the full-resolution picture
    Ticks(dlg, 4);
    ASSERT_EQ(dlg.loader.data.dataPath, first);
    ASSERT_EQ(dlg.interaction.annotations.records.size(), 1u);
    dlg.interaction.SyncViewRect();
    dlg.driver.RequestRender(false);
    int x = 0, y = 0;
    ASSERT_TRUE(VoxelPoint(dlg, &x, &y));
    // Alt + click: a user point. Space + right click: the annotation nearest goes.
    platform::SetKeyDown(platform::kVkMenu, true);
    Send(dlg, platform::kWmLButtonDown, platform::kMkLButton, x, y);
    Send(dlg, platform::kWmLButtonUp, 0, x, y);
    platform::SetKeyDown(platform::kVkMenu, false);
    platform::SetKeyDown(platform::kVkSpace, true);
    Send(dlg, platform::kWmRButtonDown, platform::kMkRButton, x, y);
    Send(dlg, platform::kWmRButtonUp, 0, x, y);
    platform::SetKeyDown(platform::kVkSpace, false);
    ASSERT_EQ(dlg.loader.points[0].points.size(), 1u);
    ASSERT_TRUE(dlg.interaction.annotations.records.empty());

    w.open(dlg);
    EXPECT_EQ(dlg.loader.data.dataPath, other);
    EXPECT_GT(dlg.loader.data.voxelCount, 0u);
    std::ifstream user(base + ".user");
    std::string line;
    EXPECT_TRUE(std::getline(user, line)) << "the point was not saved";
    EXPECT_FALSE(fs::exists(base + ".ann")) << "the deleted annotation is still in the file";
    EXPECT_TRUE(fs::exists(base + ".ini"));
    dlg.CloseOnce();
    dlg.DestroyWindow();
  }
  EXPECT_TRUE(messages.empty()) << messages.front();
}

// A data set whose open failed (here its voxels were cut short) is not open: once mended, the
// same row, drop or command opens it, whichever way was tried first.
TEST_F(DlgReplaceTest, ASetThatCouldNotBeOpenedOpensOnTheNextTry) {
  const std::string first = Data("scan_797.raw"), other = Data("scan_756.raw");
  std::string whole;
  {
    std::ifstream in(other, std::ios::binary);
    whole.assign(std::istreambuf_iterator<char>(in), {});
  }
  ASSERT_GT(whole.size(), 2u);
  for (const Way& w : WaysToOpen(other)) {
    SCOPED_TRACE(w.way);
    dlg_testing::ResetViewerState(root);
    SaveProfileText("config", "DataPath", first);
    std::ofstream(other, std::ios::binary | std::ios::trunc) << whole.substr(0, whole.size() / 2);
    CDlg dlg;
    ASSERT_TRUE(dlg.Create());
    Ticks(dlg, 4);
    ASSERT_EQ(dlg.loader.data.dataPath, first);
    messages.clear();
    w.open(dlg);
    ASSERT_EQ(dlg.loader.data.voxelCount, 0u);
    EXPECT_FALSE(messages.empty()) << "the failed open said nothing";
    std::ofstream(other, std::ios::binary | std::ios::trunc) << whole;
    w.open(dlg);
    EXPECT_EQ(dlg.loader.data.dataPath, other);
    EXPECT_GT(dlg.loader.data.voxelCount, 0u) << "the mended set was not opened";
    dlg.CloseOnce();
    dlg.DestroyWindow();
  }
}

}  // namespace
