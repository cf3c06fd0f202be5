// One whole session through the main dialog on the offscreen platform, as a user works the
// panels on the two-wavelength sample: the skin mask fitted with its mesh shown, a vessel
// traced and turned into trimming, the trimming stored as a segment and its statistics read,
// the tracker's region grown and turned into trimming, a view record saved, the viewer
// closed and opened again: every file and every lamp as it was left.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "controls/profile_access.h"
#include "viewer/main/dlg.h"
#include "viewer/main/dlg_test_support.h"

namespace fs = std::filesystem;
using namespace volmira;

namespace {

class DlgSessionTest : public dlg_testing::SampleDialogTest {
 protected:
  void SetUp() override {
    prefix = "volmira_dlgsession_";
    answer = platform::kIdYes;  // every offer to save is taken
    SampleDialogTest::SetUp();
  }
};

TEST_F(DlgSessionTest, MaskTraceSegmentTrackRecordCloseAndReopen) {
  std::vector<uint16_t> surface;
  std::vector<uint8_t> trim, segments;
  size_t trackNodes = 0, trackRoots = 0;
  bool nodeLamp = true;
  {
    CDlg dlg;
    Open(dlg);
    VolumeDataSet& d = dlg.loader.data;
    ASSERT_EQ(d.hasPartner, 1);

    // The skin mask, with "show mesh": the nodes are drawn while the cloth falls.
    CMask& mask = dlg.maskPanels->mask;
    dlg.OnControlEvent(1048, 514);
    ASSERT_TRUE(mask.Lamp(7413).state);
    mask.ApplyMaskMakerLine({"MaskMaker", "=", "1", "5.00", "0.100", "1", "4", "50", "1000", "100", "1", "0",
                             "5", "2", "1", "1.00", "0"});
    mask.fitter.iterationCap = 60;
    {
      dlg_testing::FitWatch watch(dlg);
      mask.OnWidgetNotify(7413, 514);
    }
    using Watch = dlg_testing::FitWatch;
    ASSERT_EQ(Watch::mesh.size(), 2u);  // the mesh moved while the cloth fell
    EXPECT_GT(Watch::ink[0], 0);        // and it was drawn on the view
    EXPECT_GT(Watch::ink[1], 0);
    EXPECT_TRUE(dlg.LampOn(1070));
    EXPECT_TRUE(dlg.settingsPanels->nodes.nodeShowLamps[1].state);
    ASSERT_TRUE(mask.Lamp(7414).state);
    mask.OnWidgetNotify(7414, 514);  // SAVE
    ASSERT_TRUE(fs::exists(Base() + ".mask"));
    ASSERT_TRUE(fs::exists(Base() + ".node"));
    surface.assign(d.surfaceMap.get(), d.surfaceMap.get() + d.sliceSize);

    // A vessel traced by two clicks and START.
    CTrc& tracer = *dlg.tracerPanel;
    dlg.OnControlEvent(1071, 514);
    tracer.tracer.params.autoReplacer = 0;
    tracer.tracer.params.tracingSpeed = 100;
    const std::vector<std::pair<int, int>> hits = Hits(dlg);
    ASSERT_EQ(hits.size(), 2u);
    for (const auto& [x, y] : hits) ClickView(dlg, x, y);
    ASSERT_NE(tracer.tracer.Current(), nullptr);
    tracer.OnWidgetNotify(5127, 514);
    for (int i = 0; i < 800 && tracer.tracer.engine().state() != TraceEngine::kIdle; ++i) Ticks(dlg, 1);
    ASSERT_TRUE(tracer.tracer.Current()->Traced());
    EXPECT_TRUE(Item<CLed>(tracer, 5126).state);  // Clear

    // Marked in the list and turned into trimming by Exec.
    tracer.listControl().clickedColumn = TraceList::kMarkColumn;
    tracer.listControl().clickedRow = 0;
    tracer.OnTraceListClick(513);
    ASSERT_EQ(tracer.tracer.list.Cell(0, TraceList::kMarkColumn), "★");
    tracer.OnWidgetNotify(5136, 514);
    EXPECT_EQ(dlg.loader.trim.level, 1);
    EXPECT_EQ(dlg.Lamp(1043)->caption, "1");

    // Stored as segment 1; the segment panel reads its statistics.
    NodeSegmentGroup& nodes = dlg.settingsPanels->nodes;
    ASSERT_FALSE(nodes.segStoreLamps[0].disabled);
    COpt& options = dlg.settingsPanels->options;
    options.OnWidgetNotify(2733, 514);  // Info: the segment panel shown
    CSegInfo& seg = dlg.maskPanels->segInfo;
    EXPECT_TRUE(seg.IsWindowVisible());
    seg.LowCut().SetDouble(100);
    options.OnWidgetNotify(2710, 514);
    options.OnWidgetNotify(2720, 514);
    EXPECT_GT(seg.stats[0].members, 0u);
    EXPECT_TRUE(seg.RowLamp(0).state);
    EXPECT_NE(seg.Cell(0, 0), "---");
    EXPECT_NE(seg.Cell(0, 6), "---");  // a saturation, from the second wavelength
    EXPECT_EQ(dlg.loader.trim.level, 0);  // the store ends the trimming

    // Over to the tracker: a region grown from a root and turned into trimming.
    tracer.OnWidgetNotify(5122, 517);
    ASSERT_EQ(dlg.config.traceMode, 2);
    CTrk& tracker = *dlg.trackerPanel;
    ASSERT_TRUE(tracker.IsWindowVisible());
    EXPECT_TRUE(fs::exists(Base() + ".trace"));  // the traces were offered and saved
    // The root on the brightest voxel, inside a vessel.
    const uint64_t top = uint64_t(std::max_element(d.voxels.get(), d.voxels.get() + d.voxelCount) - d.voxels.get());
    dlg.tracing().AddTrackerNode(uint16_t(top % d.width), uint16_t(top / d.width % d.height), uint16_t(top / d.sliceSize));
    tracker.OnWidgetNotify(CTrk::kStart, 514);
    ASSERT_FALSE(tracker.grower.nodes.empty());
    tracker.OnWidgetNotify(CTrk::kTrimming, 514);
    EXPECT_EQ(dlg.loader.trim.level, 1);
    EXPECT_EQ(dlg.Lamp(1043)->caption, "1");
    trackNodes = tracker.grower.nodes.size();
    trackRoots = tracker.grower.roots.size();

    // A view record: the tracker's tracks go into the slot with the rest.
    ASSERT_TRUE(dlg.recordsPanel);
    dlg.recordsPanel->OnWidgetNotify(9530, 514);
    const std::string slot = Base() + ".#01";
    EXPECT_TRUE(fs::exists(slot + "/1.ini"));
    EXPECT_TRUE(fs::exists(slot + "/1.track"));
    EXPECT_TRUE(fs::exists(slot + "/1.mask"));
    EXPECT_TRUE(fs::exists(slot + "/1.trim"));
    EXPECT_TRUE(fs::exists(slot + "/1.seg"));
    EXPECT_TRUE(fs::exists(slot + "/0.jpg"));
    EXPECT_FALSE(tracker.unsaved);
    trim.assign(d.trimMask.get(), d.trimMask.get() + d.voxelCount);
    segments.assign(d.segmentLabels.get(), d.segmentLabels.get() + d.voxelCount);
    nodeLamp = dlg.LampOn(1070);  // put out when the tracing tools came up
    dlg.CloseOnce();
  }
  // The files as the session left them.
  for (const char* ext : {".ini", ".mask", ".node", ".trace", ".trace_bak", ".track", ".trim", ".seg", ".rgval"})
    EXPECT_TRUE(fs::exists(Base() + ext)) << ext;
  EXPECT_EQ(LoadProfileText("Option", "DifMode", ""), "1");
  EXPECT_EQ(LoadProfileInt("Seg", "Info", 0), 1);

  // Opened again: the tracker active with its tracks, the trimming, segments and mask back.
  TimerTick = 0;  // a fresh start of the viewer
  CDlg dlg;
  Open(dlg);
  const VolumeDataSet& d = dlg.loader.data;
  EXPECT_EQ(dlg.config.traceMode, 2);
  EXPECT_TRUE(dlg.LampOn(1071));
  EXPECT_TRUE(dlg.trackerPanel->IsWindowVisible());
  EXPECT_FALSE(dlg.tracerPanel->IsWindowVisible());
  EXPECT_EQ(dlg.trackerPanel->grower.nodes.size(), trackNodes);
  EXPECT_EQ(dlg.trackerPanel->grower.roots.size(), trackRoots);
  EXPECT_TRUE(dlg.LampOn(1043));
  EXPECT_EQ(dlg.Lamp(1043)->caption, "1");
  EXPECT_EQ(std::vector<uint8_t>(d.trimMask.get(), d.trimMask.get() + d.voxelCount), trim);
  EXPECT_EQ(std::vector<uint8_t>(d.segmentLabels.get(), d.segmentLabels.get() + d.voxelCount), segments);
  EXPECT_EQ(std::vector<uint16_t>(d.surfaceMap.get(), d.surfaceMap.get() + d.sliceSize), surface);
  EXPECT_FALSE(dlg.settingsPanels->nodes.segStoreLamps[0].disabled);  // the trimming can be stored
  EXPECT_TRUE(dlg.maskPanels->segInfo.IsWindowVisible());
  EXPECT_TRUE(dlg.settingsPanels->nodes.segInfoLamp.state);
  EXPECT_EQ(dlg.LampOn(1070), nodeLamp);
  EXPECT_TRUE(dlg.settingsPanels->nodes.nodeShowLamps[1].state);
  EXPECT_EQ(dlg.loader.points[1].points.size(), 51u * 51u);  // the mask's nodes, read again
  EXPECT_TRUE(dlg.maskPanels->mask.Lamp(7418).state);  // RELOAD: a mask file was read
  dlg.tracingLink.OnTraceLamp(517);  // the tracer has its trace back
  EXPECT_EQ(dlg.tracerPanel->tracer.list.rowCount, 1);
  dlg.CloseOnce();
}

}  // namespace
