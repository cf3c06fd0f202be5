#include "viewer/render/gain_tables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "viewer/render/mip_test_scene.h"

namespace volmira {
namespace {

TEST(GpuStaging, PacksIntensityDifferenceAndLabelAndReadsLabelsBack) {
  EXPECT_EQ(PackGpuVoxel(1234, -3, 7), 1234u | (0xFDu << 16) | (7u << 24));
  const size_t slice = 3;
  std::vector<uint16_t> voxels = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  std::vector<int8_t> diff = {0, -1, 1, 100, -100, 0, 5, 6, 7};
  std::vector<uint8_t> labels = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0};
  std::vector<GpuVoxel> staging(2 * slice, 0xEEEEEEEE);
  GpuStagingJob job{voxels.data(), diff.data(), labels.data(), slice, 2, staging.data(), 1};
  PackGpuSlices(job, 0);  // slice 1
  PackGpuSlices(job, 1);  // slice 2 is not resident: nothing
  EXPECT_EQ(staging[0], PackGpuVoxel(4, 100, 6));
  EXPECT_EQ(staging[2], PackGpuVoxel(6, 0, 4));
  EXPECT_EQ(staging[3], 0xEEEEEEEEu);
  staging[1] = PackGpuVoxel(5, -100, 42);
  UnpackTrimFromGpu(job, 0);
  EXPECT_EQ(labels[4], 42);
  EXPECT_EQ(labels[3], 6);
  EXPECT_EQ(labels[0], 9);  // other slices untouched
}

TEST(DepthToSlice, MapsMillimetresFromTheTopOrBelowTheSurface) {
  const DepthRange r{11, 2.0, 12.0};  // one slice a millimetre
  struct Case {
    double mm;
    bool surface;
    int slice;
  } cases[] = {{2.0, false, 0}, {7.9, false, 5}, {12.0, false, 10}, {30, false, 10},
               {1.0, false, 0}, {3.0, true, 3},  {-4, true, 0},     {10, true, 10}};
  for (const Case& c : cases) EXPECT_EQ(DepthToSlice(c.mm, c.surface, r), c.slice) << c.mm;
  EXPECT_DOUBLE_EQ(SliceToDepth(5, false, r), 7.0);
  EXPECT_DOUBLE_EQ(SliceToDepth(5, true, r), 5.0);
  const DepthRange flat{11, 3.0, 3.0};  // an empty range: every depth is slice 0
  EXPECT_EQ(DepthToSlice(9, false, flat), 0);
  EXPECT_DOUBLE_EQ(SliceToDepth(4, false, flat), 3.0);
  EXPECT_DOUBLE_EQ(SliceToDepth(4, true, flat), 0.0);
}

TEST(DepthToSlice, TheWholeDepthReachesTheBottomSliceForEveryDepthCount) {
  for (int depth = 2; depth <= 1024; ++depth) {
    // As a data set gives its range: one slice a tenth of a millimetre, from a top of its own.
    for (double top : {0.0, 0.3, 1.7}) {
      const DepthRange r{depth, top, top + depth * 0.1};
      ASSERT_EQ(DepthToSlice(r.bottom, false, r), depth - 1) << depth << " " << top;
      ASSERT_EQ(DepthToSlice(r.bottom - r.top, true, r), depth - 1) << depth << " " << top;
      ASSERT_EQ(DepthToSlice(r.top, false, r), 0) << depth;
      for (int k : {0, depth / 3, depth / 2, depth - 2})
        ASSERT_EQ(DepthToSlice(SliceToDepth(k, false, r), false, r), k) << depth << " " << k;
    }
  }
}

TEST(DepthToSlice, UndefinedDepthsAreLimitedLikeAnyOther) {
  const DepthRange r{62, 0.0, 6.2};
  EXPECT_EQ(DepthToSlice(std::nan(""), false, r), 0);
  EXPECT_EQ(DepthToSlice(std::nan(""), true, r), 0);
  EXPECT_EQ(DepthToSlice(INFINITY, false, r), 61);
  EXPECT_EQ(DepthToSlice(-INFINITY, true, r), 0);
}

TEST(DepthGain, RampsBetweenTheTwoDepths) {
  const DepthRange r{11, 0.0, 10.0};
  std::vector<float> t(11);
  DepthGainOptions o{true, 0.0, 10.0, 2.0, 7.0, false};
  EXPECT_EQ(BuildDepthGain(o, r, t.data()), 1);
  const float expect[] = {1, 1, 1, 2.8f, 4.6f, 6.4f, 8.2f, 10, 10, 10, 10};
  for (int k = 0; k < 11; ++k) EXPECT_FLOAT_EQ(t[k], expect[k]) << k;
  o.surfaceReference = true;
  EXPECT_EQ(BuildDepthGain(o, r, t.data()), 2);
  o.depth1Mm = -1;  // at or above the top and down to the bottom: the ramp spans everything
  o.depth2Mm = 10;
  BuildDepthGain(o, r, t.data());
  EXPECT_FLOAT_EQ(t[0], 1);
  EXPECT_FLOAT_EQ(t[5], 5.5f);
  EXPECT_FLOAT_EQ(t[10], 10);
  o.enabled = false;
  EXPECT_EQ(BuildDepthGain(o, r, t.data()), 0);
  EXPECT_EQ(t, std::vector<float>(11, 1.0f));
}

// Mode 2 indexes the table by the depth below the surface, s0 = surface - 20; a surface above
// slice 20 makes s0 negative and the index is clamped to the last slice.
TEST(DepthGain, ByDepthBelowTheSurfaceClampsItsIndex) {
  testing::MipScene sc(1, 1, 3);
  for (int z = 0; z < 3; ++z) sc.at(0, 0, z) = 100;
  sc.depthGain = {1, 2, 3};
  sc.render.depthGainMode = 2;
  sc.surface[0] = 5;  // s0 = -15: every slice takes entry 2
  sc.Render(1);
  EXPECT_EQ(sc.image[4], 300);
  EXPECT_EQ(sc.source[3 * 4 + 2], 0);
  sc.surface[0] = 21;  // s0 = 1: slices 0 and 1 take entry 0, slice 2 entry 1
  sc.Render(1);
  EXPECT_EQ(sc.image[4], 200);
  EXPECT_EQ(sc.source[3 * 4 + 2], 2);
}

TEST(DiffGain, ThresholdsRampsAndCuts) {
  std::vector<float> t(256);
  auto at = [&](int k) { return t[k + 128]; };
  DiffGainOptions o;
  o.enabled = true;
  o.gainADb = 0;   // 1.0
  o.gainBDb = 10;  // 10.0
  o.threshold1 = o.threshold2 = 20;
  EXPECT_EQ(BuildDiffGain(o, {}, t.data()), 1);
  EXPECT_FLOAT_EQ(at(-128), 1);
  EXPECT_FLOAT_EQ(at(19), 1);
  EXPECT_FLOAT_EQ(at(20), 1);  // the one-step ramp
  EXPECT_FLOAT_EQ(at(21), 10);
  EXPECT_FLOAT_EQ(at(127), 10);
  o.threshold1 = 0;
  o.threshold2 = 10;
  BuildDiffGain(o, {}, t.data());
  EXPECT_FLOAT_EQ(at(5), 5.5f);
  o.cutoff = true;
  o.threshold1 = -10;
  o.threshold2 = 30;
  BuildDiffGain(o, {}, t.data());
  EXPECT_FLOAT_EQ(at(-11), 0);
  EXPECT_FLOAT_EQ(at(-10), 1);
  EXPECT_FLOAT_EQ(at(30), 1);
  EXPECT_FLOAT_EQ(at(31), 0);
  o.threshold1 = o.threshold1Min;  // at the sliders' limits: no cut
  o.threshold2 = o.threshold2Max;
  BuildDiffGain(o, {}, t.data());
  EXPECT_EQ(t, std::vector<float>(256, 1.0f));
  o.enabled = false;
  EXPECT_EQ(BuildDiffGain(o, {}, t.data()), 0);
}

TEST(DiffGain, SaturationThresholdsInReverseOrderSwapTheGains) {
  // Coefficients whose saturation falls as the difference rises: a higher saturation
  // threshold gives a lower difference threshold.
  const Extinction x{1.0, 3.0, 2.0, 1.0};
  const int e = SaturationToDiff(0.2, x), f = SaturationToDiff(0.6, x);
  ASSERT_LT(f, e);
  std::vector<float> t(256);
  DiffGainOptions o;
  o.enabled = true;
  o.saturationMode = true;
  o.gainADb = 10;  // a = 10 on the high side
  o.gainBDb = 0;   // b = 1 on the low side
  o.threshold1 = 20;
  o.threshold2 = 60;
  BuildDiffGain(o, x, t.data());
  EXPECT_FLOAT_EQ(t[f - 1 + 128], 1);
  EXPECT_FLOAT_EQ(t[e + 128], 10);
}

}  // namespace
}  // namespace volmira
