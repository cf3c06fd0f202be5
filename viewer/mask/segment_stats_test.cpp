// Segment statistics on a fixture worked by hand, the worker bands, 64-bit sums, the row
// texts, and the two exports.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "platform/files_testing.h"
#include "platform/memory.h"
#include "viewer/data/hemoglobin_table.h"
#include "viewer/mask/segment_exports.h"
#include "viewer/mask/segment_stats.h"

namespace fs = std::filesystem;
using namespace volmira;

namespace {

struct Fixture {
  uint32_t w = 10, h = 10, d = 5;  // segment 1: 500 voxels
  std::vector<uint16_t> voxels = std::vector<uint16_t>(501, 500);
  std::vector<int8_t> diff = std::vector<int8_t>(501, 10);
  std::vector<uint8_t> labels = std::vector<uint8_t>(501, 1);
  Fixture() {
    for (int i = 0; i < 200; ++i) voxels[size_t(i) * 2] = 2000;  // 200 of them 2000
  }
  SegmentVolume Volume(bool partner) {
    SegmentVolume v{voxels.data(), diff.data(), labels.data(), w, h, d, partner, 1000, {}};
    const auto& t = SharedHemoglobinTable();
    v.extinction = {t[797].deoxy, t[797].oxy, t[756].deoxy, t[756].oxy};
    return v;
  }
};

}  // namespace

TEST(SegmentStats, AHandWorkedSegment) {
  Fixture f;
  SegmentTable t;
  ASSERT_TRUE(ComputeSegmentStats(f.Volume(false), -1, 4, t));
  EXPECT_EQ(t[0].members, 500u);
  EXPECT_EQ(t[0].n, 200u);
  const SegmentRow plain = FormatSegmentRow(t[0], 0.5, false, 1);
  EXPECT_TRUE(plain.lit);
  EXPECT_EQ(plain.cells[0], "25.0");
  EXPECT_EQ(plain.cells[1], "40.0");
  EXPECT_EQ(plain.cells[2], "2000");
  EXPECT_EQ(plain.cells[3], "0.0");
  for (int c = 4; c < 8; ++c) EXPECT_EQ(plain.cells[size_t(c)], "---");  // no second wavelength
  EXPECT_FALSE(FormatSegmentRow(t[1], 0.5, false, 1).lit);
  EXPECT_EQ(FormatSegmentRow(t[1], 0.5, false, 1).cells[0], "---");
  // With the partner (797 nm and 756 nm), +10 %: lambda2 = 2200, saturation 68.7 %.
  ASSERT_TRUE(ComputeSegmentStats(f.Volume(true), -1, 3, t));
  const SegmentRow both = FormatSegmentRow(t[0], 0.5, true, 1);
  EXPECT_EQ(both.cells[4], "2200");
  EXPECT_EQ(both.cells[6], "68.7");
  EXPECT_EQ(both.cells[7], "0.0");
  EXPECT_EQ(FormatSegmentRow(t[0], 0.5, true, 0).cells[6], "10.0");  // the ratio itself
  EXPECT_EQ(FormatSegmentClipboardRow(1, both),
            "Seg_1    25.0    40.0    2000     0.0    2200     0.0    68.7     0.0");
}

