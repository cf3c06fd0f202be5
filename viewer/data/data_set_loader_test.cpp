#include "viewer/data/data_set_loader.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <random>
#include <vector>

#include "controls/paths.h"
#include "controls/text_format.h"
#include "platform/files_testing.h"
#include "tools/sample_data.h"
#include "viewer/data/differential.h"
#include "viewer/data/format_io.h"
#include "viewer/data/hemoglobin_table.h"
#include "viewer/data/kdz_codec.h"
#include "viewer/data/side_files.h"
#include "viewer/data/value_levels.h"

using namespace side_files;
namespace fs = std::filesystem;

namespace {

class TestHost : public LoadHost {
 public:
  void ShowMessage(const std::string& japanese, const std::string& english) override {
    messages.push_back(english);
    (void)japanese;
  }
  bool StopRequested() override { return stopAfterPumps >= 0 && pumps >= stopAfterPumps; }
  void Pump() override { ++pumps; }
  void ClearStop() override { stopAfterPumps = -1; }
  std::string DataFolder() const override { return dataFolder; }
  void ShowDebugLine(const std::string& text) override { debugLines.push_back(text); }
  void SetProgressColor(uint32_t rgb) override { progressColor = rgb; }
  // A colour of its own for every grey and difference.
  uint32_t ColorLookup(double grey, double difference) override {
    return uint32_t(grey) | uint32_t(int(difference) + 128) << 8;
  }
  uint32_t progressColor = 0;
  std::vector<std::string> messages;
  std::vector<std::string> debugLines;
  std::string dataFolder = ".";
  int pumps = 0;
  int stopAfterPumps = -1;
};

void WriteBytes(const std::string& path, const void* data, size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
}

std::string ReadTestBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<uint16_t> ReadU16(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<uint16_t> values(bytes.size() / 2);
  std::memcpy(values.data(), bytes.data(), values.size() * 2);
  return values;
}

void WriteRawSet(const std::string& base, uint32_t w, uint32_t h, uint32_t d,
                 const std::vector<uint16_t>& values, const char* type = "MET_USHORT") {
  WriteBytes(base + ".raw", values.data(), values.size() * 2);
  WriteSideFileLines(base + ".mhd", {"ObjectType = Image", "NDims = 3",
                                     volmira::FormatText("DimSize = %u %u %u", w, h, d),
                                     std::string("ElementType = ") + type,
                                     "qimVoxelSize = 0.250", "qimWaveLength = 797"});
}

class LoaderTest : public ::testing::Test {
 public:
  void SetUp() override {
    dir_ = temp_.path();
    host_.dataFolder = dir_ + "/cfg";
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string Path(const std::string& name) const { return dir_ + "/" + name; }
  DataSetLoader& Open(const std::string& path, int workers = 3) {
    loader_.workerCount = workers;
    loader_.data.dataPath = path;
    loader_.LoadDataSet(1);
    return loader_;
  }
  platform::ScopedTempFolder temp_{"loader"};
  std::string dir_;
  TestHost host_;
  DataSetLoader loader_{host_};
};

sample_data::Options SmallSample() {
  sample_data::Options o;
  o.width = 24, o.height = 20, o.depth = 12;
  return o;
}

TEST_F(LoaderTest, SampleRawAndKdzOpenWithTheirPartnerOnAnyWorkerCount) {
  const sample_data::Options o = SmallSample();
  std::string error;
  ASSERT_TRUE(sample_data::WriteSampleData(dir_, o, &error)) << error;
  const std::vector<uint16_t> p756 = sample_data::MakePhantom(o, 756);
  const std::vector<uint16_t> p797 = sample_data::MakePhantom(o, 797);
  std::vector<int8_t> reference;
  for (const char* name : {"scan_756.raw", "scan_756.kdz"}) {
    for (int workers : {1, 3, 8}) {
      TestHost host;
      DataSetLoader loader(host);
      loader.workerCount = workers;
      loader.data.dataPath = Path(name);
      loader.LoadDataSet(1);
      const VolumeDataSet& d = loader.data;
      ASSERT_EQ(d.voxelCount, uint64_t(o.width) * o.height * o.depth) << name;
      EXPECT_TRUE(host.messages.empty()) << name << ": " << host.messages.front();
      EXPECT_EQ(d.width, o.width);
      EXPECT_EQ(d.depth, o.depth);
      EXPECT_EQ(d.hasPartner, 1);
      EXPECT_EQ(d.waveLength, "756");
      EXPECT_DOUBLE_EQ(d.voxelSize, 0.125);
      EXPECT_DOUBLE_EQ(d.diffGainRatio, 12.5 / 10.0);
      EXPECT_EQ(std::memcmp(d.voxels.get(), p756.data(), p756.size() * 2), 0) << name;
      // Values beyond 32767 survive: the header says MET_USHORT.
      EXPECT_GT(*std::max_element(d.voxels.get(), d.voxels.get() + d.voxelCount), 20000);
      std::vector<int8_t> diff(d.diffPercent.get(), d.diffPercent.get() + d.voxelCount);
      for (size_t i = 0; i < diff.size(); i += 97) {
        const int a = static_cast<int>(p756[i] * 1.25);
        const int expected = a == 0 ? 0 : std::clamp(static_cast<int>((p797[i] - a) * 100.0 / a + 0.5), -100, 100);
        ASSERT_EQ(diff[i], expected) << name << " voxel " << i;
      }
      if (reference.empty()) reference = diff;
      EXPECT_EQ(diff, reference) << name << " with " << workers << " workers";
      EXPECT_EQ(loader.render.width, static_cast<int>(o.width));
      EXPECT_EQ(loader.render.mipImage, d.mipImage.get());
      EXPECT_TRUE(loader.lamps[LoadLamp::kDiff].enabled);
      EXPECT_EQ(host.progressColor, 0x008080FFu);  // RGB(255, 128, 128) as 0x00BBGGRR
    }
  }
  // The acquisition set opens as the acquisition system left it (no product keys yet), with
  // its partner wavelength.
  TestHost host;
  DataSetLoader loader(host);
  loader.data.dataPath = Path(sample_data::AcquisitionReconFolder() + "/volume_797.raw");
  loader.LoadDataSet(1);
  ASSERT_EQ(loader.data.voxelCount, uint64_t(o.width) * o.height * o.depth);
  EXPECT_TRUE(host.messages.empty());
  EXPECT_EQ(loader.data.hasPartner, 1);
  EXPECT_EQ(loader.data.signedVoxels, 0);
  EXPECT_EQ(std::memcmp(loader.data.voxels.get(), p797.data(), p797.size() * 2), 0);
}

TEST_F(LoaderTest, SliceBySlicePartnerOfRawAndKdz) {
  const sample_data::Options o = SmallSample();
  std::string error;
  ASSERT_TRUE(sample_data::WriteSampleData(dir_, o, &error)) << error;
  const std::vector<uint16_t> p756 = sample_data::MakePhantom(o, 756);
  const std::vector<uint16_t> p797 = sample_data::MakePhantom(o, 797);
  for (const char* name : {"scan_756.raw", "scan_756.kdz"}) {
    Open(Path(name));
    ASSERT_EQ(loader_.data.hasPartner, 1);
    std::fill(loader_.data.diffPercent.get(), loader_.data.diffPercent.get() + p756.size(), int8_t{77});
    ASSERT_EQ(loader_.ReadPartnerVolumeBySlice(), 1) << name;
    for (size_t i = 0; i < p756.size(); ++i) {
      const int a = static_cast<int>(p756[i] * 1.25);
      const int expected = a > 0 ? std::clamp((p797[i] - a) * 100 / a, -100, 100) : 77;
      ASSERT_EQ(loader_.data.diffPercent[i], expected) << name << " " << i;
    }
  }
  // A partner that breaks off clears the partner flag.
  Open(Path("scan_756.kdz"));
  ASSERT_EQ(loader_.data.hasPartner, 1);
  fs::resize_file(Path("scan_797.kdz"), fs::file_size(Path("scan_797.kdz")) / 2);
  host_.messages.clear();
  EXPECT_EQ(loader_.ReadPartnerVolumeBySlice(), 0);
  EXPECT_EQ(loader_.data.hasPartner, 0);
  EXPECT_EQ(host_.messages.size(), 1u);
}

TEST_F(LoaderTest, DifferentialCasesOfBothPaths) {
  struct Case {
    uint16_t primary, partner;
    int whole, slice;  // slice: -128 = left alone
  };
  const Case cases[] = {{0, 500, 0, -128}, {1000, 1500, 50, 50}, {3, 2, -32, -33}, {100, 300, 100, 100}};
  for (const Case& c : cases) {
    int8_t whole = -128, slice = -128;
    MakeDifferential(&c.primary, &c.partner, &whole, 1, 1, 1, 1.0, 1, nullptr);
    MakeSliceDifferential(&c.primary, &c.partner, &slice, 1, 1, 1.0, 1);
    EXPECT_EQ(whole, c.whole) << c.primary << " " << c.partner;
    EXPECT_EQ(slice, c.slice) << c.primary << " " << c.partner;
  }
  // Ratios from damaged energies (a header may say 0.01 and 30 mJ, or "inf"): the weighted
  // primary does not overflow, and both paths still give a difference.
  struct RatioCase {
    double ratio;
    uint16_t primary;
    int whole, slice;
  };
  const double inf = std::numeric_limits<double>::infinity();
  for (const RatioCase& c : {RatioCase{3000, 10000, -99, -99}, RatioCase{inf, 10000, -99, -99},
                             RatioCase{inf, 0, 0, -128}}) {
    const uint16_t partner = 500;
    int8_t whole = -128, slice = -128;
    MakeDifferential(&c.primary, &partner, &whole, 1, 1, 1, c.ratio, 1, nullptr);
    MakeSliceDifferential(&c.primary, &partner, &slice, 1, 1, c.ratio, 1);
    EXPECT_EQ(whole, c.whole) << c.ratio << " " << c.primary;
    EXPECT_EQ(slice, c.slice) << c.ratio << " " << c.primary;
  }
  // The debug voxel (slice 82, row 883, column 407) is found by its slice in the volume
  // when the workers get a batch; its values come back to the caller, not from a worker.
  const uint32_t w = 408, h = 884;
  std::vector<uint16_t> primary(w * h * 5, 1000), partner(w * h * 5, 3000);
  partner[2 * w * h + 883 * w + 407] = 1500;
  std::vector<int8_t> diff(primary.size());
  DiffDebugSample sample;
  MakeDifferential(primary.data(), partner.data(), diff.data(), w, h, 5, 1.0, 3, &sample, 80);
  EXPECT_TRUE(sample.present);
  EXPECT_EQ(sample.partner, 1500);
  EXPECT_EQ(sample.clamped, 50);
  EXPECT_EQ(sample.raw, 50);
  DiffDebugSample none;
  MakeDifferential(primary.data(), partner.data(), diff.data(), w, h, 5, 1.0, 3, &none, 0);
  EXPECT_FALSE(none.present);
  // One slice at a time on the calling thread, as the slice reader makes them: the debug
  // voxel is slice 82's; a partner value above the limit reads as 0, in the debug line too.
  partner[883 * w + 407] = 40000;
  for (uint16_t limit : {uint16_t(65535), uint16_t(32768)}) {
    DiffDebugSample one;
    MakeDifferential(primary.data(), partner.data(), diff.data(), w, h, 1, 1.0, 1, &one, 82, limit);
    ASSERT_TRUE(one.present);
    EXPECT_EQ(one.partner, limit == 65535 ? 40000 : 0);
    EXPECT_EQ(one.clamped, limit == 65535 ? 100 : -99);
    EXPECT_EQ(diff[883 * w + 407], one.clamped);
    EXPECT_EQ(diff[0], 100);  // 3000 against 1000
  }
  const std::pair<uint32_t, uint32_t> bands[] = {{0, 2}, {2, 4}, {4, 6}, {6, 10}};
  for (int k = 0; k < 4; ++k) EXPECT_EQ(WorkerBand(k, 4, 10), bands[k]);
}

TEST_F(LoaderTest, DifferentialMatchesTheRuleForAnyValuesAndWorkers) {
  // 64 slices of 64 x 64 pseudo-random pairs, zeros and extremes included.
  const uint32_t w = 64, h = 64, d = 64;
  std::vector<uint16_t> p(w * h * d), s(p.size());
  uint32_t state = 7;
  for (size_t i = 0; i < p.size(); ++i) {
    state = state * 1664525u + 1013904223u;
    p[i] = i % 17 == 0 ? 0 : i % 23 == 0 ? 65535 : static_cast<uint16_t>(state >> (state % 2 ? 16 : 22));
    state = state * 1664525u + 1013904223u;
    s[i] = i % 29 == 0 ? 0 : static_cast<uint16_t>(state >> (state % 2 ? 16 : 21));
  }
  for (double ratio : {1.0, 1.25, 0.8}) {
    std::vector<int8_t> first;
    for (int workers : {1, 3, 8}) {
      std::vector<int8_t> diff(p.size(), 99);
      MakeDifferential(p.data(), s.data(), diff.data(), w, h, d, ratio, workers, nullptr);
      if (first.empty()) {
        first = diff;
        for (size_t i = 0; i < p.size(); ++i) {
          const int a = ratio == 1.0 ? p[i] : static_cast<int>(p[i] * ratio);
          const int e = a == 0 ? 0 : std::clamp(static_cast<int>((s[i] - a) * 100.0 / a + 0.5), -100, 100);
          ASSERT_EQ(diff[i], e) << "ratio " << ratio << " p " << p[i] << " s " << s[i];
        }
      }
      EXPECT_EQ(diff, first) << ratio << " " << workers;
    }
  }
}

// A signed pair with differing energies, large enough that the partner's slices wrap round
// the reader's ring several times and that threads follow the reader: the voxels are cleared
// of signed values, every difference is the rule's and the value levels are those of the
// voxels, on any worker count. A stop during the read empties the slices not read and drops
// the partner with one message.
TEST_F(LoaderTest, LargeSignedPairReadSliceBySliceGivesTheRuleOnAnyWorkerCount) {
  const uint32_t w = 96, h = 80, d = 500;  // slices of 15 KiB round a ring of about 2 MiB
  const size_t n = size_t(w) * h * d;
  std::vector<uint16_t> primary(n), partner(n);
  std::mt19937 random(5);
  for (size_t i = 0; i < n; ++i) {
    const uint32_t r = random();
    primary[i] = uint16_t(r % 50 == 0 ? 32768 + r % 30000 : r % 97 == 0 ? 0 : 500 + r % 4000);
    partner[i] = uint16_t(r % 43 == 0 ? 32768 + (r >> 8) % 3 : (r >> 12) % 6000);
  }
  auto write = [&](const char* name, const std::vector<uint16_t>& values, const char* energy) {
    WriteBytes(Path(name) + ".raw", values.data(), values.size() * 2);
    WriteSideFileLines(Path(name) + ".mhd", {"ObjectType = Image", "NDims = 3",
                                             volmira::FormatText("DimSize = %u %u %u", w, h, d),
                                             "ElementType = MET_SHORT", "qimWaveLength = 756",
                                             std::string("qimWaveEnergy = ") + energy});
  };
  write("pair_756", primary, "10.0");
  write("pair_797", partner, "12.5");
  std::vector<uint16_t> cleared = primary;
  for (auto& v : cleared) v = v > 32767 ? 0 : v;
  uint16_t levels[5];
  ComputeValuePercentiles(cleared.data(), w, h, d, levels);
  for (int workers : {1, 3, 8}) {
    host_.messages.clear();
    Open(Path("pair_756.raw"), workers);
    const VolumeDataSet& data = loader_.data;
    ASSERT_EQ(data.voxelCount, n);
    ASSERT_EQ(data.hasPartner, 1) << workers;
    EXPECT_TRUE(host_.messages.empty());
    EXPECT_DOUBLE_EQ(data.diffGainRatio, 1.25);
    ASSERT_EQ(std::memcmp(data.voxels.get(), cleared.data(), n * 2), 0) << workers;
    for (size_t i = 0; i < n; ++i) {
      const int a = static_cast<int>(cleared[i] * 1.25);
      const int s = partner[i] > 32768 ? 0 : partner[i];
      const int expected = a == 0 ? 0 : std::clamp(static_cast<int>((s - a) * 100.0 / a + 0.5), -100, 100);
      ASSERT_EQ(data.diffPercent[i], expected) << workers << " workers, voxel " << i;
    }
    EXPECT_EQ(std::vector<uint16_t>(data.valueLevels.begin(), data.valueLevels.end()),
              std::vector<uint16_t>(levels, levels + 5)) << workers;
  }
  host_.messages.clear();
  host_.pumps = 0;
  host_.stopAfterPumps = 60;  // within the slices
  Open(Path("pair_756.raw"), 4);
  ASSERT_EQ(loader_.data.voxelCount, n);
  EXPECT_EQ(loader_.data.hasPartner, 0);
  EXPECT_FALSE(loader_.lamps[LoadLamp::kDiff].enabled);
  ASSERT_EQ(host_.messages.size(), 1u);
  EXPECT_NE(host_.messages[0].find("Reading stopped at slice"), std::string::npos) << host_.messages[0];
  const uint32_t stopped = std::stoul(host_.messages[0].substr(std::string("Reading stopped at slice ").size()));
  ASSERT_GT(stopped, 0u);
  ASSERT_LT(stopped, d);
  const size_t read = size_t(stopped) * w * h;
  EXPECT_EQ(std::memcmp(loader_.data.voxels.get(), cleared.data(), read * 2), 0);
  EXPECT_TRUE(std::all_of(loader_.data.voxels.get() + read, loader_.data.voxels.get() + n,
                          [](uint16_t v) { return v == 0; }));
}

TEST_F(LoaderTest, PartnerPairingRules) {
  struct Case {
    const char* data;
    std::vector<const char*> beside;
    const char* partner;  // "" = none
    int own, other;       // wavelengths of the extinction pairs
  };
  const Case cases[] = {
      {"data_756.raw", {"data_797.raw"}, "data_797.raw", 756, 797},
      {"data_756.kdz", {"data_797.raw"}, "", 756, 797},
      {"data_797.raw", {"data_835.raw", "data_756.kdz"}, "", 797, 756},
      {"scan.raw", {"scan_2.raw"}, "scan_2.raw", 797, 756},
      {"scan_2.raw", {"scan.raw"}, "scan.raw", 756, 797},
  };
  const HemoglobinTable& table = SharedHemoglobinTable();
  for (const Case& c : cases) {
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    for (const char* name : c.beside) WriteBytes(Path(name), "", 0);
    WriteBytes(Path(c.data), "", 0);
    loader_.data.dataPath = Path(c.data);
    const std::string partner = loader_.FindPartnerWavelengthFile();
    EXPECT_EQ(partner, *c.partner ? Path(c.partner) : std::string()) << c.data;
    EXPECT_EQ(loader_.data.extinction[0], table[c.own].deoxy) << c.data;
    EXPECT_EQ(loader_.data.extinction[3], table[c.other].oxy) << c.data;
  }
}

// A zvol container of two float waves with its profile.
void WriteZvol(const std::string& path, const char* magic, uint32_t w, uint32_t h, uint32_t d,
               const std::vector<float>& wave1, const std::vector<float>& wave2) {
  std::vector<uint8_t> bytes(88, 0);
  auto put = [&](size_t at, int32_t v) { std::memcpy(bytes.data() + at, &v, 4); };
  put(0, 0), put(4, 24);
  std::memcpy(bytes.data() + 8, magic, std::strlen(magic) + 1);
  put(32, 1), put(36, 44), put(48, 2), put(52, w), put(56, h), put(60, d);
  const float size = 0.2f;
  std::memcpy(bytes.data() + 64, &size, 4);
  put(84, -1);
  for (const auto* wave : {&wave1, &wave2}) {
    const size_t at = bytes.size();
    bytes.resize(at + wave->size() * 4);
    std::memcpy(bytes.data() + at, wave->data(), wave->size() * 4);
  }
  WriteBytes(path, bytes.data(), bytes.size());
  WriteSideFileLines(volmira::GetPathWithoutExt(path) + ".json",
                     {"{", "  \"profileVersion\": \"1\",", "  \"reconstruction\": {",
                      "    \"zRangeLower\": 1.0,", "    \"zRangeUpper\": 3.0", "  },",
                      "  \"scan\": {", "    \"laserWavelength\": \"756/797\",", "    \"x\": [",
                      "      {", "        \"mean\": 10.0", "      },", "      {",
                      "        \"mean\": 10.0", "      }", "    ]", "  },", "  \"series\": {",
                      "    \"seriesDescription\": \"zv\"", "  }", "}"});
}

TEST_F(LoaderTest, ZvolOpensBothWavesOnAnyWorkerCount) {
  std::vector<float> first = {70000.0f, -3.5f, 12.9f, 1000, 100, 0, 3, 1000};
  std::vector<float> second = {10, 10, 10, 1500, 300, 500, 2, 1000};
  WriteZvol(Path("scan1.zvol"), "ZEMBRIKVOL", 2, 2, 2, first, second);
  WriteBytes(Path("scan1.mask"), "\x01\x00\x01\x00\x01\x00\x01\x00", 8);
  WriteBytes(Path("scan1.trim"), "\x01\x01\x01\x01\x01\x01\x01\x01", 8);
  std::vector<int8_t> reference;
  for (int workers : {1, 3, 8}) {
    Open(Path("scan1.zvol"), workers);
    const VolumeDataSet& d = loader_.data;
    ASSERT_EQ(d.voxelCount, 8u);
    EXPECT_TRUE(host_.messages.empty());
    EXPECT_EQ(d.hasPartner, 1);
    const uint16_t expected[8] = {65535, 0, 12, 1000, 100, 0, 3, 1000};
    EXPECT_EQ(std::memcmp(d.voxels.get(), expected, 16), 0);
    EXPECT_EQ(d.diffPercent[3], 50);
    EXPECT_EQ(d.diffPercent[4], 100);
    EXPECT_EQ(d.diffPercent[6], -33);  // the slice path truncates
    EXPECT_DOUBLE_EQ(d.depthTop, 1.0);
    EXPECT_EQ(d.waveLength, "756/797");
    // No mask is read for zvol data, and the trim file beside it is left alone.
    EXPECT_EQ(d.surfaceMap[0], 0);
    EXPECT_TRUE(SideFileExists(Path("scan1.trim")));
    EXPECT_EQ(d.trimMask[0], 0);
    std::vector<int8_t> diff(d.diffPercent.get(), d.diffPercent.get() + 8);
    diff[0] = diff[1] = diff[2] = diff[5] = 0;  // bytes the slice path leaves alone
    if (reference.empty()) reference = diff;
    EXPECT_EQ(diff, reference);
  }
}

// A volume container opened after a set with segments: its labels are all zero, so the segment
// statistics are computed again rather than left showing the set before, and the trim-to-segment
// lamps of that set go out.
TEST_F(LoaderTest, AZvolAfterASetWithSegmentsAsksForItsOwnStatistics) {
  WriteRawSet(Path("good"), 8, 8, 8, std::vector<uint16_t>(512, 5));
  Open(Path("good.raw"));
  ASSERT_EQ(loader_.data.voxelCount, 512u);
  loader_.redrawRequests = 0;
  for (LoadLamp lamp : {LoadLamp::kTrimToSegSave, LoadLamp::kTrimToSegAdd}) {
    loader_.lamps[lamp].on = true;
    loader_.lamps[lamp].enabled = true;
  }
  WriteZvol(Path("scan1.zvol"), "ZEMBRIKVOL", 2, 2, 2, std::vector<float>(8, 10), std::vector<float>(8, 10));
  Open(Path("scan1.zvol"));
  ASSERT_EQ(loader_.data.voxelCount, 8u);
  EXPECT_NE(loader_.redrawRequests & kRequestSegmentStats, 0u);
  for (LoadLamp lamp : {LoadLamp::kTrimToSegSave, LoadLamp::kTrimToSegAdd}) {
    EXPECT_FALSE(loader_.lamps[lamp].on);
    EXPECT_FALSE(loader_.lamps[lamp].enabled);
  }
}

// A DICOM file of explicit little-endian elements, 16 x 16 pixels, its frames at the end.
void WriteDicom(const std::string& path, uint16_t w, uint16_t h, uint32_t frames, uint16_t value,
                uint16_t bits = 16) {
  std::vector<uint8_t> bytes(132, 0);
  std::memcpy(bytes.data() + 128, "DICM", 4);
  auto element = [&](uint16_t g, uint16_t e, const char* vr, const std::string& v) {
    const size_t at = bytes.size();
    bytes.resize(at + 8 + v.size());
    std::memcpy(bytes.data() + at, &g, 2);
    std::memcpy(bytes.data() + at + 2, &e, 2);
    std::memcpy(bytes.data() + at + 4, vr, 2);
    const uint16_t len = static_cast<uint16_t>(v.size());
    std::memcpy(bytes.data() + at + 6, &len, 2);
    std::memcpy(bytes.data() + at + 8, v.data(), v.size());
  };
  auto us = [](uint16_t v) { return std::string(reinterpret_cast<const char*>(&v), 2); };
  element(0x0002, 0x0010, "UI", std::string("1.2.840.10008.1.2.1", 19) + '\0');
  element(0x0008, 0x0020, "DA", "20231115");
  element(0x0008, 0x0030, "TM", "141530");
  element(0x0028, 0x0010, "US", us(h));
  element(0x0028, 0x0011, "US", us(w));
  element(0x0028, 0x0030, "DS", "0.125\\0.125 ");
  element(0x0028, 0x0100, "US", us(bits));
  const size_t frame = size_t(w) * h * 2;
  bytes.resize(((bytes.size() + frame - 1) / frame) * frame, 0);
  const size_t header = bytes.size();
  bytes.resize(header + frames * frame);
  for (size_t i = header; i < bytes.size(); i += 2) std::memcpy(bytes.data() + i, &value, 2);
  WriteBytes(path, bytes.data(), bytes.size());
}

TEST_F(LoaderTest, DicomOpensWithItsPartner) {
  WriteDicom(Path("ct_756.dcm"), 16, 16, 70, 1000);
  WriteDicom(Path("ct_797.dcm"), 16, 16, 70, 1500);
  for (int workers : {1, 3, 8}) {
    Open(Path("ct_756.dcm"), workers);
    const VolumeDataSet& d = loader_.data;
    ASSERT_GT(d.voxelCount, 0u) << (host_.messages.empty() ? "" : host_.messages.back());
    EXPECT_EQ(d.width, 16u);
    EXPECT_EQ(d.depth, 70u + 1);  // the header's frame counts, as the depth rule says
    EXPECT_DOUBLE_EQ(d.voxelSize, 0.125);
    EXPECT_EQ(d.studyTime, "231115 141530");
    EXPECT_EQ(d.hasPartner, 1);
    EXPECT_EQ(d.voxels[d.voxelCount - 1], 1000);
    EXPECT_EQ(d.diffPercent[d.voxelCount - 1], 50);
  }
  // A partner of 8-bit pixels is no partner: the difference would be made of garbage.
  WriteDicom(Path("ct_797.dcm"), 16, 16, 70, 1500, 8);
  host_.messages.clear();
  Open(Path("ct_756.dcm"));
  ASSERT_GT(loader_.data.voxelCount, 0u);
  EXPECT_EQ(loader_.data.hasPartner, 0);
  ASSERT_EQ(host_.messages.size(), 1u);
  EXPECT_NE(host_.messages[0].find("ct_797.dcm"), std::string::npos) << host_.messages[0];
}

// A DICOM file as scanners write it: its voxels in a Pixel Data element (7FE0,0010), with
// what may come around it.
struct DicomLayout {
  uint16_t w = 16, h = 16;
  uint32_t frames = 70;            // frames of pixels written
  std::string numberOfFrames;      // (0028,0008) text; empty: no element
  size_t privateBytes = 0;         // an OB element before the pixels (a long header)
  int64_t lengthDelta = 0;         // the element's length against the bytes written
  bool undefinedLength = false;
  size_t paddingBytes = 0;         // a trailing padding element (FFFC,FFFC) after the pixels
  size_t cutBytes = 0;             // bytes cut off the end of the file
  uint16_t base = 1000;            // voxel i holds base + i % 500
};

void WriteScannerDicom(const std::string& path, const DicomLayout& l) {
  std::vector<uint8_t> bytes(132, 0);
  std::memcpy(bytes.data() + 128, "DICM", 4);
  auto put = [&](const void* p, size_t n) {
    bytes.insert(bytes.end(), static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + n);
  };
  auto head = [&](uint16_t g, uint16_t e, const char* vr) {
    put(&g, 2);
    put(&e, 2);
    put(vr, 2);
  };
  auto element = [&](uint16_t g, uint16_t e, const char* vr, const std::string& v) {
    head(g, e, vr);
    const uint16_t len = static_cast<uint16_t>(v.size());
    put(&len, 2);
    put(v.data(), v.size());
  };
  auto longHead = [&](uint16_t g, uint16_t e, const char* vr, uint32_t length) {
    head(g, e, vr);
    const uint16_t zero = 0;
    put(&zero, 2);
    put(&length, 4);
  };
  auto us = [](uint16_t v) { return std::string(reinterpret_cast<const char*>(&v), 2); };
  element(0x0002, 0x0010, "UI", std::string("1.2.840.10008.1.2.1", 19) + '\0');
  element(0x0008, 0x0020, "DA", "20231115");
  if (!l.numberOfFrames.empty()) element(0x0028, 0x0008, "IS", l.numberOfFrames);
  element(0x0028, 0x0010, "US", us(l.h));
  element(0x0028, 0x0011, "US", us(l.w));
  element(0x0028, 0x0100, "US", us(16));
  if (l.privateBytes > 0) {
    longHead(0x0029, 0x1080, "OB", static_cast<uint32_t>(l.privateBytes));
    bytes.resize(bytes.size() + l.privateBytes, 0xAB);
  }
  const uint64_t pixelBytes = uint64_t(l.w) * l.h * 2 * l.frames;
  longHead(0x7FE0, 0x0010, "OW",
           l.undefinedLength ? 0xFFFFFFFFu : static_cast<uint32_t>(int64_t(pixelBytes) + l.lengthDelta));
  for (uint64_t i = 0; i < pixelBytes / 2; ++i) {
    const uint16_t v = static_cast<uint16_t>(l.base + i % 500);
    put(&v, 2);
  }
  if (l.paddingBytes > 0) {
    longHead(0xFFFC, 0xFFFC, "OB", static_cast<uint32_t>(l.paddingBytes));
    bytes.resize(bytes.size() + l.paddingBytes, 0xEE);
  }
  bytes.resize(bytes.size() - l.cutBytes);
  WriteBytes(path, bytes.data(), bytes.size());
}

TEST_F(LoaderTest, TinyFilesThatAskForGigabytesOfImageAreRefused) {
  // A line of voxels has a projection image as wide as the line: 24 KB of raw or a 32 KiB
  // DICOM of 1 x 1 pixels would ask for gigabytes. Refused before anything is sized for them;
  // a single slice of a megapixel is still in proportion and opens.
  WriteRawSet(Path("good"), 8, 8, 8, std::vector<uint16_t>(512, 5));
  DicomLayout line;
  line.w = line.h = 1;
  line.frames = 16500;  // 33 KB: a DICOM file is at least 32 KiB
  line.numberOfFrames = "16500 ";
  WriteScannerDicom(Path("line.dcm"), line);
  WriteRawSet(Path("line"), 1, 1, 12000, std::vector<uint16_t>(12000, 1000));
  for (const char* name : {"line.raw", "line.dcm"}) {
    Open(Path("good.raw"));
    ASSERT_EQ(loader_.data.voxelCount, 512u);
    const size_t image = loader_.data.openImage;
    host_.messages.clear();
    Open(Path(name));
    EXPECT_EQ(loader_.data.voxelCount, 0u) << name;
    EXPECT_EQ(loader_.data.capacity, 513u) << name;  // nothing was sized for it
    EXPECT_EQ(loader_.data.openImage, image) << name;
    ASSERT_EQ(host_.messages.size(), 1u) << name;
    EXPECT_EQ(host_.messages[0].rfind("ERROR : Insufficient Memory\n(the volume 1 x 1 x ", 0), 0u) << host_.messages[0];
  }
  WriteRawSet(Path("slice"), 1000, 1000, 1, std::vector<uint16_t>(1000000, 7));
  host_.messages.clear();
  Open(Path("slice.raw"));
  EXPECT_EQ(loader_.data.voxelCount, 1000000u);
  EXPECT_TRUE(host_.messages.empty()) << host_.messages[0];
}

TEST_F(LoaderTest, DicomVoxelsComeFromThePixelDataElement) {
  struct Case {
    const char* name;
    DicomLayout layout;
    uint32_t depth;
  };
  DicomLayout padded;
  padded.numberOfFrames = "70";
  padded.paddingBytes = 302;
  DicomLayout longHeader;
  longHeader.numberOfFrames = "70 ";
  longHeader.privateBytes = 3000;  // the header is longer than a frame of 512 bytes
  DicomLayout beyond = longHeader;
  beyond.privateBytes = 20000;     // the pixels begin after the header's first 16 KiB
  DicomLayout single;
  single.w = single.h = 128;       // no Number of Frames: one frame
  single.frames = 1;
  const Case cases[] = {{"trailing padding", padded, 70},
                        {"header longer than a frame", longHeader, 70},
                        {"pixels beyond 16 KiB", beyond, 70},
                        {"one frame", single, 1}};
  for (const Case& c : cases) {
    WriteScannerDicom(Path("ct_756.dcm"), c.layout);
    DicomLayout partner = c.layout;
    partner.base = 1500;
    partner.privateBytes = c.layout.privateBytes + 6;  // laid out apart from the primary
    WriteScannerDicom(Path("ct_797.dcm"), partner);
    host_.messages.clear();
    Open(Path("ct_756.dcm"));
    const VolumeDataSet& d = loader_.data;
    ASSERT_EQ(d.depth, c.depth) << c.name << ": " << (host_.messages.empty() ? "" : host_.messages[0]);
    EXPECT_TRUE(host_.messages.empty()) << c.name << ": " << host_.messages[0];
    ASSERT_EQ(d.voxelCount, uint64_t(c.layout.w) * c.layout.h * c.depth);
    EXPECT_EQ(d.hasPartner, 1) << c.name;
    for (uint64_t i = 0; i < d.voxelCount; i += 37) {
      ASSERT_EQ(d.voxels[i], 1000 + i % 500) << c.name << " voxel " << i;
      const int a = d.voxels[i], s = 1500 + int(i % 500);
      ASSERT_EQ(d.diffPercent[i], std::clamp(int((s - a) * 100.0 / a + 0.5), -100, 100)) << c.name;
    }
  }
}

TEST_F(LoaderTest, BadInputsGiveTheirMessageAndNoDataSet) {
  struct Case {
    const char* name;
    std::function<std::string(LoaderTest&)> make;  // returns the data path
    const char* message;
  };
  auto rawSet = [](LoaderTest& t, const char* name) {
    WriteRawSet(t.Path(name), 4, 4, 4, std::vector<uint16_t>(64, 7));
    return t.Path(std::string(name) + ".raw");
  };
  // A 4 x 4 x 4 raw set with its kdz twin; the kdz path.
  auto kdzSet = [rawSet](LoaderTest& t, const char* name) {
    rawSet(t, name);
    KdzCodec codec(1);
    SilentReporter r;
    std::vector<uint16_t> v(64, 300);
    const std::string kdz = t.Path(std::string(name) + ".kdz");
    codec.WriteVolume(kdz, v.data(), 0, 4, 4, 4, 1000, 0, r);
    return kdz;
  };
  const Case cases[] = {
      {"raw without mhd",
       [&](LoaderTest& t) {
         rawSet(t, "a");
         fs::remove(t.Path("a.mhd"));
         return t.Path("a.raw");
       },
       "ERROR in ReadMhd()"},
      {"raw one byte too long",
       [&](LoaderTest& t) {
         WriteRawSet(t.Path("b"), 32, 32, 4, std::vector<uint16_t>(4096, 7));
         std::ofstream(t.Path("b.raw"), std::ios::app | std::ios::binary).put('x');
         return t.Path("b.raw");
       },
       "Data size error! 8193 : 8192 bytes"},  // equal in KiB: in bytes
      {"zvol with a bad magic number",
       [&](LoaderTest& t) {
         WriteZvol(t.Path("z.zvol"), "ZEMBRIKVOX", 2, 2, 2, std::vector<float>(8, 1), std::vector<float>(8, 1));
         return t.Path("z.zvol");
       },
       "Error in zvol-reading : Invalid magic number"},
      {"zvol of the wrong size",
       [&](LoaderTest& t) {
         WriteZvol(t.Path("y.zvol"), "ZEMBRIKVOL", 2, 2, 2, std::vector<float>(8, 1), std::vector<float>(7, 1));
         return t.Path("y.zvol");
       },
       "ファイルサイズが一致しません\n実サイズ：60 計算値：64"},
      // Damaged headers asking for more than any file holds are refused before memory is
      // sized for them (under ASan an allocation of that size would end the program).
      {"raw with DimSizes of 2^32 - 1",
       [&](LoaderTest& t) {
         WriteRawSet(t.Path("h"), 4294967295u, 4294967295u, 4294967295u, std::vector<uint16_t>(64, 1));
         return t.Path("h.raw");
       },
       "The volume is too large (4294967295 x 4294967295 x 4294967295)."},
      {"raw 65536 wide: the diagonal would wrap to 0",
       [&](LoaderTest& t) {
         WriteRawSet(t.Path("w"), 65536, 1, 1, std::vector<uint16_t>(65536, 1));
         return t.Path("w.raw");
       },
       "The volume is too large (65536 x 1 x 1)."},
      {"kdz under a header of 40000 x 40000 x 20000",
       [&](LoaderTest& t) {
         const std::string kdz = kdzSet(t, "k");
         WriteRawSet(t.Path("k"), 40000, 40000, 20000, {});
         return kdz;
       },
       "ボリュームサイズが一致しません."},
      {"zvol header of 30000^3",
       [&](LoaderTest& t) {
         WriteZvol(t.Path("x.zvol"), "ZEMBRIKVOL", 30000, 30000, 30000, std::vector<float>(8, 1), {1});
         return t.Path("x.zvol");
       },
       "ファイルサイズが一致しません\n実サイズ：36 計算値：216000000000000"},
  };
  std::vector<Case> all(std::begin(cases), std::end(cases));
  // DICOM pixel data that disagree with their frames are refused, not read shifted.
  auto dicom = [](const char* name, auto change, const char* message) {
    return Case{name,
                [change](LoaderTest& t) {
                  DicomLayout l;
                  l.numberOfFrames = "70";
                  change(l);
                  WriteScannerDicom(t.Path("bad.dcm"), l);
                  return t.Path("bad.dcm");
                },
                message};
  };
  all.push_back(dicom("dcm with a short Pixel Data", [](DicomLayout& l) { l.cutBytes = 1024; },
                      "ERROR in ReadDicomInfo() : the pixel data are cut off (34816 of 35840 bytes in the file)"));
  all.push_back(dicom("dcm whose frames disagree with its pixels",
                      [](DicomLayout& l) { l.numberOfFrames = "71"; },
                      "ERROR in ReadDicomInfo() : the pixel data hold 35840 bytes, 71 frames of 16 x 16 pixels need 36352"));
  all.push_back(dicom("dcm whose element is longer than its frames",
                      [](DicomLayout& l) { l.lengthDelta = 512; l.paddingBytes = 600; },
                      "ERROR in ReadDicomInfo() : the pixel data hold 36352 bytes, 70 frames of 16 x 16 pixels need 35840"));
  all.push_back(dicom("dcm with an undefined Pixel Data length",
                      [](DicomLayout& l) { l.undefinedLength = true; },
                      "ERROR in ReadDicomInfo() : the pixel data have an undefined length"));
  all.push_back({"kdz with a damaged slice", [kdzSet](LoaderTest& t) {
                   const std::string kdz = kdzSet(t, "s");
                   // Slice 0 is 16 two-byte codes from byte 80: its last becomes a cut
                   // three-byte code.
                   std::fstream f(kdz, std::ios::in | std::ios::out | std::ios::binary);
                   f.seekp(80 + 30);
                   f.put(char(255));
                   return kdz;
                 },
                 "壊れたスライスがあります (1 枚, 最初はスライス 0). ファイルが壊れているため開きませんでした."});
  // Headers whose buffers would exceed any machine's memory: a thin volume's diagonal
  // squared, and a small kdz claiming a slice of 65535 x 65535.
  all.push_back({"raw 1 x 65535 x 1",
                 [](LoaderTest& t) {
                   WriteRawSet(t.Path("thin"), 1, 65535, 1, std::vector<uint16_t>(65535, 1));
                   return t.Path("thin.raw");
                 },
                 "ERROR : Insufficient Memory\n(the volume 1 x 65535 x 1 needs 85.9 GB"});
  all.push_back({"kdz claiming 40000 x 40000 x 1",
                 [](LoaderTest& t) {
                   KdzCodec codec(1);
                   SilentReporter r;
                   std::vector<uint16_t> v(4, 0);
                   codec.WriteVolume(t.Path("big.kdz"), v.data(), 0, 2, 2, 1, 1000, 0, r);
                   std::fstream f(t.Path("big.kdz"), std::ios::in | std::ios::out | std::ios::binary);
                   const uint16_t side = 40000;
                   f.seekp(24);
                   f.write(reinterpret_cast<const char*>(&side), 2);
                   f.write(reinterpret_cast<const char*>(&side), 2);
                   f.close();
                   WriteRawSet(t.Path("big"), 40000, 40000, 1, {});
                   return t.Path("big.kdz");
                 },
                 "ERROR : Insufficient Memory\n(the volume 40000 x 40000 x 1 needs"});
  // A kdz cut in its header, its slice table and its slices.
  for (int cut : {30, 60, -20, -1}) {
    all.push_back({"kdz cut", [cut, kdzSet](LoaderTest& t) {
                     const std::string kdz = kdzSet(t, "q");
                     const auto size = fs::file_size(kdz);
                     fs::resize_file(kdz, cut < 0 ? size + cut : uintmax_t(cut));
                     return kdz;
                   },
                   "KDZファイルが途中で切れています."});
  }
  for (const Case& c : all) {
    // A good data set first, so that a failure must not leave it half in place.
    WriteRawSet(Path("good"), 8, 8, 8, std::vector<uint16_t>(512, 5));
    Open(Path("good.raw"));
    ASSERT_EQ(loader_.data.voxelCount, 512u);
    host_.messages.clear();
    const std::string path = c.make(*this);
    Open(path);
    EXPECT_EQ(loader_.data.voxelCount, 0u) << c.name;
    EXPECT_EQ(loader_.render.width, 0) << c.name;
    EXPECT_EQ(loader_.data.hasPartner, 0) << c.name;
    EXPECT_EQ(loader_.data.capacity, 513u) << c.name;  // nothing was sized for the bad file
    ASSERT_FALSE(host_.messages.empty()) << c.name;
    if (c.message) {
      // The message as it begins (some add a line of figures).
      EXPECT_EQ(host_.messages.back().substr(0, std::strlen(c.message)), c.message) << c.name;
    }
  }
}

TEST_F(LoaderTest, DamagedSideFilesNeverStopAnOpen) {
  // Random bytes, random text lines with numbers of any size, and "nan" in every side file:
  // the data set opens, and saving it again writes sound files.
  std::mt19937 random(3);
  const char* const words[] = {"=", "nan", "-inf", "99999999999999999999", "-1", "0", "7", "1e308",
                               "TrimParam", "Percentile", "BarColor", "DepBoost", "Pivot",
                               "MipColorMode", "Segment", "TrcDisp", "TrkProc", "MaskMaker",
                               "SlabDepth", "NodeMode", "Description", "ColorMap", "\x01"};
  auto noise = [&](size_t n) {
    std::vector<char> bytes(n);
    for (char& b : bytes) b = char(random());
    return bytes;
  };
  auto textLines = [&](int count) {
    std::vector<std::string> lines;
    for (int i = 0; i < count; ++i) {
      std::string line;
      for (int k = 0, n = int(random() % 40); k < n; ++k)
        line += std::string(words[random() % std::size(words)]) + " ";
      lines.push_back(line);
    }
    return lines;
  };
  for (int round = 0; round < 30; ++round) {
    WriteRawSet(Path("d_756"), 4, 4, 4, std::vector<uint16_t>(64, 40));
    WriteRawSet(Path("d_797"), 4, 4, 4, std::vector<uint16_t>(64, 60));
    for (const char* ext : {".mask", ".trim", ".seg", ".thin"}) {
      const std::vector<char> bytes = noise(random() % 300);
      WriteBytes(Path(std::string("d_756") + ext), bytes.data(), bytes.size());
    }
    WriteSideFileLines(Path("d_756.ini"), textLines(30));
    WriteSideFileLines(Path("d_756.user"), textLines(20));
    WriteSideFileLines(Path("d_756.node"), textLines(20));
    std::vector<std::string> header = textLines(10);
    header.insert(header.begin() + long(random() % 10), "DimSize = 4 4 4");
    WriteSideFileLines(Path("d_756.mhd"), header);
    Open(Path("d_756.raw"));
    ASSERT_EQ(loader_.data.voxelCount, 64u) << round;
    EXPECT_GE(loader_.render.rangeLow, 0) << round;
    EXPECT_LE(loader_.render.rangeHigh, 3) << round;
    loader_.data.trimMask[64] = loader_.data.segmentLabels[64] = 1;
    loader_.SaveViewSettings();
    Open(Path("d_756.raw"));
    EXPECT_EQ(loader_.data.voxelCount, 64u) << round;
  }
}

TEST_F(LoaderTest, PartnerOfAnotherSizeOpensWithoutPartnerAndSaysWhy) {
  for (const char* ext : {"raw", "kdz"}) {
    WriteRawSet(Path("p_756"), 4, 4, 4, std::vector<uint16_t>(64, 100));
    WriteRawSet(Path("p_797"), 4, 4, 3, std::vector<uint16_t>(48, 100));
    if (std::string(ext) == "kdz") {
      KdzCodec codec(1);
      SilentReporter r;
      std::vector<uint16_t> v(64, 100), w(48, 100);
      codec.WriteVolume(Path("p_756.kdz"), v.data(), 0, 4, 4, 4, 1000, 0, r);
      codec.WriteVolume(Path("p_797.kdz"), w.data(), 0, 4, 4, 3, 1000, 0, r);
      fs::remove(Path("p_756.raw"));
      fs::remove(Path("p_797.raw"));
    }
    host_.messages.clear();
    Open(Path(std::string("p_756.") + ext));
    EXPECT_EQ(loader_.data.voxelCount, 64u) << ext;
    EXPECT_EQ(loader_.data.hasPartner, 0) << ext;
    EXPECT_FALSE(loader_.lamps[LoadLamp::kDiff].enabled) << ext;
    ASSERT_EQ(host_.messages.size(), 1u) << ext;
    EXPECT_NE(host_.messages[0].find("p_797"), std::string::npos) << host_.messages[0];
  }
  // A raw partner of the same byte count but other dimensions, told by its last DimSize line.
  WriteRawSet(Path("p_756"), 4, 4, 4, std::vector<uint16_t>(64, 100));
  WriteRawSet(Path("p_797"), 8, 2, 4, std::vector<uint16_t>(64, 100));
  WriteSideFileLines(Path("p_797.mhd"), {"DimSize = 4 4 4", "DimSize = 8 2 4"});
  host_.messages.clear();
  Open(Path("p_756.raw"));
  EXPECT_EQ(loader_.data.voxelCount, 64u);
  EXPECT_EQ(loader_.data.hasPartner, 0);
  EXPECT_EQ(host_.messages.size(), 1u);
}

TEST_F(LoaderTest, StoppedReadEmptiesTheSlicesNotRead) {
  WriteRawSet(Path("big"), 4, 4, 8, std::vector<uint16_t>(128, 9));
  Open(Path("big.raw"));
  WriteRawSet(Path("small"), 4, 4, 4, std::vector<uint16_t>(64, 3));
  host_.pumps = 0;
  host_.stopAfterPumps = 3;  // stops at slice 2 of the core load (one pump before it)
  Open(Path("small.raw"));
  ASSERT_EQ(loader_.data.voxelCount, 64u);
  EXPECT_EQ(loader_.data.voxels[0], 3);
  EXPECT_EQ(loader_.data.voxels[63], 0);  // not the 9 of the previous data set
  EXPECT_EQ(host_.messages.size(), 1u);
}

TEST_F(LoaderTest, SideFilesAtLoad) {
  WriteRawSet(Path("s"), 4, 4, 4, std::vector<uint16_t>(64, 50));
  // Missing side files and malformed settings lines are normal: silent defaults.
  WriteSideFileLines(Path("s.ini"), {"ZoomRatio", "BarColor = 1 2", "Nonsense", "Pivot = 1 1 1"});
  Open(Path("s.raw"));
  ASSERT_EQ(loader_.data.voxelCount, 64u);
  EXPECT_TRUE(host_.messages.empty());
  EXPECT_EQ(loader_.view.zoom, 0);
  EXPECT_EQ(loader_.render.centerX, 1);
  EXPECT_EQ(loader_.data.valueLevels[4], 50);  // computed: no Percentile line
  EXPECT_EQ(loader_.data.maskFileTime, LocalTimeStamp(2000, 1, 1));
  EXPECT_FALSE(loader_.lamps[LoadLamp::kBelowSurface].enabled);

  // A .trim survives an open whose settings leave the trim lamp's caption at "0".
  std::vector<uint8_t> labels(64, 2);
  WriteBytes(Path("s.trim"), labels.data(), labels.size());
  WriteSideFileLines(Path("s.ini"), {"TrimParam = 2 0 0 0"});
  // A short .mask: the rest of the surface map is 0, and the user is told.
  WriteBytes(Path("s.mask"), "\x05\x00\x05\x00", 4);
  WriteSideFileLines(Path("s.user"), {"0001 0002 0003 08 02"});
  Open(Path("s.raw"));
  EXPECT_TRUE(SideFileExists(Path("s.trim")));
  EXPECT_EQ(loader_.data.trimMask[10], 2);
  EXPECT_EQ(loader_.lamps[LoadLamp::kTrim].caption, "0");
  EXPECT_EQ(loader_.data.surfaceMap[1], 5);
  EXPECT_EQ(loader_.data.surfaceMap[2], 0);
  EXPECT_EQ(loader_.data.surfaceMap[15], 0);
  ASSERT_EQ(host_.messages.size(), 1u);
  EXPECT_NE(host_.messages[0].find("mask"), std::string::npos);
  EXPECT_TRUE(loader_.lamps[LoadLamp::kBelowSurface].enabled);
  EXPECT_EQ(loader_.points[0].points.size(), 1u);
  EXPECT_TRUE(loader_.lamps[LoadLamp::kUserPoints].on);

  // Reload reads them again; on a dcm data set it does nothing.
  fs::remove(Path("s.trim"));
  loader_.ReloadDataSet();
  EXPECT_EQ(loader_.data.trimMask[10], 0);
}

// The value levels that the readers count as they read (on the decoding workers, or on
// threads that follow the raw read) are those of a pass over the voxels after it, for volumes
// small enough to be counted by the reading thread and large enough for followers.
TEST_F(LoaderTest, ValueLevelsCountedWhileReadingAreThoseOfTheVoxels) {
  struct Size {
    uint32_t w, h, d;
  };
  for (const Size& size : {Size{24, 20, 12}, Size{256, 256, 70}}) {
    const uint32_t n = size.w * size.h * size.d;
    std::vector<uint16_t> values(n);
    std::mt19937 random(n);
    for (auto& v : values) v = uint16_t(random() % 100 < 97 ? random() % 3000 : 30000 + random() % 20000);
    WriteRawSet(Path("lv"), size.w, size.h, size.d, values);
    KdzCodec codec(3);
    SilentReporter quiet;
    ASSERT_TRUE(codec.WriteVolume(Path("lv.kdz"), values.data(), 0, uint16_t(size.w), uint16_t(size.h),
                                  uint16_t(size.d), 1000, 0, quiet));
    for (const char* name : {"lv.raw", "lv.kdz"}) {
      for (int workers : {1, 4}) {
        Open(Path(name), workers);
        ASSERT_EQ(loader_.data.voxelCount, n) << name;
        if (std::string(name) == "lv.raw") {  // the signed values are cleared behind the reader
          std::vector<uint16_t> read = values;
          if (loader_.data.signedVoxels == 1)
            for (auto& v : read) v = v > 32767 ? 0 : v;
          EXPECT_EQ(std::vector<uint16_t>(loader_.data.voxels.get(), loader_.data.voxels.get() + n), read);
        }
        uint16_t expected[5];
        ComputeValuePercentiles(loader_.data.voxels.get(), size.w, size.h, size.d, expected);
        EXPECT_EQ(std::vector<uint16_t>(loader_.data.valueLevels.begin(), loader_.data.valueLevels.end()),
                  std::vector<uint16_t>(expected, expected + 5))
            << name << " on " << workers << " workers, " << n << " voxels";
      }
    }
  }
}

// Labels of a volume large enough that their pages are handed back rather than cleared: a
// reopen of the same size keeps the arrays, and every voxel the side files do not mark reads
// as zero again, whatever the previous data set drew.
TEST_F(LoaderTest, LabelsReadAsZeroAfterEveryOpenWhereNoFileMarksThem) {
  const uint32_t n = 64 * 64 * 64;
  WriteRawSet(Path("big"), 64, 64, 64, std::vector<uint16_t>(n, 50));
  struct Reopen {
    const char* name;
    bool segFile;  // a .seg beside the data marks voxel 7 and the last voxel
  };
  for (const Reopen& r : {Reopen{"no side files", false}, Reopen{"a segment file", true}}) {
    Open(Path("big.raw"));
    ASSERT_EQ(loader_.data.voxelCount, n) << r.name;
    std::fill(loader_.data.trimMask.get(), loader_.data.trimMask.get() + n, uint8_t(3));
    std::fill(loader_.data.segmentLabels.get(), loader_.data.segmentLabels.get() + n, uint8_t(5));
    loader_.data.trimMask[n] = loader_.data.segmentLabels[n] = 0;  // nothing to save
    const uint8_t* before = loader_.data.trimMask.get();
    std::vector<uint8_t> seg(n, 0);
    seg[7] = seg[n - 1] = 2;
    fs::remove(Path("big.seg"));
    if (r.segFile) WriteBytes(Path("big.seg"), seg.data(), seg.size());
    Open(Path("big.raw"));
    ASSERT_EQ(loader_.data.trimMask.get(), before) << r.name << ": the arrays are reused";
    const std::vector<uint8_t> trim(loader_.data.trimMask.get(), loader_.data.trimMask.get() + n);
    const std::vector<uint8_t> labels(loader_.data.segmentLabels.get(),
                                      loader_.data.segmentLabels.get() + n);
    EXPECT_EQ(trim, std::vector<uint8_t>(n, 0)) << r.name;
    EXPECT_EQ(labels, r.segFile ? seg : std::vector<uint8_t>(n, 0)) << r.name;
  }
}

TEST_F(LoaderTest, ViewSettingsSaveAndTheirSideFiles) {
  WriteRawSet(Path("v"), 4, 4, 4, std::vector<uint16_t>(64, 50));
  Open(Path("v.raw"));
  loader_.view.zoom = 9;
  loader_.data.userDescription = "my  note";
  loader_.points[0].points.push_back({1, 1, 1, 0x28});
  loader_.data.trimMask[5] = 1;
  loader_.trim.counter = 1, loader_.trim.level = 1, loader_.trim.lampOn = true, loader_.trim.caption = 1;
  loader_.data.trimMask[64] = 1;  // unsaved
  loader_.SaveViewSettings();
  EXPECT_TRUE(SideFileExists(Path("v.ini")));
  EXPECT_TRUE(SideFileExists(Path("v.user")));
  EXPECT_TRUE(SideFileExists(Path("v.trim")));
  Open(Path("v.raw"));
  EXPECT_EQ(loader_.view.zoom, 9);
  EXPECT_EQ(loader_.data.userDescription, "my  note");
  EXPECT_EQ(loader_.trim.caption, 1);
  EXPECT_EQ(loader_.data.trimMask[5], 1);
  EXPECT_EQ(loader_.data.viewSettingsTime, SideFileTime(Path("v.ini")));
}

TEST_F(LoaderTest, PointFilesAreRewrittenOnlyWhenTheUserChangedThem) {
  // Points of another data set all lie outside this 4 x 4 x 4 volume: read as none, and the
  // save at close must not delete the user's file.
  WriteRawSet(Path("p"), 4, 4, 4, std::vector<uint16_t>(64, 50));
  const std::vector<std::string> foreign = {"0100 0100 0100 08 02", "0200 0010 0001 08 02"};
  WriteSideFileLines(Path("p.user"), foreign);
  Open(Path("p.raw"));
  EXPECT_TRUE(loader_.points[0].points.empty());
  loader_.SaveViewSettings();
  EXPECT_EQ(ReadSideFileLines(Path("p.user")), foreign);
  // A point added and taken away again is no change either.
  loader_.points[0].points.push_back({1, 1, 1, 0x28});
  loader_.points[0].points.pop_back();
  loader_.SaveViewSettings();
  EXPECT_EQ(ReadSideFileLines(Path("p.user")), foreign);
  // A change of the user's is written, and taking every point away deletes the file.
  loader_.points[0].points.push_back({1, 2, 3, 0x28});
  loader_.SaveViewSettings();
  EXPECT_EQ(ReadSideFileLines(Path("p.user")), std::vector<std::string>{"0001 0002 0003 08 02"});
  loader_.points[0].points.clear();
  loader_.SaveViewSettings();
  EXPECT_FALSE(SideFileExists(Path("p.user")));
}

TEST_F(LoaderTest, SettingsOutOfRangeFallBackThroughTheOpen) {
  WriteRawSet(Path("o"), 8, 6, 4, std::vector<uint16_t>(192, 50));
  WriteSideFileLines(Path("o.ini"), {"Pivot = -2147483648 0 0", "SlabDepth = 0 nan 1e30 0 0.4",
                                     "SmtColRot = 9 -4 2147483647"});
  Open(Path("o.raw"));
  ASSERT_EQ(loader_.data.voxelCount, 192u);
  EXPECT_EQ(loader_.pivot[0], 4);
  EXPECT_EQ(loader_.render.centerX, 4);
  EXPECT_EQ(loader_.render.rangeLow, 0);
  EXPECT_EQ(loader_.render.rangeHigh, 3);
  EXPECT_EQ(loader_.view.rotBase, 0);
  EXPECT_EQ(loader_.view.colorMap, 0);
}

// Opens a FIFO's writing end once `seconds` have passed, so that a reader blocked on it
// comes free and the test fails instead of hanging.
class FifoWatchdog {
 public:
  FifoWatchdog(std::string path, int seconds) : path_(std::move(path)) {
    ::mkfifo(path_.c_str(), 0600);
    thread_ = std::thread([this, seconds] {
      std::unique_lock<std::mutex> lock(mutex_);
      if (!done_.wait_for(lock, std::chrono::seconds(seconds), [this] { return stop_; })) {
        const int fd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) ::close(fd);
      }
    });
  }
  ~FifoWatchdog() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    done_.notify_all();
    thread_.join();
  }

