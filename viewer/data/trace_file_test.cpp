/*
 * Checks the trace text form by formatting, parsing and writing real files in a scratch folder.
 * SmallVolume and Traced supply data whose numbers can be worked out by hand. The parser tests
 * feed lines directly, sound ones first, then damaged, foreign and oversized ones, and check both
 * what is kept and what is noted.
 */
#include "viewer/data/trace_file.h"

#include <gtest/gtest.h>

#include <cstring>

#include "viewer/data/formats_test_support.h"
#include "controls/text_format.h"
#include "viewer/data/side_files.h"
#include "viewer/data/volume_data_set.h"

namespace {

VolumeDataSet SmallVolume(bool withDifference) {
  VolumeDataSet v;
  v.SetDimensions(8, 8, 8);
  v.GrowVoxelArrays();
  for (uint64_t i = 0; i < v.voxelCount; ++i) {
    // Each voxel holds its own index, so the value field of a node line shows which voxel was
    // read.
    v.voxels[i] = static_cast<uint16_t>(i);
    v.diffPercent[i] = -5;
  }
  v.hasPartner = withDifference ? 1 : 0;
  return v;
}

TraceRecord Traced(int id, int color) {
  TraceRecord t;
  t.id = id;
  t.colorIndex = color;
  // The second input has segment 0 here although its result node has segment 1. The reader
  // rebuilds inputs from result nodes, so the trip through the file changes that number.
  t.inputNodes = {{1, 1, 1, 0}, {5, 1, 1, 0}};
  t.resultNodes = {{1, 1, 1, 0}, {3, 1, 1, 0}, {5, 1, 1, 1}};
  return t;
}

TEST(TraceFile, WritesHeadersAndNodeLinesAndReadsThemBack) {
  const VolumeDataSet v = SmallVolume(true);
  TraceRecord untraced;
  untraced.id = 2;
  untraced.colorIndex = 35;
  untraced.inputNodes = {{2, 2, 2, 0}, {4, 4, 4, 0}, {6, 6, 6, 0}};
  untraced.ResetResult();
  const std::string text = FormatTraceText({Traced(1, 5), untraced}, v);
  // Colour index 5 is written as 050. Node (1, 1, 1) lies at index 73, and a difference of -5 is
  // stored as 123.
  EXPECT_EQ(text.rfind("#T101 001 050 002 0003\r\n0001 0001 0001 000 00073 123\r\n", 0), 0u);
  EXPECT_NE(text.find("#T101 002 350 003 0003\r\n0002 0002 0002 000"), std::string::npos);
  // Index of the last node: (6 * 8 + 6) * 8 + 6 = 438. Its segment is 2 because ResetResult
  // numbered the three nodes 0 to 2.
  EXPECT_NE(text.find("0006 0006 0006 002 00438 123\r\n"), std::string::npos);

  ScratchFolder dir;
  const std::string path = TraceFilePath(dir.File("scan.raw"), false);
  EXPECT_EQ(path, dir.File("scan.trace"));
  EXPECT_EQ(TraceFilePath(dir.File("scan.raw"), true), dir.File("scan.trace_bak"));
  ASSERT_TRUE(WriteTraceFile(path, {Traced(1, 5), untraced}, v));
  const TraceFileContents back = ReadTraceFile(path, 8, 8, 8);
  ASSERT_TRUE(back.found);
  EXPECT_TRUE(back.problems.empty());
  ASSERT_EQ(back.traces.size(), 2u);
  EXPECT_EQ(back.traces[0].colorIndex, 5);
  // The node at x = 3 shares segment 0 with the first one and so does not come back as an input.
  EXPECT_EQ(back.traces[0].inputNodes, (std::vector<NodePoint>{{1, 1, 1, 0}, {5, 1, 1, 1}}));
  EXPECT_EQ(back.traces[0].resultNodes.size(), 3u);
  EXPECT_TRUE(back.traces[0].Traced());
  EXPECT_EQ(back.traces[1].colorIndex, 35);
  EXPECT_EQ(back.traces[1].inputNodes.size(), 3u);
  EXPECT_FALSE(back.traces[1].Traced());
  // Two steps of 2 voxels make 4, times 0.5 gives 2.0. The untraced trace has a length as well but
  // still shows the dash.
  EXPECT_EQ(TraceLengthText(back.traces[0], 0.5), "2.0");
  EXPECT_EQ(TraceLengthText(back.traces[1], 0.5), "-");
}

TEST(TraceFile, WithoutDifferenceTheSixthFieldIs128) {
  const std::string text = FormatTraceText({Traced(1, 0)}, SmallVolume(false));
  // SmallVolume fills the percent array in both cases; hasPartner alone decides whether it is
  // read.
  EXPECT_NE(text.find("0001 0001 0001 000 00073 128\r\n"), std::string::npos);
  TraceNodeLine n;
  ASSERT_TRUE(ParseTraceNodeLine("0003 0001 0001 000 00075 128", n));
  EXPECT_EQ(n.fields, 6);
  EXPECT_EQ(n.diff, 128);
  EXPECT_FALSE(ParseTraceNodeLine("0003 0001 0001", n));
  EXPECT_FALSE(ParseTraceNodeLine("0003 x 0001 000", n));
}

TEST(TraceFile, SegmentsGiveTheInputNodesAndVersion100KeepsTheColour) {
  const TraceFileContents c = ParseTraceLines(
      {"#T100 001 007 003 0005", "1 1 1 0", "2 1 1 0", "3 1 1 1", "4 1 1 1", "5 1 1 2"}, 0, 0, 0);
  ASSERT_EQ(c.traces.size(), 1u);
  // Version 100 takes the 7 as an index. Read as degrees it would give 7 * 36 / 360 = 0.
  EXPECT_EQ(c.traces[0].colorIndex, 7);
  ASSERT_EQ(c.traces[0].inputNodes.size(), 3u);
  EXPECT_EQ(c.traces[0].inputNodes[1].x, 3);
  EXPECT_EQ(c.traces[0].inputNodes[2].x, 5);
}

TEST(TraceFile, DamagedFileKeepsItsSoundTracesAndNotesTheRest) {
  struct Case {
    const char* what;
    std::vector<std::string> lines;
    size_t traces;
    size_t firstResults;
  } cases[] = {
      {"id out of order",
       {"#T101 001 000 002 0002", "1 1 1 0", "2 1 1 1", "#T101 005 000 002 0002", "1 1 1 0",
        "2 2 2 1", "#T101 002 000 002 0002", "3 3 3 0", "4 4 4 1"},
       2, 2},
      {"short node lines", {"#T101 001 000 002 0003", "1 1 1 0", "2 1", "3 1 1 1"}, 1, 2},
      {"counts beyond the file", {"#T101 001 000 002 0040", "1 1 1 0", "2 1 1 1"}, 1, 2},
      {"more nodes than the header", {"#T101 001 000 002 0002", "1 1 1 0", "2 1 1 1", "3 1 1 1"},
       1, 2},
      {"outside the volume", {"#T101 001 000 002 0003", "1 1 1 0", "9 1 1 0", "3 1 1 1"}, 1, 2},
      {"colour beyond the table", {"#T101 001 999 002 0002", "1 1 1 0", "2 1 1 1"}, 1, 2},
  };
  for (const Case& c : cases) {
    // The 8 x 8 x 8 bounds are what makes x = 9 fall outside; the other cases stay within them.
    const TraceFileContents r = ParseTraceLines(c.lines, 8, 8, 8);
    ASSERT_EQ(r.traces.size(), c.traces) << c.what;
    EXPECT_EQ(r.traces[0].resultNodes.size(), c.firstResults) << c.what;
    for (const TraceRecord& t : r.traces) {
      // Holds for damaged input too, because a node becomes an input only when it also joins the
      // result.
      EXPECT_LE(t.inputNodes.size(), t.resultNodes.size()) << c.what;
      EXPECT_LT(t.colorIndex, kTraceColorCount) << c.what;
    }
    // An out-of-range colour is clamped without a note, so this case must be exempt from the check
    // for problems.
    if (std::strcmp(c.what, "colour beyond the table") != 0) {
      EXPECT_FALSE(r.problems.empty()) << c.what;
    }
  }
  // Trace 5 is left out, and trace 2 after it still comes in its slot.
  const TraceFileContents r = ParseTraceLines(cases[0].lines, 8, 8, 8);
  EXPECT_EQ(r.traces[1].id, 2);
  EXPECT_EQ(r.traces[1].resultNodes[0].x, 3);
}

TEST(TraceFile, ForeignOrMissingFilesGiveNothingSilently) {
  // The first line decides: a sound header further down does not make the file a trace file.
  EXPECT_FALSE(ParseTraceLines({"hello", "#T101 001 000 002 0002"}, 0, 0, 0).found);
  ScratchFolder dir;
  const TraceFileContents none = ReadTraceFile(dir.File("none.trace"), 8, 8, 8);
  EXPECT_FALSE(none.found);
  EXPECT_TRUE(none.problems.empty());
}

TEST(TraceFile, InputNodesStopAt255) {
  std::vector<std::string> lines = {"#T101 001 000 300 0300"};
  // Every node opens a segment of its own, so all 300 would be inputs without the limit, while the
  // result keeps them all.
  for (int i = 0; i < 300; ++i) lines.push_back(volmira::FormatText("1 1 1 %d", i));
  const TraceFileContents r = ParseTraceLines(lines, 0, 0, 0);
  ASSERT_EQ(r.traces.size(), 1u);
  EXPECT_EQ(r.traces[0].inputNodes.size(), 255u);
  EXPECT_EQ(r.traces[0].resultNodes.size(), 300u);
}

TEST(TraceFile, ColoursOfAnySizeInAPeersFile) {
  // The header's colour of version 101 is in degrees: numbers near the ends of what a header
  // may hold still give a colour of the table.
  ScratchFolder dir;
  // One thousand million is the largest magnitude ParseInt accepts. Times 36 it no longer fits in
  // 32 bits, so these headers exercise the 64-bit scaling and the clamp at both ends.
  for (const char* colour : {"1000000000", "-1000000000", "999999999"}) {
    WriteText(dir.File("c.trace"), volmira::FormatText("#T101 001 %s 002 0002\r\n1 1 1 0\r\n2 1 1 1\r\n", colour));
    const TraceFileContents r = ReadTraceFile(dir.File("c.trace"), 8, 8, 8);
    ASSERT_EQ(r.traces.size(), 1u) << colour;
    EXPECT_GE(r.traces[0].colorIndex, 0) << colour;
    EXPECT_LT(r.traces[0].colorIndex, kTraceColorCount) << colour;
  }
}

}  // namespace
