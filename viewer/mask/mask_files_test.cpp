// The mask volume, its levels, the maps of FREE and FIXED, the mask side files, the depth
// colours and the mask maker's settings line.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/files_testing.h"
#include "viewer/mask/mask_settings.h"
#include "viewer/mask/mask_volume.h"
#include "viewer/mask/surface_map.h"

namespace fs = std::filesystem;
using namespace volmira;

TEST(MaskVolume, HalfSizeMeansUpsideDownSmoothedAlike) {
  // 3 x 5 x 7 gives 1 x 2 x 3; without interior columns the smoothed volume is all zero.
  std::vector<uint16_t> small(3 * 5 * 7 + 1, 800);
  MaskVolume m;
  ASSERT_TRUE(BuildMaskVolume(small.data(), 3, 5, 7, 4, m));
  EXPECT_EQ(m.w2 * 100 + m.h2 * 10 + m.d2, 123);
  for (uint16_t v : m.volume) EXPECT_EQ(v, 0);
  EXPECT_EQ(m.levels[4], 800u);
  // Slice value = slice number: half slice z holds full slices 2(d2-1-z) and 2(d2-1-z)+1,
  // and the smoothing is the same for 1, 3 and 8 workers (also with more workers than slices).
  const uint32_t w = 12, h = 10, d = 16;
  std::vector<uint16_t> v(w * h * d + 1);
  for (uint32_t i = 0; i < w * h * d; ++i) v[i] = uint16_t(100 * (i / (w * h)) + i % 7);
  MaskVolume one, three, many;
  ASSERT_TRUE(BuildMaskVolume(v.data(), w, h, d, 1, one));
  ASSERT_TRUE(BuildMaskVolume(v.data(), w, h, d, 3, three));
  ASSERT_TRUE(BuildMaskVolume(v.data(), w, h, d, 20, many));
  EXPECT_EQ(one.volume, three.volume);
  EXPECT_EQ(one.volume, many.volume);
  EXPECT_EQ(one.volume[one.Index(0, 0, 7)], 0);  // faces stay 0
  // Interior (3, 3, 6): half slices 5..7 hold full slices 4..5, 2..3, 0..1.
  EXPECT_NEAR(one.volume[one.Index(3, 3, 6)], 250, 5);
}

TEST(MaskVolume, LevelsTable) {
  struct Case {
    uint64_t count;
    std::array<uint32_t, 5> levels;
  } cases[] = {{100000, {1000, 1000, 1000, 1000, 1000}}, {5000, {1000, 1000, 0, 0, 1000}}};
  for (const Case& c : cases) {
    std::vector<uint64_t> cumulative(65536, 0);
    for (size_t v = 1000; v < cumulative.size(); ++v) cumulative[v] = c.count;
    EXPECT_EQ(MaskLevels(cumulative, 1000, c.count), c.levels) << c.count;
  }
}

TEST(SurfaceMap, FreeFillsTenPixelsAroundTheNodesAndFixedInterpolates) {
  ClothMesh mesh;
  mesh.Build(1, 1, true);
  const uint16_t depths[4] = {10, 20, 30, 40};
  for (int i = 0; i < 4; ++i) {
    ClothNode& n = mesh.nodes[size_t(i)];
    n.x = n.column ? 1 : -1;
    n.y = n.row ? 1 : -1;
    n.depth = depths[i];
  }
  const uint32_t w = 40, h = 30, d = 64;
  int passes = 0;
  const SurfaceOutputs free = BuildSurfaceOutputs(mesh, w, h, d, true, [&](int) { ++passes; });
  EXPECT_EQ(passes, 10);
  EXPECT_EQ(free.map[0], 10);
  EXPECT_EQ(free.map[10 + w * 10], 10);     // ten pixels away: reached
  EXPECT_EQ(free.map[11 + w * 5], d);        // eleven columns from every node: no surface
  EXPECT_EQ(free.map[39 + w * 29], 40);
  ASSERT_EQ(free.nodes.size(), 4u);
  EXPECT_EQ(free.nodes[3].x, 39);
  EXPECT_EQ(free.nodes[3].attribute, 81);
  const SurfaceOutputs fixed = BuildSurfaceOutputs(mesh, w, h, d, false);
  EXPECT_EQ(fixed.map[0], 10);               // exactly node (0, 0)
  EXPECT_EQ(fixed.map[10 + w * 0], 15);      // fx = 0.5 between 10 and 20
  EXPECT_EQ(fixed.map[20 + w * 15], 40);     // past the last column and row: node (1, 1)
}