 private:
  std::string path_;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable done_;
  bool stop_ = false;
};

TEST_F(LoaderTest, SpecialFilesNeitherBlockNorGrow) {
  const auto started = std::chrono::steady_clock::now();
  // A header that is a FIFO, or a link to /dev/zero, or a text far over any header's size.
  for (const char* kind : {"fifo", "zero", "huge"}) {
    WriteBytes(Path("h.raw"), std::vector<uint16_t>(64, 5).data(), 128);
    fs::remove(Path("h.mhd"));
    std::unique_ptr<FifoWatchdog> fifo;
    if (kind == std::string("fifo")) fifo = std::make_unique<FifoWatchdog>(Path("h.mhd"), 5);
    if (kind == std::string("zero")) fs::create_symlink("/dev/zero", Path("h.mhd"));
    if (kind == std::string("huge")) {
      WriteSideFileLines(Path("h.mhd"), {"DimSize = 4 4 4"});
      fs::resize_file(Path("h.mhd"), 80ull << 20);
    }
    host_.messages.clear();
    Open(Path("h.raw"));
    EXPECT_EQ(loader_.data.voxelCount, 0u) << kind;
    ASSERT_EQ(host_.messages.size(), 1u) << kind;
    EXPECT_EQ(host_.messages[0], "ERROR in ReadMhd()") << kind;
  }
  // Side files that are FIFOs are no side files: the data set opens without them.
  WriteRawSet(Path("f"), 4, 4, 4, std::vector<uint16_t>(64, 5));
  {
    FifoWatchdog mask(Path("f.mask"), 5), ini(Path("f.ini"), 5), user(Path("f.user"), 5),
        seg(Path("f.seg"), 5);
    host_.messages.clear();
    Open(Path("f.raw"));
    EXPECT_EQ(loader_.data.voxelCount, 64u);
    EXPECT_TRUE(host_.messages.empty()) << host_.messages[0];
  }
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(4));
}

