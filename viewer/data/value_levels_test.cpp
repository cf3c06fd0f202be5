#include "viewer/data/value_levels.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "viewer/data/kdz_codec.h"
#include "viewer/data/volume_data_set.h"

namespace {

using Levels = std::vector<uint16_t>;

TEST(LevelPercentilesTest, Table) {
  struct Case {
    const char* name;
    std::vector<uint16_t> volume;  // one slice
    Levels levels;
  };
  std::vector<uint16_t> ramp(1000);
  for (int i = 0; i < 1000; ++i) ramp[size_t(i)] = uint16_t(i + 1);
  std::vector<uint16_t> withNegatives = ramp;
  for (int i = 0; i < 500; ++i) withNegatives[size_t(i)] = 40000;  // count as 0
  const Case cases[] = {
      {"all zeros", std::vector<uint16_t>(1000, 0), {1, 1, 1, 1, 1}},
      // 1..1000 once each: fewer than 10 above j first at j = 991.
      {"ramp", ramp, {991, 1000, 1000, 1000, 1000}},
      {"values of 32768 and more count as 0", withNegatives, {991, 1000, 1000, 1000, 1000}},
  };
  for (const Case& c : cases) {
    uint16_t levels[5];
    ComputeLevelPercentiles(c.volume.data(), uint32_t(c.volume.size()), 1, 1, levels);
    EXPECT_EQ(Levels(levels, levels + 5), c.levels) << c.name;
  }
}

TEST(LevelPercentilesTest, SamplesEveryStepOfLargeSlices) {
  // 1000 x 1001 values: step 2, so only even positions count.
  std::vector<uint16_t> slice(1001000);
  for (size_t i = 0; i < slice.size(); ++i) slice[i] = (i % 2) ? 30000 : 5;
  uint16_t levels[5];
  ComputeLevelPercentiles(slice.data(), 1000, 1001, 1, levels);
  EXPECT_EQ(Levels(levels, levels + 5), (Levels{5, 5, 5, 5, 5}));
}

TEST(LevelPercentilesTest, TheSameLevelsOnAnyWorkerCount) {
  // Slices that differ, more of them than workers and not a multiple of their count.
  const uint32_t x = 1100, y = 1000, z = 11;  // step 2
  std::vector<uint16_t> volume(size_t(x) * y * z);
  std::mt19937 random(7);
  for (size_t i = 0; i < volume.size(); ++i)
    volume[i] = uint16_t(random() % (i / (size_t(x) * y) % 3 == 0 ? 40000 : 3000));
  uint16_t one[5];
  ComputeLevelPercentiles(volume.data(), x, y, z, one);
  for (int workers : {2, 3, 8, 16, 64}) {
    uint16_t levels[5];
    ComputeLevelPercentiles(volume.data(), x, y, z, levels, workers);
    EXPECT_EQ(Levels(levels, levels + 5), Levels(one, one + 5)) << workers;
  }
}

TEST(ValuePercentilesTest, Table) {
  struct Case {
    const char* name;
    uint32_t w, h, d;
    uint16_t fill;
    Levels levels;
  };
  const Case cases[] = {
      {"64 cubed of 500", 64, 64, 64, 500, {500, 500, 500, 500, 500}},
      {"2 cubed: every bound is 0", 2, 2, 2, 700, {0, 0, 0, 0, 700}},
  };
  for (const Case& c : cases) {
    std::vector<uint16_t> volume(size_t(c.w) * c.h * c.d, c.fill);
    uint16_t levels[5];
    ComputeValuePercentiles(volume.data(), c.w, c.h, c.d, levels);
    EXPECT_EQ(Levels(levels, levels + 5), c.levels) << c.name;
  }
}

TEST(ValuePercentilesTest, RampAndColumnSampling) {
  // 100000 samples 0..99999 mod 65536 would not do; use 200 x 500 values 0..199 per row.
  std::vector<uint16_t> volume(200 * 500);
  for (size_t i = 0; i < volume.size(); ++i) volume[i] = uint16_t(i % 200);
  uint16_t levels[5];
  ComputeValuePercentiles(volume.data(), 200, 500, 1, levels);
  // N = 100000; 500 samples per value. Below 1000 above: v = 198; below 100: 199.
  EXPECT_EQ(Levels(levels, levels + 5), (Levels{198, 199, 199, 199, 199}));

  // 2048 wide: every third column, so the odd values between never count.
  std::vector<uint16_t> wide(2048);
  for (size_t x = 0; x < wide.size(); ++x) wide[x] = (x % 3 == 0) ? 1 : 9;
  ComputeValuePercentiles(wide.data(), 2048, 1, 1, levels);
  EXPECT_EQ(levels[4], 1);

  VolumeDataSet closed;
  closed.valueLevels = {1, 2, 3, 4, 5};
  ComputeValuePercentiles(closed);
  EXPECT_EQ(closed.valueLevels, (std::array<uint16_t, 5>{0, 0, 0, 0, 0}));
}

// Slices counted one at a time, in any order and into any parts, give the levels of the pass:
// only every sampled slice counts (here every third: more than 2048 slices).
TEST(ValuePercentilesTest, SlicesCountedInAnyOrderGiveTheLevelsOfThePass) {
  const uint32_t w = 5, h = 3, d = 2100;
  std::vector<uint16_t> volume(size_t(w) * h * d);
  std::mt19937 random(3);
  for (auto& v : volume) v = uint16_t(random() % 5000);
  uint16_t pass[5], counted[5];
  ComputeValuePercentiles(volume.data(), w, h, d, pass);
  ValueLevelCounter counter(w, h, d, 3);
  EXPECT_EQ(counter.SliceStep(), 3u);
  for (uint32_t z = d; z-- > 0;) counter.CountSlice(int(z % 3), z, volume.data() + size_t(z) * w * h);
  counter.Levels(counted);
  EXPECT_EQ(Levels(counted, counted + 5), Levels(pass, pass + 5));
}

// The levels of the sample as the rule states them, counted plainly: every (w / 1024 + 1)-th
// column of every (h / 1024 + 1)-th row of every (d / 1024 + 1)-th slice; level i the least
// value above which fewer than samples / 10^(i + 2) samples lie (0 when that bound is 0),
// then the maximum.
Levels RuleLevels(const std::vector<uint16_t>& volume, uint32_t w, uint32_t h, uint32_t d) {
  std::vector<uint64_t> bins(65536, 0);
  uint64_t samples = 0;
  for (uint32_t z = 0; z < d; z += d / 1024 + 1)
    for (uint32_t y = 0; y < h; y += h / 1024 + 1)
      for (uint32_t x = 0; x < w; x += w / 1024 + 1) {
        ++bins[volume[(size_t(z) * h + y) * w + x]];
        ++samples;
      }
  Levels levels(5, 0);
  for (uint32_t v = 0; v < 65536; ++v)
    if (bins[v] > 0) levels[4] = uint16_t(v);
  for (int i = 0; i < 4; ++i) {
    const uint64_t bound = samples / (uint64_t(100) * (i == 0 ? 1 : i == 1 ? 10 : i == 2 ? 100 : 1000));
    uint64_t above = samples;  // samples above v - 1
    for (uint32_t v = 0; v < 65536; ++v) {
      above -= bins[v];
      if (above < bound) {
        levels[size_t(i)] = uint16_t(v);
        break;
      }
    }
  }
  return levels;
}

// Widths on either side of the column steps and of the counter's groups of columns, runs of
// one value and noise: the counted levels are the rule's.
TEST(ValuePercentilesTest, CountedLevelsAreTheRulesForAnyWidth) {
  std::mt19937 random(9);
  for (uint32_t w : {1u, 3u, 5u, 7u, 8u, 1023u, 1024u, 1025u, 2050u, 3077u}) {
    const uint32_t h = 7, d = 5;
    std::vector<uint16_t> volume(size_t(w) * h * d);
    for (size_t i = 0; i < volume.size(); ++i) {
      const uint32_t r = random();
      volume[i] = uint16_t(r % 3 == 0 ? 0 : r % 5 == 0 ? 65535 : r % 7 == 0 ? 900 : (r >> 8) % 20000);
    }
    uint16_t levels[5];
    ComputeValuePercentiles(volume.data(), w, h, d, levels);
    EXPECT_EQ(Levels(levels, levels + 5), RuleLevels(volume, w, h, d)) << w;
  }
}

}  // namespace

// Tables kept from counter to counter: each count is the rule's for its own volume, whatever
// the counters before it wrote into the tables (a bright volume, then a dark one whose parts
// count fewer values, then one part more than the tables kept).
TEST(ValuePercentilesTest, KeptTablesCountEachVolumeAsFreshOnesWould) {
  const uint32_t w = 67, h = 9, d = 12;
  std::mt19937 random(5);
  ValueLevelTables tables;
  const struct {
    uint32_t top;
    int parts;
  } volumes[] = {{65536, 3}, {700, 3}, {40, 2}, {30000, 4}, {3, 4}};
  for (const auto& v : volumes) {
    std::vector<uint16_t> volume(size_t(w) * h * d);
    for (auto& value : volume) value = uint16_t(random() % v.top);
    ValueLevelCounter counter(w, h, d, v.parts, &tables);
    for (uint32_t z = 0; z < d; ++z) counter.CountSlice(int(z % uint32_t(v.parts)), z, volume.data() + size_t(z) * w * h);
    uint16_t counted[5];
    counter.Levels(counted);
    EXPECT_EQ(Levels(counted, counted + 5), RuleLevels(volume, w, h, d)) << v.top;
  }
}
