// Runs of the median filter on files as the viewer keeps them: raw and kdz data with their
// MetaImage headers, the output names, the header line, STOP and damaged input.
#include "plugins/quietra/median_run.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "controls/process_values.h"
#include "platform/files_testing.h"
#include "plugins/quietra/median_filters.h"
#include "viewer/data/kdz_codec.h"
#include "viewer/data/load_reporter.h"
#include "viewer/data/raw_volume_file.h"

namespace volmira::quietra {
namespace {

namespace fs = std::filesystem;

// Says yes to a stop after a set number of questions: with stopAfter = 3 the first three calls
// answer false and the fourth true. A negative value skips the counting altogether.
class StoppingReporter : public RecordingReporter {
 public:
  int stopAfter = -1;  // StopRequested calls before it says yes; -1 never
  bool StopRequested() override { return stopAfter >= 0 && calls++ >= stopAfter; }
  int calls = 0;
};

// Gives each test an emptied folder and the same 17 x 9 x 6 volume, from a fixed seed. The helpers
// write it as a data set, compute the expected result and read back what a run wrote.
class MedianRun : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = temp_.path();
    // Anything left in the folder would upset the tests that compare file counts, so it is cleared
    // before use as well as after.
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    std::mt19937 random(7);
    volume_.resize(size_t(kW) * kH * kD);
    for (auto& v : volume_) v = uint16_t(random() % 5000);
  }
  void TearDown() override { fs::remove_all(folder_); }

