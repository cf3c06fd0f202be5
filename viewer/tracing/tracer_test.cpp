/*
 * Drives a Tracer through a fake host on a small synthetic volume and checks picking, node
 * editing, tracing, batch runs, files and the list. The host maps client points straight to
 * voxels, so a click at (x, y) picks (x, y, 32) and the expected nodes can be read from the
 * clicks. Timer ticks are made by calling StepTracing in a loop with an upper bound, so a run that
 * does not end fails instead of hanging. The data path lies in a ScratchFolder, which is where the
 * side files go.
 */
#include "viewer/tracing/tracer.h"

#include <gtest/gtest.h>

#include "viewer/data/formats_test_support.h"
#include "viewer/data/side_files.h"
#include "viewer/data/trim_lasso.h"
#include "viewer/data/volume_data_set.h"

namespace volmira {
namespace {

// A 100 x 64 x 64 volume with a radius-3 tube along x at y = z = 32; the "projection" maps
// client point (x, y) to pixel (x, y), whose source voxel is (x, y, 32) (the top view).
class FakeHost : public TracerHost {
 public:
  VolumeDataSet v;
  TrimSteps steps;
  std::vector<std::string> messages;
  int trimChanges = 0;
  FakeHost(const std::string& path) {
    v.SetDimensions(100, 64, 64);
    v.GrowVoxelArrays();
    v.dataPath = path;
    for (uint32_t z = 0; z < 64; ++z)
      for (uint32_t y = 0; y < 64; ++y)
        for (uint32_t x = 0; x < 100; ++x) {
          const double dy = y - 32.0, dz = z - 32.0;
          // The index is (z * height + y) * width + x. The tube reads 1000 and the rest 10, with a
          // squared distance of 9 for the radius of 3.
          v.voxels[(z * 64 + y) * 100 + x] =
              (x >= 10 && x <= 90 && dy * dy + dz * dz <= 9) ? 1000 : 10;
        }
    v.valueLevels = {900, 1000, 1000, 1000, 1000};
    // One voxel above the tube's value gives the brightest-voxel search a single winner; the tests
    // that trace along the tube set it back to 1000.
    v.voxels[(32 * 64 + 33) * 100 + 50] = 2000;  // the brightest voxel near (50, 33)
    v.mipSize = 128;
    // The map is 128 pixels wide but only 100 x 64 of it is filled; the rest stays 0, 0, 0, which
    // Pick reads as no voxel. The z of 32 keeps pixel (0, 0) from looking like that.
    v.mipSource.reset(new uint16_t[3 * 128 * 128]());
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 100; ++x) {
        uint16_t* s = &v.mipSource[(y * 128 + x) * 3];
        s[0] = static_cast<uint16_t>(x), s[1] = static_cast<uint16_t>(y), s[2] = 32;
      }
  }
  VolumeDataSet& Volume() override { return v; }
  TrimSteps& Trim() override { return steps; }
  bool ScreenToMipPixel(int x, int y, uint16_t* u, uint16_t* w) override {
    if (x < 0 || y < 0 || x >= 100 || y >= 64) return false;
    *u = static_cast<uint16_t>(x), *w = static_cast<uint16_t>(y);
    return true;
  }
  void ShowMessage(const std::string&, const std::string& english) override { messages.push_back(english); }
  void TrimChanged() override { ++trimChanges; }
  // The top view again: voxel (x, y, z) shows at client point (x, y).
  bool VoxelToScreen(int x, int y, int, int* sx, int* sy) override {
    *sx = x, *sy = y;
    return x >= 0 && y >= 0 && x < 100 && y < 64;
  }
  void FinishSeqCommand() override { ++seqEnds; }
  int seqEnds = 0;
};

TEST(Tracer, ClicksPickTheBrightestVoxelAndPlaceNodesAtTheEnds) {
  ScratchFolder dir;
  FakeHost host(dir.File("tube.raw"));
  Tracer tracer(host);
  EXPECT_EQ(tracer.directions.size(), 89u);
  // Radius 0 looks at the clicked pixel only, so the brighter neighbour at x = 50 is not taken.
  tracer.params.autoReplacer = 0;
  tracer.OnViewClick(51, 33, false);  // no trace yet: one is made
  ASSERT_EQ(tracer.traces.size(), 1u);
  EXPECT_EQ(tracer.Current()->inputNodes[0], (NodePoint{51, 33, 32, 0}));
  tracer.ClearTraceList();
  tracer.params.autoReplacer = 3;
  // The window, x 48 to 54 and y 30 to 36, holds the 2000 voxel at (50, 33), which wins over the
  // clicked one.
  tracer.OnViewClick(51, 33, false);
  EXPECT_EQ(tracer.Current()->inputNodes[0], (NodePoint{50, 33, 32, 0}));
  tracer.OnViewClick(2, 2, false);  // a window reaching off the view adds nothing
  EXPECT_EQ(tracer.Current()->inputNodes.size(), 1u);
  tracer.params.autoReplacer = 0;
  // With a single node, front and back are the same, and equal distances append.
  tracer.OnViewClick(80, 32, false);  // end
  tracer.OnViewClick(20, 32, false);  // beyond the first: the front
  // The nearest node is the one at 80 (225 against 226 squared), but the click lies nearer to 50
  // than 80 does, so it is not beyond the end. Only the segment from 50 to 80 has the click's
  // perpendicular between its ends.
  tracer.OnViewClick(65, 32, false);  // between: inserted into the nearest segment
  const std::vector<NodePoint>& in = tracer.Current()->inputNodes;
  ASSERT_EQ(in.size(), 4u);
  EXPECT_EQ(in[0].x, 20);
  EXPECT_EQ(in[1].x, 50);
  EXPECT_EQ(in[2].x, 65);
  EXPECT_EQ(in[3].x, 80);
  EXPECT_TRUE(tracer.startLamp);
}

TEST(Tracer, InputNodesStopAt255) {
  ScratchFolder dir;
  FakeHost host(dir.File("tube.raw"));
  Tracer tracer(host);
  tracer.AddTrace();
  // x runs from 10 to 89, then starts over with z one lower, so the 255 nodes are all distinct and
  // the two ends can be told apart.
  for (int i = 0; i < 255; ++i) tracer.AddInputNode(10 + i % 80, 32, 32 - (i / 80));
  ASSERT_EQ(tracer.Current()->inputNodes.size(), 255u);
  const NodePoint last = tracer.Current()->inputNodes.back();
  tracer.AddInputNode(last.x, last.y, last.z);  // at the end: not taken
  EXPECT_EQ(tracer.Current()->inputNodes.size(), 255u);
  const NodePoint first = tracer.Current()->inputNodes.front();
  // Distance 0 to the front is less than that to the back, so the node goes in there and the list,
  // at 256 for a moment, drops its last.
  tracer.AddInputNode(first.x, first.y, first.z);  // at the front: pushes the last out
  EXPECT_EQ(tracer.Current()->inputNodes.size(), 255u);
  EXPECT_EQ(tracer.Current()->inputNodes.front(), first);
}

TEST(Tracer, TracesOnTheTimerSavesAndReloads) {
  ScratchFolder dir;
  FakeHost host(dir.File("tube.raw"));
  host.v.voxels[(32 * 64 + 33) * 100 + 50] = 1000;
  host.v.voxelSize = 0.125;
  Tracer tracer(host);
  tracer.AddTrace();
  tracer.AddInputNode(10, 32, 32);
  tracer.AddInputNode(90, 32, 32);
  tracer.StartTracing();
  int ticks = 0;
  while (!tracer.StepTracing()) ASSERT_LT(++ticks, 1000);
  EXPECT_EQ(tracer.Current()->resultNodes.size(), 27u);
  // The input nodes lie 80 voxels apart, at 0.125 each.
  EXPECT_EQ(TraceLengthText(*tracer.Current(), host.v.voxelSize), "10.0");
  EXPECT_TRUE(tracer.saveLamp);
  EXPECT_TRUE(side_files::SideFileExists(dir.File("tube.trace_bak")));
  tracer.SaveTraces(false);
  const std::vector<std::string> lines = side_files::ReadSideFileLines(dir.File("tube.trace"));
  ASSERT_EQ(lines.size(), 28u);
  EXPECT_EQ(lines[0], "#T101 001 000 002 0027");
  tracer.LoadTraces(false);
  ASSERT_EQ(tracer.traces.size(), 1u);
  EXPECT_EQ(tracer.traces[0].inputNodes.size(), 2u);
  EXPECT_TRUE(tracer.traces[0].Traced());
  EXPECT_TRUE(host.messages.empty());

  // Into trimming: only the tube's neighbourhood stays.
  tracer.traces[0].marked = true;
  tracer.trim = {2, 0, 0};
  ASSERT_TRUE(tracer.ConvertTracesToTrim(-1));
  EXPECT_EQ(host.trimChanges, 1);
  // On the tube's axis; the next check takes a voxel 22 away from it in both y and z.
  EXPECT_EQ(host.v.trimMask[(32 * 64 + 32) * 100 + 50], 1);
  EXPECT_EQ(host.v.trimMask[(10 * 64 + 10) * 100 + 50], 0);
  EXPECT_EQ(host.steps.level, 1);
}

TEST(Tracer, DamagedFileLoadsItsSoundTracesWithAMessageAndStays) {
  ScratchFolder dir;
  FakeHost host(dir.File("tube.raw"));
  // The second header promises two nodes but only one follows, so that trace is the damaged one.
  const std::string damaged =
      "#T101 001 000 002 0002\r\n0010 0032 0032 000 01000 128\r\n0090 0032 0032 001 01000 128\r\n"
      "#T101 007 000 002 0002\r\n0010 0032 0032 000 01000 128\r\n";
  WriteText(dir.File("tube.trace"), damaged);
  Tracer tracer(host);
  tracer.LoadTraces(false);
  EXPECT_EQ(tracer.traces.size(), 1u);
  EXPECT_EQ(host.messages.size(), 1u);
  EXPECT_FALSE(tracer.saveLamp);
  // Loading left both unsaved flags clear, so this asks and writes nothing, and the five lines
  // stay, damaged part included.
  tracer.ConfirmSaveTraces("");
  EXPECT_EQ(side_files::ReadSideFileLines(dir.File("tube.trace")).size(), 5u);
}

TEST(Tracer, RunAllTracesEveryRowWithTwoNodesAndWritesNoBackup) {
  ScratchFolder dir;
  FakeHost host(dir.File("tube.raw"));
  host.v.voxels[(32 * 64 + 33) * 100 + 50] = 1000;
  Tracer tracer(host);
  for (const auto& [a, b] : {std::pair{10, 50}, std::pair{0, 0}, std::pair{50, 90}}) {
    tracer.AddTrace();
    if (a != b) tracer.AddInputNode(a, 32, 32), tracer.AddInputNode(b, 32, 32);
  }
  ASSERT_TRUE(tracer.StartAll());
  EXPECT_EQ(tracer.current, -1);
  int ticks = 0;
  // The loop ends on batchState, not on StepTracing's result, which is true once for each traced
  // row.
  while (tracer.batchState != 0) {
    tracer.StepTracing();
    ASSERT_LT(++ticks, 3000);
  }
  EXPECT_TRUE(tracer.traces[0].Traced());
  EXPECT_FALSE(tracer.traces[1].Traced());  // no nodes: passed over
  EXPECT_TRUE(tracer.traces[2].Traced());
  EXPECT_EQ(tracer.current, -1);
  EXPECT_EQ(host.seqEnds, 2);  // a waiting sequencer command hears each end
  EXPECT_FALSE(side_files::SideFileExists(dir.File("tube.trace_bak")));
  tracer.ClearTraceList();
  EXPECT_FALSE(tracer.StartAll());  // nothing to run
}

TEST(Tracer, NearestInputNodeToTheClickIsDeleted) {
  ScratchFolder dir;
  FakeHost host(dir.File("tube.raw"));
  Tracer tracer(host);
  tracer.DeleteNearestInputNode(20, 32);  // no trace: nothing
  tracer.AddTrace();
  for (int x : {10, 40, 90}) tracer.AddInputNode(x, 32, 32);
  tracer.DeleteNearestInputNode(200, 32);  // off the view
  EXPECT_EQ(tracer.Current()->inputNodes.size(), 3u);
  // The squared screen distances are 20 to the node at 40, 1160 to 10 and 2120 to 90.
  tracer.DeleteNearestInputNode(44, 30);
  ASSERT_EQ(tracer.Current()->inputNodes.size(), 2u);
  EXPECT_EQ(tracer.Current()->inputNodes[1].x, 90);
  EXPECT_EQ(tracer.list.Cell(0, TraceList::kInputColumn), "2");
}

TEST(Tracer, ListRowsFollowTheTracesMarksAndSorts) {
  ScratchFolder dir;
  FakeHost host(dir.File("tube.raw"));
  host.v.voxelSize = 0.04;
  Tracer tracer(host);
  for (int i = 0; i < 3; ++i) tracer.AddTrace();
  tracer.traces[1].resultNodes = {{0, 0, 0, 0}, {10, 0, 0, 0}};
  tracer.traces[1].inputNodes = {{0, 0, 0, 0}};
  // The records were edited directly, past Changed(), so the rows must be rebuilt by hand.
  tracer.RefreshList();
  TraceList& l = tracer.list;
  ASSERT_EQ(l.rowCount, 3);
  EXPECT_EQ(l.Cell(1, TraceList::kLengthColumn), "0.4");
  EXPECT_EQ(l.Cell(0, TraceList::kLengthColumn), "-");
  EXPECT_EQ(l.CurrentSlot(), 2);

  // The mark column toggles one row; the title marks all, then none.
  EXPECT_TRUE(l.ToggleMark(1, tracer.traces));
  EXPECT_TRUE(tracer.traces[1].marked);
  EXPECT_FALSE(l.ToggleMark(1, tracer.traces));
  EXPECT_TRUE(l.MarkAllOrNone(tracer.traces));
  EXPECT_EQ(l.titles[TraceList::kMarkColumn], "★");
  EXPECT_TRUE(tracer.traces[0].marked && tracer.traces[2].marked);
  EXPECT_FALSE(l.MarkAllOrNone(tracer.traces));
  EXPECT_EQ(l.titles[TraceList::kMarkColumn], "☆");

  // By length: "-" compares as text and comes first; again the other way; the selection
  // stays on its trace.
  l.SortByTitle(TraceList::kLengthColumn);
  EXPECT_EQ(l.Cell(0, TraceList::kIdColumn), "1");
  EXPECT_EQ(l.Cell(2, TraceList::kIdColumn), "2");
  l.SortByTitle(TraceList::kLengthColumn);
  EXPECT_EQ(l.Cell(0, TraceList::kIdColumn), "2");
  EXPECT_EQ(l.CurrentSlot(), 2);

  // Half of the 8 visible rows go above the selection, held between 0 and 20 - 8: 2 - 4 gives 0,
  // 18 - 4 is cut to 12, and 10 - 4 is 6.
  struct Case { int selected, rows, top; } cases[] = {{2, 20, 0}, {18, 20, 12}, {10, 20, 6}};
  for (const Case& c : cases) {
    TraceList t;
    t.rowCount = c.rows, t.selectedRow = c.selected;
    EXPECT_EQ(t.CenteredTopRow(8), c.top) << c.selected;
  }
}

}  // namespace
}  // namespace volmira