TEST(SegmentStats, LabelsBandsAndWideSums) {
  Fixture f;
  f.labels.assign(501, 0b101);  // segments 1 and 3
  f.voxels.assign(501, 60000);  // squares beyond 32 bits
  SegmentTable one, eight;
  ASSERT_TRUE(ComputeSegmentStats(f.Volume(false), -1, 1, one));
  ASSERT_TRUE(ComputeSegmentStats(f.Volume(false), -1, 8, eight));
  EXPECT_EQ(one[0].n, 500u);
  EXPECT_EQ(one[2].n, 500u);
  EXPECT_EQ(one[1].members, 0u);
  EXPECT_EQ(eight[0].sumV2, 500ull * 60000 * 60000);
  EXPECT_EQ(eight[2].sumV, one[2].sumV);
  // Only the selected segment is computed.
  SegmentTable only{};
  only[0].n = 77;
  ASSERT_TRUE(ComputeSegmentStats(f.Volume(false), 2, 3, only));
  EXPECT_EQ(only[0].n, 77u);
  EXPECT_EQ(only[2].n, 500u);
  // Without labels nothing is read.
  SegmentVolume none = f.Volume(false);
  none.labels = nullptr;
  EXPECT_FALSE(ComputeSegmentStats(none, -1, 2, only));
  // 8 workers over 100 slices: 12 each, the last 16.
  std::vector<uint16_t> v(100 + 1, 2000);
  std::vector<uint8_t> l(100 + 1, 1);
  SegmentVolume tall{v.data(), nullptr, l.data(), 1, 1, 100, false, 1000, {}};
  for (int a = 0; a < 8; ++a) {
    SegmentTable part{};
    ComputeSegmentSlices(tall, -1, a, 8, part);
    EXPECT_EQ(part[0].members, a == 7 ? 16u : 12u) << a;
  }
  // Worker 0's progress reaches the waiting thread.
  int last = -1;
  ComputeSegmentStats(tall, -1, 8, only, [&](int p) { last = p; });
  EXPECT_GE(last, 0);
}

TEST(SegmentExports, VolumeAndTableFiles) {
  const platform::ScopedTempFolder temp("segexp");
  const fs::path dir = temp.path();
  const std::string data = (dir / "scan_797.raw").string();
  std::vector<uint8_t> labels(13, 0);
  for (int i = 0; i < 12; ++i) labels[size_t(i)] = uint8_t(i);
  struct Host : ExportHost {
    int stopAt = -1, slices = 0;
    bool stop = false;
    void ShowCountdown(int) override {
      if (++slices == stopAt) stop = true;
    }
    bool StopRequested() override { return stop; }
    void ClearStop() override { stop = false; }
  } host;
  ASSERT_EQ(WriteSegmentVolumeFile(data, labels.data(), 2, 2, 3, host), ExportOutcome::kWritten);
  EXPECT_EQ(fs::file_size(dir / "scan_797.segvol"), 12u);
  labels[0] = 9;
  ASSERT_EQ(WriteSegmentVolumeFile(data, labels.data(), 2, 2, 3, host), ExportOutcome::kWritten);
  std::ifstream in(dir / "scan_797.segvol", std::ios::binary);
  EXPECT_EQ(in.get(), 9);  // the second export replaced the first
  // A stop leaves the old file and no temporary, and no stop pending.
  host.stopAt = host.slices + 2;
  labels[0] = 5;
  EXPECT_EQ(WriteSegmentVolumeFile(data, labels.data(), 2, 2, 3, host), ExportOutcome::kStopped);
  EXPECT_FALSE(host.stop);
  EXPECT_FALSE(platform::HoldsReplaceTemporary(dir.string()));
  // A failed write (the target is a folder) reports and leaves no temporary.
  const std::string folderData = (dir / "blocked.raw").string();
  fs::create_directories(dir / "blocked.segvol" / "x");
  EXPECT_EQ(WriteSegmentVolumeFile(folderData, labels.data(), 2, 2, 3, host), ExportOutcome::kFailed);
  EXPECT_FALSE(platform::HoldsReplaceTemporary(dir.string()));

  EXPECT_EQ(FormatSegmentCsvLine(3, 7, 12, 1500, 0, false, {}), "0003,0007,0012,01500,00000,  0.00");
  // The table: members of segment 3 at or above the low cut, sorted x, then y, then z.
  std::vector<uint16_t> v(2 * 2 * 3 + 1, 1500);
  v[1] = 10;
  std::vector<uint8_t> l(13, 4);
  SegmentVolume sv{v.data(), nullptr, l.data(), 2, 2, 3, false, 1000, {}};
  bool stopped = false;
  const auto lines = SegmentCsvLines(sv, 2, false, host, stopped);
  ASSERT_EQ(lines.size(), 11u);
  EXPECT_EQ(lines[0], "0000,0000,0000,01500,00000,  0.00");
  EXPECT_EQ(lines[1], "0000,0000,0001,01500,00000,  0.00");
  host.stopAt = host.slices + 1;
  EXPECT_TRUE(SegmentCsvLines(sv, 2, false, host, stopped).empty());
  EXPECT_TRUE(stopped);
  fs::remove_all(dir);
}