  // The extension picks the form of the data. The header takes the same stem, so scan_797.raw and
  // scan_797.kdz share scan_797.mhd, and the later call rewrites it.
  std::string WriteData(const std::string& name, bool withDescription = false) {
    const std::string path = (folder_ / name).string();
    if (path.ends_with(".kdz")) {
      KdzCodec codec;
      SilentReporter silent;
      EXPECT_TRUE(codec.WriteVolume(path, volume_.data(), 0, kW, kH, kD, 1000, 0, silent));
    } else {
      // The stream is a temporary that closes at the end of the statement, so the file is complete
      // before a run opens it.
      std::ofstream(path, std::ios::binary)
          .write(reinterpret_cast<const char*>(volume_.data()), std::streamsize(volume_.size() * 2));
    }
    // Cutting four characters relies on an extension of a dot and three letters, as in .raw and
    // .kdz.
    std::ofstream header(path.substr(0, path.size() - 4) + ".mhd");
    header << "ObjectType = Image\nDimSize = " << kW << " " << kH << " " << kD
           << "\nElementType = MET_USHORT\n";
    if (withDescription) header << "qimDescription2 = Original\n";
    header << "qimVoxelSize = 0.125\n";
    return path;
  }
  // signedValues stays false, in line with the MET_USHORT header and with the pipeline in
  // Expected.
  MedianRunSettings Settings(const std::string& path, bool highSpeed) {
    MedianRunSettings s;
    s.dataPath = path;
    s.width = kW;
    s.height = kH;
    s.depth = kD;
    s.highSpeed = highSpeed;
    s.workers = 3;
    return s;
  }
  // The values a run should write, made in memory by the slice pipeline on one worker. A
  // difference then points to the reading, writing or splitting of the run, as the pipeline has
  // its own tests against a reference.
  std::vector<uint16_t> Expected(bool highSpeed) {
    MedianPipeline pipeline(kW, kH, highSpeed, false, 1);
    std::vector<uint16_t> out;
    const size_t n = size_t(kW) * kH;
    for (int k = 0; k < kD; ++k) {
      std::copy_n(volume_.begin() + k * n, n, pipeline.NextInput());
      if (const uint16_t* s = pipeline.Push()) out.insert(out.end(), s, s + n);
    }
    const uint16_t* last = pipeline.Finish();
    out.insert(out.end(), last, last + n);
    return out;
  }
  // Reads raw and kdz results through the same call, so the two kinds can be compared value by
  // value.
  static std::vector<uint16_t> ReadOutput(const std::string& path) {
    std::vector<uint16_t> v(size_t(kW) * kH * kD);
    SilentReporter silent;
    EXPECT_TRUE(RawVolumeFile::ReadVolume(path, v.data(), kW, kH, kD, silent)) << path;
    return v;
  }
  // A file that cannot be opened gives an empty string, so a search for a header line then fails.
  static std::string Text(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Counts all entries directly in the folder, so a temporary left there shows up as well as an
  // output.
  size_t FileCount() { return size_t(std::distance(fs::directory_iterator(folder_), {})); }

  static constexpr int kW = 17, kH = 9, kD = 6;
  platform::ScopedTempFolder temp_{"quietra_run"};
  fs::path folder_;
  std::vector<uint16_t> volume_;
};

TEST_F(MedianRun, NamesTheOutputsAfterTheDataWithTheWavelengthLast) {
  // Only the names are worked out here; none of these paths has to exist.
  EXPECT_EQ(MedianOutputBase("/d/scan_797.raw", false), "/d/scan_mf_797");
  EXPECT_EQ(MedianOutputBase("/d/scan_797.raw", true), "/d/scan_hsmf_797");
  EXPECT_EQ(MedianOutputBase("/d/scan_1000.raw", false), "/d/scan_1000_mf");
  // Without the "_" the digits are part of the name, so two data sets never share a result.
  EXPECT_EQ(MedianOutputBase("/d/scan1797.raw", false), "/d/scan1797_mf");
  EXPECT_EQ(MedianOutputBase("/d/scan.kdz", true), "/d/scan_hsmf");
}

TEST_F(MedianRun, RawAndKdzRunsWriteTheFilteredVolumeAndItsHeader) {
  for (bool highSpeed : {false, true}) {
    SCOPED_TRACE(highSpeed);
    RecordingReporter reporter;
    std::vector<unsigned> progress;
    // highSpeed also decides whether the header starts with a description: the first pass must add
    // the line, the second must replace "Original".
    const std::string raw = WriteData("scan_797.raw", highSpeed);
    const MedianRunResult r = RunMedianFilter(Settings(raw, highSpeed), reporter,
                                              [&](unsigned p) { progress.push_back(p); });
    ASSERT_EQ(r.outcome, MedianOutcome::Completed) << reporter.lastEnglish;
    const std::string base = (folder_ / (highSpeed ? "scan_hsmf_797" : "scan_mf_797")).string();
    EXPECT_EQ(r.volumePath, base + ".raw");
    EXPECT_EQ(ReadOutput(r.volumePath), Expected(highSpeed));
    const std::string header = Text(base + ".mhd");
    EXPECT_NE(header.find("DimSize = 17 9 6"), std::string::npos);
    EXPECT_NE(header.find(std::string("qimDescription2 = ") + MedianDescription(highSpeed)),
              std::string::npos);
    EXPECT_EQ(header.find("Original"), std::string::npos);  // replaced in place
    // The first report is 0 * 100 / 6 + 1 = 1 and the last 5 * 100 / 6 + 1 = 84; there is one per
    // slice, and 100 is not reached.
    EXPECT_EQ(progress.front(), 1u);
    EXPECT_EQ(progress.size(), size_t(kD));

    const std::string kdz = WriteData("scan_797.kdz", highSpeed);
    const MedianRunResult k = RunMedianFilter(Settings(kdz, highSpeed), reporter);
    ASSERT_EQ(k.outcome, MedianOutcome::Completed) << reporter.lastJapanese;
    EXPECT_EQ(k.volumePath, base + ".kdz");
    // The raw result was checked against Expected above, so equality with it proves the kdz result
    // too.
    EXPECT_EQ(ReadOutput(k.volumePath), ReadOutput(r.volumePath));
    KdzCodec codec;
    SilentReporter silent;
    ASSERT_TRUE(codec.Open(k.volumePath, kW, kH, kD, silent));
    // The result carries the same scale, 1000, that WriteData gave the source.
    EXPECT_EQ(codec.header().scale, 1000);
    EXPECT_EQ(codec.header().offset, 0);
    EXPECT_EQ(codec.header().signedFlag, 0);
  }
  // The full line must begin where the key last occurs, so no second description follows it, even
  // though the raw and the kdz run both wrote this header.
  EXPECT_EQ(Text((folder_ / "scan_mf_797.mhd").string()).find("qimDescription2 = Median Filtered"),
            Text((folder_ / "scan_mf_797.mhd").string()).rfind("qimDescription2"));
}

// Slices of 1 MiB on eight workers: their bands' rows are read and written at their places in
// the raw files (kdz slice by slice); both give the slice pipeline's values.
TEST_F(MedianRun, ALargeVolumeOnEightWorkersGivesTheSlicePipelinesValues) {
  constexpr int w = 1024, h = 512, d = 11;
  std::mt19937 random(11);
  std::vector<uint16_t> volume(size_t(w) * h * d);
  for (auto& v : volume) v = uint16_t(random() % 4096);
  MedianPipeline pipeline(w, h, false, false, 1);
  std::vector<uint16_t> expected;
  const size_t n = size_t(w) * h;
  for (int k = 0; k < d; ++k) {
    // One expected volume serves both runs below, as raw and kdz hold the same values.
    std::copy_n(volume.begin() + ptrdiff_t(k * n), n, pipeline.NextInput());
    if (const uint16_t* s = pipeline.Push()) expected.insert(expected.end(), s, s + n);
  }
  const uint16_t* last = pipeline.Finish();
  expected.insert(expected.end(), last, last + n);
  const std::string raw = (folder_ / "big_797.raw").string(), kdz = (folder_ / "big_797.kdz").string();
  // No .mhd is written for this data, so the runs also take the path where the result's header
  // gets its size from the settings.
  std::ofstream(raw, std::ios::binary)
      .write(reinterpret_cast<const char*>(volume.data()), std::streamsize(volume.size() * 2));
  KdzCodec codec;
  SilentReporter silent;
  ASSERT_TRUE(codec.WriteVolume(kdz, volume.data(), 0, w, h, d, 1000, 0, silent));
  for (const std::string& data : {raw, kdz}) {
    SCOPED_TRACE(data);
    MedianRunSettings s;
    s.dataPath = data;
    s.width = w, s.height = h, s.depth = d;
    s.workers = 8;
    RecordingReporter reporter;
    std::vector<unsigned> progress;
    const MedianRunResult r = RunMedianFilter(s, reporter, [&](unsigned p) { progress.push_back(p); });
    ASSERT_EQ(r.outcome, MedianOutcome::Completed) << reporter.lastEnglish;
    std::vector<uint16_t> out(volume.size());
    ASSERT_TRUE(RawVolumeFile::ReadVolume(r.volumePath, out.data(), w, h, d, silent));
    EXPECT_EQ(out, expected);
    ASSERT_EQ(progress.size(), size_t(d));
    // Integer division sets the steps: for 11 slices the reports run 1, 10, 19 and so on up to 91.
    // Comparing them by index also proves that they came in slice order.
    for (int k = 0; k < d; ++k) EXPECT_EQ(progress[size_t(k)], unsigned(k * 100 / d + 1));
  }
}

TEST_F(MedianRun, ARawFileCutShortDuringTheRunIsShownOnceAndLeavesNothing) {
  for (int workers : {1, 3}) {
    SCOPED_TRACE(workers);
    // Writes the data anew for each worker count, since the pass before left the file at 100
    // bytes.
    const std::string data = WriteData("scan_797.raw");
    const size_t before = FileCount();
    RecordingReporter reporter;
    MedianRunSettings s = Settings(data, false);
    s.workers = workers;
    // Another program shortens the file once the run has opened it.
    const MedianRunResult r = RunMedianFilter(s, reporter, [&](unsigned p) {
      // Only slice 0 reports 1 (slice 1 reports 17), and the report comes before that slice is
      // read. One slice takes 17 * 9 * 2 = 306 bytes, so 100 bytes do not even hold the first.
      if (p == 1) fs::resize_file(data, 100);
    });
    EXPECT_EQ(r.outcome, MedianOutcome::Failed);
    // Several workers may fail at once, but they only set a flag; the message is shown once, after
    // FilterVolume has returned.
    EXPECT_EQ(reporter.messageCount, 1);
    EXPECT_NE(reporter.lastEnglish.find("could not be read"), std::string::npos) << reporter.lastEnglish;
    EXPECT_EQ(FileCount(), before);
  }
}

TEST_F(MedianRun, StopLeavesNoOutputAndAnEarlierResultAsItWas) {
  for (const char* name : {"scan_797.raw", "scan_797.kdz"}) {
    SCOPED_TRACE(name);
    const std::string data = WriteData(name);
    StoppingReporter first;
    // Counted again for each kind, because the second pass finds the data and results of the first
    // still in the folder.
    const size_t before = FileCount();
    first.stopAfter = 3;
    EXPECT_EQ(RunMedianFilter(Settings(data, false), first).outcome, MedianOutcome::Cancelled);
    EXPECT_EQ(FileCount(), before);  // no volume, no header, no temporary

    RecordingReporter reporter;
    const MedianRunResult done = RunMedianFilter(Settings(data, false), reporter);
    ASSERT_EQ(done.outcome, MedianOutcome::Completed);
    // Keeps the earlier result's contents, since an unchanged file count alone would not reveal an
    // overwritten volume.
    const std::string kept = Text(done.volumePath);
    const size_t after = FileCount();
    StoppingReporter again;
    // This run would write to the same path as the finished one, and it is stopped after some
    // slices have been let through, with its output already created.
    again.stopAfter = 2;
    EXPECT_EQ(RunMedianFilter(Settings(data, false), again).outcome, MedianOutcome::Cancelled);
    EXPECT_EQ(Text(done.volumePath), kept);
    EXPECT_EQ(FileCount(), after);
  }
}

TEST_F(MedianRun, AShortVolumeOrAnUnknownSizeIsRefusedWithAMessageAndWritesNothing) {
  const std::string data = WriteData("scan.raw");
  // Takes off a single voxel, 1836 to 1834 bytes: the smallest shortage must be refused too.
  fs::resize_file(data, fs::file_size(data) - 2);
  const size_t before = FileCount();
  RecordingReporter reporter;
  EXPECT_EQ(RunMedianFilter(Settings(data, false), reporter).outcome, MedianOutcome::Failed);
  EXPECT_EQ(reporter.messageCount, 1);
  MedianRunSettings none = Settings(data, false);
  // One zero size makes the product zero, which is checked before the data is opened. The second
  // message is therefore about the size, although the file is still short.
  none.depth = 0;
  EXPECT_EQ(RunMedianFilter(none, reporter).outcome, MedianOutcome::Failed);
  EXPECT_EQ(reporter.messageCount, 2);
  EXPECT_NE(reporter.lastEnglish.find("size"), std::string::npos);
  // The count was taken before both runs, so it covers the two refusals together.
  EXPECT_EQ(FileCount(), before);
}

// A folder that cannot be written: the output's failure is said with its cause and path, and
// nothing is left.
TEST_F(MedianRun, AReadOnlyFolderIsSaidWithItsCauseAndPath) {
  const std::string data = WriteData("scan_797.raw");
  const size_t before = FileCount();
  // On a folder that stayed writable the run would simply succeed, so the test ends here if the
  // change did not take effect.
  ASSERT_TRUE(platform::MakeReadOnly(folder_.string(), true)) << "the folder could not be made read-only";
  RecordingReporter reporter;
  LanguageJa = 0;
  const MedianRunResult r = RunMedianFilter(Settings(data, false), reporter);
  // Made writable again before the checks: a failing ASSERT leaves the test at once, and TearDown
  // still has to delete the folder.
  platform::MakeReadOnly(folder_.string(), false);
  EXPECT_EQ(r.outcome, MedianOutcome::Failed);
  ASSERT_EQ(reporter.messageCount, 1);
  EXPECT_EQ(reporter.lastEnglish, "The output file cannot be created.\nThis place cannot be written to (read-only).\n" +
                                      (folder_ / "scan_mf_797.raw").string());
  EXPECT_EQ(FileCount(), before);
}

}  // namespace
}  // namespace volmira::quietra
