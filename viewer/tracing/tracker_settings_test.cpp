/*
 * Checks the preset and view-settings text by applying lines and formatting the result again, so
 * that one string comparison covers all the fields of a layout. Each test carries one struct
 * through several lines, and later checks rely on the values that earlier lines left, so the order
 * of the steps matters.
 */
#include "viewer/tracing/tracker_settings.h"

#include <gtest/gtest.h>

namespace volmira {
namespace {

// Empty tokens are kept here, so a doubled space in a test line would raise the count and get the
// line refused.
std::vector<std::string> Tokens(const std::string& line) {
  std::vector<std::string> t;
  size_t at = 0;
  while (at < line.size()) {
    const size_t end = std::min(line.find(' ', at), line.size());
    t.push_back(line.substr(at, end - at));
    at = end + 1;
  }
  return t;
}

TEST(TrackerSettings, PresetsApplyTheirVersionsAndClampTheirValues) {
  TrackerValues v;
  ASSERT_TRUE(ApplyTrackerPreset(kDefaultTrackerPreset, v));
  EXPECT_EQ(FormatTrackerPreset(v), kDefaultTrackerPreset);
  EXPECT_DOUBLE_EQ(v.growth.ratioAveLow, 0.75);

  // Version 101: eleven values, IgnoreDistance 1.
  v.growth.ignoreDistance = false;
  // The flag was cleared just before, so the final 1 in the expected text comes from the version's
  // default and not from the earlier preset.
  ASSERT_TRUE(ApplyTrackerPreset("101 40 90 2000 0 5 0 4 0.60 1.50 0.40 3.00", v));
  EXPECT_EQ(FormatTrackerPreset(v), "102 40 90 2000 0 5 0 4 0.60 1.50 0.40 3.00 1");

  // Out of range: MaxGeneration below the 13-bit generation field, the rest in the sliders.
  ASSERT_TRUE(ApplyTrackerPreset("102 300 -5 9000 1 50 1 0 0.10 9.00 0.01 9.00 0", v));
  EXPECT_EQ(FormatTrackerPreset(v), "102 100 0 8000 1 10 1 1 0.50 2.00 0.20 5.00 0");

  // Too short, or a version of 100: the growth values stay (IgnoreDistance becomes 1).
  const std::string before = FormatTrackerPreset(v);
  EXPECT_FALSE(ApplyTrackerPreset("102 30 100", v));
  EXPECT_FALSE(ApplyTrackerPreset("100 1 1 1000 1 1 1 1 1 1 1 1 0", v));
  // The snapshot ends in the 0 applied above. The three-token line fails on its count before the
  // flag is touched; the version 100 line then sets it, so only the last character changes.
  EXPECT_EQ(FormatTrackerPreset(v), before.substr(0, before.size() - 1) + "1");
}

TEST(TrackerSettings, ViewSettingsLinesRoundTripAndClamp) {
  TrackerValues v;
  v.active = true;
  v.growth.colorByEdge = true;
  const std::vector<std::string> lines = FormatTrackerLines(v);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "TrkDisp = 1 0 0 0 05 03 1 1 0");
  EXPECT_EQ(lines[1], "TrkProc = 0 030 100 1000 1 03 1 03 0.80 1.25 0.50 2.00 1");

  TrackerValues r;
  EXPECT_TRUE(ApplyTrackerLine(Tokens(lines[0]), r));
  EXPECT_TRUE(ApplyTrackerLine(Tokens(lines[1]), r));
  // r started from defaults, so equal text shows that both lines together carry the values set in
  // v.
  EXPECT_EQ(FormatTrackerLines(r), lines);

  EXPECT_TRUE(ApplyTrackerLine(Tokens("TrkProc = 7 030 100 9999 1 03 1 03 0.80 1.25 0.50 2.00 1"), r));
  EXPECT_EQ(r.method, 0);
  EXPECT_EQ(r.growth.maxGeneration, 8000);
  EXPECT_TRUE(ApplyTrackerLine(Tokens("TrkDisp = 1 0 0 9 40 00 1 1 0"), r));
  EXPECT_EQ(r.nodeColorMode, 2);
  EXPECT_EQ(r.nodeSize, 16);
  EXPECT_EQ(r.lineSize, 1);
  // Ten display values: ignored entirely.
  EXPECT_FALSE(ApplyTrackerLine(Tokens("TrkDisp = 0 1 1 1 05 03 0 0 0 0"), r));
  // The refused line held a node size of 05, so the 16 left by the previous line shows that
  // nothing was written.
  EXPECT_EQ(r.nodeSize, 16);
}

}  // namespace
}  // namespace volmira
