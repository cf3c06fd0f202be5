/*
 * Checks the sidecar header on real files in a scratch folder: one full round of reading,
 * replacing lines and writing, then headers with missing, malformed or oversized DimSize values.
 * The written file is compared byte for byte, which pins the line order and line ends as well as
 * the values.
 */
#include "viewer/data/metaimage_sidecar.h"

#include <gtest/gtest.h>

#include "viewer/data/formats_test_support.h"

namespace {

// Includes a key that the struct does not parse, to show that its line is carried through
// unchanged.
const char kHeader[] =
    "ObjectType = Image\r\nNDims = 3\r\nDimSize = 320 240 160\r\nElementType = MET_USHORT\r\n"
    "qimVoxelSize = 0.125 0.125 0.125\r\nqimWaveEnergy = 12.5\r\nqimDescription0 = old text\r\n"
    "qimVendorKey = kept as it is\r\n";

TEST(MetaImageSidecar, ReadsThePluginKeysAndCopiesWithLinesReplaced) {
  ScratchFolder folder;
  const std::string data = folder.File("scan_797.raw");
  EXPECT_EQ(MetaImageSidecar::PathFor(data), folder.File("scan_797.mhd"));
  // The byte-order mark put in front must be accepted on reading; the comparison below shows that
  // it is not written back.
  WriteText(MetaImageSidecar::PathFor(data), std::string("\xEF\xBB\xBF") + kHeader);
  MetaImageSidecar mhd;
  ASSERT_TRUE(mhd.Read(MetaImageSidecar::PathFor(data)));
  EXPECT_EQ(mhd.width, 320u);
  EXPECT_EQ(mhd.height, 240u);
  EXPECT_EQ(mhd.depth, 160u);
  EXPECT_FALSE(mhd.signedVoxels);
  EXPECT_DOUBLE_EQ(mhd.voxelSize, 0.125);
  EXPECT_EQ(mhd.waveEnergy, "12.5");

  // DimSize and qimDescription0 exist and are replaced where they stand, while qimDescription2 is
  // new and lands at the end.
  mhd.SetDimSize(100, 80, 60);
  mhd.SetDescription(0, "thinned");
  mhd.SetDescription(2, "level 3");
  ASSERT_TRUE(mhd.Write(folder.File("out.mhd")));
  const std::vector<uint8_t> written = ReadBytes(folder.File("out.mhd"));
  EXPECT_EQ(std::string(written.begin(), written.end()),
            "ObjectType = Image\r\nNDims = 3\r\nDimSize = 100 80 60\r\nElementType = MET_USHORT\r\n"
            "qimVoxelSize = 0.125 0.125 0.125\r\nqimWaveEnergy = 12.5\r\nqimDescription0 = thinned\r\n"
            "qimVendorKey = kept as it is\r\nqimDescription2 = level 3\r\n");
}

TEST(MetaImageSidecar, MissingOrDamagedKeys) {
  ScratchFolder folder;
  // Only the empty file fails to read. A header with a short, zero or negative DimSize still
  // reads, but has no dimensions.
  struct Case {
    const char* text;
    bool read, dimensions, isSigned;
  } cases[] = {
      {"", false, false, true},
      {"NDims = 3\n", true, false, true},
      {"DimSize = 320 240\nElementType = MET_SHORT\n", true, false, true},
      {"DimSize = 320 0 160\n", true, false, true},
      {"DimSize = 320 -2 160\n", true, false, true},
      {"DimSize = 3 2 1\n", true, true, true},
  };
  for (const Case& c : cases) {
    WriteText(folder.File("h.mhd"), c.text);
    MetaImageSidecar mhd;
    EXPECT_EQ(mhd.Read(folder.File("h.mhd")), c.read) << c.text;
    EXPECT_EQ(mhd.HasDimensions(), c.dimensions) << c.text;
    EXPECT_EQ(mhd.signedVoxels, c.isSigned) << c.text;
  }
  MetaImageSidecar missing;
  EXPECT_FALSE(missing.Read(folder.File("none.mhd")));
}

TEST(MetaImageSidecar, SizesWhoseProductPassesAnyVolumeAreNone) {
  ScratchFolder folder;
  // The last two rows bracket the limit: 65536 cubed, which is 2^48, is still accepted, and one
  // more slice is refused.
  const struct {
    const char* text;
    bool dimensions;
  } cases[] = {
      {"DimSize = 4294967295 4294967295 1073741824\n", false},  // times 2 wraps to 2 GiB
      {"DimSize = 4294967295 4294967295 4294967295\n", false},
      {"DimSize = 65536 65536 65537\n", false},
      {"DimSize = 65536 65536 65536\n", true},
  };
  for (const auto& c : cases) {
    WriteText(folder.File("h.mhd"), c.text);
    MetaImageSidecar mhd;
    ASSERT_TRUE(mhd.Read(folder.File("h.mhd")));
    EXPECT_EQ(mhd.HasDimensions(), c.dimensions) << c.text;
    if (!c.dimensions) {
      // Read itself must clear the sizes, so that code looking at width alone does not take them
      // for real.
      EXPECT_EQ(mhd.width, 0u) << c.text;
    }
  }
}

}  // namespace
