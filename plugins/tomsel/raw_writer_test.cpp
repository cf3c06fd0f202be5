// The CT volume written from a series: size, smoothing, offset, exchanged axes, header.
#include "plugins/tomsel/raw_writer.h"

#include <gtest/gtest.h>

#include <cstring>

#include "viewer/data/formats_test_support.h"

namespace volmira::tomsel {
namespace {

// Builds slices that all have the same size and spacing, with each sample computed from its slice
// k and its index i within the slice, counted row by row. A test can then work out each expected
// voxel by hand.
std::vector<DicomSlice> Series(int count, int w, int h, double spacing, double pixel,
                               const std::function<int16_t(int k, int i)>& value) {
  std::vector<DicomSlice> s(static_cast<size_t>(count));
  for (int k = 0; k < count; ++k) {
    s[k].columns = w;
    s[k].rows = h;
    s[k].pixelSpacing[0] = s[k].pixelSpacing[1] = pixel;
    s[k].spacingBetweenSlices = spacing;
    s[k].studyDateTime = "241101 021734";
    for (int i = 0; i < w * h; ++i) s[k].pixels.push_back(value(k, i));
  }
  return s;
}

// Copies the bytes into 16-bit values in host order, the same way the writer put them out from its
// buffer.
std::vector<uint16_t> Voxels(const std::string& path) {
  const auto b = ReadBytes(path);
  std::vector<uint16_t> v(b.size() / 2);
  std::memcpy(v.data(), b.data(), v.size() * 2);
  return v;
}

TEST(CtRaw, SizeSmoothingOffsetAndHeader) {
  const auto big = Series(101, 1, 1, 1.25, 0.5, [](int, int) { return int16_t(0); });
  // 100 gaps of 1.25 mm are 250 pixels of 0.5 mm, plus one slice. One gap fewer gives 248.5, which
  // shows that the count is cut and not rounded.
  EXPECT_EQ(ComputeOutputSize(big, 0, 100).slices, 251);
  EXPECT_EQ(ComputeOutputSize(big, 0, 99).slices, 248);

  // With the offset, -1000 lands exactly on 0, while -1024 would be -24 and is held at 0.
  for (auto [in, out] : {std::pair{-1000, 0}, {-1024, 0}, {0, 1000}, {3071, 4071}})
    EXPECT_EQ(CtVoxel(in, true), out);
  EXPECT_EQ(CtVoxel(-1000, false), 0);
  EXPECT_EQ(CtVoxel(500, false), 500);

  ScratchFolder dir;
  // Equal taps: 1001 stays, 31 becomes 30 (the double sum is 30.999...).
  const int16_t values[3] = {1001, 31, -1999};
  // Three slices with a spacing equal to the pixel size stay three, so the file holds 3 slices of
  // 3 columns and 1 row, 9 voxels.
  const auto flat = Series(3, 3, 1, 0.5, 0.5, [&](int, int i) { return values[i]; });
  RawExport job;
  job.folder = dir.path();
  job.name = "ct";
  job.start = 0;
  job.end = 2;
  std::vector<std::string> progress;
  job.progress = [&](const std::string& t) { progress.push_back(t); };  // one a plane
  std::string raw;
  ASSERT_EQ(WriteDicomRaw(flat, job, &raw), RawWriteResult::Written);
  EXPECT_EQ(raw, dir.File("ct.raw"));
  const auto v = Voxels(raw);
  ASSERT_EQ(v.size(), 9u);
  EXPECT_EQ(v[0], 1001);
  EXPECT_EQ(v[1], 30);
  // The offset is off in this job, so -1999 stays negative after smoothing and becomes 0.
  EXPECT_EQ(v[2], 0);
  // Progress is reported before a plane is written, so a run of three planes stops at 20 % and
  // never says 100 %.
  EXPECT_EQ(progress, (std::vector<std::string>{"0 %", "10 %", "20 %"}));

  const auto lines = ReadBytes(dir.File("ct.mhd"));
  const std::string text(lines.begin(), lines.end());
  // The header file starts with a UTF-8 byte order mark and ends its lines with CR LF.
  EXPECT_EQ(text.rfind("\xEF\xBB\xBFObjectType = Image\r\n", 0), 0u);
  EXPECT_NE(text.find("\r\nqimStudyTime = 241101 021734\r\n"), std::string::npos);
  EXPECT_NE(text.find("\r\nqimStudyId = \r\n"), std::string::npos);
  const auto header = CtHeaderLines(512, 251, 512, 0.5, "x");
  ASSERT_EQ(header.size(), 24u);
  EXPECT_EQ(header[2], "DimSize = 512 251 512");
  // 251 * 0.5 is 125.5 and prints as 126, so the middle value checks the rounding.
  EXPECT_EQ(header[7], "qimFovSize = 256 126 256");

  // The folder is checked before the name, so the bad name is tried while the folder still exists,
  // and the name is made good again before the missing folder is tried.
  job.name = "../ct";
  EXPECT_EQ(WriteDicomRaw(flat, job), RawWriteResult::BadName);
  job.name = "ct";
  job.folder = dir.File("none");
  EXPECT_EQ(WriteDicomRaw(flat, job), RawWriteResult::NoFolder);
}

TEST(CtRaw, ExchangeYZPutsSlicesOnTheSecondAxis) {
  ScratchFolder dir;
  // 2 columns, 3 rows, 2 slices 0.5 mm apart: D = 2; voxel value = 100 * slice + index.
  const auto s = Series(2, 2, 3, 0.5, 0.5, [](int k, int i) { return int16_t(100 * k + i); });
  RawExport job;
  job.folder = dir.path();
  job.name = "yz";
  job.end = 1;
  job.exchangeYZ = true;
  ASSERT_EQ(WriteDicomRaw(s, job), RawWriteResult::Written);
  // z = 0, g = 0: taps s0, s0, s1, s1 give s0 + 50; z = 1, g = 1: s0, s1, s1, s1 give s0 + 80.
  const std::vector<uint16_t> expected = {50, 51, 80, 81, 52, 53, 82, 83, 54, 55, 84, 85};
  // The file has one plane for each of the 3 rows, and each plane holds that row from both slices:
  // 50, 51 from the first, then 80, 81 from the second.
  EXPECT_EQ(Voxels(dir.File("yz.raw")), expected);
  const auto mhd = ReadBytes(dir.File("yz.mhd"));
  // The header has to follow the exchange: 2 columns, then the 2 slices as Y and the 3 rows as Z.
  EXPECT_NE(std::string(mhd.begin(), mhd.end()).find("DimSize = 2 2 3"), std::string::npos);
}

}  // namespace
}  // namespace volmira::tomsel
