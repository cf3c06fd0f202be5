/*
 * Runs the thinning on a small made-up volume and checks the files, the messages and the viewer's
 * command it leaves. The fixture rebuilds the volume and its description before each test; a test
 * then writes the volume as raw or kdz, adjusts the box or settings, calls RunThinning and reads
 * the results back from the test folder. The expected values depend on the voxels placed in SetUp,
 * so a change there touches several tests.
 */
#include "plugins/filvane/thin_run.h"

#include <gtest/gtest.h>

#include "controls/process_values.h"
#include "plugins/filvane/filvane_test_support.h"
#include "viewer/data/kdz_codec.h"
#include "viewer/data/load_reporter.h"
#include "viewer/data/zero_run_coding.h"

namespace volmira::filvane {
namespace {

// The suffix goes before a trailing 797 but after a trailing 100, so not every number at the end
// of a name is kept last.
TEST(MakeThinOutputBase, WavelengthStaysLast) {
  EXPECT_EQ(MakeThinOutputBase("/d/scan_797.raw", "thin"), "/d/scan_thin_797");
  EXPECT_EQ(MakeThinOutputBase("/d/scan.raw", "thin"), "/d/scan_thin");
  EXPECT_EQ(MakeThinOutputBase("/d/scan_100.raw", "thin"), "/d/scan_100_thin");
}

// A 3 × 3 × 10 bar of value 1000 and a lone voxel of 999 in a 9 × 9 × 14 volume, a lone
// voxel of 1000 apart from it (debris of size 1).
struct RunFixture : ::testing::Test {
  static constexpr int W = 9, H = 9, D = 14;
  ThinTestData t;
  std::vector<uint16_t> v = std::vector<uint16_t>(W * H * D, 0);
  ThinDataInfo info;
  SilentReporter reporter;
  std::vector<std::string> messages;
  // Collects the texts in order, so messages.back() is the last thing the run said.
  std::function<void(const std::string&)> say = [this](const std::string& s) { messages.push_back(s); };
  // x runs fastest, then y, then z: At(4, 4, 5) is 4 + 9 * (4 + 9 * 5) = 445.
  static size_t At(int x, int y, int z) { return x + size_t(W) * (y + size_t(H) * z); }
  void SetUp() override {
    // The tests compare the English texts.
    LanguageJa = 0;
    for (int z = 2; z <= 11; ++z)
      for (int y = 3; y <= 5; ++y)
        for (int x = 3; x <= 5; ++x) v[At(x, y, z)] = 1000;
    // One below the cut of 1000, so it shows on which side of the threshold a value falls.
    v[At(7, 7, 7)] = 999;
    v[At(0, 0, 0)] = 1000;
    info.width = W, info.height = H, info.depth = D;
    info.box = ThinBox{0, W - 1, 0, H - 1, 0, D - 1};
    // With the default threshold of 50 percent this puts the cut at 1000, exactly the bar's value.
    info.level = 2000;
  }
  // n has to be the voxel count of the box, not of the source volume. The check is an EXPECT
  // because gtest's ASSERT macros cannot be used in a function that returns a value.
  std::vector<uint8_t> Labels(const std::string& path, uint64_t n) {
    std::vector<uint8_t> l(n);
    RecordingReporter r;
    EXPECT_TRUE(ReadLabelFile(path, l.data(), n, r));
    return l;
  }
};

TEST_F(RunFixture, RawThresholdOutputsAndCommand) {
  const std::string raw = t.WriteRaw("scan_797", v, W, H, D);
  // Rotation stands before Pivot here, unlike in the key table, so the comparison at the end also
  // proves that the file's order is kept.
  ThinTestData::WriteText(t.Path("scan_797.ini"),
                          "[View]\r\nZoomRatio=2\r\nOther=1\r\nRotation=0 0 1\r\nPivot=1\r\n");
  ThinRunSettings s;
  s.showByViewer = true;
  s.isolatedArea = true;
  // Large enough for the lone voxel, a piece of size 1, to be marked as debris, while the bar's
  // skeleton of ten voxels is not.
  s.isolationSize = 2;
  ThinRunResult r = RunThinning(raw, info, s, reporter, say);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.outputBase, t.Path("scan_thin_797"));
  EXPECT_EQ(r.command, "load data," + t.Path("scan_thin_797.raw"));
  EXPECT_EQ(messages.back(), "Completed !!!");

  const std::string out = ThinTestData::ReadText(t.Path("scan_thin_797.raw"));
  // Ends the test on a short file, before the voxels are indexed below.
  ASSERT_EQ(out.size(), v.size() * 2);
  const uint16_t* s16 = reinterpret_cast<const uint16_t*>(out.data());
  int line = 0;
  // Counts the skeleton voxels on the bar's axis. The bar spans z = 2 to 11, so 10 means that
  // thinning has not shortened its ends.
  for (int z = 0; z < D; ++z) line += s16[At(4, 4, z)] == kSkeletonValue;
  EXPECT_EQ(line, 10);
  EXPECT_EQ(s16[At(7, 7, 7)], 0);  // 999 is below 2000 × 50 %
  // Debris stays in the skeleton volume; it is set apart only in the label files.
  EXPECT_EQ(s16[At(0, 0, 0)], kSkeletonValue);

