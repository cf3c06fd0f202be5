/*
 * Checks the work volume and the track file through real files in temporary folders. The
 * work-volume tests follow one path: values are built from voxels, cached beside the data as
 * .rgval, reused or rebuilt by size and age, and exported as a raw file with a header. The track
 * tests save, load and format node records, then feed damaged and oversized texts to the loader.
 * Steps within a test depend on their order, since each preparation or file change starts from the
 * state the last one left.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "viewer/tracing/track_file.h"
#include "viewer/tracing/track_work_volume.h"
#include "viewer/tracing/tracker_test_support.h"

namespace volmira {
namespace {

namespace fs = std::filesystem;
using tracker_test::Shape;

// Binary mode keeps the \r\n endings and raw bytes for exact comparison. A file that cannot be
// opened reads as an empty string.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The volume is 100 x 64 x 64, so a slice is 6400 voxels and (x, y, z) lies at z * 6400 + y * 100
// + x. The file and the volumes in memory are checked apart, as preparation fills both.
TEST(TrackWorkVolume, RgvalIsOneByteAVoxelWithAZeroBorderAndIsRebuiltWhenShortOrStale) {
  tracker_test::TempFolder folder;
  VolumeDataSet data;
  tracker_test::MakeTube(data, folder.path, Shape::kStraight);
  // Bright up to the faces, so that a zero border is the build's doing.
  for (uint64_t i = 0; i < data.voxelCount; ++i) data.voxels[i] = 2000;
  TrackVolumes vol;
  SilentReporter reporter;
  PrepareWorkVolume(data, 0, 3, false, 0, vol, reporter);
  const std::string rgval = RgvalPath(data.dataPath);
  std::string bytes = ReadAll(rgval);
  ASSERT_EQ(bytes.size(), data.voxelCount);
  for (uint32_t z = 0; z < 64; ++z)
    for (uint32_t y = 0; y < 64; ++y)
      for (uint32_t x = 0; x < 100; ++x) {
        const bool border = x == 0 || y == 0 || z == 0 || x == 99 || y == 63 || z == 63;
        ASSERT_EQ(uint8_t(bytes[z * 6400 + y * 100 + x]), border ? 0 : 255) << x << "," << y << "," << z;
        ASSERT_EQ(vol.labels[z * 6400 + y * 100 + x], border ? kLabelRejected : 0);
      }

  // A second preparation of the same data reads nothing: a changed file is not seen.
  std::ofstream(rgval, std::ios::binary | std::ios::trunc) << "short";
  // preparedFor still names this data and work has the right size, so the file is not looked at;
  // only the labels are set again.
  PrepareWorkVolume(data, 0, 1, false, 0, vol, reporter);
  // The voxel (50, 32, 32) lies far from the border, so its value comes from the build or the file
  // and not from the zeroed faces.
  EXPECT_EQ(vol.work[32 * 6400 + 32 * 100 + 50], 255);
  // A new preparation finds the short file and builds again.
  vol.preparedFor.clear();
  PrepareWorkVolume(data, 0, 1, false, 0, vol, reporter);
  EXPECT_EQ(ReadAll(rgval).size(), data.voxelCount);

  // A file of the right size but older than the data is rebuilt too.
  std::string zeros(data.voxelCount, '\0');
  std::ofstream(rgval, std::ios::binary | std::ios::trunc) << zeros;
  // The size now passes, which leaves the age as the only reason to rebuild. An hour's gap stays
  // clear of coarse file times.
  fs::last_write_time(rgval, fs::last_write_time(data.dataPath) - std::chrono::hours(1));
  vol.preparedFor.clear();
  PrepareWorkVolume(data, 0, 1, false, 0, vol, reporter);
  EXPECT_EQ(vol.work[32 * 6400 + 32 * 100 + 50], 255);
  // One as new as the data is read as it is.
  std::ofstream(rgval, std::ios::binary | std::ios::trunc) << zeros;
  vol.preparedFor.clear();
  PrepareWorkVolume(data, 0, 1, false, 0, vol, reporter);
  // Zero can only come from the file here, since a build from these bright voxels gives 255.
  EXPECT_EQ(vol.work[32 * 6400 + 32 * 100 + 50], 0);
}

// Each case sets one 3x3x3 block and checks its centre against a value worked by hand, then checks
// that the number of workers does not change any voxel.
TEST(TrackWorkVolume, MethodsAndWorkerCounts) {
  VolumeDataSet data;
  data.SetDimensions(9, 8, 7);
  data.GrowVoxelArrays();
  for (uint64_t i = 0; i < data.voxelCount; ++i) data.voxels[i] = uint16_t((i * 37) % 1200);
  // The fourth level is the scale the build divides by, so 500 becomes 500 * 256 / 1000 = 128.
  data.valueLevels = {1000, 1000, 1000, 1000, 1000};
  // Slices hold 9 * 8 = 72 voxels, so this is (4, 4, 3), with a whole block around it inside the
  // volume.
  const uint64_t c = 3 * 72 + 4 * 9 + 4;  // an inner voxel
  // For the darker centre the block's mean is 26 * 540 / 27 = 520, and 520 * 256 / 1000 truncates
  // to 133. For the brighter one the mean is (26 * 10 + 900) / 27 = 42, so the voxel's own 900
  // gives 230.
  struct Case {
    int method;
    uint16_t centre, others;
    uint8_t expected;
  } cases[] = {
      {0, 1000, 0, 255},  // v >= S
      {0, 500, 0, 128},
      {1, 0, 540, 133},   // darker than the mean 520: the mean, 520 * 256 / 1000
      {1, 900, 10, 230},  // brighter: its own value
      {2, 1000, 1000, 255},  // 256 clamped
      {3, 500, 0, 128},   // unknown method: direct
  };
  for (const Case& k : cases) {
    for (int dz = -1; dz <= 1; ++dz)
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) data.voxels[c + dz * 72 + dy * 9 + dx] = k.others;
    data.voxels[c] = k.centre;
    std::vector<uint8_t> work;
    BuildWorkValues(data, k.method, 2, work);
    EXPECT_EQ(work[c], k.expected) << "method " << k.method;
    // With 7 slices, 3 workers take slabs of two before the border is cut off. With 8 workers the
    // slab height is 7 / 8 = 0, so the last slot does slices 1 to 5 and the others nothing.
    for (int workers : {1, 3, 8}) {
      std::vector<uint8_t> other;
      BuildWorkValues(data, k.method, workers, other);
      EXPECT_EQ(other, work) << workers;
    }
  }
  // A zero scale must end the build before it divides.
  data.valueLevels[3] = 0;  // an all-dark scale gives zeros
  std::vector<uint8_t> work;
  BuildWorkValues(data, 0, 2, work);
  EXPECT_EQ(std::count(work.begin(), work.end(), 0), int64_t(data.voxelCount));
}

TEST(TrackWorkVolume, TrimmedAwayVoxelsStartRejected) {
  tracker_test::TempFolder folder;
  VolumeDataSet data;
  tracker_test::MakeTube(data, folder.path, Shape::kStraight);
  // Odd voxels get 1 and even ones 0. With trim level 1, a mask byte below 1 is rejected.
  for (uint64_t i = 0; i < data.voxelCount; ++i) data.trimMask[i] = i % 2 ? 1 : 0;
  TrackVolumes vol;
  SilentReporter reporter;
  PrepareWorkVolume(data, 0, 2, true, 1, vol, reporter);
  // Index 32 * 6400 + 32 * 100 + 50 is even and its neighbour odd. Both are inner voxels, so the
  // border marking has no part in the result.
  EXPECT_EQ(vol.labels[32 * 6400 + 32 * 100 + 50], kLabelRejected);
  EXPECT_EQ(vol.labels[32 * 6400 + 32 * 100 + 51], 0);
}

TEST(TrackWorkVolume, ExportNamesNeverTheDataSetsOwnFiles) {
  // A three-digit ending from 700 to 899 stays at the end of the name, with rg put before it. 950
  // is outside that range and counts as part of the plain name.
  EXPECT_EQ(WorkVolumeExportBase("/d/scan_835.raw"), "/d/scan_rg_835");
  EXPECT_EQ(WorkVolumeExportBase("/d/scan_756.kdz"), "/d/scan_rg_756");
  EXPECT_EQ(WorkVolumeExportBase("/d/scan.raw"), "/d/scan_rg");
  EXPECT_EQ(WorkVolumeExportBase("/d/scan_950.raw"), "/d/scan_950_rg");

  tracker_test::TempFolder folder;
  VolumeDataSet data;
  tracker_test::MakeTube(data, folder.path, Shape::kStraight, "tube");
  TrackVolumes vol;
  SilentReporter reporter;
  EXPECT_FALSE(ExportWorkVolume(data, vol, reporter));  // no .rgval yet
  // Taken before the export, to show afterwards that the source file's bytes were left alone.
  const std::string own = ReadAll(data.dataPath);
  PrepareWorkVolume(data, 0, 2, false, 0, vol, reporter);
  ASSERT_TRUE(ExportWorkVolume(data, vol, reporter));
  EXPECT_EQ(ReadAll(data.dataPath), own);
  const std::string raw = ReadAll((folder.path / "tube_rg.raw").string());
  ASSERT_EQ(raw.size(), data.voxelCount * 2);
  const uint64_t i = 32 * 6400 + 32 * 100 + 50;
  // Work bytes are exported shifted left by two, low byte first: 255 becomes 1020, stored as 0xFC
  // 0x03.
  EXPECT_EQ(uint8_t(raw[2 * i]) | uint8_t(raw[2 * i + 1]) << 8, 1020);
  // The replaced header line must name the new raw file and keep the \r of the line it replaces.
  EXPECT_NE(ReadAll((folder.path / "tube_rg.mhd").string()).find("ElementDataFile = tube_rg.raw\r\n"),
            std::string::npos);
}

TEST(TrackFile, RecordsByRootRoundTripWithRootsAndColours) {
  tracker_test::TempFolder folder;
  const std::string path = (folder.path / "a.track").string();
  SilentReporter reporter;
  // The first two nodes share root 0 with colours 3 and 7; the third has root 1 and colour 12.
  const std::vector<PointRecord> nodes = {
      {1, 2, 3, uint16_t(3 << 10)}, {4, 5, 6, uint16_t(7 << 10)}, {7, 8, 9, uint16_t(1 | (12 << 10))}};
  std::vector<uint16_t> voxels(10 * 10 * 10, 0);
  // Index 6 * 100 + 5 * 10 + 4 is the second node (4, 5, 6), so only its line carries a value
  // other than 0.
  voxels[6 * 100 + 5 * 10 + 4] = 4321;
  ASSERT_TRUE(SaveTrackFile(path, nodes, voxels.data(), 10, 10, 10, reporter));
  EXPECT_EQ(ReadAll(path),
            "#U101 001 070 0002\r\n0001 0002 0003 00000\r\n0004 0005 0006 04321\r\n"
            "#U101 002 120 0001\r\n0007 0008 0009 00000\r\n");
  std::vector<PointRecord> loaded, roots;
  EXPECT_EQ(LoadTrackFile(path, 10, 10, 10, loaded, roots, reporter), TrackLoad::kLoaded);
  ASSERT_EQ(loaded.size(), 3u);
  EXPECT_EQ(loaded[0].attribute, 7 << 10);  // the record's last colour
  EXPECT_EQ(loaded[2].attribute, 1 | (12 << 10));
  ASSERT_EQ(roots.size(), 2u);
  // The second record's first node becomes the second root.
  EXPECT_EQ(roots[1].x, 7);

  EXPECT_EQ(FormatTrackText({}, nullptr, 1, 1, 1), "#U101 001 000 0000\r\n");
  // Nodes of root 2 only: an empty record of root 1 comes first.
  EXPECT_EQ(FormatTrackText({{1, 1, 1, 1}}, nullptr, 0, 0, 0), "#U101 001 000 0000\r\n#U101 002 000 0001\r\n0001 0001 0001 00000\r\n");
}

TEST(TrackFile, DamagedFilesLoadNoWrongNodeAndSaySo) {
  tracker_test::TempFolder folder;
  const std::string path = (folder.path / "a.track").string();
  // Colour 355 gives 355 * 36 / 360 = 35 after truncation, while 990 gives 99 and is held at 35.
  // The cut lines have fewer than four fields, and 0x02 is not all digits, so each of them marks
  // the file damaged.
  struct Case {
    std::string text;
    size_t nodes;
    TrackLoad result;
    int colour;
  } cases[] = {
      {"#U101 001 355 0001\r\n0001 0001 0001 00010\r\n", 1, TrackLoad::kLoaded, 35},
      {"#U101 001 990 0001\r\n0001 0001 0001 00010\r\n", 1, TrackLoad::kLoaded, 35},
      // Truncated inside the second node line.
      {"#U101 001 000 0003\r\n0001 0001 0001 00010\r\n0002 00", 1, TrackLoad::kDamaged, 0},
      {"#U101 001 000 0002\r\n0001 0001 0001 00010\r\n0002 0002 000", 1, TrackLoad::kDamaged, 0},
      {"#U101 001 000 0002\r\n0001 0001 0001 00010\r\n0002 0x02 0002 00010\r\n", 1, TrackLoad::kDamaged, 0},
      // A node outside the volume is skipped, not an error.
      {"#U101 001 000 0002\r\n0001 0001 0001 00010\r\n0002 0002 0200 00010\r\n", 1, TrackLoad::kLoaded, 0},
  };
  for (const Case& k : cases) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << k.text;
    std::vector<PointRecord> nodes, roots;
    RecordingReporter reporter;
    EXPECT_EQ(LoadTrackFile(path, 10, 10, 10, nodes, roots, reporter), k.result) << k.text;
    ASSERT_EQ(nodes.size(), k.nodes) << k.text;
    EXPECT_EQ(nodes[0].x, 1);
    EXPECT_EQ(nodes[0].attribute >> 10, k.colour) << k.text;
    // The reporter has a message exactly when the load did not succeed.
    EXPECT_EQ(reporter.lastEnglish.empty(), k.result == TrackLoad::kLoaded) << k.text;
  }
  // One node is put in beforehand, to show that a missing file leaves the list alone.
  std::vector<PointRecord> nodes{{1, 1, 1, 0}}, roots;
  SilentReporter reporter;
  EXPECT_EQ(LoadTrackFile((folder.path / "none.track").string(), 10, 10, 10, nodes, roots, reporter),
            TrackLoad::kMissing);
  EXPECT_EQ(nodes.size(), 1u);
}

// All 260 records hold the same position, so the test also shows that equal nodes are not merged.
// Only the root list stops at its limit, and reaching it is not damage.
TEST(TrackFile, MoreThan255RecordsAddNodesButNoRoots) {
  tracker_test::TempFolder folder;
  const std::string path = (folder.path / "a.track").string();
  std::string text;
  char line[64];
  for (int r = 0; r < 260; ++r) {
    std::snprintf(line, sizeof line, "#U101 %03d 000 0001\r\n0001 0001 0001 00000\r\n", r + 1);
    text += line;
  }
  std::ofstream(path, std::ios::binary) << text;
  std::vector<PointRecord> nodes, roots;
  SilentReporter reporter;
  EXPECT_EQ(LoadTrackFile(path, 10, 10, 10, nodes, roots, reporter), TrackLoad::kLoaded);
  EXPECT_EQ(nodes.size(), 260u);
  EXPECT_EQ(roots.size(), 255u);
}

}  // namespace
}  // namespace volmira
