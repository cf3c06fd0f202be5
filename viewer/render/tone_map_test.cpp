#include "platform/files_testing.h"
#include "viewer/render/tone_map.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <vector>

namespace volmira {
namespace {

TEST(ToneCurve, GreyLevelsForLevel5000Window10000) {
  struct Case {
    double gamma;
    bool power;
    int grey[5];
  } cases[] = {
      {1.0, false, {0, 63, 127, 191, 255}},
      {2.0, true, {0, 15, 63, 143, 255}},
      {2.0, false, {0, 14, 45, 112, 255}},   // k = 20
      {0.5, false, {0, 150, 200, 232, 255}},  // k = -20: the logarithmic branch
      {0.5, true, {0, 127, 180, 220, 255}},
  };
  for (const Case& c : cases) {
    ToneSettings s;
    s.gamma = c.gamma;
    s.powerCurve = c.power;
    const LevelWindow lw = ComputeLevelWindow(s);
    ASSERT_DOUBLE_EQ(lw.level, 5000);
    ASSERT_DOUBLE_EQ(lw.window, 10000);
    const ToneCurve curve(s, lw);
    const double values[5] = {0, 2500, 5000, 7500, 10000};
    for (int i = 0; i < 5; ++i)
      EXPECT_EQ(static_cast<int>(curve(values[i]) * 255), c.grey[i]) << c.gamma << " " << c.power << " " << values[i];
  }
  ToneSettings s;
  s.brightnessDb = 10;  // one tenth of the level
  s.brightStep = -2;    // ten times it
  s.contrast = 4;
  const LevelWindow lw = ComputeLevelWindow(s);
  EXPECT_DOUBLE_EQ(lw.level, 5000);
  EXPECT_DOUBLE_EQ(lw.window, 2500);
}

// A 6 x 6 projection tone-mapped in grey at L 5000, W 10000 (t = P / 10000).
struct ToneScene {
  int n = 6;
  std::vector<uint16_t> image, source, filtered;
  std::vector<uint32_t> bits;
  std::vector<uint16_t> voxels;
  std::vector<int8_t> diff;
  std::vector<uint8_t> segments;
  std::vector<uint16_t> surface;
  ColorMapper colors;
  ToneJob job;
  ToneScene()
      : image(36, 5000), source(3 * 36, 0), filtered(36, 0), bits(36, 0xABCDEF12u), voxels(8, 0),
        diff(8, 0), segments(8, 0), surface(4, 0) {
    BuildColorMaps(colors.maps, platform::TestSubfolder("no_maps"));
    job.mipSize = n;
    job.width = 2;
    job.height = 2;
  }
  void Run(int workers = 1) {
    job.mipImage = image.data();
    job.mipSource = source.data();
    job.filteredImage = filtered.data();
    job.displayBits = bits.data();
    job.voxels = voxels.data();
    job.diffPercent = diff.data();
    job.segmentLabels = segments.data();
    job.surfaceMap = surface.data();
    job.workerCount = workers;
    ToneMapMip(job, colors);
  }
  uint32_t bit(int u, int v) const { return bits[(n - 1 - v) * n + u]; }
};

TEST(ToneMap, DespeckleSmoothingAndTheUntouchedBorderRows) {
  ToneScene sc;
  sc.image[2 * 6 + 2] = 1000;  // a dark speck among 5000s
  sc.image[3 * 6 + 3] = 9000;  // a bright one stays
  sc.Run();
  EXPECT_EQ(sc.filtered[2 * 6 + 2], 5000);
  EXPECT_EQ(sc.filtered[3 * 6 + 3], 9000);
  EXPECT_EQ(sc.filtered[3 * 6 + 0], 0);  // border columns are not written ...
  EXPECT_EQ(sc.bit(0, 3), 0u);           // ... but coloured as they stand
  EXPECT_EQ(sc.bit(1, 1), 0x7F7F7F7Fu);
  EXPECT_EQ(sc.bit(2, 0), 0xABCDEF12u);  // rows 0 and N - 1 keep their bitmap rows
  EXPECT_EQ(sc.bit(2, 5), 0xABCDEF12u);
  sc.job.settings.despeckleOff = true;
  sc.Run();
  EXPECT_EQ(sc.filtered[2 * 6 + 2], 1000);
  sc.job.settings.smoothing = 1;
  sc.job.settings.despeckleOff = false;
  sc.Run();
  EXPECT_EQ(sc.filtered[2 * 6 + 2], (1000 + 4 * 5000) / 5);
  EXPECT_EQ(sc.filtered[3 * 6 + 3], (9000 + 4 * 5000) / 5);
  sc.job.settings.smoothing = 2;
  sc.Run();
  EXPECT_EQ(sc.filtered[2 * 6 + 2], (1000 + 9000 + 7 * 5000) / 9);
  sc.job.settings.gpuPath = true;  // the GPU image is smoothed on the device
  sc.Run();
  EXPECT_EQ(sc.filtered[2 * 6 + 2], 5000);
  sc.colors.greyInvert = true;
  sc.Run();
  EXPECT_EQ(sc.bit(1, 1), 0x7F7F7F7Fu);  // 1 - 0.5
  sc.image.assign(36, 2500);
  sc.Run();
  EXPECT_EQ(sc.bit(1, 1), 0xBFBFBFBFu);  // int(0.75 * 255) = 191
}

TEST(ToneMap, AnyWorkerCountGivesTheSameBitmap) {
  ToneScene sc;
  std::mt19937 rng(7);
  for (auto& p : sc.image) p = static_cast<uint16_t>(rng() % 12000);
  sc.job.settings.smoothing = 2;
  sc.Run(1);
  const auto one = sc.bits;
  for (int k : {3, 8}) {
    sc.bits.assign(36, 0xABCDEF12u);
    sc.Run(k);
    EXPECT_EQ(sc.bits, one) << k;
  }
}

// The grey bitmap of every filter, window and inversion, on an image wide enough for the rows
// mapped many pixels at a time and their ends: each pixel as the filter and the curve take it
// one by one.
TEST(ToneMap, GreyRowsAreEachPixelThroughTheFilterAndTheCurve) {
  const int n = 37;
  std::mt19937 rng(11);
  std::vector<uint16_t> image(n * n), source(3 * n * n, 0);
  for (auto& p : image) p = static_cast<uint16_t>(rng() % 3 == 0 ? rng() % 65536 : rng() % 12000);
  ColorMapper colors;
  BuildColorMaps(colors.maps, platform::TestSubfolder("no_maps"));
  struct Case {
    ToneSettings s;
    bool invert;
  } cases[] = {
      {{}, false},
      {{.despeckleOff = true}, true},
      {{.brightnessDb = 3, .contrast = 2.5, .smoothing = 1}, false},
      {{.brightnessDb = -7, .contrast = 0.4, .powerCurve = true, .smoothing = 2}, true},
      {{.brightnessDb = 20, .contrast = 8}, false},
      {{.gamma = 2, .powerCurve = true}, false},
      {{.gamma = 0.5}, true},
      {{.segmentView = true}, false},
  };
  for (const Case& c : cases) {
    const ToneSettings& s = c.s;
    colors.greyInvert = c.invert;
    std::vector<uint16_t> filtered(n * n, 321);
    std::vector<uint32_t> bits(n * n, 0xABCDEF12u);
    ToneJob job;
    job.mipSize = n;
    job.width = job.height = 1;
    job.mipImage = image.data();
    job.mipSource = source.data();
    job.filteredImage = filtered.data();
    job.displayBits = bits.data();
    job.settings = s;
    job.workerCount = 3;
    ToneMapMip(job, colors);
    const ToneCurve curve(s, ComputeLevelWindow(s));
    for (int i = 1; i < n - 1; ++i)
      for (int k = 0; k < n; ++k) {
        const auto at = [&](int di, int dk) { return int(image[(i + di) * n + k + dk]); };
        int want = 321;  // the border columns are not written
        if (k > 0 && k < n - 1) {
          const int p = at(0, 0), l = at(0, -1), r = at(0, 1), a = at(-1, 0), b = at(1, 0);
          if (s.smoothing == 1)
            want = (p + l + r + a + b) / 5;
          else if (s.smoothing == 2)
            want = (at(-1, -1) + a + at(-1, 1) + l + p + r + at(1, -1) + b + at(1, 1)) / 9;
          else if (!s.despeckleOff && l >= p && r >= p && a >= p && b >= p)
            want = (l + r + a + b) / 4;
          else
            want = p;
        }
        ASSERT_EQ(filtered[i * n + k], want) << i << " " << k;
        const double t = curve(want);
        // The segment view without labels: the grey of no segment, 0.
        const uint32_t grey =
            s.segmentView ? 0u : static_cast<uint32_t>(static_cast<int>((c.invert ? 1 - t : t) * 255)) * 0x01010101u;
        ASSERT_EQ(bits[(n - 1 - i) * n + k], grey) << i << " " << k << " gamma " << s.gamma << " invert " << c.invert;
      }
  }
}

TEST(ToneMap, DepthAndDifferenceColoursReadTheSourceVoxel) {
  ToneScene sc;
  sc.colors.voxelSize = 0.1;  // depth scale 1
  sc.colors.sliderFirst = 0;
  sc.colors.sliderSecond = 2;  // 0 .. 2 mm; reversed on its own: w = -2
  sc.colors.depthReversed = true;
  sc.colors.mode = kModeDepthFromTop;
  sc.image.assign(36, 10000);
  // Pixel (1, 1) from voxel (1, 0, 1): depth 1 slice = 0.1 * 10 ... window middle.
  uint16_t* s = &sc.source[3 * (1 * 6 + 1)];
  s[0] = 1, s[1] = 0, s[2] = 1;
  sc.Run();
  EXPECT_EQ(sc.bit(1, 1) >> 24, sc.colors.Lookup(255, 0.1) >> 24);
  EXPECT_EQ(sc.bit(2, 1) >> 24, 0u);  // no source voxel: depth 0, the window's low end
  sc.job.settings.belowSurface = true;
  sc.surface[1] = 5;  // the surface below the voxel: depth limited to 0
  sc.Run();
  EXPECT_EQ(sc.bit(1, 1) >> 24, 0u);

  sc.colors.mode = kModeDifference;
  sc.colors.sliderFirst = -50;
  sc.colors.sliderSecond = 50;
  sc.diff[(1 * 2 + 0) * 2 + 1] = 50;  // voxel (1, 0, 1)
  sc.job.diffGainRatio = 1;
  sc.filtered[1 * 6 + 0] = 10000;  // a border column, coloured as it stands
  sc.Run();
  const uint32_t half = sc.bit(1, 1) >> 24;
  EXPECT_EQ(half, 255u);            // +50 % at the top of the window
  EXPECT_EQ(sc.bit(2, 1) >> 24, 255u);  // no source: keeps the pixel before it
  EXPECT_EQ(sc.bit(0, 1) >> 24, 127u);  // the row's start: 0
  sc.job.diffGainRatio = 0.5;  // (0.5 + 1) * 0.5 - 1 = -0.25
  sc.Run();
  EXPECT_EQ(sc.bit(1, 1) >> 24, 63u);
  EXPECT_EQ(sc.bit(2, 1) >> 24, 63u);  // the ratio kept from the pixel before is gained too
  EXPECT_EQ(sc.bit(0, 1) >> 24, 0u);   // and the row's start: (0 + 1) * 0.5 - 1 = -0.5
  sc.job.settings.rawDifference = true;
  sc.Run();
  EXPECT_EQ(sc.bit(1, 1) >> 24, 255u);
}

TEST(ToneMap, SegmentColours) {
  ToneScene sc;
  sc.job.settings.segmentView = true;
  sc.job.settings.segmentLamps = 0b11;  // segments 1 and 2
  sc.job.settings.segmentGrey = 255;
  sc.image.assign(36, 10000);
  uint16_t* s = &sc.source[3 * (1 * 6 + 1)];
  s[0] = 1;  // voxel (1, 0, 0)
  sc.segments[1] = 0b111;  // segments 1, 2, 3; 3 is not lit
  sc.segments[0] = 0b100;  // only unlit segments: grey
  sc.Run();
  // Level 100: int(c * 255 / 9) averaged over segments 1 and 2: red (170 + 255) / 2.
  EXPECT_EQ(sc.bit(1, 1), static_cast<uint32_t>((56 + 56) / 2) | ((85 + 28) / 2 << 8) | ((170 + 255) / 2 << 16));
  EXPECT_EQ(sc.bit(2, 1), 0xFFFFFFFFu);  // grey 255 * 256 / 255 reaches 256
  sc.job.settings.segmentGrey = 100;
  sc.Run();
  EXPECT_EQ(sc.bit(2, 1), 0x64646464u);
  sc.job.settings.intensityThreshold = 10;  // voxel (1, 0, 0) holds 0: below it
  sc.Run();
  EXPECT_EQ(sc.bit(1, 1), 0u);
}

// Each worker is handed its band's rows once they are mapped: the bands cover every row once,
// and what a band reads of the bitmap then is already its final image.
TEST(ToneMap, EachBandIsHandedOnAsSoonAsItIsMapped) {
  ToneScene whole;
  whole.n = 23;
  whole.image.assign(23 * 23, 0);
  for (size_t i = 0; i < whole.image.size(); ++i) whole.image[i] = static_cast<uint16_t>((i * 7919) % 10000);
  whole.source.assign(3 * 23 * 23, 0);
  whole.filtered.assign(23 * 23, 0);
  whole.bits.assign(23 * 23, 0xABCDEF12u);
  whole.job.mipSize = 23;
  ToneScene parts = whole;
  whole.Run(4);
  for (int workers : {1, 4, 7}) {
    parts.bits.assign(23 * 23, 0xABCDEF12u);
    parts.job.mipImage = parts.image.data();
    parts.job.mipSource = parts.source.data();
    parts.job.filteredImage = parts.filtered.data();
    parts.job.displayBits = parts.bits.data();
    parts.job.voxels = parts.voxels.data();
    parts.job.workerCount = workers;
    std::vector<int> handed(23, 0);
    std::vector<int> wrong(23, 0);
    ToneMapMip(parts.job, parts.colors, [&](int first, int end) {
      for (int i = first; i < end; ++i) {
        ++handed[i];
        for (int c = 0; c < 23; ++c) wrong[i] += parts.bit(c, i) != whole.bit(c, i);
      }
    });
    EXPECT_EQ(handed, std::vector<int>(23, 1)) << workers << " workers";
    EXPECT_EQ(wrong, std::vector<int>(23, 0)) << workers << " workers";
  }
}

TEST(Blit, SourceRectangleAndBars) {
  int f = -1, e = -1;
  BlitPlan p = PlanBlit(500, 500, 768, 1.0, false, &f, &e);
  EXPECT_EQ(p.sourceX, 0);
  EXPECT_EQ(p.sourceWidth, 768);
  EXPECT_EQ(p.sourceHeight, 768);
  EXPECT_TRUE(p.clearBars);
  p = PlanBlit(500, 500, 768, 1.0, false, &f, &e);
  EXPECT_FALSE(p.clearBars);  // nothing changed
  p = PlanBlit(600, 400, 768, 1.0, true, &f, &e);  // wide, halved
  EXPECT_EQ(p.sourceWidth, 576);  // 600 * 768 / 400 / 2
  EXPECT_EQ(p.sourceHeight, 384);
  EXPECT_EQ(p.sourceX, 384 - 288);
  p = PlanBlit(600, 400, 768, 1.0, false, &f, &e);
  EXPECT_TRUE(p.clearBars);
  EXPECT_EQ(p.bar[0][2], 100);
  EXPECT_EQ(p.bar[1][0], 500);
}

TEST(DriverNote, ABlackFirstGpuImageShowsTheNoteOnceAndLaterImagesNothing) {
  std::vector<uint32_t> black(16, 0), lit(16, 0);
  lit[5] = 0x00102030;
  struct Step {
    bool cpuPath, segmentView;
    int firstNumber;
    const std::vector<uint32_t>* bits;
    bool draw, doneAfter;
  } steps[] = {
      {true, false, 1, &black, false, false},   // the CPU path: not yet checked
      {false, true, 1, &black, false, false},   // the segment colour view: not yet
      {false, false, 0, &black, false, false},  // the data's first number entry 0: not yet
      {false, false, 1, &black, true, true},    // checked: all black, the note
      {false, false, 1, &black, false, true},   // never again
  };
  DriverNote note;
  for (const Step& s : steps) {
    EXPECT_EQ(note.Due(s.cpuPath, s.segmentView, s.firstNumber, s.bits->data(), s.bits->size()),
              s.draw);
    EXPECT_EQ(note.done, s.doneAfter);
  }
  DriverNote shown;  // an image that is not black also ends the check
  EXPECT_FALSE(shown.Due(false, false, 1, lit.data(), lit.size()));
  EXPECT_FALSE(shown.Due(false, false, 1, black.data(), black.size()));
  DriverNote noBitmap;  // no bitmap to look at: no note, and checked
  EXPECT_FALSE(noBitmap.Due(false, false, 1, nullptr, 16));
  EXPECT_TRUE(noBitmap.done);
}

TEST(DriverNote, LinesStandAtThreeQuartersOfTheViewAndBelow) {
  const auto en = DriverNoteLines(false, 801, 2);
  EXPECT_EQ(en[0].text, "Unable to display because the installed graphics driver is outdated.");
  EXPECT_EQ(en[0].bottom, 600);
  EXPECT_EQ(en[0].color, 0x9696FFu);
  EXPECT_EQ(en[1].text, "According to page 4 of the manual, update to a newer driver.");
  EXPECT_EQ(en[1].bottom, 600 + 90 + 180);
  EXPECT_EQ(en[1].color, 0x96FAFFu);
  EXPECT_EQ(en[2].bottom, 600 + 120 + 240);
  EXPECT_EQ(en[2].color, 0x96FAFFu);
  const auto ja = DriverNoteLines(true, 801, 2);
  EXPECT_EQ(ja[0].text, "グラフィックドライバーのバージョンが古いために表示できません.");
  EXPECT_EQ(ja[1].text, "マニュアルの4頁に従ってドライバーをアップデートしてください.");
  EXPECT_NE(ja[2].text, en[2].text);  // the vendor's page for each language
}

}  // namespace
}  // namespace volmira
