/*
 * Runs the region grower from root to labels on small synthetic volumes and checks what it leaves
 * behind: generation and rejection labels, centreline nodes and counters. One fixture builds a
 * tube data set and has PrepareWorkVolume derive the work volume; the other writes the work values
 * by hand, so single voxels decide the outcome. In both, settings may be changed after
 * construction but before the run, since the grower holds them by reference. Hosts derived from
 * the recording one steer a run by asking for a rejection or a stop.
 */
#include "viewer/tracing/region_growth.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "viewer/tracing/track_file.h"
#include "viewer/tracing/tracker_test_support.h"

namespace volmira {
namespace {

using tracker_test::InShape;
using tracker_test::Shape;

// The postfix increment compares the count before this call, so a forced rejection is raised at
// the first pause alone. With rejectAtFirstWait set, grower must point at the running instance.
struct RecordingHost : GrowthHost {
  RegionGrower* grower = nullptr;
  int drawn = 0, waits = 0;
  bool rejectAtFirstWait = false;
  void DrawNode(const PointRecord&) override { ++drawn; }
  void WaitForStep() override {
    if (waits++ == 0 && rejectAtFirstWait) grower->forcedReject = true;
  }
};

// The grower keeps references to volumes, settings and host, so they are declared before it and
// destroyed after it. The host in turn points back at the grower, so an instance must stay where
// it was constructed.
struct TubeRun {
  tracker_test::TempFolder folder;
  VolumeDataSet data;
  TrackVolumes volumes;
  TrackSettings settings;
  RecordingHost host;
  RegionGrower grower{volumes, settings, host};
  SilentReporter reporter;

  explicit TubeRun(Shape shape) {
    tracker_test::MakeTube(data, folder.path, shape);
    host.grower = &grower;
    grower.SetDimensions(int(data.width), int(data.height), int(data.depth));
  }
  void Run() {
    PrepareWorkVolume(data, 0, 3, false, 0, volumes, reporter);
    grower.ResetCounters();
    grower.RunTracking();
  }
  // Same order as the grower's own index: x runs fastest, then y, then z, with sliceSize as the
  // size of one z plane.
  uint16_t Label(int x, int y, int z) const {
    return volumes.labels[uint64_t(z) * data.sliceSize + uint64_t(y) * data.width + x];
  }
};

TEST(RegionGrowth, StraightTubeIsOneEdgeOfEightyFourGenerationsAndTrimsToTheTube) {
  TubeRun run(Shape::kStraight);
  run.grower.AddInputNode(10, 32, 32);
  run.Run();

  EXPECT_EQ(run.grower.counters.rejected, 0);
  EXPECT_EQ(run.grower.counters.finished, 1);
  EXPECT_EQ(run.grower.counters.highestGeneration, 84);
  ASSERT_EQ(run.grower.nodes.size(), 84u);
  EXPECT_EQ(run.host.drawn, 84);
  for (const PointRecord& n : run.grower.nodes) {
    EXPECT_EQ(n.y, 32);
    EXPECT_EQ(n.z, 32);
    // The attribute packs root index | colour index << 10, so 0 means root 0 in colour 0, as
    // expected with one root and colorByEdge off.
    EXPECT_EQ(n.attribute, 0);
  }
  // The comparison works both ways: a label outside the tube fails as much as a tube voxel the
  // growth never reached.
  for (int z = 0; z < 64; ++z)
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 100; ++x)
        ASSERT_EQ((run.Label(x, y, z) & kLabelGeneration) != 0, InShape(Shape::kStraight, x, y, z))
            << x << "," << y << "," << z;

  ConvertLabelsToTrim(run.volumes.labels, run.data.trimMask.get());
  uint64_t kept = 0, tube = 0;
  for (uint64_t i = 0; i < run.data.voxelCount; ++i) {
    kept += run.data.trimMask[i];
    tube += run.data.voxels[i] != 0;
    ASSERT_EQ(run.data.trimMask[i] != 0, run.data.voxels[i] != 0);
  }
  // The loop has matched the nonzero positions; since kept sums the mask values instead of
  // counting them, equality also pins each kept entry to exactly 1.
  EXPECT_EQ(kept, tube);
  // The mask has one element beyond the last voxel, and it must hold 1 after the conversion.
  EXPECT_EQ(run.data.trimMask[run.data.voxelCount], 1);

