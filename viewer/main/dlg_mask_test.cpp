// The mask maker and the segment panel inside the main dialog on the offscreen platform:
// lamp 1048, the loader's lamps, a fit with its busy bit, STOP by closing, SAVE, the view
// settings line, the statistics request of the timer, the row copy, Seg V and Skelton.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <vector>

#include "controls/control_test_support.h"
#include "controls/paths.h"
#include "controls/profile_access.h"
#include "platform/clipboard.h"
#include "platform/desktop_clipboard.h"
#include "platform/device_context.h"
#include "platform/message_box.h"
#include "platform/messages.h"
#include "platform/profile.h"
#include "platform/session_store_testing.h"
#include "tools/sample_data.h"
#include "viewer/main/dlg.h"
#include "viewer/main/dlg_test_support.h"

namespace fs = std::filesystem;
using namespace volmira;

namespace {

class DlgMaskTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = dlg_testing::FreshTestFolder("volmira_dlgmask_");
    dlg_testing::ResetViewerState(root);
    volume = dlg_testing::WriteSampleAsDataPath(root);
    ASSERT_FALSE(HasFailure());
    previous = platform::SetMessageBoxResponder([this](const std::string& text, const std::string&, unsigned) {
      messages.push_back(text);
      return platform::kIdNo;
    });
  }
  void TearDown() override {
    platform::SetMessageBoxResponder(previous);
    fs::remove_all(root);
  }
  void Ticks(CDlg& dlg, int n) {
    for (int i = 0; i < n; ++i) platform::SendMessage(&dlg, platform::kWmTimer, 1, 0);
  }
  void Open(CDlg& dlg) {
    ASSERT_TRUE(dlg.Create());
    Ticks(dlg, 4);
    ASSERT_GT(dlg.loader.data.voxelCount, 0u);
  }
  std::string Base() const { return GetPathWithoutExt(volume); }
  // The mask panel shown by its lamp on the set opened at the start, its volume prepared.
  CMask& ShowPanel(CDlg& dlg) {
    Open(dlg);
    CMask& mask = dlg.maskPanels->mask;
    dlg.OnControlEvent(1048, 514);
    EXPECT_TRUE(mask.volume.prepared);
    return mask;
  }

  fs::path root;
  std::string volume;
  std::vector<std::string> messages;
  platform::MessageBoxResponder previous;
  platform::ScopedSessionStore store;
};

TEST_F(DlgMaskTest, TheMaskLampShowsThePanelPreparesAndAFitIsSavedAndRemembered) {
  CDlg dlg;
  Open(dlg);
  CMask& mask = dlg.maskPanels->mask;
  EXPECT_FALSE(mask.IsWindowVisible());
  dlg.OnControlEvent(1048, 514);
  EXPECT_TRUE(dlg.LampOn(1048));
  EXPECT_TRUE(mask.IsWindowVisible());
  EXPECT_TRUE(mask.volume.prepared);
  EXPECT_EQ(mask.volume.w2, int(dlg.loader.data.width / 2));
  EXPECT_TRUE(mask.Lamp(7413).state);  // START
  dlg_testing::QuickCloth(mask);
  mask.OnWidgetNotify(7413, 514);
  EXPECT_EQ(BusyBits & kBusyMaskWork, 0u);
  EXPECT_TRUE(mask.Lamp(7414).state);  // SAVE: a fitted mask not yet saved
  EXPECT_TRUE(mask.Lamp(7417).state);  // Retry
  EXPECT_NE(dlg.loader.data.surfaceMap[0], 0);
  EXPECT_EQ(mask.nodes.size(), 51u * 51u);
  mask.OnWidgetNotify(7414, 514);
  EXPECT_FALSE(mask.Lamp(7414).state);
  EXPECT_EQ(fs::file_size(Base() + ".mask"), 2u * dlg.loader.data.width * dlg.loader.data.height);
  EXPECT_TRUE(fs::exists(Base() + ".node"));
  // The loader's RELOAD lamp reaches the panel: lit once the mask file has been read.
  dlg.loader.LoadSurfaceMask(1);
  EXPECT_TRUE(mask.Lamp(7418).state);
  // The view settings carry the panel's line; the lamp again hides it.
  dlg.loader.SaveViewSettings();
  std::ifstream ini(Base() + ".ini");
  const std::string text((std::istreambuf_iterator<char>(ini)), {});
  EXPECT_NE(text.find("MaskMaker = 1 5.00 0.100 0 4 50.0 1000 100.0 1.00 0 5.00 2.00 1 1.00 0"),
            std::string::npos) << text;
  dlg.OnControlEvent(1048, 514);
  EXPECT_FALSE(mask.IsWindowVisible());
  EXPECT_FALSE(dlg.LampOn(1048));
  dlg.CloseOnce();
  EXPECT_EQ(platform::GetPrivateProfileString("Mask", "Density", "", (root / "volmira.ini").string()).substr(0, 2), "50");
}

