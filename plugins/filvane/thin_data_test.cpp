/*
 * Exercises the data checks, the trimming box with its percentage and the value level on tiny
 * volumes written to a temporary folder. The dimensions differ from one another in most volumes,
 * so that swapped axes show up. Failing calls are followed by a look at the fields they must leave
 * alone.
 */
#include "plugins/filvane/thin_data.h"

#include <gtest/gtest.h>

#include "plugins/filvane/filvane_test_support.h"
#include "viewer/data/kdz_codec.h"
#include "viewer/data/load_reporter.h"

namespace volmira::filvane {
namespace {

TEST(ThinData, PathChecks) {
  ThinTestData t;
  const std::string raw = t.WriteRaw("scan", std::vector<uint16_t>(8, 0), 2, 2, 2);
  // An extension in capitals has to pass, since the check compares it in lower case.
  ThinTestData::WriteText(t.Path("UP.RAW"), "12345678");
  EXPECT_EQ(CheckThinDataPath(raw), "");
  EXPECT_EQ(CheckThinDataPath(t.Path("UP.RAW")), "");
  EXPECT_EQ(CheckThinDataPath(t.Path("scan.mhd")), "ERROR : Data is not \"raw\" nor \"kdz\".");
  EXPECT_EQ(CheckThinDataPath(t.Path("a.dcm")), "ERROR : Data is not \"raw\" nor \"kdz\".");
  EXPECT_EQ(CheckThinDataPath(t.Path("gone.raw")), "ERROR : No source data exists.");
}

TEST(ThinData, HeaderTypeAndRefusals) {
  ThinTestData t;
  ThinDataInfo info;
  std::string error;
  struct Case { const char* type; bool signedVoxels; };
  // The unsigned type comes first, so a flag left over from it would show in the two signed cases
  // after it.
  for (Case c : {Case{"MET_USHORT", false}, Case{"MET_SHORT", true}, Case{"", true}}) {
    const std::string raw = t.WriteRaw("scan", std::vector<uint16_t>(24, 0), 2, 3, 4, c.type);
    ASSERT_TRUE(ReadThinDataHeader(raw, info, error)) << c.type;
    EXPECT_EQ(info.signedVoxels, c.signedVoxels) << c.type;  // never the previous set's
    // Packs 2, 3 and 4 into one number, so a swapped pair of dimensions fails.
    EXPECT_EQ(info.width * 100 + info.height * 10 + info.depth, 234u);
    EXPECT_DOUBLE_EQ(info.voxelSize, 0.125);
  }
  // A short raw file and a header without DimSize are refused; the fields stay.
  const std::string shortRaw = t.WriteRaw("short", std::vector<uint16_t>(7, 0), 2, 2, 2);
  EXPECT_FALSE(ReadThinDataHeader(shortRaw, info, error));
  EXPECT_FALSE(error.empty());
  ThinTestData::WriteText(t.Path("nodim.raw"), "12345678");
  ThinTestData::WriteText(t.Path("nodim.mhd"), "ElementType = MET_USHORT\r\n");
  // Cleared so that the message checked below must come from the second refusal, not the first.
  error.clear();
  EXPECT_FALSE(ReadThinDataHeader(t.Path("nodim.raw"), info, error));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(info.width, 2u);
}

TEST(ThinData, TrimBoxAndShare) {
  const uint32_t w = 10, h = 8, d = 6;
  std::vector<uint8_t> mask(w * h * d, 0);
  ThinBox whole = ParseTrimForThinning(mask, w, h, d);
  // The last voxel is 9, 7, 5, packed as 900 + 70 + 5.
  EXPECT_EQ(whole.x1 * 100 + whole.y1 * 10 + whole.z1, 975);
  EXPECT_EQ(ThinBoxShare(whole, w, h, d), 100u);
  // An empty mask stands for no trimming file and gives the whole volume, as the all-zero mask
  // does.
  EXPECT_EQ(ParseTrimForThinning({}, w, h, d).z1, 5);

  auto at = [&](int x, int y, int z) -> uint8_t& { return mask[x + w * (y + h * z)]; };
  at(4, 4, 4) = 3;
  ThinBox one = ParseTrimForThinning(mask, w, h, d);
  EXPECT_EQ(one.sx() * one.sy() * one.sz(), 1);
  // A single voxel rounds away step by step: 100 / 10 = 10, 10 / 8 = 1, 1 / 6 = 0.
  EXPECT_EQ(ThinBoxShare(one, w, h, d), 0u);
  // Counted by mistake, it would pull the lower corner from 4, 4, 4 to 1, 2, 3.
  at(1, 2, 3) = 1;  // a smaller label does not count
  at(6, 7, 5) = 3;
  ThinBox box = ParseTrimForThinning(mask, w, h, d);
  EXPECT_EQ(box.x0, 4); EXPECT_EQ(box.x1, 6);
  EXPECT_EQ(box.y0, 4); EXPECT_EQ(box.y1, 7);
  EXPECT_EQ(box.z0, 4); EXPECT_EQ(box.z1, 5);
  // 4 × 3 × 100 / 10 = 120; 120 × 2 / 8 = 30; 30 / 6 = 5.
  EXPECT_EQ(ThinBoxShare(box, w, h, d), 5u);
}

// With 20000 voxels the 99.99 percentile leaves out the very brightest one. Unsigned, 40000 is
// passed over and 2000 is the level; signed, 40000 counts as 0, so 2000 is passed over and 1500 is
// the level.
TEST(ThinData, ValueLevelOfTheVolume) {
  ThinTestData t;
  std::vector<uint16_t> v(100 * 100 * 2, 100);
  v[10] = 40000;  // a negative value of signed data counts as 0
  v[11] = 2000;
  v[12] = 1500;
  ThinDataInfo info;
  std::string error;
  SilentReporter reporter;
  for (auto [type, level] : {std::pair{"MET_SHORT", 1500}, std::pair{"MET_USHORT", 2000}}) {
    const std::string raw = t.WriteRaw("scan", v, 100, 100, 2, type);
    ASSERT_TRUE(ReadThinDataHeader(raw, info, error));
    ASSERT_TRUE(FindValueLevel(raw, info, reporter));
    EXPECT_EQ(info.level, level) << type;
  }
  // A kdz twin gives the same level (the header beside it is the raw one's).
  KdzCodec codec;
  ASSERT_TRUE(codec.WriteVolume(t.Path("scan.kdz"), v.data(), 0, 100, 100, 2, 1000, 0, reporter));
  // Reset so that the 2000 below has to come from the kdz file. The header last read was the
  // unsigned one, hence 2000 and not 1500.
  info.level = 0;
  ASSERT_TRUE(FindValueLevel(t.Path("scan.kdz"), info, reporter));
  EXPECT_EQ(info.level, 2000);
  // An arbitrary mark that shows whether a failed open leaves the level alone.
  info.level = 77;
  EXPECT_FALSE(FindValueLevel(t.Path("gone.raw"), info, reporter));
  EXPECT_EQ(info.level, 77);
}

}  // namespace
}  // namespace volmira::filvane
