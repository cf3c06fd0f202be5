/*
 * Checks the tracing engine on small volumes built in memory, where the right answer follows from
 * geometry or can be worked out by hand. The direction grid, the two voxel walks and the neighbour
 * mean are tested alone first. The later tests draw a bright tube, start an engine on a trace and
 * step it with that same trace until it is done, then compare the result nodes with the tube's
 * centre or the input nodes.
 */
#include "viewer/tracing/trace_engine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace volmira {
namespace {

// A bright tube of radius 3 whose centre at each x is given by the function, on dark ground.
struct TubeVolume {
  std::vector<uint16_t> voxels;
  TraceVolume view;
  TubeVolume(uint32_t w, uint32_t h, uint32_t d, int x0, int x1,
             const std::function<double(int)>& centreY) {
    voxels.assign(size_t(w) * h * d, 10);
    for (int x = x0; x <= x1; ++x)
      for (uint32_t z = 0; z < d; ++z)
        for (uint32_t y = 0; y < h; ++y) {
          const double dy = y - centreY(x), dz = double(z) - 32;
          if (dy * dy + dz * dz <= 9.0) voxels[(size_t(z) * h + y) * w + x] = 1000;
        }
    // The view points into `voxels`, so the tube has to outlive it and the vector must not be
    // resized after this.
    view = {voxels.data(), w, h, d, 1000.0};
  }
};

TraceRecord TwoInputs(NodePoint a, NodePoint b) {
  TraceRecord t;
  t.id = 1;
  t.inputNodes = {a, b};
  t.ResetResult();
  return t;
}

TEST(TraceEngine, SearchDirectionCounts) {
  struct Case { int n; double lowest; size_t count; } cases[] = {
      {5, -0.33, 89}, {3, -1.0, 52}, {10, -1.0, 548}};
  for (const Case& c : cases)
    EXPECT_EQ(BuildSearchDirections(c.n, c.lowest).size(), c.count) << c.n << " " << c.lowest;
  // A lowest forward component of 1.0 leaves one direction, the one exactly along the aim.
  const std::vector<Direction> ahead = BuildSearchDirections(5, 1.0);
  ASSERT_EQ(ahead.size(), 1u);
  EXPECT_EQ(ahead[0].z, 1.0);
  const std::vector<Direction> three = BuildSearchDirections(3, -1.0);
  // Reading the last element pins the order of the list as well as its values.
  EXPECT_NEAR(three.back().y, -0.932, 1e-12);
}

TEST(TraceEngine, LineWalksAndNeighbourMeans) {
  const std::vector<NodePoint> line = NodeLineBetween({0, 0, 0, 0}, {3, 1, 0, 0});
  EXPECT_EQ(line, (std::vector<NodePoint>{{0, 0, 0, 0}, {1, 0, 0, 0}, {2, 0, 0, 0}, {3, 1, 0, 0}}));
  EXPECT_TRUE(NodeLineBetween({4, 4, 4, 0}, {4, 4, 4, 0}).empty());
  EXPECT_EQ(NodeLineBetween({5, 0, 0, 0}, {0, 0, 5, 0}).back(), (NodePoint{0, 0, 5, 0}));
  std::vector<NodePoint> pair;
  // M is 3 here, and y = 1 * i / 3 stays 0 for i = 0 to 2, so y changes at the end node alone.
  WalkResultPair({0, 0, 0, 0}, {3, 1, 0, 0}, [&](int x, int y, int z) { pair.push_back({x, y, z, 0}); });
  EXPECT_EQ(pair, line);

  std::vector<uint16_t> v(27, 2);
  // Index 13 is (1 * 3 + 1) * 3 + 1, the centre voxel (1, 1, 1).
  v[13] = 100;
  const TraceVolume vol{v.data(), 3, 3, 3, 1};
  int value = 0, mean = 0;
  ASSERT_TRUE(GetVoxelWithNeighborMean(vol, 1, 1, 1, value, mean));
  EXPECT_EQ(value, 100);
  EXPECT_EQ(mean, 2);
  ASSERT_TRUE(GetVoxelWithNeighborMean(vol, 0, 0, 0, value, mean));
  // At a corner the box is clipped to 2x2x2, which leaves seven others: 112 / 7 = 16.
  EXPECT_EQ(mean, (2 * 6 + 100) / 7);
  EXPECT_FALSE(GetVoxelWithNeighborMean(vol, 3, 0, 0, value, mean));
  EXPECT_EQ(value, 0);
}

TEST(TraceEngine, StraightTubeGives27NodesOnTheAxis) {
  TubeVolume tube(100, 64, 64, 10, 90, [](int) { return 32.0; });
  TraceRecord trace = TwoInputs({10, 32, 32, 0}, {90, 32, 32, 0});
  TraceEngine engine;
  const std::vector<Direction> dirs = BuildSearchDirections(5, -0.33);
  engine.Start(trace);
  // The tick limit makes a trace that does not finish fail the test instead of hanging it.
  int ticks = 0;
  while (!engine.Step(trace, tube.view, TracerParams{}, dirs)) ASSERT_LT(++ticks, 1000);
  ASSERT_EQ(trace.resultNodes.size(), 27u);
  for (const NodePoint& n : trace.resultNodes) {
    EXPECT_EQ(n.y, 32);
    EXPECT_EQ(n.z, 32);
  }
  EXPECT_EQ(trace.resultNodes.front().x, 10);
  EXPECT_EQ(trace.resultNodes.back().x, 90);
  EXPECT_EQ(trace.resultNodes.back().attr, 1);
  EXPECT_DOUBLE_EQ(TraceLengthVoxels(trace.resultNodes), 80.0);
  EXPECT_EQ(engine.state(), TraceEngine::kIdle);
}

TEST(TraceEngine, SineTubeStaysNearTheCentreline) {
  // One full period spans x = 10 to 90, so both inputs lie on the curve at y = 32, while between
  // them it swings to 42 at x = 30 and 22 at x = 70.
  auto centre = [](int x) { return 32.0 + 10.0 * std::sin(2 * M_PI * (x - 10) / 80.0); };
  TubeVolume tube(100, 64, 64, 5, 95, centre);
  TraceRecord trace = TwoInputs({10, 32, 32, 0}, {90, 32, 32, 0});
  TraceEngine engine;
  engine.Start(trace);
  engine.RunToEnd(trace, tube.view, TracerParams{}, BuildSearchDirections(5, -0.33));
  // The inputs lie on the curve themselves, so a result of just those two nodes would pass the
  // distance check below.
  ASSERT_GT(trace.resultNodes.size(), 10u);
  for (const NodePoint& n : trace.resultNodes) {
    double nearest = 1e9;  // distance to the centre curve, sampled finely
    for (double x = 5; x <= 95; x += 0.05) {
      const double dx = n.x - x, dy = n.y - (32.0 + 10.0 * std::sin(2 * M_PI * (x - 10) / 80.0)),
                   dz = n.z - 32.0;
      nearest = std::min(nearest, std::sqrt(dx * dx + dy * dy + dz * dz));
    }
    EXPECT_LE(nearest, 2.0) << n.x << "," << n.y << "," << n.z;
  }
}

TEST(TraceEngine, DegenerateSegmentsAndEmptyCandidatesEnd) {
  TubeVolume tube(100, 64, 64, 10, 90, [](int) { return 32.0; });
  const std::vector<Direction> dirs = BuildSearchDirections(5, -0.33);
  // Same voxel twice in the middle: that segment is skipped, all inputs stay in the result.
  TraceRecord trace;
  trace.id = 1;
  trace.inputNodes = {{10, 32, 32, 0}, {50, 32, 32, 0}, {50, 32, 32, 0}, {90, 32, 32, 0}};
  TraceEngine engine;
  engine.Start(trace);
  engine.RunToEnd(trace, tube.view, TracerParams{}, dirs);
  EXPECT_EQ(engine.state(), TraceEngine::kIdle);
  // Counts the runs of equal attr along the result; four runs mean that the repeated voxel still
  // has its own entry.
  int inputsSeen = 0, previous = -1;
  for (const NodePoint& n : trace.resultNodes)
    if (n.attr != previous) ++inputsSeen, previous = n.attr;
  EXPECT_EQ(inputsSeen, 4);
  // Only the straight-ahead direction, aimed out of the volume: no candidate, the trace ends.
  TraceRecord edge = TwoInputs({99, 0, 0, 0}, {99, 0, 0, 0});
  edge.inputNodes[1] = {99, 63, 63, 0};
  // The same engine is used again, so Start must leave nothing over from the trace before.
  engine.Start(edge);
  engine.SetFronts({99, 0, 0, 0}, {99, 63, 63, 0});
  engine.RunToEnd(edge, tube.view, TracerParams{}, {{1, 0, 0}});
  EXPECT_EQ(engine.state(), TraceEngine::kIdle);
  EXPECT_EQ(edge.resultNodes.size(), 2u);
}

}  // namespace
}  // namespace volmira