// START on a set too small for the chosen level (the 99.99 % level of 4320 half-size voxels
// is 0): it says why no mask is made and stands ready again; with 99.9 % chosen the set gets
// its mask.
TEST_F(DlgMaskTest, StartOnASetTooSmallForTheLevelSaysWhy) {
  const sample_data::Options tiny{40, 36, 24, false, false};  // no kdz, no acquisition folders
  std::string error;
  ASSERT_TRUE(sample_data::WriteSampleData((root / "tiny").string(), tiny, &error)) << error;
  CDlg dlg;
  CMask& mask = ShowPanel(dlg);
  dlg.OpenDataPath((root / "tiny" / "scan_797.raw").string());
  ASSERT_EQ(dlg.loader.data.width, 40u);
  ASSERT_TRUE(mask.volume.prepared);
  ASSERT_EQ(mask.volume.levels[2], 0u);
  dlg_testing::QuickCloth(mask);
  mask.OnWidgetNotify(7012, 514);  // 99.99 %, the default choice
  messages.clear();
  mask.OnWidgetNotify(7413, 514);  // START
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("No mask can be made with the normalization level 99.99: its value is 0"), std::string::npos)
      << messages[0];
  EXPECT_TRUE(mask.Lamp(7413).state);
  EXPECT_EQ(mask.Lamp(7413).caption, "START");
  EXPECT_FALSE(mask.Lamp(7414).state);  // no mask to save
  mask.OnWidgetNotify(7011, 514);  // 99.9 %
  mask.OnWidgetNotify(7413, 514);
  EXPECT_EQ(messages.size(), 1u);
  EXPECT_TRUE(mask.Lamp(7414).state);
  dlg.CloseOnce();
}

TEST_F(DlgMaskTest, RetryIsDarkAndTakesNoPressUntilAFitHasCompleted) {
  CDlg dlg;
  Open(dlg);
  dlg.OnControlEvent(1048, 514);  // the panel shown at a fresh start
  CMask& mask = dlg.maskPanels->mask;
  CLed& retry = mask.Lamp(7417);
  EXPECT_FALSE(retry.state);
  const platform::Point inside{retry.width / 2, 2};
  auto fill = [&] {
    platform::DeviceContext dc(&retry);
    return dc.GetPixel(inside.x, inside.y);
  };
  EXPECT_EQ(fill(), retry.offColor);
  // A press runs nothing: no mesh, no surface.
  const VolumeDataSet& d = dlg.loader.data;
  const std::vector<uint16_t> before(d.surfaceMap.get(), d.surfaceMap.get() + d.sliceSize);
  volmira::testing::Click(retry, platform::Point{retry.width / 2, retry.height / 2});
  platform::ProcessPendingMessages();
  EXPECT_TRUE(mask.nodes.empty());
  EXPECT_EQ(std::vector<uint16_t>(d.surfaceMap.get(), d.surfaceMap.get() + d.sliceSize), before);
  // A completed fit lights it.
  dlg_testing::QuickCloth(mask);
  mask.OnWidgetNotify(7413, 514);
  EXPECT_TRUE(retry.state);
  EXPECT_EQ(fill(), retry.onColor);
  dlg.CloseOnce();
}