TEST_F(LoaderTest, ZvolSettingsOfScanLoveAndScanStayApart) {
  for (const char* folder : {"scan_love", "scan_"}) {
    fs::create_directories(Path(folder));
    WriteZvol(Path(std::string(folder) + "/volume.zvol"), "ZEMBRIKVOL", 2, 2, 2,
              std::vector<float>(8, 5), std::vector<float>(8, 5));
    fs::rename(Path(std::string(folder) + "/volume.json"), Path(std::string(folder) + "/profile.json"));
  }
  Open(Path("scan_love/volume.zvol"));
  ASSERT_EQ(loader_.data.voxelCount, 8u);
  loader_.view.zoom = 11;
  loader_.SaveViewSettings();
  Open(Path("scan_/volume.zvol"));
  loader_.view.zoom = 22;
  loader_.SaveViewSettings();
  EXPECT_TRUE(SideFileExists(host_.dataFolder + "/zvol_ini/scan_love.ini"));
  EXPECT_TRUE(SideFileExists(host_.dataFolder + "/zvol_ini/scan_.ini"));
  Open(Path("scan_love/volume.zvol"));
  EXPECT_EQ(loader_.view.zoom, 11);
}

TEST_F(LoaderTest, SmallVolumeAfterASmallerOneOpens) {
  // capacity 9 after 2 x 2 x 2; 9 voxels need 10 entries: the trial block must not wrap.
  WriteRawSet(Path("two"), 2, 2, 2, std::vector<uint16_t>(8, 1));
  WriteRawSet(Path("nine"), 3, 3, 1, std::vector<uint16_t>(9, 2));
  WriteRawSet(Path("one"), 1, 1, 1, std::vector<uint16_t>(1, 3));
  Open(Path("two.raw"));
  Open(Path("nine.raw"));
  EXPECT_EQ(loader_.data.voxelCount, 9u);
  EXPECT_EQ(loader_.data.capacity, 10u);
  Open(Path("one.raw"));
  EXPECT_EQ(loader_.data.voxelCount, 1u);
  EXPECT_EQ(loader_.data.capacity, 10u);  // arrays are reused, never shrunk
  EXPECT_EQ(loader_.data.mipSize, 1u);
  EXPECT_TRUE(host_.messages.empty());
}