TEST(SegmentStats, LabelPagesNeverWrittenAreNeitherReadNorMade) {
  // Labels as the viewer holds them: a fresh array given back to the system, a few runs of
  // labels written (one across a page's end, the first and the last voxel), the rest zeros.
  const uint32_t w = 256, h = 256, d = 40;
  const size_t n = size_t(w) * h * d, page = platform::PageBytes();
  auto labels = std::make_unique_for_overwrite<uint8_t[]>(n + 1);
  platform::ZeroPages(labels.get(), n + 1);
  if (platform::WrittenPages(labels.get() + page, n - 2 * page) == std::vector<bool>((n - 2 * page) / page + 1, true))
    GTEST_SKIP() << "the system does not tell which pages are made";
  std::vector<uint16_t> voxels(n + 1);
  std::vector<int8_t> diff(n + 1);
  for (size_t i = 0; i < n; ++i) voxels[i] = uint16_t(i * 7 % 4000), diff[i] = int8_t(i % 41 - 20);
  const size_t crossing = (uintptr_t(labels.get()) / page + 300) * page - uintptr_t(labels.get()) - 5;
  for (size_t i = crossing; i < crossing + 10; ++i) labels[i] = 0b101;
  for (size_t i = n / 3; i < n / 3 + 5000; ++i) labels[i] = uint8_t(1u << (i % 8));
  labels[0] = 0x80, labels[n - 1] = 0x03;
  SegmentVolume v{voxels.data(), diff.data(), labels.get(), w, h, d, true, 1000, {}};
  const auto& t = SharedHemoglobinTable();
  v.extinction = {t[797].deoxy, t[797].oxy, t[756].deoxy, t[756].oxy};
  std::vector<SegmentTable> got;
  for (const int workers : {1, 3, 8}) {
    got.emplace_back();
    ASSERT_TRUE(ComputeSegmentStats(v, -1, workers, got.back()));
  }
  // Of the pages between the written ones, none was made by the statistics.
  const std::vector<bool> written = platform::WrittenPages(labels.get(), n);
  size_t made = 0;
  for (bool b : written) made += b;
  EXPECT_LE(made, 2u + 3u + 5000 / page + 2u) << "of " << written.size() << " pages";
  // The tables are those every voxel read gives.
  std::vector<uint8_t> copy(labels.get(), labels.get() + n);
  SegmentVolume plain = v;
  plain.labels = copy.data();
  SegmentTable all;
  ComputeSegmentSlices(plain, -1, 0, 1, all);
  EXPECT_EQ(all[0].members, 625u + 10u + 1u);  // the run's every eighth, the run across the page, the last voxel
  for (size_t g = 0; g < got.size(); ++g)
    for (int k = 0; k < 8; ++k) {
      const SegmentSums &a = got[g][size_t(k)], &b = all[size_t(k)];
      EXPECT_EQ(a.members, b.members) << g << ", segment " << k;
      EXPECT_EQ(a.n, b.n) << g << ", segment " << k;
      EXPECT_EQ(a.sumV, b.sumV) << g << ", segment " << k;
      EXPECT_EQ(a.sumV2, b.sumV2) << g << ", segment " << k;
      EXPECT_EQ(a.sumL2, b.sumL2) << g << ", segment " << k;
      EXPECT_EQ(a.sumL2Sq, b.sumL2Sq) << g << ", segment " << k;
      EXPECT_DOUBLE_EQ(a.sumR, b.sumR) << g << ", segment " << k;
      EXPECT_DOUBLE_EQ(a.sumS2, b.sumS2) << g << ", segment " << k;
    }
}