  auto seg = Labels(t.Path("scan_thin_797.seg"), v.size());
  EXPECT_EQ(seg[At(4, 4, 5)], 1 << 4);
  EXPECT_EQ(seg[At(0, 0, 0)], 1 << 2);  // debris
  auto thin = Labels(t.Path("scan_thin_797.thin"), v.size());
  EXPECT_EQ(thin[At(4, 4, 5)], 1);
  EXPECT_EQ(thin[At(0, 0, 0)], 0);

  const std::string mhd = ThinTestData::ReadText(t.Path("scan_thin_797.mhd"));
  EXPECT_NE(mhd.find("DimSize = 9 9 14"), std::string::npos);
  // Comes from the data's own header: a run that finds no header writes DimSize alone.
  EXPECT_NE(mhd.find("qimVoxelSize = 0.125"), std::string::npos);
  EXPECT_EQ(ThinTestData::ReadText(t.Path("scan_thin_797.ini")),
            "ZoomRatio=2\r\nRotation=0 0 1\r\nPivot=1\r\n");
}

TEST_F(RunFixture, KdzBoxWithoutSideFiles) {
  KdzCodec codec;
  ASSERT_TRUE(codec.WriteVolume(t.Path("scan_100.kdz"), v.data(), 0, W, H, D, 1000, 7, reporter));
  // Cuts out 5 x 5 x 12 voxels, x and y from 2 to 6 and z from 1 to 12. Both lone voxels lie
  // outside, which leaves the bar alone.
  info.box = ThinBox{2, 6, 2, 6, 1, 12};
  ThinRunSettings s;  // not shown, no debris search
  ThinRunResult r = RunThinning(t.Path("scan_100.kdz"), info, s, reporter, say);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.command, "update filer");
  KdzCodec in;
  std::vector<uint16_t> out(5 * 5 * 12);
  ASSERT_TRUE(in.ReadVolume(t.Path("scan_100_thin.kdz"), out.data(), 0, 0, 0, false, reporter));
  // Packs the three sizes into one number: 5 * 10000 + 5 * 100 + 12 = 50512.
  EXPECT_EQ(in.header().x * 10000 + in.header().y * 100 + in.header().z, 50512);
  EXPECT_EQ(in.header().scale, 1000);
  // 7 differs from the run's starting value of 0, so it must have come from the input's header; a
  // scale of 1000 would be there either way.
  EXPECT_EQ(in.header().offset, 7);
  EXPECT_EQ(in.header().signedFlag, 0);
  EXPECT_EQ(std::string(in.header().version2, 3), "002");
  // No header beside the data: the result's gives its size only; no view settings either.
  EXPECT_EQ(ThinTestData::ReadText(t.Path("scan_100_thin.mhd")), "DimSize = 5 5 12\r\n");
  // No .ini is made because showByViewer is off; with it on, an empty one would be written.
  EXPECT_FALSE(std::filesystem::exists(t.Path("scan_100_thin.ini")));
  auto seg = Labels(t.Path("scan_100_thin.seg"), out.size());
  auto thin = Labels(t.Path("scan_100_thin.thin"), out.size());
  // Without a debris search each skeleton voxel gets the output segment, so the volume and both
  // label files mark the same voxels.
  for (size_t i = 0; i < out.size(); ++i) {
    EXPECT_EQ(seg[i] != 0, thin[i] != 0);
    EXPECT_EQ(out[i] != 0, thin[i] != 0);
  }
}

TEST_F(RunFixture, UnreadableVolumeWritesNothing) {
  const std::string raw = t.WriteRaw("scan", v, W, H, D);
  // The volume needs 9 * 9 * 14 * 2 = 2268 bytes, so 100 cannot fill it and the read fails.
  ThinTestData::WriteBytes(raw, v.data(), 100);  // cut short after the check
  ThinRunResult r = RunThinning(raw, info, ThinRunSettings{}, reporter, say);
  EXPECT_FALSE(r.ok);
  EXPECT_FALSE(std::filesystem::exists(t.Path("scan_thin.raw")));
  EXPECT_FALSE(std::filesystem::exists(t.Path("scan_thin.seg")));
  EXPECT_FALSE(std::filesystem::exists(t.Path("scan_thin.mhd")));
  EXPECT_FALSE(messages.back().empty());
}

// A folder that cannot be written: the result's failure is said with its cause and path
// besides the message line.
TEST_F(RunFixture, AReadOnlyFolderIsSaidWithItsCauseAndPath) {
  // The data has to be written before the folder is made read-only.
  const std::string raw = t.WriteRaw("scan_797", v, W, H, D);
  ASSERT_TRUE(platform::MakeReadOnly(t.folder.path(), true)) << "the folder could not be made read-only";
  RecordingReporter recording;
  ThinRunResult r = RunThinning(raw, info, ThinRunSettings{}, recording, say);
  // Undone before the checks: the ASSERT below can leave the test early, and the folder would then
  // stay read-only.
  platform::MakeReadOnly(t.folder.path(), false);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(messages.back(), "ERROR : The result cannot be written.");
  // One message in all, since the first failed file keeps the others from being tried.
  ASSERT_EQ(recording.messageCount, 1);
  EXPECT_EQ(recording.lastEnglish,
            "The file cannot be written.\nThis place cannot be written to (read-only).\n" + t.Path("scan_thin_797.raw"));
}

}  // namespace
}  // namespace volmira::filvane
