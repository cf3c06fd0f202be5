// App's data side and map on small volumes written as the viewer's converter writes them.
#include "plugins/App/density_data.h"

#include <gtest/gtest.h>

#include <set>

#include "plugins/App/density_map.h"
#include "plugins/filvane/filvane_test_support.h"
#include "plugins/vessel/density_colors.h"
#include "viewer/data/load_reporter.h"
#include "viewer/data/zero_run_coding.h"

namespace volmira::app {
namespace {

struct Volume {
  filvane::ThinTestData files;
  DensityData data;
  // A 3 × 3 × 12 bar at 1000 and a lone voxel (a one-voxel skeleton piece) at 900, a
  // negative signed voxel elsewhere, in a 20 × 16 × 14 volume.
  Volume() {
    std::vector<uint16_t> v(20 * 16 * 14, 0);
    auto at = [&](int x, int y, int z) -> uint16_t& { return v[x + 20 * (y + 16 * z)]; };
    for (int z = 1; z <= 12; ++z)
      for (int y = 4; y <= 6; ++y)
        for (int x = 4; x <= 6; ++x) at(x, y, z) = 1000;
    at(15, 12, 7) = 900;
    at(1, 1, 1) = 40000;  // -25536 when signed
    data.dataPath = files.WriteRaw("scan", v, 20, 16, 14);
  }
};

TEST(DensityData, RegionSkeletonDebrisAndTheSegmentBytes) {
  Volume vol;
  DensityData& d = vol.data;
  ASSERT_TRUE(LoadDensityHeader(d));
  EXPECT_EQ(d.voxels(), 20u * 16 * 14);
  EXPECT_DOUBLE_EQ(d.voxelSize, 0.125);
  RecordingReporter r;
  ASSERT_TRUE(FindWhiteLevel(d, r));
  EXPECT_EQ(d.whiteLevel, 1000);  // 4480 samples, fewer than 10000: the brightest one
  // The signed voxel counts as 0, so only the bar and the lone voxel are above 500.
  ASSERT_TRUE(ExtractVesselMask(d, 500, r));
  size_t region = 0;
  for (uint8_t f : d.flags) region += f == kRegionFlag;
  EXPECT_EQ(region, 3u * 3 * 12 + 1);
  ASSERT_TRUE(WriteSegmentFile(d, r));
  ThinVesselSkeleton(d, true, 2, {});
  ASSERT_TRUE(WriteSegmentFile(d, r));
  std::vector<uint8_t> seg(d.voxels());
  ASSERT_TRUE(ReadLabelFile(d.SidePath("seg"), seg.data(), seg.size(), r));
  std::set<int> bytes(seg.begin(), seg.end());
  EXPECT_EQ(bytes, (std::set<int>{0x00, 0x01, 0x21, 0x41}));
  EXPECT_EQ(seg[15 + 20 * (12 + 16 * 7)], 0x21);   // the lone voxel: debris
  EXPECT_EQ(seg[5 + 20 * (5 + 16 * 6)], 0x41);     // on the bar's axis
  EXPECT_EQ(d.points.size(), 12u);                 // the padded box keeps the bar whole
  for (const vessel::DiscPoint& p : d.points) EXPECT_TRUE(p.x == 5 && p.y == 5);
  // Without the debris lamp every skeleton voxel is a point.
  ASSERT_TRUE(ExtractVesselMask(d, 500, r));
  ThinVesselSkeleton(d, false, 2, {});
  EXPECT_EQ(d.points.size(), 13u);
  for (uint8_t f : d.flags) EXPECT_FALSE(f & kDebrisFlag);
  // A low cut below 0 takes every voxel.
  ASSERT_TRUE(ExtractVesselMask(d, -1, r));
  for (uint8_t f : d.flags) EXPECT_EQ(f, kRegionFlag);
}

TEST(DensityData, ThinFileRoundTripAndAMissingFile) {
  Volume vol;
  DensityData& d = vol.data;
  ASSERT_TRUE(LoadDensityHeader(d));
  RecordingReporter r;
  ASSERT_TRUE(ExtractVesselMask(d, 500, r));
  ThinVesselSkeleton(d, true, 2, {});
  const auto points = d.points;
  ASSERT_TRUE(WriteThinFile(d, r));
  const std::vector<uint8_t> flags = d.flags;
  for (auto& f : d.flags) f &= kRegionFlag;
  ReadThinFile(d, r);
  EXPECT_EQ(d.points.size(), points.size());
  for (size_t i = 0; i < flags.size(); ++i)
    EXPECT_EQ(d.flags[i] & kSkeletonFlag, flags[i] & kSkeletonFlag) << i;
  std::remove(d.SidePath("thin").c_str());
  ReadThinFile(d, r);
  EXPECT_TRUE(d.points.empty());
  for (uint8_t f : d.flags) EXPECT_FALSE(f & kSkeletonFlag);
}

TEST(DensityData, AnUnreadableVolumeChangesNothing) {
  Volume vol;
  DensityData& d = vol.data;
  ASSERT_TRUE(LoadDensityHeader(d));
  RecordingReporter r;
  ASSERT_TRUE(ExtractVesselMask(d, 500, r));
  const auto flags = d.flags;
  filvane::ThinTestData::WriteBytes(d.dataPath, "short", 5);
  EXPECT_FALSE(ExtractVesselMask(d, 0, r));
  EXPECT_EQ(d.flags, flags);
  d.whiteLevel = 77;
  EXPECT_FALSE(FindWhiteLevel(d, r));
  EXPECT_EQ(d.whiteLevel, 77);
}

TEST(DensityMap, DiscCountsAndColoursOfKnownPoints) {
  DensityMaps maps;
  maps.Allocate(60, 50);
  // 40 points at (30, 25), R = 10.9: r = 10, k = 118; A = B = 40 > 5 inside the disc.
  std::vector<vessel::DiscPoint> points(40, vessel::DiscPoint{30, 25, 0});
  ComputeDiscDensity(points, 10.9, 3, maps);
  ColourDensityMap(maps, 10.9, 50, 100);
  const vessel::DensityColourTable& t = vessel::DensityColours();
  // v = min(255, 40 · 300 / 118) = 101 ≥ 100: red.
  EXPECT_EQ(maps.count[25 * 60 + 30], 40);
  EXPECT_EQ(maps.colours[25 * 60 + 30], t[255]);
  EXPECT_EQ(maps.colours[25 * 60 + 40], t[255]);  // distance 10
  EXPECT_EQ(maps.colours[25 * 60 + 41], 0u);      // outside
  // Five points are not more than trunc(R)/2: black.
  ComputeDiscDensity(std::vector<vessel::DiscPoint>(5, {30, 25, 0}), 10, 3, maps);
  ColourDensityMap(maps, 10, 50, 100);
  for (uint32_t c : maps.colours) EXPECT_EQ(c, 0u);
  // No points: black.
  ComputeDiscDensity({}, 10, 3, maps);
  ColourDensityMap(maps, 10, 50, 100);
  for (uint32_t c : maps.colours) EXPECT_EQ(c, 0u);
}

TEST(DensityMap, CircleModeCountsSectorsAndShowsAtTheLargestRadius) {
  DensityMaps maps;
  maps.Allocate(100, 100);  // centre (50, 50), M = 50: ring 5 ≤ d ≤ 45
  std::vector<vessel::DiscPoint> points(200, vessel::DiscPoint{80, 50, 0});  // right, band 5
  points.push_back({50, 50, 0});  // the centre lies outside the ring
  ComputeSectorDensity(points, maps);
  EXPECT_EQ(maps.coverage[50 * 100 + 80], 100);
  EXPECT_EQ(maps.count[50 * 100 + 80], 200);
  EXPECT_EQ(maps.count[50 * 100 + 20], 0);  // left side
  EXPECT_EQ(maps.coverage[50 * 100 + 50], 0);
  EXPECT_EQ(maps.coverage[0], 0);
  ColourDensityMap(maps, 200, 0, 100);  // v = 200 · 300 / 40000 = 1
  EXPECT_NE(maps.colours[50 * 100 + 80], 0u);
  EXPECT_EQ(maps.colours[50 * 100 + 80], vessel::DensityColours()[3]);  // 255 − trunc(255 · 0.99)
  EXPECT_EQ(maps.colours[0], 0u);
}

}  // namespace
}  // namespace volmira::app
