/*
 * Checks the slider value rules without creating a window. Most cases sit in tables run through
 * one loop, with the input or mode streamed into the failure message to tell which row broke. The
 * range and position tests obtain their ranges from BarRangeFor, as the other conversions expect.
 */
#include "controls/c_bar_values.h"

#include <gtest/gtest.h>

#include <cmath>

namespace volmira {
namespace {

// The rows lie on both sides of the limits where the automatic format changes: 9999.4 is still
// printed plainly, 10000 gets an exponent. The value -0.25 is an exact tie in binary, and one
// decimal gives -0.2.
TEST(BarValues, FormatValueTable) {
  struct Case {
    double x;
    int decimals;
    const char* text;
  } cases[] = {
      {0.005, -1, "5.0e-3"}, {0.05, -1, "0.050"}, {5, -1, "5.00"},     {50, -1, "50.0"},
      {500, -1, "500"},      {50000, -1, "5.0e4"}, {-2, -1, "-2.00"},  {0, -1, "0.0"},
      {0.000012, -1, "1.2e-5"}, {35000, -1, "3.5e4"}, {9999.4, -1, "9999"}, {10000, -1, "1.0e4"},
      {1e-120, -1, "1.0e-120"},
      {12.4, 0, "12"},       {-0.25, 1, "-0.2"},   {3.14159, 2, "3.14"}, {2, 3, "2.000"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatBarValue(c.x, c.decimals), c.text) << c.x;
}

TEST(BarValues, DecimalsFromStyleHighestBitWins) {
  EXPECT_EQ(BarDecimalsFromStyle(0), -1);
  EXPECT_EQ(BarDecimalsFromStyle(0x10000), 0);
  EXPECT_EQ(BarDecimalsFromStyle(0x30000), 1);
  EXPECT_EQ(BarDecimalsFromStyle(0x50000), 2);
  EXPECT_EQ(BarDecimalsFromStyle(0x90004), 3);
}

// Mode 9 is none of the five, so the range passed in, 7 and 8, must come back unchanged.
TEST(BarValues, RangesByMode) {
  const BarRange keep{7, 8};
  struct Case {
    int mode;
    double minimum, maximum, low, high;
  } cases[] = {
      {kBarInteger, 0, 100, 0, 100}, {kBarReal, 5, 5, 0, 1}, {kBarStep, 0, 9, 0, 9},
      {kBarLog, 1, 1000, 0, 3},      {kBarLogZero, 0.1, 10, -1, 1}, {9, 1, 2, 7, 8},
  };
  for (const Case& c : cases) {
    const BarRange r = BarRangeFor(c.mode, c.minimum, c.maximum, keep);
    EXPECT_DOUBLE_EQ(r.low, c.low) << c.mode;
    EXPECT_DOUBLE_EQ(r.high, c.high) << c.mode;
  }
}

TEST(BarValues, PositionAndValueAreInverseByMode) {
  struct Case {
    int mode;
    double minimum, maximum;
    int intValue;
    double value, position;
  } cases[] = {
      {kBarInteger, 0, 200, 50, 0, 0.25}, {kBarReal, -1, 1, 0, 0.5, 0.75},
      {kBarLog, 1, 100, 0, 10, 0.5},      {kBarLogZero, 1, 100, 0, 0, 0},
      {kBarStep, 0, 9, 0, 4.5, 0.5},
  };
  for (const Case& c : cases) {
    const BarRange r = BarRangeFor(c.mode, c.minimum, c.maximum, {});
    EXPECT_NEAR(BarPositionOf(c.mode, r, c.intValue, c.value), c.position, 1e-12) << c.mode;
    // Turns the expected fraction back into units. For the log row with bounds 1 and 100 the range
    // is 0 to 2, so 0.5 gives units 1 and value 10.
    const BarValue v = BarValueFromUnits(c.mode, r, r.low + (r.high - r.low) * c.position);
    // Integer mode fills just intValue; the other modes here are compared through value.
    if (c.mode == kBarInteger) EXPECT_EQ(v.intValue, c.intValue);
    else EXPECT_NEAR(v.value, c.value, 1e-9) << c.mode;
  }
}

TEST(BarValues, StepModeKeepsTheIndexAndShowsTheTableEntry) {
  const BarRange r = BarRangeFor(kBarStep, 0, 9, {});
  const BarValue v = BarValueFromUnits(kBarStep, r, 9 * 0.37);  // a drag to 37 %
  EXPECT_DOUBLE_EQ(v.value, 3.33);
  EXPECT_EQ(v.intValue, 33);
  EXPECT_EQ(BarValueText(kBarStep, r, 9 * 0.37, -1, false), "33");
  EXPECT_EQ(BarStepEntry(9), 300);
  EXPECT_EQ(BarStepEntry(42), 300);
}

TEST(BarValues, ValueTextByMode) {
  EXPECT_EQ(BarValueText(kBarInteger, {0, 10}, 2.9999, -1, false), "3");   // +0.001 then trunc
  EXPECT_EQ(BarValueText(kBarInteger, {0, 10}, 2.5, -1, true), "3");
  // Below zero the nudge is subtracted: -2.9995 becomes -3.0005, which truncates to -3.
  EXPECT_EQ(BarValueText(kBarInteger, {-10, 10}, -2.9995, -1, false), "-3");
  EXPECT_EQ(BarValueText(kBarLog, {0, 2}, 1, -1, false), "10.0");
  EXPECT_EQ(BarValueText(kBarLogZero, {0, 2}, 0, -1, false), "0.0");
  EXPECT_EQ(BarValueText(kBarReal, {0, 100}, 12.4, 0, false), "12");
}

}  // namespace
}  // namespace volmira