TEST(SurfaceMap, MaskFilesRoundTripAndAFailedWriteKeepsTheOld) {
  const platform::ScopedTempFolder temp("mask_files");
  const fs::path dir = temp.path();
  const std::string data = (dir / "scan.raw").string();
  const std::vector<uint16_t> map = {1, 2, 3, 4, 0x102, 6, 7, 8, 9, 10, 11, 0xFFFF};
  EXPECT_TRUE(WriteMaskFiles(data, map.data(), 4, 3, {{7, 12, 305, 81}, {1, 2, 3, 81}}).empty());
  std::ifstream mask(dir / "scan.mask", std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(mask)), {});
  ASSERT_EQ(bytes.size(), 24u);
  EXPECT_EQ(uint8_t(bytes[8]), 0x02);
  EXPECT_EQ(uint8_t(bytes[9]), 0x01);  // little-endian
  std::ifstream node(dir / "scan.node", std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(node)), {});
  EXPECT_EQ(text, "0007 0012 0305\r\n0001 0002 0003\r\n");
  PointList read;
  ASSERT_TRUE(ReadPointFile((dir / "scan.node").string(), 1, 100, 100, 400, read));
  ASSERT_EQ(read.points.size(), 2u);
  EXPECT_EQ(read.points[0].z, 305);
  // An unwritable place: both failures reported, the old files untouched.
  fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec);
  if (::access(dir.c_str(), W_OK) != 0) {
    const auto failed = WriteMaskFiles(data, map.data(), 4, 3, {});
    EXPECT_EQ(failed.size(), 2u);
    EXPECT_EQ(fs::file_size(dir / "scan.mask"), 24u);
  }
  fs::permissions(dir, fs::perms::owner_all);
  fs::remove_all(dir);
}

TEST(SurfaceMap, DepthColoursAndPreviews) {
  const DepthColours c = BuildDepthColours();
  EXPECT_EQ(c.full[0], c.full[2]);
  EXPECT_EQ(c.full[1000], c.full[999]);
  EXPECT_GT(c.full[2] & 0xFF, 0xF0u);           // shallow: blue
  EXPECT_EQ((c.full[999] >> 16) & 0xFF, 0xFFu);  // deep: red
  EXPECT_EQ(c.pale[500] & 0xFF, uint32_t(int(((c.full[500] & 0xFF)) * 0.25 + 192)));
  // Half a turn of a 2 x 1 image swaps its pixels; a quarter turn makes it 1 x 2.
  int w = 2, h = 1;
  EXPECT_EQ(RotatePreview({1, 2}, w, h, 2), (std::vector<uint32_t>{2, 1}));
  EXPECT_EQ(RotatePreview({1, 2}, w, h, 1), (std::vector<uint32_t>{1, 2}));
  EXPECT_EQ(w * 10 + h, 12);
  const uint16_t map[2] = {0, 64};
  EXPECT_TRUE(MapPreviewImage(map, 2, 1, 0, c).empty());  // an empty data set draws nothing
  EXPECT_EQ(MapPreviewImage(map, 2, 1, 64, c)[1], c.full[1000]);
}

TEST(MaskSettings, TheViewSettingsLine) {
  MaskParams p;
  EXPECT_EQ(FormatMaskMakerValues(p, true),
            "1 5.00 0.100 3 2 150.0 1000 100.0 1.00 25 5.00 2.00 3 1.00 100");
  auto words = [](const std::string& values) {
    std::vector<std::string> w = {"MaskMaker", "="};
    size_t start = 0;
    for (size_t i = 0; i <= values.size(); ++i)
      if (i == values.size() || values[i] == ' ') {
        if (i > start) w.push_back(values.substr(start, i - start));
        start = i + 1;
      }
    return w;
  };
  // 13 values (15 words): BlowForce 1.0, BlowTimesN "100"; values clamped.
  MaskParams q;
  q.blowForce = 3, q.blowTimesIndex = 2;
  ASSERT_EQ(ApplyMaskMakerWords(words("0 70 0.2 1 7 50.9 1000 100 1 25 5 2 1"), q), false);
  EXPECT_EQ(q.tissueLv, 50);
  EXPECT_EQ(q.selPtLevel, 4);
  EXPECT_TRUE(q.showMaskNodes);
  EXPECT_FALSE(q.postBlowUp);
  EXPECT_FALSE(q.edgeFree);
  EXPECT_EQ(q.blowForce, 1.0);
  EXPECT_EQ(BlowTimesList()[size_t(q.blowTimesIndex)], "100");
  EXPECT_EQ(int(q.density), 50);
  // 15 values: 90 selects "100"; 1200 leaves the choice.
  ASSERT_EQ(ApplyMaskMakerWords(words("1 5 0.1 3 2 150 1000 100 1 25 5 2 3 2.5 90"), q), true);
  EXPECT_EQ(BlowTimesList()[size_t(q.blowTimesIndex)], "100");
  EXPECT_EQ(q.blowForce, 2.5);
  q.blowTimesIndex = 3;
  ApplyMaskMakerWords(words("1 5 0.1 3 2 150 1000 100 1 25 5 2 3 2.5 1200"), q);
  EXPECT_EQ(q.blowTimesIndex, 3);
  EXPECT_FALSE(ApplyMaskMakerWords(words("1 5 0.1 3 2 150 1000 100 1 25 5 2"), q).has_value());
  EXPECT_EQ(TissueText(2000, 12), "240   (12%)");
  EXPECT_EQ(TissueText(2000, 5), "100   (5.0%)");
}
