#include "viewer/data/sampled_level.h"

#include <gtest/gtest.h>

#include <vector>

TEST(SampledLevel, FewerThanOneTenThousandthAbove) {
  // 20000 samples: 1 may lie above the level, 2 may not.
  std::vector<uint16_t> slice(20000, 100);
  slice[5] = 900;
  slice[6] = 800;
  SampledLevel a(false);
  a.AddSlice(slice.data(), slice.size());
  EXPECT_EQ(a.Level(), 800);  // one sample (900) above 800
  slice[7] = 700;
  SampledLevel b(false);
  b.AddSlice(slice.data(), slice.size());
  EXPECT_EQ(b.Level(), 800);

  std::vector<uint16_t> zeros(20000, 0);
  SampledLevel c(false);
  c.AddSlice(zeros.data(), zeros.size());
  EXPECT_EQ(c.Level(), 0);

  // Too few samples for a ten-thousandth: the level is the largest sample, whatever came before.
  std::vector<uint16_t> small(64 * 64, 100);
  small[17] = 30872;
  SampledLevel few(false);
  few.AddSlice(small.data(), small.size());
  EXPECT_EQ(few.Level(), 30872);
  SampledLevel none(false);
  EXPECT_EQ(none.Level(), 0);
}

TEST(SampledLevel, StepAndSignedValues) {
  std::vector<uint16_t> big(1200 * 1000, 10);
  SampledLevel s(false);
  s.AddSlice(big.data(), big.size());
  EXPECT_EQ(s.samples(), 600000u);  // step 2
  SampledLevel t(false);
  t.AddSlice(big.data(), 512 * 512);
  EXPECT_EQ(t.samples(), 512u * 512u);  // step 1

  std::vector<uint16_t> high(20000, 40000);
  SampledLevel signedLevel(true), unsignedLevel(false);
  signedLevel.AddSlice(high.data(), high.size());
  unsignedLevel.AddSlice(high.data(), high.size());
  EXPECT_EQ(signedLevel.Level(), 0);
  EXPECT_EQ(unsignedLevel.Level(), 40000);
}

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

TEST(SampledLevelsTest, TooFewSamplesGiveTheLargestSample) {
  // Eleven samples 0..10: a hundredth of them is less than one, so none may lie above any
  // level, whatever the levels were before.
  std::vector<uint64_t> counts(11, 1);
  uint32_t levels[4] = {1, 2, 3, 4};
  SampledLevels(counts.data(), 10, 11, levels);
  for (uint32_t level : levels) EXPECT_EQ(10u, level);
  // 250 samples: one may lie above the 99 % level, none above the others.
  std::vector<uint64_t> more(151, 0);
  more[100] = 249, more[150] = 1;
  SampledLevels(more.data(), 150, 250, levels);
  EXPECT_EQ(100u, levels[0]);
  EXPECT_EQ(150u, levels[1]);
}

TEST(SampledLevelsTest, AllZeroSamplesGiveZero) {
  std::vector<uint64_t> counts(1, 500000);
  uint32_t levels[4] = {9, 9, 9, 9};
  SampledLevels(counts.data(), 0, 500000, levels);
  for (uint32_t level : levels) EXPECT_EQ(0u, level);
}
