#include "viewer/data/saturation.h"

#include <algorithm>

#include <gtest/gtest.h>

namespace volmira {
namespace {

TEST(Saturation, ConversionsAndTheirLimits) {
  const Extinction x{1.0, 3.0, 2.0, 1.0};
  // Worked by hand: e = 0.5, r = 1/3, S = (2/3 - 1) / (1/3 - 3) = 0.125; back: n = 1.875,
  // D = 1.25, (1.5 - 1) * 100 = 50.
  EXPECT_DOUBLE_EQ(DiffToSaturation(0.5, x), 0.125);
  EXPECT_EQ(SaturationToDiff(0.125, x), 50);
  EXPECT_EQ(SaturationToDiff(0.126, x), 49);  // 49.68, truncated toward zero
  // The two conversions undo each other (to the truncation of the percent).
  for (int pct : {-80, -30, -1, 0, 15, 60})
    EXPECT_NEAR(SaturationToDiff(DiffToSaturation(pct * 0.01, x), x), pct, 1) << pct;
  EXPECT_DOUBLE_EQ(DiffToSaturation(5.0, x), DiffToSaturation(0.99, x));  // limited to +-0.99
  EXPECT_DOUBLE_EQ(DiffToSaturation(0.0, x), (x.a - x.b) / (x.d - x.b - (x.c - x.a)));
  int lowest = 0, highest = 0;
  for (int s = -300; s <= 300; ++s) {
    const int d = SaturationToDiff(s * 0.01, x);
    lowest = std::min(lowest, d);
    highest = std::max(highest, d);
  }
  EXPECT_EQ(lowest, -127);  // never -128
  EXPECT_EQ(highest, 127);
  EXPECT_EQ(SaturationToDiff(0.5, Extinction{0, 0, 0, 0}), 0);  // D exactly 0
}

}  // namespace
}  // namespace volmira
