#include "viewer/data/volume_data_set.h"

#include <gtest/gtest.h>

namespace {

TEST(VolumeDataSetTest, DerivedDimensions) {
  struct Case {
    uint32_t w, h, d;
    uint64_t count;
    uint32_t slice, mip;
  };
  const Case cases[] = {{1, 1, 1, 1, 1, 1},
                        {3, 4, 12, 144, 12, 13},
                        {512, 512, 256, 67108864, 262144, 768},
                        {100000, 100000, 1, 10000000000ull, 1410065408u, 0}};
  for (const Case& c : cases) {
    VolumeDataSet data;
    data.SetDimensions(c.w, c.h, c.d);
    EXPECT_EQ(data.voxelCount, c.count);
    EXPECT_EQ(data.sliceSize, c.slice);
    if (c.mip) {
      EXPECT_EQ(data.mipSize, c.mip);
    }
  }
}

TEST(VolumeDataSetTest, VoxelArraysGrowAndAreReused) {
  VolumeDataSet data;
  data.SetDimensions(1, 1, 1);
  ASSERT_TRUE(data.GrowVoxelArrays());
  EXPECT_EQ(data.capacity, 2u);
  data.SetDimensions(8, 8, 8);
  ASSERT_TRUE(data.GrowVoxelArrays());
  EXPECT_EQ(data.capacity, 513u);
  data.voxels[500] = 1234;
  const uint16_t* before = data.voxels.get();
  data.SetDimensions(4, 4, 4);
  ASSERT_TRUE(data.GrowVoxelArrays());
  EXPECT_EQ(data.capacity, 513u);  // never shrinks
  EXPECT_EQ(data.voxels.get(), before);
  EXPECT_EQ(data.voxels[500], 1234);  // stale entries stay

  ASSERT_TRUE(data.AllocateOpenBuffers(4));
  EXPECT_EQ(data.mipImage[size_t(data.mipSize) * data.mipSize - 1], 0);
  EXPECT_EQ(data.displayBits[1][0], 0u);
  EXPECT_EQ(data.depthGain[3], 0.0f);
}

// Arrays large enough that their pages are made on the workers before a read: while growing
// for a data set with a partner, or later for the differences of a partner that comes with a
// later data set, whose bytes (the previous data set's) stay what they were.
TEST(VolumeDataSetTest, PagesMadeOnTheWorkersLeaveEveryByteAsItWas) {
  VolumeDataSet data;
  data.SetDimensions(1024, 1024, 12);  // 12 Mi voxels: 24 MiB and 12 MiB arrays
  ASSERT_TRUE(data.GrowVoxelArrays(4, true));
  EXPECT_TRUE(data.differencePagesMade);
  const size_t n = size_t(data.capacity);

  VolumeDataSet other;
  other.SetDimensions(1024, 1024, 12);
  ASSERT_TRUE(other.GrowVoxelArrays(4, false));
  EXPECT_FALSE(other.differencePagesMade);
  for (size_t i = 0; i < n; ++i) other.diffPercent[i] = static_cast<int8_t>(i * 7 % 201 - 100);
  other.MakeDifferencePages(4);
  EXPECT_TRUE(other.differencePagesMade);
  for (size_t i = 0; i < n; i += 4093)
    ASSERT_EQ(other.diffPercent[i], static_cast<int8_t>(i * 7 % 201 - 100)) << i;
  for (size_t i = 0; i < n; i += 4096)
    ASSERT_EQ(other.diffPercent[i], static_cast<int8_t>(i * 7 % 201 - 100)) << i;
}

TEST(VolumeDataSetTest, EmptyDepthRangeBecomesTenthMillimetreSlices) {
  VolumeDataSet data;
  data.SetDimensions(2, 2, 50);
  data.depthTop = 3;
  data.depthBottom = 3;
  data.FixDepthRange();
  EXPECT_DOUBLE_EQ(data.depthTop, 0);
  EXPECT_DOUBLE_EQ(data.depthBottom, 5);
  data.qualityLevel = "4";
  data.signedVoxels = 0;
  data.ResetMetadata();
  EXPECT_EQ(data.qualityLevel, "0");
  EXPECT_EQ(data.signedVoxels, 1);
  EXPECT_DOUBLE_EQ(data.diffGainRatio, 1);
}

}  // namespace
