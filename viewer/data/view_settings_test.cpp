/*
 * Checks how view settings are read from and written to lines of text, with no window and no file
 * on disk. The tests that apply lines build a small made-up context, fill a `ViewSettings` through
 * `SetViewDefaults` and pass lines to `ApplyViewSettingsLines`, then check the values or the lines
 * that `FormatViewSettingsLines` gives back. The defaults must come first, because a skipped line
 * or refused value leaves whatever was there before. Two tables run one line per case against
 * fresh settings and panels, so no case sees the effect of another. File naming is checked
 * separately, on path strings alone.
 */
#include "viewer/data/view_settings.h"

#include <gtest/gtest.h>

#include "viewer/data/side_files.h"

using namespace side_files;

namespace {

// The three sizes differ, so a mixed-up axis shows: the default pivot is 64 / 2 = 32 in x and 48 /
// 2 = 24 in y. The depths 2.0 and 6.875 are exact in binary, which lets tests compare them and
// their difference, 4.875, with plain equality. The partner is present because display mode 5
// falls back to 3 without one.
ViewSettingsContext Context() {
  ViewSettingsContext ctx;
  ctx.width = 64, ctx.height = 48, ctx.depth = 40;
  ctx.depthTop = 2.0, ctx.depthBottom = 6.875;
  ctx.hasPartner = true;
  return ctx;
}

TEST(ViewSettingsTest, WrittenSettingsReadBackTheSame) {
  const ViewSettingsContext ctx = Context();
  ViewSettingsPanels panels;
  ViewSettings s;
  SetViewDefaults(s, ctx, panels);
  s.zoom = 12, s.brightness = 140, s.magBright = -1, s.contrast = 1.5, s.gammaCurve = false;
  s.gamma = 0.75, s.smooth = 2, s.colorMap = 1, s.rotBase = 3;
  s.pivot[0] = 10, s.pivot[1] = 11, s.pivot[2] = 12;
  s.rotation[1] = 0.5, s.diceRotation[2] = -0.25;
  s.displayMode = 5, s.diffReverse = 1, s.colorSat[1] = -3;
  // Only the current slab is set here, not the pair it belongs to. With depth reference 1, the
  // writer first stores 0.5 and 2.5 into `slab[1]`, and the reader later takes the current slab
  // from that pair again.
  s.barColor[8] = -40, s.depthReference = 1, s.currentSlab[0] = 0.5, s.currentSlab[1] = 2.5;
  s.depthBoost = true, s.shallowGain = -6, s.currentBoostRange[1] = 3.5;
  s.diffBoost.enabled = true, s.diffBoost.boostA = 2.5, s.diffBoost.difMode = 1;
  s.diffBoost.bandA[0] = -30, s.diffBoost.cutoff = true, s.diffBoost.cutoffBandB[1] = 120;
  s.nodeLamp = true, s.nd0Show = 1, s.node0Size = 9, s.node1Color = 7;
  s.trimCounter = 4, s.trimCaption = 3, s.trimLevel = 3, s.trimLamp = true, s.lassoLamp = true;
  s.scaleBarPos[2] = 0.5, s.colorBarPos[0] = 0.2, s.diceCubePos[1] = 0.5;
  s.description = "two  blanks inside";
  // 0x5A has bits 1, 3, 4 and 6 set, which are segments 2, 4, 5 and 7. A mixed pattern would show
  // a shifted or reversed lamp order, which the default 0xFF could not.
  s.segmentDisplay = true, s.segmentLamps = 0x5A, s.segmentInfo = true, s.lowCut = 300;
  s.lowCutLamp = true;
  s.percentiles[0] = 900, s.percentiles[4] = 40000;
  const std::vector<std::string> lines = FormatViewSettingsLines(s, ctx, panels);

  // The second set starts from defaults with its own panels object, so what it ends up with can
  // only have come through the lines.
  ViewSettings back;
  ViewSettingsPanels panels2;
  SetViewDefaults(back, ctx, panels2);
  EXPECT_TRUE(ApplyViewSettingsLines(lines, back, ctx, panels2));
  // Comparing the text covers every value the writer puts out, including those without a check of
  // their own below.
  EXPECT_EQ(FormatViewSettingsLines(back, ctx, panels2), lines);
  EXPECT_EQ(back.description, "two  blanks inside");
  // `lowCutLevel` was never set on the source settings; the reader derives it from the low cut of
  // 300 in the "Segment" line.
  EXPECT_EQ(back.lowCutLevel, 300);
  EXPECT_DOUBLE_EQ(back.currentSlab[0], 0.5);
  EXPECT_EQ(back.percentiles[4], 40000);
  EXPECT_EQ(lines.front(), "HxVersion = 6.53");
  // Pins the number of lines, so a key added to or dropped from the writer must be matched here.
  EXPECT_EQ(lines.size(), 26u);
}

// One file mixes accepted, shortened and ignored lines, showing that a bad line does not stop the
// ones after it. The result is true because a "Percentile" line is present.
TEST(ViewSettingsTest, FileOfTheExamplesReadsAsDescribed) {
  ViewSettingsContext ctx = Context();
  ctx.hasPartner = false;
  ctx.saveBarPos = false;
  ViewSettingsPanels panels;
  ViewSettings s;
  SetViewDefaults(s, ctx, panels);
  s.rotation[0] = 1;
  const std::vector<std::string> lines = {
      "Rotation = 0 1 0 -1 0 0 0 0 1",
      "BarColor = 1 2 3 4 5 6 7 8 9 10 11",                 // eleven values: ignored
      "MipColorMode = 5 0 0 0",                             // no partner: mode 3
      "SlabDepth = 1 0.0 5.0 0.5 2.5",
      "DepBoost = 1 2 3 4 5",                               // five values
      "TrimParam = 4 3 0 0",
      "ScaleBarPos = 0.1 0.2 0.3",                          // SaveBarPos off
      "Percentile = 11 12 13 14 15 16",
      "Unknown = 1 2 3",
      "ZoomRatio = 99",
      "Description = a  b",
  };
  EXPECT_TRUE(ApplyViewSettingsLines(lines, s, ctx, panels));
  EXPECT_EQ(s.barColor[0], 0);
  EXPECT_EQ(s.displayMode, 3);
  EXPECT_EQ(s.depthReference, 1);
  EXPECT_EQ(s.currentSlab[0], 0.5);
  EXPECT_EQ(s.currentSlab[1], 2.5);
  EXPECT_FALSE(s.depthBoost);
  // The five-value "DepBoost" line switches nothing on, and the ranges come from the data depths:
  // 2.0 to 6.875 for reference 0, while for reference 1 the end is counted from the top, 6.875 -
  // 2.0 = 4.875.
  EXPECT_EQ(s.boostRange[0][0], 2.0);
  EXPECT_EQ(s.boostRange[0][1], 6.875);
  EXPECT_EQ(s.boostRange[1][1], 6.875 - 2.0);
  EXPECT_EQ(s.trimCounter, 4);
  // The caption keeps the 3 from the line although the level itself ends at 0, so the two must not
  // be treated as one value.
  EXPECT_EQ(s.trimCaption, 3);
  EXPECT_EQ(s.trimLevel, 0);
  EXPECT_FALSE(s.trimLamp);
  EXPECT_EQ(s.scaleBarPos[0], 0.85);
  EXPECT_EQ(s.percentiles[0], 11);
  EXPECT_EQ(s.percentiles[4], 15);
  // A zoom of 99 is pulled down to the upper limit of 30, not replaced by the default of 5.
  EXPECT_EQ(s.zoom, 30);
  EXPECT_EQ(s.description, "a  b");
  // No line gives the cube a rotation of its own, so it takes over the one read for the view.
  for (int i = 0; i < 9; ++i) EXPECT_EQ(s.diceRotation[i], s.rotation[i]);
}

TEST(ViewSettingsTest, LineRulesOfSingleKeys) {
  struct Case {
    const char* line;
    bool partner;
    // A lambda without captures converts to this plain function pointer, so each case can carry
    // its own probe.
    int (*probe)(const ViewSettings&);
    int expected;
  };
  // Some probes pack two values into one number. 34 is trim level 3 and counter 4; 1501 is node
  // sizes 15 and 1, the limits that 40 and 0 are pulled to; 196 is colour map 2 and saturation -4,
  // from 7 and -9. The empty range 20 to 20 in "BarColor" gets its end moved to 20.1, read as 2010
  // after scaling and rounding.
  const Case cases[] = {
      {"MipColorMode = 0 0 0 0", true, [](const ViewSettings& s) { return s.displayMode; }, 1},
      {"MipColorMode = 5 0 0 0", true, [](const ViewSettings& s) { return s.displayMode; }, 5},
      {"TrimParam = 4 3", true, [](const ViewSettings& s) { return s.trimLevel * 10 + s.trimCounter; }, 34},
      {"TrimParam = 4 3", true, [](const ViewSettings& s) { return s.trimLamp ? 1 : 0; }, 0},
      {"TrimParam = 4 3 1", true, [](const ViewSettings& s) { return s.trimLevel + (s.lassoLamp ? 10 : 0); }, 13},
      {"BarColor = 20 20 0 1 0 1 0 1 0 1 0 1", true,
       [](const ViewSettings& s) { return static_cast<int>(s.barColor[1] * 100 + 0.5); }, 2010},
      {"ColorMap = 7 -9 9 1", true, [](const ViewSettings& s) { return s.colorMap * 100 + s.colorSat[0]; }, 196},
      {"NodeMode = 1 1 0 40 0 -3 99", true, [](const ViewSettings& s) { return s.node0Size * 100 + s.node1Size; }, 1501},
      {"Segment = 1 5 90 200 0", true, [](const ViewSettings& s) { return s.segmentLamps; }, 5},
  };
  for (const Case& c : cases) {
    ViewSettingsContext ctx = Context();
    ctx.hasPartner = c.partner;
    ViewSettingsPanels panels;
    ViewSettings s;
    SetViewDefaults(s, ctx, panels);
    ApplyViewSettingsLines({c.line}, s, ctx, panels);
    EXPECT_EQ(c.probe(s), c.expected) << c.line;
  }
}

// Numbers of a damaged, hand-edited or foreign file: each value keeps its default rather
// than index, size or cast from what it holds.
TEST(ViewSettingsTest, HostileNumbersKeepTheDefaults) {
  struct Case {
    const char* line;
    double (*probe)(const ViewSettings&);
    double expected;  // the default
  };
  // Several probes look at a good number beside a bad one: the 900 in "Percentile" and the first
  // 0.5 in "ScaleBarPos" are dropped with their neighbours, so those lines count as a whole or not
  // at all. Pivot 48 is refused because a height of 48 allows only 0 to 47. Unlike the zoom, these
  // values are not pulled to a limit.
  const Case cases[] = {
      {"Pivot = -2147483648 0 0", [](const ViewSettings& s) { return double(s.pivot[0]); }, 32},
      {"Pivot = 10 48 5", [](const ViewSettings& s) { return double(s.pivot[1]); }, 24},
      {"Pivot = nan 1 1", [](const ViewSettings& s) { return double(s.pivot[0]); }, 32},
      {"SmtColRot = 7 -1 4", [](const ViewSettings& s) { return double(s.smooth + s.colorMap + s.rotBase); }, 0},
      {"SmtColRot = 2 1 99999999999", [](const ViewSettings& s) { return double(s.rotBase); }, 0},
      {"Rotation = nan 0 0 0 1 0 0 0 1", [](const ViewSettings& s) { return s.rotation[0]; }, 1},
      {"Rotation = 1e30 0 0 0 1 0 0 0 1", [](const ViewSettings& s) { return s.rotation[0]; }, 1},
      {"ToneCurve = 100 0 nan 1 -1", [](const ViewSettings& s) { return s.contrast + s.gamma; }, 2},
      {"SlabDepth = 0 nan 1e30 0.5 2.5", [](const ViewSettings& s) { return s.slab[0][1]; }, 6.875},
      {"SlabDepth = 7 2.5 3.0 0.5 2.5", [](const ViewSettings& s) { return double(s.depthReference); }, 0},
      {"DepBoost = 1 nan 3 1e30 5 0 1", [](const ViewSettings& s) { return s.shallowGain + s.boostRange[0][0]; }, -3},
      {"BarColor = nan 1 2 3 4 5 6 7 8 9 10 11", [](const ViewSettings& s) { return s.barColor[1]; }, 100},
      {"ColorBarPos = nan 0.5", [](const ViewSettings& s) { return s.colorBarPos[0]; }, 0.07},
      {"ScaleBarPos = 0.5 0.5 1e30", [](const ViewSettings& s) { return s.scaleBarPos[0]; }, 0.85},
      {"Segment = 1 255 1000 -5 0 1e30 1", [](const ViewSettings& s) { return s.segmentSaturation + s.whLevel + double(s.lowCutLevel); }, 80 + 220 + 100},
      {"Segment = 1 255 80 220 0 nan 1", [](const ViewSettings& s) { return s.lowCut; }, 100},
      {"TrimParam = 70000 -3 1 1", [](const ViewSettings& s) { return double(s.trimCounter + s.trimCaption); }, 0},
      {"Percentile = 900 -1 70000 1 1", [](const ViewSettings& s) { return double(s.percentiles[0]); }, 0},
      {"DifBoost = 1 nan 1e30 0 -100 100 0 150 0", [](const ViewSettings& s) { return s.diffBoost.boostA + s.diffBoost.boostB; }, 0},
  };
  for (const Case& c : cases) {
    const ViewSettingsContext ctx = Context();
    ViewSettingsPanels panels;
    ViewSettings s;
    SetViewDefaults(s, ctx, panels);
    ApplyViewSettingsLines({c.line}, s, ctx, panels);
    // The line is printed on failure, since all cases share this one check.
    EXPECT_DOUBLE_EQ(c.probe(s), c.expected) << c.line;
  }
}

// False only asks the caller to compute the levels from the volume; the other lines still take
// effect, as the zoom of 7 shows.
TEST(ViewSettingsTest, NoPercentileLineAsksForLevels) {
  const ViewSettingsContext ctx = Context();
  ViewSettingsPanels panels;
  ViewSettings s;
  SetViewDefaults(s, ctx, panels);
  EXPECT_FALSE(ApplyViewSettingsLines({"ZoomRatio = 7"}, s, ctx, panels));
  EXPECT_EQ(s.zoom, 7);
}

TEST(ViewSettingsTest, FileNamesByFormat) {
  struct Case {
    const char* data;
    const char* expected;
  };
  // Upper-case extensions count too, as "a.KDZ" shows. For the last two cases, the letters l, o, v
  // and e all occur in "volume.zvol", so trimming by character instead of by whole name could
  // shorten "scan_love" to "scan_" and make two data sets share one file.
  const Case cases[] = {
      {"/d/a.raw", "/d/a.ini"},
      {"/d/a.KDZ", "/d/a.ini"},
      {"/d/scan_756/volume.zvol", "/cfg/zvol_ini/scan_756.ini"},
      {"/d/a.zvol", "/cfg/zvol_ini/a.ini"},
      // The exact file name is cut, so these two keep separate files.
      {"/d/scan_love/volume.zvol", "/cfg/zvol_ini/scan_love.ini"},
      {"/d/scan_/volume.zvol", "/cfg/zvol_ini/scan_.ini"},
  };
  for (const Case& c : cases) EXPECT_EQ(ViewSettingsPath(c.data, "/cfg"), c.expected) << c.data;
}

TEST(ViewSettingsTest, PanelLinesAreKeptAndWrittenBack) {
  const ViewSettingsContext ctx = Context();
  // The same panels object must serve both the reading and the writing, because the kept lines
  // live in it and not in `ViewSettings`.
  ViewSettingsPanels panels;
  ViewSettings s;
  SetViewDefaults(s, ctx, panels);
  const std::string trc = "TrcDisp = 1 2 3 4 05 06 07 8";
  const std::string shortTrc = "TrcProc = 1 2";
  ApplyViewSettingsLines({trc, shortTrc}, s, ctx, panels);
  const std::vector<std::string> lines = FormatViewSettingsLines(s, ctx, panels);
  // The line must come back character for character, including the leading zeros of "05 06 07", so
  // it cannot be rebuilt from parsed numbers. The line with too few values is not kept and so is
  // not written.
  EXPECT_NE(std::find(lines.begin(), lines.end(), trc), lines.end());
  EXPECT_EQ(std::find(lines.begin(), lines.end(), shortTrc), lines.end());
}

}  // namespace
