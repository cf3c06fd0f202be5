// What the tracer and the tracker show of the same data, through the main dialog on the
// offscreen platform: one vessel voxel gets one depth colour from either tool, from the top of
// the data and below the skin, and one difference colour; and the tracer's lamps after the switch back from the tracker
// show what a click on them does.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "controls/control_test_support.h"
#include "controls/text_format.h"
#include "platform/device_context.h"
#include "platform/messages.h"
#include "viewer/data/side_files.h"
#include "viewer/main/dlg.h"
#include "viewer/main/dlg_test_support.h"
#include "viewer/mask/surface_map.h"

namespace fs = std::filesystem;
using namespace volmira;

namespace {

class DlgTracingDisplayTest : public dlg_testing::SampleDialogTest {
 protected:
  void SetUp() override {
    prefix = "volmira_dlgtrdisp_";
    SampleDialogTest::SetUp();
  }
  // The tracer shown by its lamp, its picks on the voxel a click's pixel shows.
  CTrc& ShowTracer(CDlg& dlg) {
    dlg.OnControlEvent(1071, 514);
    CTrc& panel = *dlg.tracerPanel;
    panel.tracer.params.autoReplacer = 0;
    return panel;
  }
  static platform::Point Middle(platform::Window& w) {
    const platform::Rect r = w.GetClientRect();
    return {r.Width() / 2, r.Height() / 2};
  }
};

TEST_F(DlgTracingDisplayTest, AVoxelHasOneColourInTheTracerAndTheTrackerByDepthFromTheTopOrTheSkinAndByDifference) {
  // The data set's saved mask puts the skin six slices down everywhere.
  {
    CDlg first;
    Open(first);
    const VolumeDataSet& d = first.loader.data;
    const std::vector<uint16_t> skin(d.sliceSize, 6);
    ASSERT_TRUE(WriteMaskFiles(volume, skin.data(), d.width, d.height, {}).empty());
    first.CloseOnce();
  }
  TimerTick = 0;
  CDlg dlg;
  Open(dlg);
  ASSERT_FALSE(dlg.Lamp(1054)->disabled);  // the mask was read: depths can be taken below the skin
  // Depth windows of 0 to 10 mm for both references, so that every depth of the data set has
  // a colour of its own.
  for (int mode : {2, 3}) dlg.config.colorWindows[2 * mode] = 0, dlg.config.colorWindows[2 * mode + 1] = 10;
  dlg.SetColorMode(dlg.config.colorMode);

  // An input node on a vessel well inside the view; then the trace is left (no row current)
  // and only its node drawn.
  CTrc& tracer = ShowTracer(dlg);
  const ViewTransform& view = dlg.view;
  int cx = -1, cy = -1;
  for (int y = view.viewTop + view.viewHeight / 4; y < view.viewTop + view.viewHeight * 3 / 4 && cx < 0; y += 3)
    for (int x = view.viewLeft + view.viewWidth / 4; x < view.viewLeft + view.viewWidth * 3 / 4 && cx < 0; x += 3) {
      uint16_t u = 0, w = 0;
      if (!dlg.tracerHost.ScreenToMipPixel(x, y, &u, &w)) continue;
      const uint16_t* s = &dlg.loader.data.mipSource[(size_t(w) * dlg.loader.data.mipSize + u) * 3];
      if (s[2] >= 8 && (s[0] || s[1])) cx = x, cy = y;
    }
  ASSERT_GE(cx, 0);
  ClickView(dlg, cx, cy);
  ASSERT_NE(tracer.tracer.Current(), nullptr);
  const NodePoint v = tracer.tracer.Current()->inputNodes.at(0);
  ASSERT_GE(v.z, 6);
  tracer.OnWidgetNotify(5111, 520);  // the row chooser's click ends the node input

  // The tracker's track: a root elsewhere, then a node on the same voxel.
  const VolumeDataSet& d = dlg.loader.data;
  const int wx = v.x >= 10 ? v.x - 8 : v.x + 8;
  {
    std::ofstream track(Base() + ".track", std::ios::binary);
    track << "#U101 001 000 0002\r\n"
          << FormatText("%04d %04d %04d %05d\r\n", wx, v.y, v.z, 0)
          << FormatText("%04d %04d %04d %05d\r\n", v.x, v.y, v.z, 0);
  }
  dlg.OnControlEvent(1071, 517);  // the tracker reads it
  CTrk& tracker = *dlg.trackerPanel;
  ASSERT_EQ(tracker.grower.nodes.size(), 2u);
  tracker.OnWidgetNotify(6610, 514);  // Depth, for both tools
  int sx = 0, sy = 0;
  ASSERT_TRUE(dlg.tracerHost.VoxelToScreen(v.x, v.y, v.z, &sx, &sy));

  // Hand trace on: the tracker's nodes (pixel layer) and the tracer's (drawing layer) together.
  struct Shown {
    platform::Color traced, tracked;
  };
  auto show = [&] {
    if (tracker.Lamp(CTrk::kHandTrace)->state) tracker.OnWidgetNotify(CTrk::kHandTrace, 514);
    tracker.OnWidgetNotify(CTrk::kHandTrace, 514);
    EXPECT_TRUE(tracker.Lamp(CTrk::kHandTrace)->state);
    platform::DeviceContext dc(&dlg.layers[1]);
    const uint32_t pixel = dlg.layers[2].pixels.at(size_t(sy) * dlg.view.viewWidth + sx);
    return Shown{dc.GetPixel(sx, sy), platform::ColorOfPixel(pixel)};
  };

  ASSERT_EQ(d.surfaceWindow, 0);
  const Shown top = show();
  EXPECT_EQ(top.traced, top.tracked);
  EXPECT_EQ(top.traced, dlg.colors.DepthToColor(v.z * 0.1, false));  // depth z, not z less the skin

  dlg.OnControlEvent(1054, 514);  // Skin: depths below the surface
  ASSERT_EQ(d.surfaceWindow, 1);
  dlg.SetColorMode(dlg.config.colorMode);
  const Shown skin = show();
  EXPECT_EQ(skin.traced, skin.tracked);
  EXPECT_EQ(skin.traced, dlg.colors.DepthToColor((v.z - 6) * 0.1, false));
  EXPECT_NE(skin.traced, top.traced);

  // By difference (the saturation while the view shows it): one colour from either tool too.
  tracker.OnWidgetNotify(6611, 514);
  ASSERT_EQ(tracker.values.nodeColorMode, 2);
  const Shown difference = show();
  EXPECT_EQ(difference.traced, difference.tracked);
  EXPECT_NE(difference.traced, 0u);

  dlg.config.traceMode = -2;
  tracker.unsaved = false;
  dlg.CloseOnce();
}

TEST_F(DlgTracingDisplayTest, BackFromTheTrackerTheTracerLightsOnlyWhatTakesAClick) {
  CDlg dlg;
  Open(dlg);
  CTrc& panel = ShowTracer(dlg);
  CLed& start = Item<CLed>(panel, 5127);
  CLed& output = Item<CLed>(panel, 5135);
  CLed& exec = Item<CLed>(panel, 5136);
  const std::vector<std::pair<int, int>> hits = Hits(dlg);
  ASSERT_EQ(hits.size(), 2u);
  for (const auto& [x, y] : hits) ClickView(dlg, x, y);
  ASSERT_NE(panel.tracer.Current(), nullptr);
  ASSERT_EQ(panel.tracer.Current()->inputNodes.size(), 2u);
  ASSERT_TRUE(start.state && !start.disabled);
  // The trace marked in the list's mark column: Output and Exec light.
  CLcc& list = panel.listControl();
  const platform::Point mark{list.rightEdges[0] + 5, list.headerHeight + list.rowHeight / 2};
  volmira::testing::Move(list, mark);
  volmira::testing::Click(list, mark);
  platform::ProcessPendingMessages();
  ASSERT_TRUE(output.state && exec.state);

  // An untraced trace lights no Save, so the switch asks nothing: the file written beforehand.
  EXPECT_FALSE(panel.tracer.saveLamp);
  panel.tracer.SaveTraces(false);
  dlg.OnControlEvent(1071, 517);
  ASSERT_EQ(dlg.config.traceMode, 2);
  dlg.trackerPanel->OnWidgetNotify(CTrk::kHandTrace, 517);  // the tracker's way back
  ASSERT_EQ(dlg.config.traceMode, 1);
  ASSERT_EQ(panel.tracer.list.rowCount, 1);
  ASSERT_EQ(panel.tracer.Current(), nullptr);  // the traces read again, none current

  // Nothing to start and nothing marked: START, Output and Exec are dark, and drawn so.
  EXPECT_FALSE(start.state);
  EXPECT_FALSE(start.disabled);  // dark, yet taking the right click that runs all
  EXPECT_FALSE(output.state);
  EXPECT_FALSE(exec.state);
  for (CLed* lamp : {&start, &output, &exec}) {
    platform::DeviceContext dc(lamp);
    EXPECT_EQ(dc.GetPixel(lamp->width / 2, 2), lamp->offColor) << lamp->Id();
  }
  volmira::testing::Click(start, Middle(start));
  platform::ProcessPendingMessages();
  EXPECT_EQ(panel.tracer.engine().state(), TraceEngine::kIdle);

  // A click on the row makes its trace current: START lights, and its click starts the trace.
  const platform::Point row{list.rightEdges[2] + 5, list.headerHeight + list.rowHeight / 2};
  volmira::testing::Move(list, row);
  volmira::testing::Click(list, row);
  platform::ProcessPendingMessages();
  ASSERT_NE(panel.tracer.Current(), nullptr);
  EXPECT_TRUE(start.state);
  EXPECT_FALSE(start.disabled);
  volmira::testing::Click(start, Middle(start));
  platform::ProcessPendingMessages();
  EXPECT_NE(panel.tracer.engine().state(), TraceEngine::kIdle);
  panel.OnWidgetNotify(5127, 514);  // STOP
  dlg.config.traceMode = -1;
  dlg.CloseOnce();
}

TEST_F(DlgTracingDisplayTest, AColourChosenForASavedTraceGoesIntoItsFileWithoutAQuestion) {
  CDlg dlg;
  Open(dlg);
  CTrc& panel = ShowTracer(dlg);
  const std::vector<std::pair<int, int>> hits = Hits(dlg);
  ASSERT_EQ(hits.size(), 2u);
  for (const auto& [x, y] : hits) ClickView(dlg, x, y);
  ASSERT_NE(panel.tracer.Current(), nullptr);
  panel.tracer.SaveTraces(false);
  const std::string file = Base() + ".trace";
  ASSERT_EQ(side_files::ReadSideFileLines(file).at(0).substr(0, 13), "#T101 001 000");

  // The colour chooser of the current trace: the results are unchanged, Save stays dark.
  CNum& colour = Item<CNum>(panel, 5112);
  colour.SetValue(7);
  panel.OnWidgetNotify(5112, 514);
  EXPECT_FALSE(panel.tracer.saveLamp);

  // Leaving the traces (the switch to the tracker) asks nothing and keeps the colour.
  answer = platform::kIdNo;
  dlg.OnControlEvent(1071, 517);
  ASSERT_EQ(dlg.config.traceMode, 2);
  EXPECT_TRUE(messages.empty()) << messages.front();
  const std::vector<std::string> lines = side_files::ReadSideFileLines(file);
  ASSERT_EQ(lines.size(), 3u);  // the header and the two nodes, the nodes as they were
  EXPECT_EQ(lines[0], "#T101 001 070 002 0002");
  dlg.trackerPanel->OnWidgetNotify(CTrk::kHandTrace, 517);  // back: the trace has its colour
  ASSERT_EQ(panel.tracer.traces.size(), 1u);
  EXPECT_EQ(panel.tracer.traces[0].colorIndex, 7);
  dlg.config.traceMode = -1;
  dlg.CloseOnce();
}

TEST_F(DlgTracingDisplayTest, TheListsTitlesActOnTheTitleClickedWhateverCellWasClickedBefore) {
  CDlg dlg;
  Open(dlg);
  CTrc& panel = ShowTracer(dlg);
  for (int i = 0; i < 2; ++i) panel.OnWidgetNotify(5132, 514);  // Add, twice
  ASSERT_EQ(panel.tracer.list.rowCount, 2);
  CLcc& list = panel.listControl();
  auto click = [&](platform::Point p) {
    volmira::testing::Move(list, p);
    volmira::testing::Click(list, p);
    platform::ProcessPendingMessages();
  };
  const int titleY = list.headerHeight / 2;
  // A row chosen by its ID cell, then the mark column's title: every trace is marked.
  click({list.rightEdges[2] - 5, list.headerHeight + list.rowHeight / 2});
  click({list.rightEdges[0] + 5, titleY});
  EXPECT_TRUE(panel.tracer.traces[0].marked && panel.tracer.traces[1].marked);
  EXPECT_EQ(panel.tracer.list.Cell(0, TraceList::kMarkColumn), TraceList::kMark);
  EXPECT_TRUE(Item<CLed>(panel, 5135).state && Item<CLed>(panel, 5136).state);  // Output, Exec
  // A row's mark, then the ID title (already the sort column): the rows turn to descending IDs.
  click({list.rightEdges[0] + 5, list.headerHeight + list.rowHeight / 2});
  click({list.rightEdges[2] - 5, titleY});
  EXPECT_EQ(panel.tracer.list.Cell(0, TraceList::kIdColumn), "2");
  EXPECT_EQ(panel.tracer.list.lastSortColumn, TraceList::kIdColumn);
  // Trace 1 is still the current one, now in row 1: the row chooser follows it.
  ASSERT_EQ(panel.tracer.list.selectedRow, 1);
  EXPECT_EQ(Item<CNum>(panel, 5111).index, 1);
  dlg.config.traceMode = -1;
  dlg.CloseOnce();
}

}  // namespace
