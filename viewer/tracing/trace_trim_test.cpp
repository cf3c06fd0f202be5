/*
 * Checks the conversion of traces to trim labels, and the text list of voxel values along traces,
 * on volumes small enough to predict voxel by voxel. Volumes start with labels and a trim state
 * that the conversion does not write, so both a change and its absence show. The cases cover plain
 * boxes, calls that must change nothing, and growth stopped by its generation limit or by a dark
 * voxel.
 */
#include "viewer/tracing/trace_trim.h"

#include <gtest/gtest.h>

#include "viewer/data/formats_test_support.h"
#include "viewer/data/side_files.h"
#include "viewer/data/trim_lasso.h"
#include "viewer/data/volume_data_set.h"
#include "viewer/tracing/trace_values.h"

namespace volmira {
namespace {

VolumeDataSet Volume(uint32_t w, uint32_t h, uint32_t d, uint16_t value) {
  VolumeDataSet v;
  v.SetDimensions(w, h, d);
  v.GrowVoxelArrays();
  // Label 7 and state 3 differ from the 0 and 1 of a conversion, so leftovers are recognisable.
  for (uint64_t i = 0; i < v.voxelCount; ++i) v.voxels[i] = value, v.trimMask[i] = 7;
  v.trimMask[v.voxelCount] = 0;
  v.trimState = 3;
  return v;
}

TraceRecord Line(NodePoint a, NodePoint b, bool marked) {
  TraceRecord t;
  t.id = 1;
  t.marked = marked;
  t.inputNodes = {a, b};
  // The middle node makes two pairs, so the walk passes a shared node; from x = 5 to 12 it falls
  // on 8.
  t.resultNodes = {a, {(a.x + b.x) / 2, (a.y + b.y) / 2, (a.z + b.z) / 2, 0}, b};
  return t;
}

TEST(TraceTrim, WidthTwoMakesFiveVoxelBoxesAlongTheTrace) {
  VolumeDataSet v = Volume(20, 20, 20, 100);
  TrimSteps steps;
  ASSERT_TRUE(ConvertTracesToTrim({Line({5, 10, 10, 0}, {12, 10, 10, 0}, true)}, -1,
                                  {2, 0, 0}, v, steps));
  uint64_t kept = 0;
  for (uint32_t z = 0; z < 20; ++z)
    for (uint32_t y = 0; y < 20; ++y)
      for (uint32_t x = 0; x < 20; ++x) {
        // The trace covers x = 5 to 12, and two voxels more on each side give 3 to 14, which is 12
        // columns of 5 x 5.
        const bool inside = x >= 3 && x <= 14 && y >= 8 && y <= 12 && z >= 8 && z <= 12;
        EXPECT_EQ(v.trimMask[(z * 20 + y) * 20 + x], inside ? 1 : 0) << x << "," << y << "," << z;
        kept += inside;
      }
  EXPECT_EQ(kept, 12u * 5 * 5);
  EXPECT_EQ(v.trimMask[v.voxelCount], 1);
  EXPECT_EQ(v.trimState, 1);
  EXPECT_EQ(steps.level, 1);
  EXPECT_TRUE(steps.lampOn);
  EXPECT_EQ(steps.caption, 1);
}

TEST(TraceTrim, NothingToConvertChangesNothing) {
  const TraceRecord unmarked = Line({5, 10, 10, 0}, {12, 10, 10, 0}, false);
  TraceRecord untraced = unmarked;
  untraced.marked = true;
  untraced.ResetResult();
  // Slot 1 is marked but untraced, so the mark alone must not make it convert.
  struct Case { const char* what; int slot; } cases[] = {{"no marked traced trace", -1},
                                                         {"slot beyond the list", 5},
                                                         {"untraced slot", 1}};
  for (const Case& c : cases) {
    VolumeDataSet v = Volume(20, 20, 20, 100);
    TrimSteps steps;
    // Starting at 3 tells untouched steps from the level 1 that a conversion sets.
    steps.counter = steps.level = 3;
    EXPECT_FALSE(ConvertTracesToTrim({unmarked, untraced}, c.slot, {2, 0, 0}, v, steps)) << c.what;
    EXPECT_EQ(v.trimMask[0], 7) << c.what;
    EXPECT_EQ(v.trimMask[v.voxelCount], 0) << c.what;
    EXPECT_EQ(v.trimState, 3) << c.what;
    EXPECT_EQ(steps.level, 3) << c.what;
  }
  // A slot names its trace whether marked or not.
  VolumeDataSet v = Volume(20, 20, 20, 100);
  // Width 0 shrinks each box to the seed itself, which still counts as a conversion.
  TrimSteps steps;
  EXPECT_TRUE(ConvertTracesToTrim({unmarked}, 0, {0, 0, 0}, v, steps));
}

TEST(TraceTrim, GrowthKeepsBrightVoxelsAndStopsAfter64Generations) {
  VolumeDataSet v = Volume(200, 1, 1, 1000);
  TrimSteps steps;
  ASSERT_TRUE(ConvertTracesToTrim({Line({0, 0, 0, 0}, {2, 0, 0, 0}, true)}, -1,
                                  {150, 10, 1000}, v, steps));
  // The zone reaches x = 152 and every voxel meets the threshold of 1000, so only the generation
  // limit stops growth, at 2 + 64 = 66.
  for (int x = 0; x < 200; ++x) EXPECT_EQ(v.trimMask[x], x <= 2 + kMaxTrimGenerations ? 1 : 0) << x;
  // Dark voxels stop the growth.
  VolumeDataSet dark = Volume(30, 1, 1, 1000);
  // In a volume one voxel high and deep there is no way round a dark voxel. The threshold is 1000
  // * 5 / 10 = 500, so growth ends at x = 9 although the zone runs to 22.
  dark.voxels[10] = 10;
  ASSERT_TRUE(ConvertTracesToTrim({Line({0, 0, 0, 0}, {2, 0, 0, 0}, true)}, -1,
                                  {20, 5, 1000}, dark, steps));
  for (int x = 0; x < 30; ++x) EXPECT_EQ(dark.trimMask[x], x < 10 ? 1 : 0) << x;
}

TEST(TraceValues, ListsTheVoxelsOfMarkedTracedTraces) {
  std::vector<uint16_t> voxels(4 * 2 * 1, 0);
  for (size_t i = 0; i < voxels.size(); ++i) voxels[i] = static_cast<uint16_t>(10 * i);
  const TraceVolume vol{voxels.data(), 4, 2, 1, 1};
  TraceRecord t;
  t.id = 3;
  t.marked = true;
  t.inputNodes = {{0, 0, 0, 0}};
  t.resultNodes = {{0, 0, 0, 0}, {3, 1, 0, 0}};
  TraceRecord unmarked = t;
  unmarked.marked = false;
  // Each row holds x, y, z, the value and the mean of its neighbours. At the origin those are 10,
  // 40 and 50, and 100 / 3 gives 33.
  EXPECT_EQ(FormatTraceValues({unmarked, t}, vol),
            "Trace ID = 003\r\n"
            "0000 0000 0000 00000 00033\r\n"
            "0001 0000 0000 00010 00034\r\n"
            "0002 0000 0000 00020 00044\r\n"
            "0003 0001 0000 00070 00036\r\n");
  ScratchFolder dir;
  const std::string data = dir.File("scan.raw");
  EXPECT_TRUE(SaveTraceValues(data, {t}, vol));
  EXPECT_TRUE(side_files::SideFileExists(dir.File("scan.trval")));
  // The first save left a file behind, so the next check requires that saving with nothing to list
  // also removes the old one.
  EXPECT_FALSE(SaveTraceValues(data, {unmarked}, vol));
  EXPECT_FALSE(side_files::SideFileExists(dir.File("scan.trval")));
}

}  // namespace
}  // namespace volmira