TEST_F(DlgMaskTest, AFitHoldsTheBusyBitAndACloseDuringItOnlyStopsIt) {
  CDlg dlg;
  Open(dlg);
  CMask& mask = dlg.maskPanels->mask;
  dlg.OnControlEvent(1048, 514);
  dlg_testing::QuickCloth(mask);
  mask.fitter.iterationCap = 100000;  // only the stop ends it
  std::fill(dlg.loader.data.surfaceMap.get(), dlg.loader.data.surfaceMap.get() + dlg.loader.data.sliceSize, 7);
  // The close arrives through the fit's message pump.
  dlg.PostMessage(platform::kWmClose);
  mask.OnWidgetNotify(7413, 514);
  EXPECT_TRUE(dlg.IsCreated());
  EXPECT_EQ(StopRequested, 0);  // the fit took the stop and cleared it
  EXPECT_EQ(BusyBits & kBusyMaskWork, 0u);
  EXPECT_FALSE(mask.Lamp(7414).state);
  EXPECT_EQ(dlg.loader.data.surfaceMap[0], 7);  // the previous map stays
  EXPECT_EQ(mask.Lamp(7413).caption, "START");
  EXPECT_TRUE(dlg.CloseOnce());  // the close during the fit did not close the viewer
}

TEST_F(DlgMaskTest, SegmentStatisticsRowCopySegVAndSkelton) {
  CDlg dlg;
  Open(dlg);
  VolumeDataSet& d = dlg.loader.data;
  CSegInfo& seg = dlg.maskPanels->segInfo;
  std::fill(d.segmentLabels.get(), d.segmentLabels.get() + d.voxelCount, 0);
  for (uint64_t i = 0; i < d.voxelCount; i += 2) d.segmentLabels[i] = 0b10;  // segment 2
  seg.LowCut().SetDouble(100);
  RedrawRequests |= kRedrawSegmentStats;
  Ticks(dlg, 1);
  EXPECT_EQ(RedrawRequests & kRedrawSegmentStats, 0u);
  EXPECT_EQ(seg.stats[1].members, (d.voxelCount + 1) / 2);
  EXPECT_EQ(seg.Title(), "SEGMENT INFORMATION");
  EXPECT_EQ(seg.Cell(0, 0), "---");
  // The row copy goes to the desktop's clipboard; the command store keeps what it had.
  {
    platform::Clipboard c;
    c.SetText("@cadenzo|12345678|next");
  }
  if (seg.RowLamp(1).state) {
    seg.OnWidgetNotify(9011, 517);
    const std::string row = platform::DesktopClipboardText().value_or("");
    EXPECT_EQ(row.rfind("Seg_2 ", 0), 0u) << row;
    EXPECT_EQ(row.size(), 6u + 8 * 8 - 1);
    platform::Clipboard c;
    EXPECT_EQ(c.GetText(), "@cadenzo|12345678|next");
  } else {
    ADD_FAILURE() << "segment 2 has no voxel above the low cut";
  }
  // Seg V: the label volume beside the data.
  seg.OnWidgetNotify(9003, 514);
  EXPECT_EQ(fs::file_size(Base() + ".segvol"), d.voxelCount);
  EXPECT_EQ(BusyBits & kBusyMaskWork, 0u);
  // The table of segment 2.
  seg.OnWidgetNotify(9011, 514);
  EXPECT_TRUE(fs::exists(Base() + ".seg2.csv"));
  EXPECT_EQ(seg.RowLamp(1).caption, "Seg 2");
  // Skelton: the marks are shown, the voxels stay as read.
  std::ofstream(Base() + ".thin", std::ios::binary).put(1);  // voxel 0 marked
  dlg.OpenDataPath(volume);
  ASSERT_TRUE(seg.Skelton().state);
  const uint16_t before = d.voxels[0];
  seg.OnWidgetNotify(9004, 514);
  ASSERT_TRUE(d.displayVoxels);
  EXPECT_EQ(d.ShownVoxels()[0], 30000);
  EXPECT_EQ(d.voxels[0], before);
  EXPECT_FALSE(seg.Skelton().state);
}

