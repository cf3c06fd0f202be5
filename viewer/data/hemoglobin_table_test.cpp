/*
 * Checks the filled table at chosen wavelengths, at the odd ones between, and through the shared
 * instance.
 */
#include "viewer/data/hemoglobin_table.h"

#include <gtest/gtest.h>

namespace {

TEST(HemoglobinTableTest, TellingRows) {
  struct Row {
    int nm;
    double deoxy, oxy;
  };
  // 500 nm keeps oxy 20932 (the tabulation's 20932.8 would round to 20933).
  const Row rows[] = {
      {0, 0, 0},           {249, 0, 0},         {250, 112736, 106112}, {251, 112736, 105832},
      {500, 20862, 20932}, {550, 53412, 43016}, {600, 14677, 3200},    {650, 3750, 368},
      {700, 1794, 290},    {750, 1405, 518},    {756, 1560, 562},      {797, 792.5, 796.5},
      {800, 762, 816},     {835, 693, 996.5},   {900, 762, 1198},      {950, 602, 1204},
      {1000, 207, 1024}};
  // Starts uninitialised, so the zero rows at 0 and 249 nm also check that the fill clears what
  // the tabulation does not cover.
  HemoglobinTable table;
  FillHemoglobinTable(table);
  for (const Row& r : rows) {
    EXPECT_DOUBLE_EQ(table[size_t(r.nm)].deoxy, r.deoxy) << r.nm;
    EXPECT_DOUBLE_EQ(table[size_t(r.nm)].oxy, r.oxy) << r.nm;
  }
  // Odd entries keep halves unrounded, such as 792.5 at 797 nm.
  for (int nm = 251; nm < 1000; nm += 2)
    EXPECT_DOUBLE_EQ(table[size_t(nm)].oxy,
                     (table[size_t(nm - 1)].oxy + table[size_t(nm + 1)].oxy) / 2);
  EXPECT_DOUBLE_EQ(SharedHemoglobinTable()[756].deoxy, 1560);
}

}  // namespace