  const std::string path = TrackPath(run.data.dataPath);
  ASSERT_TRUE(SaveTrackFile(path, run.grower.nodes, run.data.voxels.get(), 100, 64, 64, run.reporter));
  // Binary mode keeps the carriage return in the string; getline removes only the line feed.
  std::ifstream in(path, std::ios::binary);
  std::string first;
  std::getline(in, first);
  EXPECT_EQ(first, "#U101 001 000 0084\r");
}

// The counters are checked against lower bounds, so extra small pieces would still pass. The
// labels at x = 87, 15 voxels to either side of the trunk's y = 32, show that both branches were
// followed.
TEST(RegionGrowth, YTubeSplitsAtTheForkAndLabelsBothTips) {
  TubeRun run(Shape::kY);
  run.grower.AddInputNode(10, 32, 32);
  run.Run();
  EXPECT_GE(run.grower.counters.edgePeak, 1);  // a pending branch was set aside
  EXPECT_GE(run.grower.counters.finished, 3);  // the trunk and both branches
  EXPECT_EQ(run.grower.counters.rejected, 0);
  EXPECT_NE(run.Label(87, 17, 32) & kLabelGeneration, 0);
  EXPECT_NE(run.Label(87, 47, 32) & kLabelGeneration, 0);
}

TEST(RegionGrowth, ForcedRejectionAtTheForkInStepMode) {
  TubeRun run(Shape::kY);
  run.settings.stepMode = true;
  run.host.rejectAtFirstWait = true;
  run.grower.AddInputNode(10, 32, 32);
  run.Run();
  EXPECT_GE(run.host.waits, 1);
  EXPECT_EQ(run.grower.counters.rejected, 1);
  // The trunk up to the fork is thrown away; the branches set aside grow on from 1.
  EXPECT_EQ(run.Label(20, 32, 32), kLabelRejected);
  // The piece that went on is dropped with the trunk; the one set aside still grows.
  const bool low = (run.Label(87, 17, 32) & kLabelGeneration) != 0;
  const bool high = (run.Label(87, 47, 32) & kLabelGeneration) != 0;
  // Unequal booleans mean exactly one tip was reached, without fixing which piece goes on at the
  // fork.
  EXPECT_NE(low, high);
}

TEST(RegionGrowth, StopEndsTheRunBeforeTheNextEdge) {
  struct StoppingHost : RecordingHost {
    // The first query is answered no and later ones yes, so one more edge can start after the
    // trunk and the pending one cannot.
    bool StopRequested() override { return ++asks > 1; }
    int asks = 0;
  };
  tracker_test::TempFolder folder;
  VolumeDataSet data;
  tracker_test::MakeTube(data, folder.path, Shape::kY);
  TrackVolumes volumes;
  TrackSettings settings;
  StoppingHost host;
  RegionGrower grower(volumes, settings, host);
  grower.SetDimensions(100, 64, 64);
  SilentReporter reporter;
  PrepareWorkVolume(data, 0, 1, false, 0, volumes, reporter);
  grower.AddInputNode(10, 32, 32);
  grower.RunTracking();
  // The trunk to the fork and the piece that went on; the branch set aside is not grown.
  EXPECT_EQ(grower.counters.finished, 2);
  // One slice is 100 x 64 = 6400 voxels, so this is (87, 47, 32), the tip of the branch that was
  // set aside.
  EXPECT_EQ(volumes.labels[32 * 6400 + 47 * 100 + 87] & kLabelGeneration, 0);
}

// A line of bright work values along x at y = z = 6 in a 20 x 12 x 12 volume.
struct LineRun {
  TrackVolumes volumes;
  TrackSettings settings;
  RecordingHost host;
  RegionGrower grower{volumes, settings, host};
  LineRun(std::initializer_list<std::pair<int, int>> spans) {
    // No PrepareWorkVolume here: work and labels are sized and filled directly. At the default
    // globalMin the threshold is 30 * 255 / 100 = 76, so 255 lies above it and the zero background
    // below.
    volumes.work.assign(20 * 12 * 12, 0);
    volumes.labels.assign(20 * 12 * 12, 0);
    for (auto [a, b] : spans)
      for (int x = a; x <= b; ++x) volumes.work[6 * 240 + 6 * 20 + x] = 255;
    grower.SetDimensions(20, 12, 12);
    // The root is the first voxel of the first span, so a test must list the span to start from
    // first.
    grower.AddInputNode(uint16_t(spans.begin()->first), 6, 6);
  }
  uint16_t Label(int x) const { return volumes.labels[6 * 240 + 6 * 20 + x]; }
};

// Growth starts beside the root at x = 4, so x = 5 carries generation 1. A span ending at 5 has
// one voxel past the root and is rejected under the default minLength of 3; one ending at 6 has
// two, and keeps its two nodes.
TEST(RegionGrowth, MinLengthRejectsAnEdgeOfTwoGenerationsAndKeepsOneOfThree) {
  for (auto [end, kept] : {std::pair{5, false}, std::pair{6, true}}) {
    LineRun run({{4, end}});
    run.settings.mergeOverGap = false;
    // Off, so that the root does not come back as generation 2.
    run.settings.ignoreDistance = false;
    run.grower.RunTracking();
    EXPECT_EQ(run.grower.counters.rejected, kept ? 0 : 1) << end;
    EXPECT_EQ(run.Label(5), kept ? (kLabelCandidate | 1) : kLabelRejected) << end;
    EXPECT_EQ(run.grower.nodes.size(), kept ? 2u : 0u) << end;
  }
}

// Voxels 7 and 8 are dark, so the next bright one is 9 - 6 = 3 steps away, which the default
// searchOverGap of 3 still reaches. Label(14) is about x = 14, the end of the second span, and has
// nothing to do with colour 14.
TEST(RegionGrowth, GapJumpContinuesInColourFourteen) {
  LineRun run({{4, 6}, {9, 14}});
  run.settings.colorByEdge = true;
  run.settings.ignoreDistance = false;
  run.grower.RunTracking();
  EXPECT_EQ(run.grower.counters.gapJumps, 1);
  EXPECT_NE(run.Label(14) & kLabelGeneration, 0);
  ASSERT_GE(run.grower.nodes.size(), 4u);
  EXPECT_NE(run.grower.nodes.front().attribute >> 10, 14);
  EXPECT_EQ(run.grower.nodes.back().attribute >> 10, 14);
}

// The root's own voxel is bright but its neighbours are 0, so no generation forms and no node is
// left. Such an empty edge counts as finished and not as rejected, although minLength is 3. The
// single finished edge also shows that the root at x = 500, beyond the width of 20, started none.
TEST(RegionGrowth, DarkRootGivesAnEmptyAcceptedEdgeAndRootsOutsideAreSkipped) {
  LineRun run({{4, 4}});
  run.grower.AddInputNode(500, 6, 6);  // outside: skipped
  run.grower.RunTracking();
  EXPECT_TRUE(run.grower.nodes.empty());
  EXPECT_EQ(run.grower.counters.finished, 1);
  EXPECT_EQ(run.grower.counters.rejected, 0);
}

TEST(RegionGrowth, RootsGoToTheFrontWhenNearerTheFirstAndStopAt255) {
  TrackVolumes v;
  TrackSettings s;
  GrowthHost h;
  RegionGrower g(v, s, h);
  g.AddInputNode(0, 0, 0);
  g.AddInputNode(100, 0, 0);
  // Distance 10 to the first root against 90 to the last, so it goes in front. The first is then
  // 10, and 55 lies 45 from both ends.
  g.AddInputNode(10, 0, 0);  // nearer the first
  g.AddInputNode(55, 0, 0);  // equal distances: appended
  ASSERT_EQ(g.roots.size(), 4u);
  EXPECT_EQ(g.roots[0].x, 10);
  EXPECT_EQ(g.roots[3].x, 55);
  g.roots.clear();
  // From the third on, each new root is 1 away from the last and farther from the first, so the
  // list fills in ascending order, 1000 to 1254.
  for (int i = 0; i < 255; ++i) g.AddInputNode(uint16_t(1000 + i), 0, 0);
  // 746 from the last root against 1000 from the first makes this an append, which a full list
  // refuses.
  g.AddInputNode(2000, 0, 0);  // nearer the last: lost
  EXPECT_EQ(g.roots.size(), 255u);
  EXPECT_EQ(g.roots.back().x, 1254);
  g.AddInputNode(0, 0, 0);  // nearer the first: enters, the last drops out
  EXPECT_EQ(g.roots.size(), 255u);
  EXPECT_EQ(g.roots.front().x, 0);
  EXPECT_EQ(g.roots.back().x, 1253);
}

}  // namespace
}  // namespace volmira
