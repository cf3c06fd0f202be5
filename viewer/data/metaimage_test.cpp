/*
 * Tests the header reader, the partner energy ratio and the line builder against small headers
 * written to a scratch folder. Most cases go through the fixture's Read, which writes a header,
 * starts a fresh data set and calls ReadMhd with a recording reporter. The expected values
 * therefore show the data set's defaults wherever a header leaves a field alone.
 */
#include "viewer/data/metaimage.h"

#include <gtest/gtest.h>

#include "viewer/data/formats_test_support.h"
#include "viewer/data/load_reporter.h"
#include "viewer/data/volume_data_set.h"

namespace {

class MetaImageTest : public ::testing::Test {
 protected:
  // Writes the header under the same title as dataPath, since ReadMhd finds it by swapping the
  // extension. The data set is replaced each time, so no field carries over from one case to the
  // next.
  bool Read(const std::string& header, const std::string& partner = "") {
    WriteText(folder.File("scan_797.mhd"), header);
    data = VolumeDataSet();
    data.dataPath = folder.File("scan_797.raw");
    return ReadMhd(data, partner, reporter);
  }
  ScratchFolder folder;
  VolumeDataSet data;
  RecordingReporter reporter;
};

TEST_F(MetaImageTest, DimSizeAndElementTypeRules) {
  struct Case {
    const char* header;
    uint32_t w, h, d;
    int signedVoxels;
  };
  // Keys are case-sensitive, so "dimsize" is ignored, and an element type other than MET_USHORT
  // leaves the default 1 in signedVoxels.
  const Case cases[] = {
      {"DimSize = 400 300 200\r\n", 400, 300, 200, 1},
      {"DimSize =   400  300 200  \n", 400, 300, 200, 1},  // runs of blanks split as one
      {"DimSize = 400 300 200 5\r\n", 0, 0, 0, 1},         // four numbers: ignored
      {"DimSize = 400 300\r\n", 0, 0, 0, 1},
      {"NDims = 3\r\nElementType = MET_SHORT\r\n", 0, 0, 0, 1},
      {"ElementType = MET_USHORT\r\nDimSize = 2 3 4\r\n", 2, 3, 4, 0},
      {"dimsize = 2 3 4\r\nElementType = MET_UCHAR\r\n", 0, 0, 0, 1},
      {"DimSize = 2 3 4\r\nDimSize = 5 6 7\r\n", 5, 6, 7, 1},  // the last line wins
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(Read(c.header)) << c.header;
    EXPECT_EQ(data.width, c.w) << c.header;
    EXPECT_EQ(data.height, c.h) << c.header;
    EXPECT_EQ(data.depth, c.d) << c.header;
    EXPECT_EQ(data.signedVoxels, c.signedVoxels) << c.header;
    // With no partner path the ratio must come out as 1 in each case.
    EXPECT_DOUBLE_EQ(data.diffGainRatio, 1);
  }
  // Malformed or unknown lines are skipped silently; a message is for a header that gives no
  // lines.
  EXPECT_EQ(reporter.messageCount, 0);
}

TEST_F(MetaImageTest, ProductKeys) {
  ASSERT_TRUE(
      Read("ObjectType = Image\r\nqimVoxelSize = 0.125\r\nqimDepthRange = 1.5 9.5\r\n"
           "qimStudyTime = 231115 141530\r\nqimReconTime = 231115 141531 25\r\n"
           "qimWaveLength = 797\r\nqimQualityLv = 2\r\nqimSonicSpeed = 1540.0\r\n"
           "qimDescription1 =\r\nqimDescription2 = two  blanks inside\r\n"));
  EXPECT_DOUBLE_EQ(data.voxelSize, 0.125);
  EXPECT_DOUBLE_EQ(data.depthTop, 1.5);
  EXPECT_DOUBLE_EQ(data.depthBottom, 9.5);
  EXPECT_EQ(data.studyTime, "231115 141530");
  // The header has a third word, 25, which is dropped.
  EXPECT_EQ(data.reconTime, "231115 141531");
  EXPECT_EQ(data.waveLength, "797");
  EXPECT_EQ(data.qualityLevel, "2");
  EXPECT_EQ(data.sonicSpeed, "1540.0");
  // "qimDescription1 =" has 17 characters, fewer than the 18 before a text, and so gives an empty
  // description.
  EXPECT_EQ(data.description[1], "");
  // The double blank would be lost if the text were put together from the split words.
  EXPECT_EQ(data.description[2], "two  blanks inside");
  EXPECT_EQ(data.width, 0u);  // no DimSize: left for the loader to refuse
}

TEST_F(MetaImageTest, PartnerEnergyRatio) {
  WriteText(folder.File("scan_756.mhd"), "qimWaveEnergy = 10.0\r\n");
  const std::string partner = folder.File("scan_756.raw");
  struct Case {
    const char* own;
    const char* partnerFile;  // nullptr: no partner
    double ratio;
  };
  // 10.0 / 12.5 gives 0.8. The other rows each lack one ingredient: the own energy, the partner
  // path or the partner's header.
  const Case cases[] = {{"qimWaveEnergy = 12.5\r\n", "scan_756.raw", 0.8},
                        {"ObjectType = Image\r\n", "scan_756.raw", 1},
                        {"qimWaveEnergy = 12.5\r\n", nullptr, 1},
                        {"qimWaveEnergy = 12.5\r\n", "missing_756.raw", 1}};
  for (const Case& c : cases) {
    ASSERT_TRUE(Read(c.own, c.partnerFile ? folder.File(c.partnerFile) : ""));
    EXPECT_DOUBLE_EQ(data.diffGainRatio, c.ratio) << c.own << (c.partnerFile ? c.partnerFile : "");
  }
  // A partner energy of 0 is present but not usable, so the ratio stays 1.
  WriteText(folder.File("scan_756.mhd"), "qimWaveEnergy = 0\r\n");
  ASSERT_TRUE(Read("qimWaveEnergy = 12.5\r\n", partner));
  EXPECT_DOUBLE_EQ(data.diffGainRatio, 1);
}

TEST_F(MetaImageTest, MissingOrEmptyHeaderChangesNothing) {
  // Calls ReadMhd directly, because the fixture's Read would create the header and reset the width
  // that has to survive.
  data.dataPath = folder.File("none.raw");
  data.width = 7;
  EXPECT_FALSE(ReadMhd(data, "", reporter));
  EXPECT_EQ(reporter.lastEnglish, "ERROR in ReadMhd()");
  EXPECT_EQ(data.width, 7u);
  // A header file that exists but is empty fails like a missing one.
  EXPECT_FALSE(Read(""));
}

TEST(MhdLinesTest, AppendMhdLineSkipsEmptyValues) {
  std::vector<std::string> lines = {"ObjectType = Image"};
  // Starts just behind the existing line; two stored values move it to 3, and the empty one
  // between them does not count.
  int index = 1;
  AppendMhdLine(lines, index, "qimWaveLength", "797");
  AppendMhdLine(lines, index, "qimDescription0", "");
  AppendMhdLine(lines, index, "qimDescription1", "a b");
  EXPECT_EQ(index, 3);
  EXPECT_EQ(lines, (std::vector<std::string>{"ObjectType = Image", "qimWaveLength = 797",
                                             "qimDescription1 = a b"}));
  // Twelve words go in and the last two are dropped.
  EXPECT_EQ(SplitMhdWords("a b c d e f g h i j k l").size(), 10u);
}

}  // namespace
