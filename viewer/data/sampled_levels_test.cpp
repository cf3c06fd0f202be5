#include "viewer/data/sampled_levels.h"

#include <gtest/gtest.h>

#include <vector>

TEST(SampledLevelsTest, FindsTheSmallestValueWithFewSamplesAbove) {
  // 100 000 samples: 1..100 000 once each would need a huge table; use 1000 values x 100.
  std::vector<uint64_t> counts(1001, 100);
  counts[0] = 0;
  uint32_t levels[4] = {7, 7, 7, 7};
  SampledLevels(counts.data(), 1000, 100000, levels);
  // Above v lie (1000 - v) * 100 samples: < 1000 needs v > 990, < 100 needs v = 1000.
  EXPECT_EQ(991u, levels[0]);
  EXPECT_EQ(1000u, levels[1]);
  EXPECT_EQ(1000u, levels[2]);
  // total / 100000 = 1: the maximum itself has nothing above it.
  EXPECT_EQ(1000u, levels[3]);
}

TEST(SampledLevelsTest, TooFewSamplesKeepThePreviousLevels) {
  std::vector<uint64_t> counts(11, 1);
  uint32_t levels[4] = {1, 2, 3, 4};
  SampledLevels(counts.data(), 10, 11, levels);  // every threshold is 0
  EXPECT_EQ(1u, levels[0]);
  EXPECT_EQ(4u, levels[3]);
}

TEST(SampledLevelsTest, AllZeroSamplesGiveZero) {
  std::vector<uint64_t> counts(1, 500000);
  uint32_t levels[4] = {9, 9, 9, 9};
  SampledLevels(counts.data(), 0, 500000, levels);
  for (uint32_t level : levels) EXPECT_EQ(0u, level);
}