TEST_F(LoaderTest, TrimFileIsDeletedOnlyWhenEveryStepIsTakenBack) {
  WriteRawSet(Path("t"), 2, 2, 2, std::vector<uint16_t>(8, 1));
  Open(Path("t.raw"));
  loader_.ApplyTrim();  // no render driver: the step is counted, no label changes
  ASSERT_EQ(loader_.trim.counter, 1);
  loader_.data.trimMask[3] = 1;
  loader_.trim.Toggle();  // trimming shown off: level 0, the step stays
  loader_.SaveTrimFile();
  EXPECT_TRUE(SideFileExists(Path("t.trim")));
  loader_.StepBackTrim();  // shown off: nothing to take back
  loader_.trim.Toggle();
  loader_.StepBackTrim();
  EXPECT_EQ(loader_.trim.counter, 0);
  EXPECT_EQ(loader_.lamps[LoadLamp::kTrim].caption, "0");
  loader_.SaveTrimFile();
  EXPECT_FALSE(SideFileExists(Path("t.trim")));
}

TEST_F(LoaderTest, RenderSlabInSlices) {
  struct Case {
    double top, bottom, slabTop, slabBottom;
    int surface;
    int low, high;
  };
  const Case cases[] = {
      {2, 2, 0, 1, 0, 0, 0},        // no depth range
      {0, 10, -5, 20, 0, 0, 9},     // clamped to the slices
      {2, 12, 4, 7, 0, 1, 4},       // relative to the top
      {2, 12, 1, 2, 1, 0, 1},       // below the surface: as they are
      {0, 10, std::nan(""), std::numeric_limits<double>::infinity(), 0, 0, 9},  // "nan", "inf"
  };
  for (const Case& c : cases) {
    loader_.data.SetDimensions(4, 4, 10);
    loader_.data.depthTop = c.top, loader_.data.depthBottom = c.bottom;
    loader_.data.slabTopDepth = c.slabTop, loader_.data.slabBottomDepth = c.slabBottom;
    loader_.data.surfaceWindow = c.surface;
    loader_.FillRenderParams();
    EXPECT_EQ(loader_.render.rangeLow, c.low) << c.slabTop;
    EXPECT_EQ(loader_.render.rangeHigh, c.high) << c.slabBottom;
  }
}

