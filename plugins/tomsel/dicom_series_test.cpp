// Series read from folders of slices as scanners and dcmtk write them: the natural file
// order, the spacing filled from the locations, JPEG-lossless slices made by dcmcjpeg and
// decoded by dcmdjpeg, a slice the tool refuses and a tool that hangs.
#include "plugins/tomsel/dicom_series.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "platform/process.h"
#include "plugins/tomsel/compare_natural.h"
#include "plugins/tomsel/ct_slice_fixture.h"
#include "viewer/data/formats_test_support.h"

namespace volmira::tomsel {
namespace {

namespace fs = std::filesystem;

TEST(Series, NaturalOrderAndTie) {
  std::vector<std::string> names = {"IM10", "IM2", "IM1", "IM01", "a", "B"};
  SortNatural(names);
  EXPECT_EQ(names, (std::vector<std::string>{"B", "IM01", "IM1", "IM2", "IM10", "a"}));
  EXPECT_EQ(CompareNatural("IM1", "IM1"), 0);
  EXPECT_LT(CompareNatural("IM", "IM1"), 0);
  EXPECT_GT(CompareNatural("slice10", "slice9"), 0);
  EXPECT_LT(CompareNatural("9x", "x"), 0);  // digits before other characters
}

TEST(Series, PlainSlicesInNameOrderWithSpacingFromLocations) {
  ScratchFolder dir;
  WriteBytes(dir.File("IM10"), CtSlice(128, 30, 7.5));
  WriteBytes(dir.File("IM2"), CtSlice(128, 20, 5.0));
  WriteBytes(dir.File("IM1"), CtSlice(128, 10, 3.75));
  WriteBytes(dir.File("small"), std::vector<uint8_t>(16383, 0));
  SeriesScan scan;
  scan.folder = dir.path();
  std::vector<int> shown;
  scan.shown = [&](const DicomSlice&, int i) { shown.push_back(i); };
  const SeriesResult r = ScanDicomSeries(scan);
  ASSERT_EQ(r.slices.size(), 3u);
  EXPECT_EQ(r.slices[0].name, "IM1");
  EXPECT_EQ(r.slices[1].name, "IM2");
  EXPECT_EQ(r.slices[2].name, "IM10");
  EXPECT_EQ(shown, (std::vector<int>{0, 1, 2}));
  EXPECT_DOUBLE_EQ(r.slices[0].spacingBetweenSlices, 1.25);
  EXPECT_DOUBLE_EQ(r.slices[1].spacingBetweenSlices, 2.5);
  EXPECT_DOUBLE_EQ(r.slices[2].spacingBetweenSlices, 2.5);
  const auto expected = CtSlice(128, 20, 5.0);
  EXPECT_EQ(std::memcmp(r.slices[1].pixels.data(), expected.data() + expected.size() - 128 * 128 * 2,
                        128 * 128 * 2), 0);
  EXPECT_EQ(r.slices[0].studyDateTime, "241101 -00001");

  SeriesScan stopped = scan;
  stopped.stop = [] { return true; };
  EXPECT_TRUE(ScanDicomSeries(stopped).stopped);
}

// A slice in an encoding no reader takes is left out of the series and said, by its syntax.
TEST(Series, ASliceInAnotherEncodingIsNamedNotRead) {
  ScratchFolder dir;
  WriteBytes(dir.File("IM1"), CtSlice(128, 10, 3.75));
  WriteBytes(dir.File("IM2"), CtSlice(128, 20, 5.0, false, "1.2.840.10008.1.2.1.98"));
  WriteBytes(dir.File("IM3"), CtSlice(128, 30, 6.25, false, "1.2.3.4"));
  SeriesScan scan;
  scan.folder = dir.path();
  const SeriesResult r = ScanDicomSeries(scan);
  ASSERT_EQ(r.slices.size(), 1u);
  EXPECT_EQ(r.slices[0].name, "IM1");
  EXPECT_EQ(r.failures, (std::vector<std::string>{
                            "IM2: the transfer syntax \"1.2.840.10008.1.2.1.98\" is not one that is read",
                            "IM3: the transfer syntax \"1.2.3.4\" is not one that is read"}));
}

class Compressed : public ::testing::Test {
 protected:
  void SetUp() override {
    tool_ = platform::FindProgram("dcmdjpeg");
    encoder_ = platform::FindProgram("dcmcjpeg");
    if (tool_.empty() || encoder_.empty()) GTEST_SKIP() << "dcmtk is not installed (tools/install-deps.sh)";
  }
  // The slice compressed by dcmcjpeg (JPEG lossless, or JPEG 2000 pretended by its syntax).
  void Encode(const std::string& plain, const std::string& out) {
    auto pid = platform::StartProcess({encoder_, "-q", plain, out});
    ASSERT_TRUE(pid);
    ASSERT_EQ(platform::WaitProcess(*pid), 0);
  }
  std::string tool_, encoder_;
  ScratchFolder dir_;
};

TEST_F(Compressed, DecodesToTheSamePixelsAndReportsFailures) {
  fs::create_directories(dir_.File("series"));
  fs::create_directories(dir_.File("plain"));
  for (int k = 1; k <= 3; ++k) {
    const std::string plain = dir_.File("plain/IM" + std::to_string(k));
    WriteBytes(plain, CtSlice(128, 100 * k, 1.25 * k, true));
    Encode(plain, dir_.File("series/IM" + std::to_string(k)));
  }
  DicomSliceHeader h;
  ASSERT_TRUE(ReadDicomFile(h, dir_.File("series/IM1")));
  ASSERT_EQ(h.compressed, 1);

  SeriesScan scan;
  scan.folder = dir_.File("series");
  scan.workFolder = dir_.path();
  scan.toolPath = tool_;
  scan.parallel = 3;
  SeriesResult r = ScanDicomSeries(scan);
  ASSERT_EQ(r.slices.size(), 3u) << (r.failures.empty() ? "" : r.failures[0]);
  scan.folder = dir_.File("plain");
  const SeriesResult plain = ScanDicomSeries(scan);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(r.slices[k].pixels, plain.slices[k].pixels) << k;
  EXPECT_DOUBLE_EQ(r.slices[0].spacingBetweenSlices, 2.5);

  // A slice that claims JPEG 2000 but holds other bytes: dcmdjpeg refuses it, and it is
  // reported, not filled with the previous slice.
  WriteBytes(dir_.File("series/IM4"), CtSlice(128, 400, 5.0, true, "1.2.840.10008.1.2.4.90"));
  scan.folder = dir_.File("series");
  r = ScanDicomSeries(scan);
  EXPECT_EQ(r.slices.size(), 3u);
  ASSERT_EQ(r.failures.size(), 1u);
  EXPECT_EQ(r.failures[0].rfind("IM4: ", 0), 0u) << r.failures[0];

  // No tool: the scan ends at the first compressed slice with an empty series.
  scan.toolPath.clear();
  r = ScanDicomSeries(scan);
  EXPECT_TRUE(r.toolMissing);
  EXPECT_TRUE(r.slices.empty());
  // Nothing of the runs is left in the work folder.
  for (const auto& e : fs::directory_iterator(dir_.path()))
    EXPECT_EQ(e.path().filename().string().rfind("tomsel-", 0), std::string::npos);
}

TEST_F(Compressed, AHungToolIsEndedAtItsTimeLimit) {
  const std::string hang = dir_.File("dcmdjpeg");
  WriteText(hang, "#!/bin/sh\nexec sleep 30\n");
  fs::permissions(hang, fs::perms::owner_all);
  std::string reason;
  EXPECT_FALSE(DecompressSlice(hang, dir_.File("in"), dir_.File("out"), 200, reason));
  EXPECT_NE(reason.find("did not end within 200 ms"), std::string::npos) << reason;
  EXPECT_EQ(FindDecompressTool(dir_.path()), hang);
}

TEST_F(Compressed, ARefusedSliceIsNamedWithTheToolsOwnMessage) {
  const std::string tool = dir_.File("dcmdjpeg");
  WriteText(tool, "#!/bin/sh\necho 'E: cannot decode' >&2\necho 'E: second line' >&2\necho progress\nexit 1\n");
  fs::permissions(tool, fs::perms::owner_all);
  std::string reason;
  EXPECT_FALSE(DecompressSlice(tool, dir_.File("in"), dir_.File("out"), 5000, reason));
  EXPECT_EQ(reason, "dcmdjpeg failed (exit status 1): E: cannot decode E: second line");
  EXPECT_FALSE(fs::exists(dir_.File("out.err")));  // nothing of the tool's is left
}

}  // namespace
}  // namespace volmira::tomsel
