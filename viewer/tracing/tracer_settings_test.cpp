#include "viewer/tracing/tracer_settings.h"

#include <gtest/gtest.h>

#include "viewer/data/side_files.h"
#include "viewer/tracing/tracer_test_host.h"

namespace volmira {
namespace {

TEST(TracerSettings, PresetLinesRoundTripAndBadVersionsLeaveTheValues) {
  TracerParams p;
  EXPECT_EQ(FormatTracerPreset(p), kDefaultTracerPreset);
  ASSERT_TRUE(ApplyTracerPreset("150 9 -2.5 4 2.0 0.5 20.0 1", p));
  EXPECT_EQ(p.moveDistance, 9);
  EXPECT_EQ(p.movableRange, -1.0);  // held to the slider
  EXPECT_EQ(FormatTracerPreset(p), "100 9 -1.00 4 2.0 0.50 20.0 1");
  const TracerParams kept = p;
  for (const char* bad : {"", "99 6 -0.33 5 1.0 0.25 10.0 3", "200 6", "x"}) {
    EXPECT_FALSE(ApplyTracerPreset(bad, p)) << bad;
    EXPECT_EQ(FormatTracerPreset(p), FormatTracerPreset(kept)) << bad;
  }
  // Missing parts read as 0 and land on the slider's low end.
  ASSERT_TRUE(ApplyTracerPreset("100 7", p));
  EXPECT_EQ(p.moveDistance, 7);
  EXPECT_EQ(p.sphereDivide, 3);
}

TEST(TracerSettings, ViewSettingsLinesNeedTheirTokenCounts) {
  PlainTracerHost host;
  Tracer t(host);
  TracerDisplay d;
  d.open = true, d.colorMode = 2, d.showId = true;
  t.params.tracingSpeed = 5.0;
  const std::vector<std::string> lines = FormatTracerLines(d, t);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "TrcDisp = 1 0 0 2 05 04 03 1");
  EXPECT_EQ(lines[1], "TrcProc = 06 -0.33 05 1.00 0.25  5.00 3 2 0");

  // A speed below 10 leaves two blanks in a row; the line still has 11 tokens.
  Tracer back(host);
  TracerDisplay read;
  EXPECT_EQ(ApplyTracerLine(side_files::SplitBlanks(lines[1], 34), read, back), 2);
  EXPECT_EQ(back.params.tracingSpeed, 5.0);
  EXPECT_EQ(ApplyTracerLine(side_files::SplitBlanks("TrcDisp = 1 1 1 1 40 00 07 0", 34), read, back), 1);
  EXPECT_TRUE(read.open && read.hide && read.autoTrace);
  EXPECT_EQ(back.draw.fixedNodeSize, 16);  // number fields held to 1..16
  EXPECT_EQ(back.draw.traceNodeSize, 1);
  EXPECT_EQ(ApplyTracerLine(side_files::SplitBlanks("TrcDisp = 1 1 1 1 05 04 03", 34), read, back), 0);
  EXPECT_EQ(ApplyTracerLine(side_files::SplitBlanks("TrcProc = 06 -0.33 05 1.00 0.25 10.00 3 2", 34), read, back), 0);

  // A grid from a damaged line is held to the slider, so the directions stay few.
  EXPECT_EQ(ApplyTracerLine(side_files::SplitBlanks("TrcProc = 06 -1.00 99999 1 0.25 10 3 12 -4", 34), read, back), 2);
  EXPECT_EQ(back.params.sphereDivide, 10);
  EXPECT_LE(back.directions.size(), 42u * 21u);
  EXPECT_EQ(back.trim.lineWidth, 9);
  EXPECT_EQ(back.trim.growLevel, 0);
}

}  // namespace
}  // namespace volmira