TEST_F(DlgMaskTest, ThePreparationIsKeyedOnPathSizeAndFileTime) {
  CDlg dlg;
  Open(dlg);
  CMask& mask = dlg.maskPanels->mask;
  dlg.OnControlEvent(1048, 514);
  ASSERT_TRUE(mask.volume.prepared);
  mask.volume.levels[0] = 12345;  // a mark that stays while the same data stay
  dlg.OpenDataPath(volume);       // the same data again: the preview only
  EXPECT_EQ(mask.volume.levels[0], 12345u);
  EXPECT_TRUE(mask.Lamp(7413).state);
  // The file replaced under the same name: prepared again.
  fs::last_write_time(volume, fs::last_write_time(volume) + std::chrono::seconds(5));
  dlg.OpenDataPath(volume);
  EXPECT_NE(mask.volume.levels[0], 12345u);
}

// The trim area taken on one data set is not the next one's: opening another set with the panel
// shown puts Reset out, and the next fit feels the whole of the new volume.
TEST_F(DlgMaskTest, TheTrimAreaOfOneSetIsNotInForceOnTheNext) {
  CDlg dlg;
  CMask& mask = ShowPanel(dlg);
  ASSERT_FALSE(HasFailure());
  VolumeDataSet& d = dlg.loader.data;
  std::fill(d.trimMask.get(), d.trimMask.get() + d.voxelCount, uint8_t(1));
  dlg.loader.trim.level = 1;
  mask.Lamp(7117).state = 1;
  mask.OnWidgetNotify(7117, 514);  // Trim area: the whole of this set
  ASSERT_TRUE(mask.Lamp(7118).state);
  const std::string other = GetPathFolder(volume) + "/volume_756.raw";
  ASSERT_TRUE(fs::exists(other));
  dlg.OpenDataPath(other);
  ASSERT_EQ(d.dataPath, other);
  ASSERT_TRUE(mask.volume.prepared);
  EXPECT_FALSE(mask.Lamp(7118).state);
  dlg_testing::QuickCloth(mask);
  mask.OnWidgetNotify(7413, 514);
  ASSERT_TRUE(mask.Lamp(7414).state);
  // The cloth came to rest on the tissue, not flat through an area that felt nothing.
  const auto [low, high] = std::minmax_element(d.surfaceMap.get(), d.surfaceMap.get() + d.sliceSize);
  EXPECT_LT(*low, *high);
}

// A set dropped while the open of another asks about its unsaved mask is not opened inside
// that question: the open under way finishes with its own set, and nothing opened in between.
TEST_F(DlgMaskTest, AnOpenAskedForDuringTheQuestionsOfAnotherDoesNotRunInsideIt) {
  CDlg dlg;
  CMask& mask = ShowPanel(dlg);
  ASSERT_FALSE(HasFailure());
  dlg_testing::QuickCloth(mask);
  mask.OnWidgetNotify(7413, 514);
  ASSERT_TRUE(mask.Lamp(7414).state);  // a mask not saved: the next open asks
  const std::string other = GetPathFolder(volume) + "/volume_756.raw";
  const std::string third = (root / "sample" / "scan_797.raw").string();
  ASSERT_TRUE(fs::exists(other));
  ASSERT_TRUE(fs::exists(third));
  std::vector<std::string> seen;
  platform::SetMessageBoxResponder([&](const std::string&, const std::string&, unsigned) {
    dlg.DropFiles({third});
    seen.push_back(dlg.loader.data.dataPath);
    return platform::kIdNo;
  });
  dlg.DropFiles({other});
  ASSERT_FALSE(seen.empty());
  for (const std::string& path : seen) EXPECT_NE(path, third);
  EXPECT_EQ(dlg.loader.data.dataPath, other);
  EXPECT_GT(dlg.loader.data.voxelCount, 0u);
  EXPECT_EQ(BusyBits, 0u);
}

}  // namespace