TEST_F(LoaderTest, ProcessedExportReopensWithValuesFrom32768) {
  struct Case {
    const char* type;
    int gainMode;
    float gain;
    std::vector<uint16_t> values;
    std::vector<uint16_t> expected;
  };
  const Case cases[] = {
      {"MET_USHORT", 0, 1.0f, {40000, 65535, 32768, 7, 0, 1, 2, 3}, {40000, 65535, 32768, 7, 0, 1, 2, 3}},
      // A signed header: the export's doubled values pass 32767 and must read back.
      {"MET_SHORT", 1, 2.0f, {30000, 20000, 16384, 7, 0, 1, 40000, 3}, {60000, 40000, 32768, 14, 0, 2, 0, 6}},
  };
  for (const Case& c : cases) {
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    WriteRawSet(Path("e"), 2, 2, 2, c.values, c.type);
    Open(Path("e.raw"));
    ASSERT_EQ(loader_.data.voxelCount, 8u);
    loader_.render.depthGainMode = c.gainMode;
    std::fill(loader_.data.depthGain.get(), loader_.data.depthGain.get() + 2, c.gain);
    loader_.ExportProcessedVolume();
    ASSERT_TRUE(SideFileExists(Path("e_1.raw"))) << c.type;
    EXPECT_EQ(ReadU16(Path("e_1.raw")), c.expected) << c.type;
    const std::vector<std::string> header = ReadSideFileLines(Path("e_1.mhd"));
    EXPECT_EQ(std::count(header.begin(), header.end(), "ElementType = MET_USHORT"), 1) << c.type;
    Open(Path("e_1.raw"));
    ASSERT_EQ(loader_.data.voxelCount, 8u);
    EXPECT_EQ(std::vector<uint16_t>(loader_.data.voxels.get(), loader_.data.voxels.get() + 8), c.expected);
  }
  // Without a header of its own (a zvol), the export writes one.
  WriteZvol(Path("w.zvol"), "ZEMBRIKVOL", 2, 2, 2, std::vector<float>(8, 50000), std::vector<float>(8, 1));
  Open(Path("w.zvol"));
  loader_.render.depthGainMode = 0;
  loader_.trim.level = 1;  // trimmed voxels export as 0
  loader_.data.trimMask[0] = 0;
  std::fill(loader_.data.trimMask.get() + 1, loader_.data.trimMask.get() + 8, 1);
  loader_.ExportProcessedVolume();
  EXPECT_EQ(ReadU16(Path("w_1.raw")), (std::vector<uint16_t>{0, 50000, 50000, 50000, 50000, 50000, 50000, 50000}));
  Open(Path("w_1.raw"));
  EXPECT_EQ(loader_.data.voxels[1], 50000);
}

