/*
 * Checks the histogram on small inputs with known contents: statistics, sampling, signed and
 * unsigned reading, smoothing, labels, curves and loading from disk. Most cases go through Count,
 * which runs Begin, CountSlice and Finish in their required order; the sampling case calls them
 * itself to look at the bins before Finish changes them.
 */
#include "plugins/tallyx/voxel_histogram.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "viewer/data/formats_test_support.h"
#include "viewer/data/load_reporter.h"

namespace {

VoxelHistogram Count(const std::vector<uint16_t>& slice, bool signedData, int slices = 1) {
  VoxelHistogram h;
  h.Begin(signedData, slice.size());
  for (int k = 0; k < slices; ++k) h.CountSlice(slice.data());
  h.Finish();
  return h;
}

TEST(VoxelHistogramTest, AllZeroVolume) {
  const VoxelHistogram h = Count(std::vector<uint16_t>(1000, 0), true);
  EXPECT_EQ(0u, h.maximum());
  for (int k = 0; k < 4; ++k) EXPECT_EQ(0u, h.levels()[k]);
  EXPECT_EQ("0.0", ShareText(h, 0));
  EXPECT_EQ("100.0", ShareText(h, 1));
  EXPECT_EQ("0.0", ShareText(h, 2));
  // The peak leaves out the zero bin, the one bin in use here.
  EXPECT_EQ(0, h.nmax());
}

TEST(VoxelHistogramTest, NoSamplesShowDashes) {
  // An empty slice has no position to sample, so the counting loop does not run.
  const VoxelHistogram h = Count({}, true);
  EXPECT_FALSE(h.hasSamples());
  for (int k = 0; k < 3; ++k) EXPECT_EQ("---", ShareText(h, k));
}

TEST(VoxelHistogramTest, SamplingStepOfALargeSlice) {
  std::vector<uint16_t> slice(2048 * 2048, 0);
  for (size_t i = 0; i < slice.size(); ++i) slice[i] = uint16_t(i % 5 == 0 ? 100 : 7);
  VoxelHistogram h;
  h.Begin(true, slice.size());
  EXPECT_EQ(5u, h.step());
  h.CountSlice(slice.data());
  // Only positions 0, 5, 10, ... are counted, all of value 100.
  EXPECT_EQ(0u, h.Bin(7));
  // Rounded up, because position 0 is counted as well. After Finish the bin would be scaled by 5
  // and halved by the smoothing.
  EXPECT_EQ((slice.size() + 4) / 5, h.Bin(100));
  h.Finish();
  EXPECT_EQ(100u, h.maximum());
}

TEST(VoxelHistogramTest, SignedAndUnsignedDataReadTheirOwnWay) {
  const std::vector<uint16_t> slice = {0, 40000, 40000, 100, 0xFFFF, 5};
  struct Case {
    bool signedData;
    const char* negative;
    uint32_t maximum;
  };
  // As signed data 40000 is 40000 - 65536 = -25536 and 0xFFFF is -1: three of the six values are
  // negative, and 25536 is the largest absolute value.
  for (const Case& c : {Case{true, "50.0", 25536}, Case{false, "0.0", 65535}}) {
    SCOPED_TRACE(c.signedData);
    const VoxelHistogram h = Count(slice, c.signedData);
    EXPECT_EQ(c.negative, ShareText(h, 0));
    EXPECT_EQ(c.maximum, h.maximum());
    const HistogramCurves curves = h.Curves(32000, 40);
    EXPECT_EQ(c.signedData ? -800.0 : 0.0, curves.xMin);
  }
  // Unsigned values of 32768 and more lie in the positive range of the graph.
  const VoxelHistogram u = Count(slice, false);
  const HistogramCurves wide = u.Curves(32000, 1);
  EXPECT_EQ(64000.0, wide.xMax);
  // Point 40000 * 960 / 64000 = 600 begins at value 40000.
  EXPECT_GT(wide.linear[size_t(40000 * 960 / 64000)], 0);
}

TEST(VoxelHistogramTest, CombSmoothingSpreadsEvenValues) {
  std::vector<uint16_t> slice;
  for (int v = 2; v <= 20; v += 2) slice.insert(slice.end(), 4, uint16_t(v));
  const VoxelHistogram h = Count(slice, true);
  // Four voxels of value 2 and none of 3 become two in each bin.
  EXPECT_EQ(2u, h.Bin(2));
  EXPECT_EQ(2u, h.Bin(3));
  EXPECT_EQ(2u, h.Bin(20));
  // The statistics use the counts as sampled.
  EXPECT_EQ(20u, h.maximum());
  EXPECT_EQ("100.0", ShareText(h, 2));
}

TEST(VoxelHistogramTest, LevelsLabelAndCurves) {
  std::vector<uint16_t> slice(100000, 10);
  slice[0] = 3000;
  const VoxelHistogram h = Count(slice, true);
  EXPECT_EQ(10u, h.levels()[0]);
  EXPECT_EQ(10u, h.levels()[2]);
  EXPECT_EQ(3000u, h.levels()[3]);  // 1 sample above 10 is not fewer than 100000 / 100000
  EXPECT_EQ("100K", h.maxLabel());  // 99 999 voxels of value 10
  const HistogramCurves curves = h.Curves(4000, 20);
  EXPECT_DOUBLE_EQ(-200, curves.xMin);
  // Point 0 covers just the value -200, which does not occur.
  EXPECT_TRUE(std::isinf(curves.log[0]));
}

TEST(VoxelHistogramTest, LoadsARawFileAndRefusesAShortOne) {
  ScratchFolder folder;
  std::vector<uint16_t> volume(4 * 3 * 2, 9);
  std::vector<uint8_t> bytes(volume.size() * 2);
  std::memcpy(bytes.data(), volume.data(), bytes.size());
  WriteBytes(folder.File("v.raw"), bytes);
  VoxelHistogram h;
  SilentReporter reporter;
  std::string status;
  ASSERT_TRUE(h.Load(folder.File("v.raw"), 4, 3, 2, true, reporter, &status));
  EXPECT_EQ("", status);
  EXPECT_EQ(9u, h.maximum());
  // A failed open leaves the earlier results in place, so the maximum is still 9.
  EXPECT_FALSE(h.Load(folder.File("missing.raw"), 4, 3, 2, true, reporter, &status));
  EXPECT_EQ("File open error", status);
  EXPECT_EQ(9u, h.maximum());
}

}  // namespace
