// The ring from the files a viewer leaves beside a data set: the area of a .trim or one .user
// point, the radii, the ring mask and its .trim, and the side outputs.
#include "plugins/annulo/ring_trim.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/files_testing.h"
#include "viewer/data/kdz_codec.h"
#include "viewer/data/load_reporter.h"
#include "viewer/data/zero_run_coding.h"

namespace volmira::annulo {
namespace {

namespace fs = std::filesystem;

class Ring : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = temp_.path();
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    data_ = (folder_ / "scan_797.raw").string();
    base_ = (folder_ / "scan_797").string();
  }
  void TearDown() override { fs::remove_all(folder_); }
  static std::string Text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  void WriteTrim(const std::vector<uint8_t>& labels) {
    SilentReporter silent;
    ASSERT_TRUE(WriteLabelFile(base_ + ".trim", labels.data(), labels.size(), silent));
  }
  static constexpr uint32_t kW = 20, kH = 16, kD = 3;
  platform::ScopedTempFolder temp_{"annulo_ring"};
  fs::path folder_;
  std::string data_, base_;
  RecordingReporter reporter_;
};

TEST_F(Ring, ASingleUserPointGivesTheSmallestRegion) {
  std::ofstream(base_ + ".user") << "0005 0006 0001 00 00\n";
  RingRegion region;
  ASSERT_EQ(ReadTrimAndUser(data_, kW, kH, kD, region, reporter_), RegionSource::UserPoint);
  EXPECT_EQ(region.count, 1u);
  EXPECT_EQ(region.cx, 5u);
  EXPECT_EQ(region.cy, 6u);
  const RingTrim ring = BuildRingTrim(region, kHoleEquiv, 200, 0.5);
  EXPECT_DOUBLE_EQ(ring.radii[kHoleMinD], 1);
  EXPECT_DOUBLE_EQ(ring.radii[kHoleMaxD], 0);
  EXPECT_NEAR(ring.radii[kHoleEquiv], 0.564, 0.001);
  EXPECT_NEAR(RingAreaDiameter(200), 16.0, 0.05);

  // A point outside the volume, or two points, count as missing.
  std::ofstream(base_ + ".user") << "0050 0006 0001 00 00\n";
  EXPECT_EQ(ReadTrimAndUser(data_, kW, kH, kD, region, reporter_), RegionSource::Missing);
  std::ofstream(base_ + ".user") << "0001 0001 0001 00 00\n0002 0002 0001 00 00\n";
  EXPECT_EQ(ReadTrimAndUser(data_, kW, kH, kD, region, reporter_), RegionSource::Missing);
}

TEST_F(Ring, TheRingLiesAroundTheCentreOfTheTrimmedAreaAndIsSavedCoded) {
  // The highest label marks the area: a 4 x 2 block in slice 1; a lower label elsewhere.
  std::vector<uint8_t> labels(kW * kH * kD, 0);
  for (uint32_t y = 6; y < 8; ++y)
    for (uint32_t x = 8; x < 12; ++x) labels[x + (y + 1 * kH) * kW] = 2;
  labels[0] = 1;
  WriteTrim(labels);
  RingRegion region;
  ASSERT_EQ(ReadTrimAndUser(data_, kW, kH, kD, region, reporter_), RegionSource::TrimFile);
  EXPECT_EQ(region.count, 8u);
  EXPECT_EQ(region.cx, 9u);  // (8 + 9 + 10 + 11) / 4 rounded down
  EXPECT_EQ(region.cy, 6u);
  EXPECT_EQ(region.minX, 8);
  EXPECT_EQ(region.maxX, 11);

  for (int shape : {kHoleSame, kHoleMinD, kHoleNone}) {
    SCOPED_TRACE(shape);
    const RingTrim ring = BuildRingTrim(region, shape, 20, 1.0);
    const uint64_t centre = 9 + 6 * kW;
    // Every slice holds the same ring; the hole is the area, a circle or absent.
    for (uint32_t z = 0; z < kD; ++z)
      EXPECT_EQ(ring.mask[centre + z * kW * kH], shape == kHoleNone ? 1 : 0);
    EXPECT_EQ(ring.mask[8 + 6 * kW], shape == kHoleSame ? 0 : 1);  // MinD is 1: (9, 5) lies outside
    uint64_t inRing = 0;
    for (uint64_t i = 0; i < kW * kH; ++i) inRing += ring.mask[i];
    EXPECT_NEAR(double(inRing), 20, 8);  // the area of the ring, on a pixel grid
    ASSERT_TRUE(WriteRingTrim(data_, ring, reporter_));
    EXPECT_NE(fs::file_size(base_ + ".trim"), ring.mask.size());  // coded
    std::vector<uint8_t> back(ring.mask.size());
    ASSERT_TRUE(ReadLabelFile(base_ + ".trim", back.data(), back.size(), reporter_));
    EXPECT_EQ(back, ring.mask);
  }
}