TEST_F(LoaderTest, StoppedExportLeavesNothing) {
  WriteRawSet(Path("t"), 2, 2, 2, std::vector<uint16_t>(8, 5));
  Open(Path("t.raw"));
  host_.stopAfterPumps = 0;
  loader_.ExportProcessedVolume();
  EXPECT_FALSE(SideFileExists(Path("t_1.raw")));
  EXPECT_FALSE(SideFileExists(Path("t_1.mhd")));
  EXPECT_FALSE(host_.StopRequested());
}

TEST_F(LoaderTest, ConversionsReopenWithTheSameVoxels) {
  std::vector<uint16_t> values(64);
  for (size_t i = 0; i < values.size(); ++i) values[i] = static_cast<uint16_t>(i * 900);
  WriteRawSet(Path("c_797"), 4, 4, 4, values);
  KdzCodec codec(1);
  SilentReporter r;
  codec.WriteVolume(Path("c_797.kdz"), values.data(), 0, 4, 4, 4, 1000, 0, r);
  Open(Path("c_797.kdz"));
  ASSERT_EQ(loader_.data.voxelCount, 64u);
  ASSERT_TRUE(loader_.ExpandKdzToRaw());
  EXPECT_EQ(ReadU16(Path("c_1_797.raw")), values);
  EXPECT_TRUE(SideFileExists(Path("c_1_797.mhd")));
  Open(Path("c_797.raw"));
  ASSERT_TRUE(loader_.CompressRawToKdz());
  Open(Path("c_797_1.kdz"));
  EXPECT_EQ(loader_.data.voxelCount, 64u);
  EXPECT_TRUE(host_.messages.empty()) << host_.messages.front();
  EXPECT_TRUE(loader_.ExportSliceJpegs());
  EXPECT_TRUE(SideFileExists(Path("c_797_1_slices/003.jpg")));
}

