/*
 * Checks the value rules of the number field without a window, on mappings filled in by hand.
 * Shown values and texts are tested first, then the two ways an index is chosen: by drag distance
 * and by snapping to a value.
 */
#include "controls/c_num_values.h"

#include <gtest/gtest.h>

namespace volmira {
namespace {

TEST(NumValues, MappingsAndTexts) {
  NumMapping brightness;  // the viewer's brightness field: 0..200 to -10.0..10.0
  // 200 steps cover 20 units, so each index is worth 0.1 and 150 gives 5.
  brightness.maxIndex = 200;
  brightness.linLow = -10;
  brightness.linHigh = 10;
  brightness.decimals = 1;
  NumMapping logField;
  logField.maxIndex = 2;
  // Index 1 is halfway, which on this scale is 1 x 100^0.5 = 10, not the 50.5 of a linear one.
  logField.logLow = 1;
  logField.logHigh = 100;
  logField.decimals = 2;
  NumMapping plain;
  plain.minIndex = -5;
  plain.maxIndex = 5;
  NumMapping signedPlain = plain;
  signedPlain.style = 0x100000;
  NumMapping oneBased = plain;
  oneBased.style = 0x200000;
  NumMapping signedReal = brightness;
  signedReal.style = 0x100000;
  const std::vector<std::string> list = {"1", "2", "5", "10"};
  NumMapping listed;
  listed.maxIndex = 3;
  listed.valueList = &list;

  // Real and text are checked side by side because they can differ: the one-based field shows "1"
  // for index 0 while its real stays 0.
  struct Case {
    const NumMapping* m;
    int index;
    double real;
    const char* text;
  } cases[] = {
      {&brightness, 0, -10, "-10.0"}, {&brightness, 150, 5, "5.0"},
      {&logField, 1, 10, "10.00"},    {&logField, 2, 100, "100.00"},
      {&plain, 3, 3, "3"},            {&signedPlain, 2, 2, "+2"},
      {&signedPlain, 0, 0, "±0"},     {&signedPlain, -1, -1, "-1"},
      {&oneBased, 0, 0, "1"},         {&signedReal, 95, -0.5, "-0.5"},
      {&signedReal, 100, 0, "±0"},    {&signedReal, 105, 0.5, "+0.5"},
      {&listed, 2, 5, "5"},           {&listed, 9, 10, "10"},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(NumRealValue(*c.m, c.index), c.real, 1e-9) << c.index;
    EXPECT_EQ(NumValueText(*c.m, c.index), c.text) << c.index;
  }
}

TEST(NumValues, DragSteps) {
  NumMapping m;
  m.maxIndex = 47;
  EXPECT_EQ(NumDragIndex(m, 0, 100, false), 11);   // 47 x 100 / 400
  // 47 x 100 x 3 / 400 is 35.25, cut to 35.
  EXPECT_EQ(NumDragIndex(m, 0, 100, true), 35);    // three times with the right button
  EXPECT_EQ(NumDragIndex(m, 20, -1000, false), 0); // kept in range
  NumMapping small;
  small.maxIndex = 10;
  // 30 x 40 / 400 = 3; the true range of 10 would give only 1.
  EXPECT_EQ(NumDragIndex(small, 0, 40, false), 3); // the range counts as 30 at least
}

TEST(NumValues, SnapToList) {
  const std::vector<std::string> list = {"1", "2", "5", "10"};
  NumMapping listed;
  listed.maxIndex = 3;
  listed.valueList = &list;
  // 2 x 1.001 falls short of 4.99, so the first entry to reach it is 5, at index 2.
  EXPECT_EQ(NumSnapIndex(listed, 0, 4.99), 2);
  EXPECT_EQ(NumSnapIndex(listed, 0, 5.004), 2);   // within 5 x 1.001
  EXPECT_EQ(NumSnapIndex(listed, 0, 0.5), 0);
  // Even 10 x 1.001 = 10.01 stays below 11, so the current index 1 comes back.
  EXPECT_EQ(NumSnapIndex(listed, 1, 11), 1);      // nothing qualifies: unchanged

  NumMapping lin;
  lin.maxIndex = 10;
  lin.linLow = 0;
  lin.linHigh = 1;
  // On a scale the current index 7 plays no part; 0.4 is simply the nearest value.
  EXPECT_EQ(NumSnapIndex(lin, 7, 0.42), 4);
  EXPECT_EQ(NumSnapIndex(lin, 7, 0.45), 5);       // a tie goes to the later index
  // Below the scale the distance grows with each index, so the first one stays best.
  EXPECT_EQ(NumSnapIndex(lin, 7, -3), 0);
  NumMapping plain;
  plain.minIndex = 2;
  plain.maxIndex = 6;
  // Without a scale the real is the index itself, so the result is 4 and not an offset from the
  // minimum of 2.
  EXPECT_EQ(NumSnapIndex(plain, 2, 4.4), 4);
}

}  // namespace
}  // namespace volmira