TEST_F(Ring, AllZeroLabelsMakeTheWholePlaneTheArea) {
  WriteTrim(std::vector<uint8_t>(kW * kH * kD, 0));
  RingRegion region;
  ASSERT_EQ(ReadTrimAndUser(data_, kW, kH, kD, region, reporter_), RegionSource::TrimFile);
  EXPECT_EQ(region.count, kW * kH);
  EXPECT_DOUBLE_EQ(BuildRingTrim(region, kHoleMinD, 10, 1).radii[kHoleMinD], double(kW));
}

TEST_F(Ring, SideOutputsKeepTraceHeadersAndWriteTheRingsVoxels) {
  std::ofstream(base_ + ".user") << "0005 0006 0001 00 00\n";
  RingRegion region;
  ASSERT_EQ(ReadTrimAndUser(data_, kW, kH, kD, region, reporter_), RegionSource::UserPoint);
  const RingTrim ring = BuildRingTrim(region, kHoleNone, 1, 1);  // a disc of one pixel
  ASSERT_EQ(ring.mask[5 + 6 * kW], 1);

  std::ofstream(base_ + ".trval") << "Trace ID = 001\n0005 0006 0002 00100 00200\n"
                                  << "0001 0001 0001 00100 00200\nTrace ID = 002\n"
                                  << "0019 0015 0000 00001 00002\n";
  ASSERT_TRUE(WriteRingTrimFiles(data_, ring));
  EXPECT_EQ(fs::file_size(base_ + ".trim2"), ring.mask.size());
  EXPECT_EQ(Text(base_ + ".trval2"),
            "Trace ID = 001\r\n0005 0006 0002 00100 00200\r\nTrace ID = 002\r\n");

  std::vector<uint16_t> volume(kW * kH * kD, 7);
  volume[5 + (6 + 0 * kH) * kW] = 40000;
  volume[5 + (6 + 1 * kH) * kW] = 123;
  std::ofstream(data_, std::ios::binary)
      .write(reinterpret_cast<const char*>(volume.data()), std::streamsize(volume.size() * 2));
  ASSERT_TRUE(WriteRingTrimCsv(data_, ring, reporter_));
  const std::string csv = "0005,0006,0000,00000\r\n0005,0006,0001,00123\r\n0005,0006,0002,00007\r\n";
  EXPECT_EQ(Text(base_ + ".trim2.csv"), csv);
  // The kdz twin gives the same lines, decoded on several threads.
  KdzCodec codec;
  ASSERT_TRUE(codec.WriteVolume(base_ + ".kdz", volume.data(), 0, kW, kH, kD, 1000, 0, reporter_));
  fs::remove(base_ + ".trim2.csv");
  ASSERT_TRUE(WriteRingTrimCsv(base_ + ".kdz", ring, reporter_, 3));
  EXPECT_EQ(Text(base_ + ".trim2.csv"), csv);

  // A short volume writes no CSV.
  fs::remove(base_ + ".trim2.csv");
  fs::resize_file(data_, 10);
  EXPECT_FALSE(WriteRingTrimCsv(data_, ring, reporter_));
  EXPECT_FALSE(fs::exists(base_ + ".trim2.csv"));
}

// Coordinates past the four digits of their field keep all their digits, and a CSV that cannot
// be written is a failure.
TEST_F(Ring, CsvLinesOfAWideVolumeAndACsvThatCannotBeWritten) {
  RingTrim ring;
  ring.width = 10001, ring.height = 1, ring.depth = 2;
  ring.mask.assign(20002, 0);
  ring.mask[5] = ring.mask[10000] = ring.mask[10001 + 10000] = 1;
  std::vector<uint16_t> volume(20002, 1);
  volume[5] = 7, volume[10000] = 32767, volume[10001 + 10000] = 32768;
  std::ofstream(data_, std::ios::binary)
      .write(reinterpret_cast<const char*>(volume.data()), std::streamsize(volume.size() * 2));
  ASSERT_TRUE(WriteRingTrimCsv(data_, ring, reporter_, 2));
  const std::string csv = "0005,0000,0000,00007\r\n10000,0000,0000,32767\r\n10000,0000,0001,00000\r\n";
  EXPECT_EQ(Text(base_ + ".trim2.csv"), csv);
  if (!platform::MakeReadOnly(folder_.string(), true)) GTEST_SKIP() << "the folder cannot be made read-only";
  EXPECT_FALSE(WriteRingTrimCsv(data_, ring, reporter_));
  platform::MakeReadOnly(folder_.string(), false);
  EXPECT_EQ(Text(base_ + ".trim2.csv"), csv);
}

}  // namespace
}  // namespace volmira::annulo