// The processed volume and the slice series (grey and difference colours) come out the same on
// one worker and on several, for a depth that is no multiple of their count.
TEST_F(LoaderTest, ExportsAreTheSameOnAnyWorkerCount) {
  const sample_data::Options o = SmallSample();
  std::string error;
  ASSERT_TRUE(sample_data::WriteSampleData(dir_, o, &error)) << error;
  std::map<std::string, std::string> first;
  for (int workers : {1, 5}) {
    Open(Path("scan_756.raw"), workers);
    ASSERT_EQ(loader_.data.hasPartner, 1);
    loader_.render.depthGainMode = 1;
    for (uint32_t z = 0; z < o.depth; ++z) loader_.data.depthGain[z] = 1 + 0.1f * float(z);
    host_.SetColorMode(4);
    loader_.ExportProcessedVolume();
    ASSERT_TRUE(loader_.ExportSliceJpegs());
    EXPECT_TRUE(host_.messages.empty()) << host_.messages.front();
    std::map<std::string, std::string> outputs;
    for (const char* folder : {"scan_756_slices", "scan_756_slices_sfac"})
      for (const auto& e : fs::directory_iterator(Path(folder)))
        outputs[std::string(folder) + "/" + e.path().filename().string()] = ReadTestBytes(e.path().string());
    outputs["scan_1_756.raw"] = ReadTestBytes(Path("scan_1_756.raw"));
    for (const char* made : {"scan_756_slices", "scan_756_slices_sfac", "scan_1_756.raw", "scan_1_756.mhd"})
      fs::remove_all(Path(made));
    EXPECT_EQ(outputs.size(), 2 * o.depth + 1) << workers << " workers";
    if (workers == 1) first = outputs;
    else EXPECT_TRUE(outputs == first) << workers << " workers";
  }
  EXPECT_NE(first["scan_756_slices_sfac/003.jpg"], first["scan_756_slices_sfac/004.jpg"]);
  EXPECT_EQ(first["scan_1_756.raw"].size(), size_t(o.width) * o.height * o.depth * 2);
}

