#include "viewer/data/differential.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace {

// The documented rule, in double precision as written.
int8_t RuleDifference(uint16_t p, uint16_t s, double ratio) {
  int64_t a = p;
  if (ratio != 1.0) {
    const double w = p * ratio;
    a = w >= 1e9 ? int64_t(1e9) : w > 0 ? int64_t(w) : 0;
  }
  if (a == 0) return 0;
  const int raw = static_cast<int>((s - a) * 100.0 / double(a) + 0.5);
  return static_cast<int8_t>(std::clamp(raw, -100, 100));
}

struct LimitScope {
  explicit LimitScope(int level) { SetDiffVectorLimit(level); }
  ~LimitScope() { SetDiffVectorLimit(2); }
};

}  // namespace

// Every primary value against partners spread over the range and those on and beside the
// points where the quotient is an integer (where the vector forms' estimate is set right),
// for ratios of damaged headers too: each vector level gives the rule's bytes.
TEST(Differential, EveryVectorLevelGivesTheRuleForEveryPrimary) {
  const double inf = std::numeric_limits<double>::infinity();
  std::vector<uint16_t> p, s;
  uint32_t state = 11;
  auto next = [&] { return state = state * 1664525u + 1013904223u; };
  for (uint32_t v = 0; v < 65536; ++v) {
    for (uint16_t partner : {uint16_t(0), uint16_t(65535), uint16_t(v), uint16_t(next() >> 16),
                             uint16_t(next() >> 20), uint16_t(std::min<uint32_t>(2 * v, 65535))}) {
      p.push_back(uint16_t(v));
      s.push_back(partner);
    }
    // s = a (2m - 1) / 200 makes (200 (s - a) + a) / 2a the integer m - 100.
    const uint32_t m = next() % 201;
    const uint64_t exact = (uint64_t(v) * (2 * m + 1)) / 200;
    for (int64_t delta = -1; delta <= 1; ++delta) {
      p.push_back(uint16_t(v));
      s.push_back(uint16_t(std::clamp<int64_t>(int64_t(exact) + delta, 0, 65535)));
    }
  }
  // Slices of 13 voxels: each worker's share ends in a few voxels of the plain tail.
  const uint32_t width = 13, depth = uint32_t(p.size() / width);
  const size_t n = size_t(width) * depth;
  for (double ratio : {1.0, 1.25, 0.8, 1.0 / 3, 7.77, 3000.0, 1e-6, 0.0, inf}) {
    std::vector<int8_t> expected(n);
    for (size_t i = 0; i < n; ++i) expected[i] = RuleDifference(p[i], s[i], ratio);
    for (int level : {0, 1, 2}) {
      LimitScope limit(level);
      for (int workers : {1, 3, 8}) {
        std::vector<int8_t> d(n, 55);
        MakeDifferential(p.data(), s.data(), d.data(), width, 1, depth, ratio, workers, nullptr);
        size_t bad = 0;
        while (bad < n && d[bad] == expected[bad]) ++bad;
        ASSERT_EQ(bad, n) << "ratio " << ratio << " level " << level << " workers " << workers
                          << " p " << p[bad] << " s " << s[bad] << " got " << int(d[bad])
                          << " expected " << int(expected[bad]);
      }
    }
  }
  // A signed partner's values above 32768 read as 0, at every level.
  for (double ratio : {1.0, 1.25}) {
    std::vector<int8_t> expected(n);
    for (size_t i = 0; i < n; ++i) expected[i] = RuleDifference(p[i], s[i] > 32768 ? 0 : s[i], ratio);
    for (int level : {0, 1, 2}) {
      LimitScope limit(level);
      std::vector<int8_t> d(n, 55);
      MakeDifferential(p.data(), s.data(), d.data(), width, 1, depth, ratio, 3, nullptr, 0, 32768);
      size_t bad = 0;
      while (bad < n && d[bad] == expected[bad]) ++bad;
      ASSERT_EQ(bad, n) << "ratio " << ratio << " level " << level << " p " << p[bad] << " s "
                        << s[bad] << " got " << int(d[bad]) << " expected " << int(expected[bad]);
    }
  }
}
