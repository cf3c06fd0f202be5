/*
 * Checks the saturation plugin's steps against small data sets whose results can be worked out by
 * hand. The first tests take the helpers one at a time: the saturation formula, the partner
 * search, headers, white level, trace and settings files, and the output formats. The Phantom
 * fixture then writes a complete volume pair and runs the extraction on it, and the skeleton test
 * feeds the extraction's flags and saturations into the thinning step. Files go into temporary
 * test folders, and results are compared both in memory and as read back from the .seg file.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <filesystem>
#include <random>

#include "plugins/sorvel/extraction.h"
#include "plugins/sorvel/skeleton_step.h"
#include "plugins/sorvel/sorvel_data.h"
#include "plugins/sorvel/sorvel_outputs.h"
#include "plugins/sorvel/sorvel_test_support.h"
#include "viewer/data/load_reporter.h"
#include "viewer/data/zero_run_coding.h"
#include "controls/paths.h"
#include "controls/text_format.h"
#include "plugin_shell/plugin_state.h"

namespace volmira::sorvel {
namespace {

// The two empty files are enough, because the wavelengths come from the file names and from which
// files exist, not from their content.
Extinction Pair797With756() {
  PartnerInfo p;
  SorvelTestData t;
  SorvelTestData::WriteText(t.Path("s_797.raw"), "");
  SorvelTestData::WriteText(t.Path("s_756.raw"), "");
  return DerivePartner(t.Path("s_797.raw")).extinction;
}

TEST(Saturation, WorkedCasesOfThePrimaryAt797) {
  const Extinction e = Pair797With756();
  EXPECT_DOUBLE_EQ(e.a, 792.5);
  EXPECT_DOUBLE_EQ(e.c, 796.5);
  EXPECT_DOUBLE_EQ(e.b, 1560);
  EXPECT_DOUBLE_EQ(e.d, 562);
  struct Case { double u, k, percent; int byte; };
  // The percentages agree with 100 · (b − r·a) / ((b − r·a) + (r·c − d)), where r = u / (1000 ·
  // k). For r = 1 that is 767.5 / 1002 = 76.60, and for r = 0.8 it is 926 / 1001.2 = 92.49. The
  // last case doubles both u and k and so lands on r = 1 again.
  const Case cases[] = {
      {1000, 1, 76.60, 76}, {800, 1, 92.49, 92}, {1200, 1, 60.73, 60}, {500, 1, 116.38, 116},
      {2500, 1, -1.70, 0},  // the ratio is limited to 1.99
      {1990, 1, -1.70, 0},  {2000, 2, 76.60, 76},
  };
  for (const Case& c : cases) {
    const double s = SaturationPercent(1000, c.u, c.k, e);
    EXPECT_NEAR(s, c.percent, 0.005) << c.u;
    EXPECT_EQ(SaturationByte(s), c.byte) << c.u;
  }
  // Compared exactly, not within a tolerance: a ratio of 2.5 has to become the very value that
  // 1.99 gives.
  EXPECT_DOUBLE_EQ(SaturationPercent(1000, 2500, 1, e), SaturationPercent(1000, 1990, 1, e));
  EXPECT_EQ(SaturationByte(std::nan("")), 0);
  EXPECT_EQ(SaturationByte(300), 255);

  // Six nodes at 128 (no difference): the mean of the trace, and no spread, never NaN.
  TraceStatistic st = ComputeTraceStatistic(std::vector<int>(6, 128), e);
  ASSERT_TRUE(st.present);
  // The same 76.6 as the case u = 1000 above, since no difference between the volumes means a
  // ratio of 1.
  EXPECT_EQ(FormatText("Sf=%.1f  σ=%.1f", st.mean, st.sigma), "Sf=76.6  σ=0.0");
  EXPECT_FALSE(ComputeTraceStatistic({}, e).present);
}

TEST(Partner, RulesOfTheSuffixes) {
  SorvelTestData t;
  // own and other are the wavelengths expected for the data file and its partner, both 0 when no
  // partner is found. The first two rows show that 756 is preferred to 835 when both are there.
  // The KDZ row shows that the extension's case does not matter and that the partner's path keeps
  // its spelling on disk.
  struct Case { std::vector<const char*> files; const char* data; const char* partner; int own, other; };
  const Case cases[] = {
      {{"scan_797.raw", "scan_756.raw", "scan_835.raw"}, "scan_797.raw", "scan_756.raw", 797, 756},
      {{"scan_797.raw", "scan_835.raw"}, "scan_797.raw", "scan_835.raw", 797, 835},
      {{"scan_797.raw"}, "scan_797.raw", "", 0, 0},
      {{"scan_756.kdz", "scan_797.kdz"}, "scan_756.KDZ", "scan_797.kdz", 756, 797},
      {{"scan_835.raw", "scan_797.raw"}, "scan_835.raw", "scan_797.raw", 835, 797},
      {{"scan.raw", "scan_2.raw"}, "scan.raw", "scan_2.raw", 797, 756},
      {{"scan.raw", "scan_2.raw"}, "scan_2.raw", "scan.raw", 756, 797},
      {{"scan_797.raw", "scan_756.kdz"}, "scan_797.raw", "", 0, 0},  // the same extension only
  };
  for (const Case& c : cases) {
    // The folder is emptied for each case, or a file left by the case before could be found as a
    // partner.
    std::filesystem::remove_all(t.folder.path());
    std::filesystem::create_directories(t.folder.path());
    for (const char* f : c.files) SorvelTestData::WriteText(t.Path(f), "x");
    const PartnerInfo p = DerivePartner(t.Path(c.data));
    EXPECT_EQ(p.path, *c.partner ? t.Path(c.partner) : "") << c.data;
    // Packs two numbers below 1000 into one, 797756 for the first case, so a single check covers
    // both wavelengths.
    EXPECT_EQ(p.primaryNm * 1000 + p.partnerNm, c.own * 1000 + c.other) << c.data;
  }
}

TEST(Headers, EnergyRatioAndSizeOfThePartner) {
  SorvelTestData t;
  const std::vector<uint16_t> v(24, 0);
  const std::string data = t.WriteRaw("s_797", v, 2, 3, 4, "2.0");
  SorvelHeader h;
  std::string error;
  t.WriteRaw("s_756", v, 2, 3, 4, "3.0");
  ASSERT_TRUE(ReadSorvelHeaders(data, t.Path("s_756.raw"), h, error));
  EXPECT_EQ(h.voxels(), 24u);
  EXPECT_FALSE(h.signedVoxels);
  // Partner energy over primary energy: 3.0 / 2.0.
  EXPECT_DOUBLE_EQ(h.energyRatio, 1.5);
  EXPECT_TRUE(h.energyKnown);
  // A primary energy of 0 leaves the partner unread: k = 1.
  t.WriteRaw("s_797", v, 2, 3, 4, "0");
  // The same header object is used again, so the 1.5 of the first read has to be overwritten, not
  // just left alone.
  ASSERT_TRUE(ReadSorvelHeaders(data, t.Path("s_756.raw"), h, error));
  EXPECT_DOUBLE_EQ(h.energyRatio, 1.0);
  EXPECT_FALSE(h.energyKnown);
  // A partner of another size is refused.
  t.WriteRaw("s_756", std::vector<uint16_t>(12, 0), 2, 3, 2, "3.0");
  EXPECT_FALSE(ReadSorvelHeaders(data, t.Path("s_756.raw"), h, error));
  EXPECT_FALSE(error.empty());
  // No primary header: size 0, no refusal.
  std::filesystem::remove(t.Path("s_797.mhd"));
  EXPECT_TRUE(ReadSorvelHeaders(data, t.Path("s_756.raw"), h, error));
  // The 24 voxels from the earlier reads must not survive either.
  EXPECT_EQ(h.voxels(), 0u);
}

TEST(WhiteLevel, PercentileAndSmallVolumes) {
  SorvelTestData t;
  SorvelHeader h;
  std::string error;
  RecordingReporter r;
  // 1000 × 1000 slices are sampled at every second voxel: 500,000 a slice, 2 slices. The top
  // 99 samples (fewer than 100 = 1e6 / 10^4) lie above the level.
  std::vector<uint16_t> v(2000000, 100);
  // In slices of this size the even indices are the sampled ones. With the single 3000 below,
  // these 99 values make up the top 100 samples, so the level must be 3000 and neither 5000 nor
  // the background of 100.
  for (int i = 0; i < 99; ++i) v[2 * i] = 5000;
  v[2 * 99] = 3000;
  v[1] = 60000;  // not sampled
  const std::string big = t.WriteRaw("big", v, 1000, 1000, 2);
  ASSERT_TRUE(ReadSorvelHeaders(big, "", h, error));
  EXPECT_EQ(FindWhiteLevel(big, h, r), 3000);
  // Fewer than 10,000 samples: the largest value.
  const std::string small = t.WriteRaw("small", {5, 9, 7, 40000}, 2, 2, 1, "", "MET_SHORT");
  ASSERT_TRUE(ReadSorvelHeaders(small, "", h, error));
  EXPECT_EQ(FindWhiteLevel(small, h, r), 9);
  // A missing file gives −1 silently, while the short file below gives −2 and one message.
  EXPECT_EQ(FindWhiteLevel(t.Path("gone.raw"), h, r), -1);
  EXPECT_EQ(r.messageCount, 0);
  // 6 bytes where 2 × 2 voxels of 2 bytes need 8.
  SorvelTestData::WriteBytes(small, v.data(), 6);  // short file
  EXPECT_EQ(FindWhiteLevel(small, h, r), -2);
  EXPECT_EQ(r.messageCount, 1);
}

TEST(TraceFile, FirstTraceOnly) {
  SorvelTestData t;
  SorvelTestData::WriteText(t.Path("s.trace"),
                            "#T 1\r\n10 20 30 1 2 128\r\n11 21 31 1 2 138\r\nshort line\r\n\r\n"
                            "#T 2\r\n12 22 32 1 2 0\r\n");
  // The value is the sixth number of a line. The line without numbers is passed over, and the 0
  // belonging to the second trace must not appear.
  EXPECT_EQ(ReadFirstTraceValues(t.Path("s.trace")), (std::vector<int>{128, 138}));
  EXPECT_TRUE(ReadFirstTraceValues(t.Path("none.trace")).empty());
  SorvelTestData::WriteText(t.Path("s.ini"), "[View]\r\nBarColor = 40.00 90.00 1 2\r\n");
  double lo = 0, hi = 0;
  ASSERT_TRUE(ReadBarColorScale(t.Path("s.ini"), lo, hi));
  // Checks 40 and 90 in one comparison.
  EXPECT_EQ(lo * 1000 + hi, 40090);
  EXPECT_FALSE(ReadBarColorScale(t.Path("none.ini"), lo, hi));
}

TEST(Outputs, ColormapCsvAndPointFile) {
  std::vector<std::string> lines = RedZoneColormapLines(50, 100, 80, 100);
  // The 256 entries span the scale from 50 to 100, so the lower knob at 80 falls on entry (80 −
  // 50) / 50 · 255 = 153. Entry 152 is the last one outside the zone.
  ASSERT_EQ(lines.size(), 256u);
  EXPECT_EQ(lines[152], "255,255,255");
  for (int i = 153; i < 256; ++i) EXPECT_EQ(lines[i], "0,0,255") << i;
  // With both knobs at the bottom of the scale the zone shrinks to entry 0.
  lines = RedZoneColormapLines(50, 100, 50, 50);
  EXPECT_EQ(lines[0], "0,0,255");
  EXPECT_EQ(lines[1], "255,255,255");
  // A scale without width yields no lines at all.
  EXPECT_TRUE(RedZoneColormapLines(0, 0, 0, 0).empty());

  std::vector<int32_t> count(512 * 400, 0), sum(512 * 400, 0);
  // With a step of 10, column 10 is the second cell, and 200 / 3 is cut to 66. The first cell has
  // a count of 0 and must come out as 0.
  count[10] = 3, sum[10] = 200;  // row 0, the second sampled column: 66
  const std::string csv = SfacCsvText(count.data(), sum.data(), 512, 400, 10);
  int rows = 0;
  for (size_t at = 0; (at = csv.find("\r\n", at)) != std::string::npos; at += 2) ++rows;
  EXPECT_EQ(rows, 40);
  const std::string first = csv.substr(0, csv.find("\r\n"));
  // Columns 0, 10, … 510 make 52 cells, hence 51 commas.
  EXPECT_EQ(std::count(first.begin(), first.end(), ','), 51);
  EXPECT_EQ(first.substr(0, 5), "0,66,");
  const std::string all = SfacCsvText(count.data(), sum.data(), 512, 400, 1);
  EXPECT_EQ(std::count(all.begin(), all.end(), '\n'), 400);
  EXPECT_EQ(std::count(all.begin(), all.end(), ','), 400 * 511);

  SorvelTestData t;
  // 1000 records of 8 bytes and 3 bytes over; the incomplete tail is ignored on loading. Byte 6 of
  // a record, after three 16-bit coordinates, is the saturation.
  std::vector<uint8_t> bytes(8003, 0);
  for (int i = 0; i < 1000; ++i) bytes[i * 8 + 6] = uint8_t(i % 200);
  SorvelTestData::WriteBytes(t.Path("s.thpos"), bytes.data(), bytes.size());
  SkeletonPointList points;
  ASSERT_TRUE(LoadPointFile(t.Path("s.thpos"), points));
  ASSERT_EQ(points.size(), 1000u);
  EXPECT_EQ(points[999].saturation, 999 % 200);
  // A failed load leaves the list as it was.
  EXPECT_FALSE(LoadPointFile(t.Path("none.thpos"), points));
  EXPECT_EQ(points.size(), 1000u);
  ASSERT_TRUE(SavePointFile(t.Path("c.thpos"), points));
  // Saving gives back the 1000 whole records byte for byte, without the 3 spare bytes.
  EXPECT_EQ(SorvelTestData::ReadText(t.Path("c.thpos")), std::string(bytes.begin(), bytes.begin() + 8000));
  ASSERT_TRUE(SavePointFile(t.Path("e.thpos"), {}));
  EXPECT_EQ(std::filesystem::file_size(t.Path("e.thpos")), 0u);
}

// Two vessels of known saturation in a 24 × 16 × 12 pair: a tube along x at 76 % (u = t) and
// one along y at 92 % (u = 0.8 t), with one stray voxel that thins to a lone point.
struct Phantom : ::testing::Test {
  static constexpr int W = 24, H = 16, D = 12;
  SorvelTestData t;
  std::vector<uint16_t> primary = std::vector<uint16_t>(W * H * D, 100);
  std::vector<uint16_t> partner = std::vector<uint16_t>(W * H * D, 100);
  ExtractionInput in;
  RecordingReporter reporter;
  // The voxel order of the flags and the raw files: x fastest, then y, then z.
  static size_t At(int x, int y, int z) { return x + size_t(W) * (y + size_t(H) * z); }
  void SetUp() override {
    for (int x = 2; x < 20; ++x)
      for (int y = 3; y < 6; ++y)
        for (int z = 3; z < 6; ++z) primary[At(x, y, z)] = partner[At(x, y, z)] = 1000;
    for (int y = 8; y < 15; ++y)
      for (int x = 10; x < 13; ++x)
        for (int z = 7; z < 10; ++z) primary[At(x, y, z)] = 1000, partner[At(x, y, z)] = 800;
    // Equal values in both volumes put the stray voxel at 76 %. At 2000 it is brighter than the
    // tubes, so a low cut of 1000 removes them and leaves it.
    primary[At(22, 14, 1)] = 2000, partner[At(22, 14, 1)] = 2000;
    in.dataPath = t.WriteRaw("p_797", primary, W, H, D);
    t.WriteRaw("p_756", partner, W, H, D);
    // Both files must be on disk before the partner can be found and the headers read.
    in.partner = DerivePartner(in.dataPath);
    std::string error;
    ASSERT_TRUE(ReadSorvelHeaders(in.dataPath, in.partner.path, in.header, error));
    in.lowCut = 500;
    in.zone = RedZone{50, 100, 80, 100};  // 92 % inside, 76 % outside
  }
  std::vector<uint8_t> Seg() {
    std::vector<uint8_t> l(W * H * D);
    EXPECT_TRUE(ReadLabelFile(ChangePathExt(in.dataPath, "seg"), l.data(), l.size(), reporter));
    return l;
  }
};

TEST_F(Phantom, ExtractionMarksEachVesselWithItsSaturation) {
  std::vector<uint8_t> flags(W * H * D, 0xFF), sat;  // stale bits of an earlier run
  int last = -1;
  ASSERT_TRUE(RunExtraction(in, flags, sat, reporter, [&](int p) { last = p; }));
  // The calls ahead of the slices reach only 100 · 11 / 12 = 91 for 12 slices, so the 100 has to
  // come from a further call at the end.
  EXPECT_EQ(last, 100);
  EXPECT_EQ(flags[At(5, 4, 4)], kFlagVesselOutZone);
  EXPECT_EQ(sat[At(5, 4, 4)], 76);
  EXPECT_EQ(flags[At(11, 10, 8)], kFlagVesselInZone);
  EXPECT_EQ(sat[At(11, 10, 8)], 92);
  EXPECT_EQ(flags[At(0, 0, 0)], 0);
  EXPECT_EQ(Seg(), flags);
  // A low cut equal to the signal takes nothing; one below takes it.
  in.lowCut = 1000;
  ASSERT_TRUE(RunExtraction(in, flags, sat, reporter));
  EXPECT_EQ(flags[At(5, 4, 4)], 0);
  EXPECT_EQ(flags[At(22, 14, 1)], kFlagVesselOutZone);
  // Both knobs at the ends of the scale: every vessel voxel is in the zone.
  in.lowCut = 999;
  // With low at minimum and high at maximum, lower() and upper() give −9999.9 and 9999.9, which
  // brings the 76 % tube into the zone.
  in.zone = RedZone{50, 100, 50, 100};
  ASSERT_TRUE(RunExtraction(in, flags, sat, reporter));
  EXPECT_EQ(flags[At(5, 4, 4)], kFlagVesselInZone);
  EXPECT_EQ(reporter.messageCount, 0);
}

TEST_F(Phantom, ExtractionOnWorkersGivesWhatOneThreadGives) {
  // The phantom, and random pairs of 100 x 70 x 9 (rows of slices that do not end on a block
  // of 32, more vessel voxels than a batch holds), unsigned and signed.
  std::mt19937 random(17);
  std::vector<uint16_t> a(100 * 70 * 9), b(a.size());
  // The values cover the whole 16-bit range, so about half of them are negative when the same
  // bytes are read as MET_SHORT.
  for (size_t i = 0; i < a.size(); ++i) a[i] = uint16_t(random()), b[i] = uint16_t(random());
  struct Case {
    std::string name;
    ExtractionInput input;
  };
  std::vector<Case> cases{{"phantom", in}};
  for (const char* type : {"MET_USHORT", "MET_SHORT"}) {
    ExtractionInput r = in;
    r.dataPath = t.WriteRaw(std::string("r") + type + "_797", a, 100, 70, 9, "", type);
    t.WriteRaw(std::string("r") + type + "_756", b, 100, 70, 9, "", type);
    r.partner = DerivePartner(r.dataPath);
    std::string error;
    ASSERT_TRUE(ReadSorvelHeaders(r.dataPath, r.partner.path, r.header, error)) << error;
    cases.push_back({type, r});
  }
  // RunExtraction takes its worker count from this variable, so the test switches it between 1 and
  // 4 for each low cut.
  const int savedCores = plugin::PhysicalCoreCount;
  for (Case& c : cases)
    // Low cuts that take nothing, a few voxels, many or every voxel, and every voxel
    // including those read as 0.
    for (int lowCut : {70000, 999, 500, 99, -5}) {
      SCOPED_TRACE(c.name + " low cut " + std::to_string(lowCut));
      c.input.lowCut = lowCut;
      const uint64_t n = c.input.header.voxels();
      // One run starts with empty flags, the other with full-size flags of 0xFF, so equal results
      // also show that the buffer's earlier content does not matter.
      std::vector<uint8_t> oneFlags, oneSat, manyFlags(n, 0xFF), manySat;
      plugin::PhysicalCoreCount = 1;
      ASSERT_TRUE(RunExtraction(c.input, oneFlags, oneSat, reporter));
      std::vector<uint8_t> oneSeg(n), manySeg(n);
      const std::string seg = ChangePathExt(c.input.dataPath, "seg");
      // Both runs write the same .seg path, so the first file has to be read before the second run
      // replaces it.
      ASSERT_TRUE(ReadLabelFile(seg, oneSeg.data(), n, reporter));
      plugin::PhysicalCoreCount = 4;
      ASSERT_TRUE(RunExtraction(c.input, manyFlags, manySat, reporter));
      ASSERT_TRUE(ReadLabelFile(seg, manySeg.data(), n, reporter));
      EXPECT_EQ(manyFlags, oneFlags);
      EXPECT_EQ(manySeg, oneFlags);
      EXPECT_EQ(oneSeg, oneFlags);
      // Saturation is filled for vessel voxels only, so the other bytes are left out of the
      // comparison.
      for (size_t i = 0; i < n; ++i)
        if (oneFlags[i] & kFlagVessel) {
          ASSERT_EQ(manySat[i], oneSat[i]) << " at " << i;
        }
      // Random signed data holds values far below −5, so no voxel stays unmarked only if negative
      // values are raised before they are compared with the low cut.
      if (lowCut < 0) {
        EXPECT_EQ(std::count(oneFlags.begin(), oneFlags.end(), 0), 0);
      }
      // No 16-bit value can exceed this cut, so the flags must all be 0.
      if (lowCut > 65535) {
        EXPECT_EQ(std::count(oneFlags.begin(), oneFlags.end(), 0), long(n));
      }
    }
  plugin::PhysicalCoreCount = savedCores;
  EXPECT_EQ(reporter.messageCount, 0);
}

TEST_F(Phantom, ExtractionStopsOnShortOrMissingVolumes) {
  std::vector<uint8_t> flags(W * H * D, 7), sat(W * H * D, 0);
  // A partner cut short after the header check: refused, nothing changes.
  SorvelTestData::WriteBytes(in.partner.path, partner.data(), 100);
  // The partner now holds 100 bytes where 24 · 16 · 12 voxels need 9216. The 7 in the flags shows
  // that the run stopped before clearing them.
  EXPECT_FALSE(RunExtraction(in, flags, sat, reporter));
  EXPECT_EQ(flags[0], 7);
  EXPECT_GE(reporter.messageCount, 1);
  EXPECT_FALSE(std::filesystem::exists(ChangePathExt(in.dataPath, "seg")));
  in.partner.path = t.Path("gone_756.raw");
  EXPECT_FALSE(RunExtraction(in, flags, sat, reporter));
  EXPECT_FALSE(std::filesystem::exists(ChangePathExt(in.dataPath, "seg")));
}

TEST_F(Phantom, SkeletonOfTheVesselsAndTheirDebris) {
  std::vector<uint8_t> flags, sat;
  ASSERT_TRUE(RunExtraction(in, flags, sat, reporter));
  // Debris deletion is on, with pieces of fewer than 5 voxels counted as debris.
  SkeletonInput s{in.dataPath, W, H, D, true, 5};
  SkeletonPointList points;
  ASSERT_TRUE(RunSkeletonStep(s, flags, sat, points, reporter, {}));
  int inZone = 0, outZone = 0, debris = 0;
  for (const SkeletonPoint& p : points) {
    EXPECT_TRUE(p.saturation == 76 || p.saturation == 92);
    const uint8_t f = flags[At(p.x, p.y, p.z)];
    EXPECT_TRUE(f & kFlagSkeleton);
    // A point's saturation tells which tube it came from, and its zone bit has to agree: 92 lies
    // inside 80 to 100, 76 outside.
    if (p.saturation == 92) inZone += (f & kFlagSkeletonInZone) != 0;
    else outZone += (f & kFlagSkeletonOutZone) != 0;
    debris += (f & kFlagDebris) != 0;
  }
  // Lower bounds rather than exact counts, as the thinning decides how far the ends of the 7 and
  // 18 voxel long tubes are worn back.
  EXPECT_GT(inZone, 3);
  EXPECT_GT(outZone, 10);
  EXPECT_EQ(debris, 1);  // the stray voxel: a piece of 1 below 5
  // A debris voxel keeps its vessel and skeleton bits and gains one more, so it can still be told
  // apart later.
  EXPECT_EQ(flags[At(22, 14, 1)], kFlagVesselOutZone | kFlagSkeleton | kFlagSkeletonOutZone | kFlagDebris);
  EXPECT_EQ(Seg(), flags);
  // Again, and with the debris search off: the same points, no debris bit left behind.
  const std::vector<uint8_t> once = flags;
  const size_t n = points.size();
  // The input is now the step's own output. Only the vessel bits feed the thinning, so the
  // skeleton bits already set must not alter the result.
  ASSERT_TRUE(RunSkeletonStep(s, flags, sat, points, reporter, {}));
  EXPECT_EQ(flags, once);
  s.deleteDebris = false;
  ASSERT_TRUE(RunSkeletonStep(s, flags, sat, points, reporter, {}));
  // The count stays the same because marking debris does not take points off the list.
  EXPECT_EQ(points.size(), n);
  EXPECT_EQ(flags[At(22, 14, 1)], kFlagVesselOutZone | kFlagSkeleton | kFlagSkeletonOutZone);
}

}  // namespace
}  // namespace volmira::sorvel