TEST_F(LoaderTest, NumberedNamesNeverOverwrite) {
  struct Case {
    const char* data;
    std::vector<const char*> present;
    const char* expected;
  };
  const Case cases[] = {
      {"scan_756.raw", {"scan_2_756.mhd"}, "scan_3_756"},
      {"scan_756.raw", {}, "scan_1_756"},
      {"a.raw", {"a_1.mhd", "a_2.mhd", "a_3.mhd", "a_4.mhd"}, "a_5"},
      {"a.raw", {"a_4.raw"}, "a_5"},  // a volume without its header is in use too
      {"a.raw", {"a_99.mhd"}, ""},
  };
  for (const Case& c : cases) {
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    for (const char* name : c.present) WriteBytes(Path(name), "", 0);
    loader_.data.dataPath = Path(c.data);
    EXPECT_EQ(loader_.MakeExportName(), *c.expected ? Path(c.expected) : std::string()) << c.data;
  }
  // The processed export with every number taken says so and writes nothing.
  WriteRawSet(Path("a"), 2, 2, 2, std::vector<uint16_t>(8, 5));
  Open(Path("a.raw"));
  host_.messages.clear();
  loader_.ExportProcessedVolume();
  EXPECT_EQ(host_.messages.size(), 1u);
  // A conversion whose numbered name is taken (_98 and _99 both exist) refuses.
  WriteBytes(Path("a_98.kdz"), "", 0);
  WriteBytes(Path("a_99.kdz"), "keep", 4);
  host_.messages.clear();
  EXPECT_FALSE(loader_.CompressRawToKdz());
  EXPECT_EQ(host_.messages.size(), 1u);
  EXPECT_EQ(format_io::FileSize(Path("a_99.kdz")), 4);
}

}  // namespace
