/*
 * Reads and writes the text lines that hold the settings of one data set's view. Defaults are set
 * first, then ApplyViewSettingsLines goes through the lines in order and overwrites what they
 * name, so a missing line or a refused value mostly leaves the default standing. Values that
 * depend on several lines, such as the colour limits and the active slab, are worked out after the
 * last line. The panels object keeps the mask, tracer and tracker lines as whole text and hands
 * them back unchanged when FormatViewSettingsLines writes. Reader and writer must agree on keys,
 * value order and value counts, so a change to one needs the same change in the other.
 */
#include "viewer/data/view_settings.h"

#include <algorithm>
#include <cmath>

#include "controls/paths.h"
#include "controls/text_format.h"
#include "viewer/data/side_files.h"

using namespace side_files;

namespace {

// Token limit for a settings line. The longest line written here, MaskMaker with 15 values, makes
// 17 tokens with its key and "=".
constexpr size_t kMaxTokens = 34;
// Written as HxVersion. The version read from a file goes to fileVersion and is not compared with
// this one here.
constexpr double kViewerVersion = 6.53;
// Stands in when the configured limits are not exactly 12 numbers. Only entries 4 to 7, here -20
// 40 -10 40, are used below.
constexpr const char* kDefaultLimColor =
    "0.0 100.0 0.0 100.0 -20.0 40.0 -10.0 40.0 -100.0 100.0 0.0 150.0";

// Value i (1-based after the key and the "="); a missing token reads as empty text.
struct Values {
  // A reference, not a copy: the token vector must outlive the Values made from it.
  const std::vector<std::string>& tokens;
  // Token 0 is the key and token 1 the "=", so value 1 is token 2: in "Pivot = 5 6 7", Text(1) is
  // "5". The "=" therefore has to stand between blanks as a token of its own.
  std::string Text(size_t i) const { return i + 1 < tokens.size() ? tokens[i + 1] : std::string(); }
  int Int(size_t i) const { return static_cast<int>(ParseLong(Text(i))); }
  double Num(size_t i) const { return ParseDouble(Text(i)); }
  // A number that is not finite ("nan", "inf") keeps the value the setting had.
  double Num(size_t i, double keep) const {
    const double v = Num(i);
    return std::isfinite(v) ? v : keep;
  }
  // Values after the key and the "=", 0 for a line that has none; the subtraction is guarded
  // because the size is unsigned.
  size_t Count() const { return tokens.size() > 2 ? tokens.size() - 2 : 0; }
};

// A number of a file from outside (another data set, a hand edit, damage) is taken only
// when it is finite and within what the value can mean here; otherwise the value keeps
// what it had (its default), so that nothing later indexes, casts or sizes from it.
bool Within(double v, double low, double high) { return std::isfinite(v) && v >= low && v <= high; }

// Checks a group of values before any is stored, so that a group is taken whole or not at all. A
// count of 0 passes.
bool AllWithin(const Values& v, size_t first, size_t count, double low, double high) {
  for (size_t i = first; i < first + count; ++i)
    if (!Within(v.Num(i), low, high)) return false;
  return true;
}

// Depth pairs (slab, boost range) of reference 0 lie on the data set's depth axis, those of
// reference 1 below the surface; a bound more than a whole depth range beyond them belongs
// to no view of this data set.
bool DepthPairFits(double a, double b, int reference, const ViewSettingsContext& ctx) {
  // With top 10 and bottom 50 the range is 40: reference 0 accepts bounds from -30 to 90,
  // reference 1 from -40 to 80. Without a usable range a tenth of the depth count serves as the
  // span, measured from 0.
  const double range = ctx.depthBottom - ctx.depthTop;
  const double span = range > 0 ? range : ctx.depth * 0.1;
  const double low = reference == 0 && range > 0 ? ctx.depthTop : 0;
  return Within(a, low - span, low + 2 * span) && Within(b, low - span, low + 2 * span);
}

// Clamps both ends, then falls back to the full range if nothing lies between them. For -100..100,
// the pair -200, 50 becomes -100, 50, while 150, 120 becomes 100, 100 and so is reset to -100,
// 100. A reversed pair is reset too, not swapped.
void ClampPair(int pair[2], int low, int high) {
  pair[0] = std::clamp(pair[0], low, high);
  pair[1] = std::clamp(pair[1], low, high);
  if (pair[0] >= pair[1]) {
    pair[0] = low;
    pair[1] = high;
  }
}

// The middle voxel, rounded down: a width of 101 gives 50. ApplyViewSettingsLines repeats this
// arithmetic to decide whether the pivot is centred, so both must change together.
void SetPivotDefault(ViewSettings& s, const ViewSettingsContext& ctx) {
  s.pivot[0] = static_cast<int>(ctx.width / 2);
  s.pivot[1] = static_cast<int>(ctx.height / 2);
  s.pivot[2] = static_cast<int>(ctx.depth / 2);
}

// Takes the format apart one conversion at a time, because each zero must be passed as the type
// its conversion expects, int for d and double for f. "%02d %.2f" with count 2 gives "key = 00
// 0.00". The count must not exceed the conversions in the format, or the search finds no "%" and
// substr throws.
std::string DefaultLine(const char* key, const char* format, size_t count) {
  // A panel's line before the panel has read one: the writer's format with zeros.
  std::string line = key;
  line += " =";
  std::string f = format;
  for (size_t i = 0; i < count; ++i) {
    const size_t at = f.find('%');
    const size_t end = f.find_first_of("df", at);
    const std::string one = f.substr(at, end - at + 1);
    line += " " + (one.back() == 'd' ? volmira::FormatText(one.c_str(), 0) : volmira::FormatText(one.c_str(), 0.0));
    f = f.substr(end + 1);
  }
  return line;
}

}  // namespace

// Takes the display mode as an argument because difMode follows from it and not from value 4 of
// the line. The MipColorMode line must therefore have been applied before the DifBoost line, which
// is the order the writer keeps.
void ViewSettingsPanels::ApplyDiffBoostSettings(const std::vector<std::string>& tokens,
                                                bool hasPartner, int displayMode,
                                                DiffBoostSettings& b) {
  const Values v{tokens};
  // Without a partner data set the boost stays off whatever the line says.
  b.enabled = hasPartner && v.Int(1) != 0;
  if (Within(v.Num(2), -1e6, 1e6)) b.boostA = v.Num(2);
  if (Within(v.Num(3), -1e6, 1e6)) b.boostB = v.Num(3);
  b.difMode = displayMode == 5 ? 1 : 0;
  b.bandA[0] = v.Int(5), b.bandA[1] = v.Int(6);
  b.bandB[0] = v.Int(7), b.bandB[1] = v.Int(8);
  ClampPair(b.bandA, -100, 100);
  ClampPair(b.bandB, 0, 150);
  // Value 9 is token 10, so more than 10 tokens are needed for it to exist; likewise value 13
  // needs more than 14 tokens.
  b.cutoff = tokens.size() > 10 && v.Int(9) != 0;
  if (tokens.size() > 14) {
    b.cutoffBandA[0] = v.Int(10), b.cutoffBandA[1] = v.Int(11);
    b.cutoffBandB[0] = v.Int(12), b.cutoffBandB[1] = v.Int(13);
    ClampPair(b.cutoffBandA, -100, 100);
    ClampPair(b.cutoffBandB, 0, 150);
  } else {
    // A line without its own cutoff bands gets the main bands, which have already been clamped
    // above.
    std::copy(b.bandA, b.bandA + 2, b.cutoffBandA);
    std::copy(b.bandB, b.bandB + 2, b.cutoffBandB);
  }
}

// Returns the line last kept, exactly as it was read, or a line of 15 zeros if none was taken.
std::string ViewSettingsPanels::FormatMaskMakerLine() {
  auto it = kept_.find("MaskMaker");
  if (it != kept_.end()) return it->second;
  std::string line = DefaultLine("MaskMaker", "%d %.2f %.3f %d %d %.1f %.0f %.1f %.2f %d %.2f %.2f %d %.2f %d", 15);
  return line;
}

void ViewSettingsPanels::ApplyMaskMakerLine(const std::string& line,
                                            const std::vector<std::string>& tokens) {
  // The threshold counts tokens, so 13 values are enough. A shorter line is ignored and leaves an
  // earlier kept one in place.
  if (tokens.size() >= 15) kept_["MaskMaker"] = line;
}

// The tracer's and tracker's lines: key, the writer's format, and its value count.
struct PanelLine {
  // The value count has to match the conversions in the format: DefaultLine walks that many, and
  // Keep refuses lines with any other count.
  const char* key;
  const char* format;
  size_t values;
};
// Each table has exactly two entries, a Disp line and a Proc line, and the loops in KeptLines and
// Keep rely on that. The counts of the Disp lines, 8 and 9, return as 10 and 11 tokens in the test
// for the tracing lamp.
constexpr PanelLine kTracerLines[] = {{"TrcDisp", "%d %d %d %d %02d %02d %02d %d", 8},
                                      {"TrcProc", "%02d %.2f %02d %.2f %.2f %5.2f %d %d %d", 9}};
constexpr PanelLine kTrackerLines[] = {
    {"TrkDisp", "%d %d %d %d %02d %02d %d %d %d", 9},
    {"TrkProc", "%d %03d %03d %4.0f %d %02d %d %02d %.2f %.2f %.2f %.2f %d", 13}};

// Gives both lines of a panel in table order, each one either as kept or as zeros, so that a saved
// file has them even if the panel was never used.
std::vector<std::string> ViewSettingsPanels::KeptLines(const PanelLine* lines) {
  std::vector<std::string> out;
  for (int i = 0; i < 2; ++i) {
    auto it = kept_.find(lines[i].key);
    out.push_back(it != kept_.end() ? it->second
                                    : DefaultLine(lines[i].key, lines[i].format, lines[i].values));
  }
  return out;
}

// A panel's reader takes a line only with the value count its writer writes.
void ViewSettingsPanels::Keep(const PanelLine* lines, const std::string& line,
                              const std::vector<std::string>& tokens) {
  // Needs the exact count: TrcDisp has 8 values and so 10 tokens. Other keys starting with Trc or
  // Trk match no entry and are dropped.
  for (int i = 0; i < 2; ++i)
    if (tokens.size() >= 3 && tokens[0] == lines[i].key && tokens.size() == lines[i].values + 2)
      kept_[tokens[0]] = line;
}

std::vector<std::string> ViewSettingsPanels::FormatTracerLines() { return KeptLines(kTracerLines); }
std::vector<std::string> ViewSettingsPanels::FormatTrackerLines() { return KeptLines(kTrackerLines); }

void ViewSettingsPanels::ApplyTracerLine(const std::string& line,
                                         const std::vector<std::string>& tokens) {
  Keep(kTracerLines, line, tokens);
}

void ViewSettingsPanels::ApplyTrackerLine(const std::string& line,
                                          const std::vector<std::string>& tokens) {
  Keep(kTrackerLines, line, tokens);
}

// Most formats get an .ini next to the data file. A zvol file gets one under zvol_ini in the data
// folder: /data/run7/head.zvol gives head.ini there, while /data/run7/volume.zvol gives run7.ini,
// since that fixed file name would not tell data sets apart. Only the path is built; no folder is
// created.
std::string ViewSettingsPath(const std::string& dataPath, const std::string& dataFolder) {
  if (volmira::GetPathExtLower(dataPath) != "zvol") return volmira::GetPathWithoutExt(dataPath) + ".ini";
  std::string name;
  const std::string file = volmira::GetPathFileName(dataPath, true);
  if (file == "volume.zvol") {
    // The folder's own name, the exact file name cut off (a trim by character set would
    // make "scan_love" and "scan_" share one file).
    name = volmira::GetPathWithoutExt(volmira::GetPathFileName(volmira::GetPathFolder(dataPath), true));
  } else {
    name = volmira::GetPathWithoutExt(file);
  }
  return dataFolder + "/zvol_ini/" + name + ".ini";
}

// Call this before ApplyViewSettingsLines, which changes only what its lines supply. The dice
// rotation, the colour limits and the pivotCentered flag are not set here, because that function
// derives them at its end.
void SetViewDefaults(ViewSettings& s, const ViewSettingsContext& ctx, ViewSettingsPanels& panels) {
  s.scaleBarPos[0] = 0.85, s.scaleBarPos[1] = 0.95, s.scaleBarPos[2] = 0;
  s.colorBarPos[0] = 0.07, s.colorBarPos[1] = 0.7;
  s.diceCubePos[0] = 0.925, s.diceCubePos[1] = 0.875;
  s.zoom = 5;
  s.brightness = 100;
  SetPivotDefault(s, ctx);
  const double identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  std::copy(identity, identity + 9, s.rotation);
  // A first percentile of 0 means that no levels are known: ApplyViewSettingsLines then returns
  // false and the writer leaves the Percentile line out.
  std::fill(s.percentiles, s.percentiles + 5, 0);
  s.displayMode = 1;
  s.grayReverse = s.depthReverse = s.diffReverse = 0;
  // Six low and high pairs, in the order of the BarColor line.
  const double windows[12] = {0, 100, 0, 100, -10, 20, 0, 20, -50, 50, 50, 100};
  std::copy(windows, windows + 12, s.barColor);
  s.depthReference = 0;
  const double range = ctx.depthBottom - ctx.depthTop;
  if (range > 0) {
    // The same whole depth range in both references: on the depth axis for 0, counted from 0 for
    // 1. With top 10 and bottom 50 these are 10..50 and 0..40.
    s.slab[0][0] = ctx.depthTop, s.slab[0][1] = ctx.depthBottom;
    s.slab[1][0] = 0, s.slab[1][1] = range;
  } else {
    s.slab[0][0] = s.slab[1][0] = 0;
    s.slab[0][1] = s.slab[1][1] = ctx.depth * 0.1;
  }
  // The working copy of the pair for reference 0, which was chosen above.
  s.currentSlab[0] = s.slab[0][0], s.currentSlab[1] = s.slab[0][1];
  s.nodeLamp = false;
  s.nd0Show = s.nd1Show = 0;
  s.node0Size = 8, s.node1Size = 4, s.node0Color = 2, s.node1Color = 4;
  s.magBright = 0;
  s.contrast = 1.0;
  s.gamma = 1.0;
  s.gammaCurve = true;
  s.smooth = s.colorMap = s.rotBase = 0;
  std::fill(s.colorSat, s.colorSat + 3, 0);
  s.depthBoost = false;
  for (auto& pair : s.boostRange) pair[0] = 0, pair[1] = ctx.depth * 0.1;
  s.currentBoostRange[0] = 0, s.currentBoostRange[1] = ctx.depth * 0.1;
  s.shallowGain = -3.0, s.deepGain = 3.0;
  s.diffBoost.enabled = false;
  s.segmentLamps = 0xFF;
  s.segmentSaturation = 80, s.whLevel = 220;
  s.traceLamp = false;
  panels.HideTracingPanels();
}

// Applies the lines in order, so of two lines that set the same value the later wins; SmtColRot
// and ColorMap, for instance, both set the colour map. Unknown keys are skipped. Returns whether
// the first percentile level is nonzero, that is, whether usable levels are present.
bool ApplyViewSettingsLines(const std::vector<std::string>& lines, ViewSettings& s,
                            const ViewSettingsContext& ctx, ViewSettingsPanels& panels) {
  bool diceSeen = false;
  // Reset for each call, so that they describe these lines alone: 0 remains when no HxVersion or
  // Segment line comes.
  s.fileVersion = 0;
  s.segmentValuesRead = 0;
  for (const std::string& line : lines) {
    const std::vector<std::string> tokens = SplitBlanks(line, kMaxTokens);
    if (tokens.empty()) continue;
    const std::string& key = tokens[0];
    const Values v{tokens};
    if (key == "HxVersion") {
      s.fileVersion = v.Num(1, s.fileVersion);
    } else if (key == "ZoomRatio") {
      s.zoom = std::clamp(v.Int(1), 0, 30);
    } else if (key == "Brightness" || key == "ToneCurve") {
      // Brightness and ToneCurve share their first two values; ToneCurve carries three more. The
      // writer uses only ToneCurve.
      s.brightness = std::clamp(v.Int(1), 0, 200);
      s.magBright = std::clamp(v.Int(2), -2, 2);
      if (key == "ToneCurve") {
        // Logarithmic sliders: a value must be positive.
        if (Within(v.Num(3), 1e-6, 1e6)) s.contrast = v.Num(3);
        s.gammaCurve = v.Int(4) == 1;
        if (Within(v.Num(5), 1e-6, 1e6)) s.gamma = v.Num(5);
      }
    } else if (key == "SmtColRot") {
      // Each chooses a lamp (and the base rotation a preset): out of range keeps the default.
      if (Within(v.Num(1), 0, 2)) s.smooth = v.Int(1);
      if (Within(v.Num(2), 0, 2)) s.colorMap = v.Int(2);
      if (Within(v.Num(3), 0, 3)) s.rotBase = v.Int(3);
    } else if (key == "Pivot") {
      // A pivot outside the volume (another data set's) is not taken.
      if (Within(v.Num(1), 0, ctx.width - 1.0) && Within(v.Num(2), 0, ctx.height - 1.0) &&
          Within(v.Num(3), 0, ctx.depth - 1.0))
        for (int i = 0; i < 3; ++i) s.pivot[i] = v.Int(i + 1);
    } else if (key == "Rotation" || key == "RotForDice") {
      // A rotation's entries lie within -1..1 (written to three decimals).
      if (!AllWithin(v, 1, 9, -1.01, 1.01)) continue;
      // All nine entries were checked above, so a matrix is never left half old and half new.
      double* m = key == "Rotation" ? s.rotation : s.diceRotation;
      for (int i = 0; i < 9; ++i) m[i] = v.Num(i + 1, m[i]);
      if (key == "RotForDice") diceSeen = true;
    } else if (key == "MipColorMode") {
      // Modes 4 and 5 need a partner: without one, 5 becomes 3. Mode 4 also needs its lamp enabled
      // and otherwise becomes 1, as do values below 1.
      int mode = std::min(v.Int(1), ctx.hasPartner ? 5 : 3);
      if (mode < 1) mode = 1;
      if (mode == 4 && !ctx.thirdModeLampEnabled) mode = 1;
      s.displayMode = mode;
      s.grayReverse = v.Int(2), s.depthReverse = v.Int(3), s.diffReverse = v.Int(4);
    } else if (key == "ColorMap") {
      s.colorMap = std::clamp(v.Int(1), 0, 2);
      for (int i = 0; i < 3; ++i) s.colorSat[i] = std::clamp(v.Int(i + 2), -4, 4);
    } else if (key == "BarColor") {
      if (tokens.size() > 13 && AllWithin(v, 1, 12, -1e6, 1e6)) {
        for (int i = 0; i < 12; ++i) s.barColor[i] = v.Num(i + 1);
        // Equal bounds are moved apart so that no window has zero width: 20, 20 becomes 20, 20.1.
        // Pairs with the low value above the high one are left as they are.
        for (int m = 0; m < 6; ++m)
          if (s.barColor[2 * m + 1] == s.barColor[2 * m]) s.barColor[2 * m + 1] = s.barColor[2 * m] + 0.1;
      }
    } else if (key == "SlabDepth") {
      // Compared as text, so that anything but a plain 0 or 1 keeps the reference.
      if (v.Text(1) == "0" || v.Text(1) == "1") s.depthReference = v.Int(1);
      // Values 2 and 3 belong to reference 0, values 4 and 5 to reference 1. Each pair is judged
      // alone, so one can be taken while the other keeps its default.
      for (int ref = 0; ref < 2; ++ref)
        if (DepthPairFits(v.Num(2 + 2 * ref), v.Num(3 + 2 * ref), ref, ctx))
          s.slab[ref][0] = v.Num(2 + 2 * ref), s.slab[ref][1] = v.Num(3 + 2 * ref);
    } else if (key == "DepBoost") {
      // Only the full form of seven values is read. With any other count the branch below does not
      // keep the defaults: it turns the boost off, zeroes both gains and sets the ranges to the
      // whole depth.
      if (v.Count() == 7) {
        s.depthBoost = v.Int(1) != 0;
        if (Within(v.Num(2), -1e3, 1e3)) s.shallowGain = v.Num(2);
        if (Within(v.Num(3), -1e3, 1e3)) s.deepGain = v.Num(3);
        for (int ref = 0; ref < 2; ++ref)
          if (DepthPairFits(v.Num(4 + 2 * ref), v.Num(5 + 2 * ref), ref, ctx))
            s.boostRange[ref][0] = v.Num(4 + 2 * ref), s.boostRange[ref][1] = v.Num(5 + 2 * ref);
      } else {
        s.depthBoost = false;
        s.shallowGain = s.deepGain = 0;
        s.boostRange[0][0] = ctx.depthTop, s.boostRange[0][1] = ctx.depthBottom;
        s.boostRange[1][0] = 0, s.boostRange[1][1] = ctx.depthBottom - ctx.depthTop;
      }
    } else if (key == "DifBoost") {
      // Uses the display mode as it stands at this line.
      panels.ApplyDiffBoostSettings(tokens, ctx.hasPartner, s.displayMode, s.diffBoost);
    } else if (key == "NodeMode") {
      s.nodeLamp = v.Int(1) != 0;
      s.nd0Show = v.Int(2), s.nd1Show = v.Int(3);
      s.node0Size = std::clamp(v.Int(4), 1, 15), s.node1Size = std::clamp(v.Int(5), 1, 15);
      s.node0Color = std::clamp(v.Int(6), 0, 15), s.node1Color = std::clamp(v.Int(7), 0, 15);
    } else if (key == "ScaleBarPos" || key == "ColorBarPos" || key == "DiceCubePos") {
      // With saveBarPos off, the position lines are neither applied here nor written by
      // FormatViewSettingsLines.
      if (!ctx.saveBarPos) continue;
      // Positions are fractions of the view (a panel may stand partly outside it).
      if (!AllWithin(v, 1, 2, -1, 2)) continue;
      if (key == "ScaleBarPos") {
        if (!Within(v.Num(3), -7, 7)) continue;  // radians
        for (int i = 0; i < 3; ++i) s.scaleBarPos[i] = v.Num(i + 1);
      } else if (key == "ColorBarPos") {
        // Held more tightly than the -1..2 check above: a horizontal position of 1.5 passes the
        // check and ends at 0.99.
        s.colorBarPos[0] = std::clamp(v.Num(1, s.colorBarPos[0]), 0.01, 0.99);
        s.colorBarPos[1] = std::clamp(v.Num(2, s.colorBarPos[1]), 0.125, 0.875);
      } else {
        for (int i = 0; i < 2; ++i) s.diceCubePos[i] = v.Num(i + 1, s.diceCubePos[i]);
      }
    } else if (key == "TrimParam") {
      // Steps are the values of one-byte trim labels.
      if (!AllWithin(v, 1, std::min<size_t>(v.Count(), 2), 0, 255)) continue;
      // Two forms exist. With at most two values the second is the level itself, so "4 3" gives
      // counter 4 and level 3. The longer form holds counter, caption and two lamps, and the level
      // follows from them: "3 2 0 1" gives counter 3 and caption 2, but level 0, because the trim
      // lamp is off.
      s.trimCounter = v.Int(1);
      if (v.Count() <= 2) {
        s.trimLevel = v.Int(2);
      } else {
        s.trimCaption = v.Int(2);
        s.trimLamp = v.Text(3) != "0";
        s.lassoLamp = v.Text(4) != "0";
        s.trimLevel = s.trimLamp ? v.Int(2) : 0;
      }
    } else if (key == "Description") {
      // Cut from the raw line and not from the tokens, so that runs of blanks inside the text
      // survive. The 3 skips " = ", which must follow the key exactly as the writer puts it.
      s.description = line.size() > key.size() + 3 ? line.substr(key.size() + 3) : std::string();
    } else if (key == "Segment") {
      s.segmentValuesRead = static_cast<int>(v.Count());
      s.segmentDisplay = v.Int(1) != 0;
      // Only the low eight bits are lamps; the default 0xFF has all of them on.
      s.segmentLamps = v.Int(2) & 0xFF;
      if (Within(v.Num(3), 30, 100)) s.segmentSaturation = v.Int(3);
      if (Within(v.Num(4), 0, 255)) s.whLevel = v.Int(4);
      s.segmentInfo = v.Int(5) != 0;
      if (v.Count() > 6) {
        if (Within(v.Num(6), 0, 65535)) s.lowCut = v.Num(6);  // a voxel level
        s.lowCutLamp = v.Int(7) != 0;
        // The level in force is the stored cut with its fraction dropped, or 0 while the lamp is
        // off: 300.7 gives 300. The cut itself is kept, so that the lamp can be lit again with the
        // same value.
        s.lowCutLevel = s.lowCutLamp ? static_cast<int>(s.lowCut) : 0;
      }
    } else if (key == "Percentile") {
      // The range check comes before the narrowing to 16 bits, where 65536 would turn into 0.
      if (AllWithin(v, 1, std::min<size_t>(v.Count(), 5), 0, 65535))
        for (int i = 0; i < 5; ++i) s.percentiles[i] = static_cast<uint16_t>(v.Int(i + 1));
    } else if (key == "MaskMaker") {
      panels.ApplyMaskMakerLine(line, tokens);
    } else if (key.compare(0, 3, "Trc") == 0) {
      panels.ApplyTracerLine(line, tokens);
    } else if (key.compare(0, 3, "Trk") == 0) {
      panels.ApplyTrackerLine(line, tokens);
    }
    // A display line that makes its panel the active tool lights the tracing lamp.
    if (((key == "TrcDisp" && tokens.size() == 10) || (key == "TrkDisp" && tokens.size() == 11)) && v.Int(1) != 0)
      s.traceLamp = true;
  }
  // Without a RotForDice line the dice cube takes the view's rotation. This has to wait until all
  // lines are read, since Rotation may come anywhere among them.
  if (!diceSeen) std::copy(s.rotation, s.rotation + 9, s.diceRotation);

  // Colour limits of the depth modes: a shallow data set takes the configured limits, a
  // deep one limits from its own depth range.
  const double range = ctx.depthBottom - ctx.depthTop;
  // Also taken when the range is zero or negative. Up to 13 tokens are asked for, one more than
  // needed, so that a longer list does not pass for one of 12.
  if (range <= 50) {
    std::vector<std::string> numbers = SplitBlanks(ctx.limColor, 13);
    if (numbers.size() != 12) numbers = SplitBlanks(kDefaultLimColor, 13);
    s.colorLimits[4] = ParseDouble(numbers[4]), s.colorLimits[5] = ParseDouble(numbers[5]);
    s.colorLimits[6] = ParseDouble(numbers[6]), s.colorLimits[7] = ParseDouble(numbers[7]);
  } else {
    // A range from 0 to 200 gives limits of 0..200 and -10..100.
    s.colorLimits[4] = ctx.depthTop, s.colorLimits[5] = ctx.depthBottom;
    s.colorLimits[6] = -10, s.colorLimits[7] = range / 2;
  }
  s.pivotCentered = s.pivot[0] == static_cast<int>(ctx.width / 2) &&
                    s.pivot[1] == static_cast<int>(ctx.height / 2) &&
                    s.pivot[2] == static_cast<int>(ctx.depth / 2);
  const int ref = s.depthReference == 1 ? 1 : 0;
  // The current pairs are working copies for the chosen reference. They are filled last because
  // the reference and both stored pairs may come from different lines.
  s.currentSlab[0] = s.slab[ref][0], s.currentSlab[1] = s.slab[ref][1];
  s.currentBoostRange[0] = s.boostRange[ref][0], s.currentBoostRange[1] = s.boostRange[ref][1];
  return s.percentiles[0] != 0;
}

// Takes the settings by non-const reference because it first stores the current slab and boost
// range in the pairs of the active reference. Without that step, changes made to the working
// copies would be missing from the SlabDepth and DepBoost lines.
std::vector<std::string> FormatViewSettingsLines(ViewSettings& s, const ViewSettingsContext& ctx,
                                                 ViewSettingsPanels& panels) {
  const int ref = s.depthReference == 1 ? 1 : 0;
  s.slab[ref][0] = s.currentSlab[0], s.slab[ref][1] = s.currentSlab[1];
  s.boostRange[ref][0] = s.currentBoostRange[0], s.boostRange[ref][1] = s.currentBoostRange[1];
  const auto& r = s.rotation;
  const auto& d = s.diceRotation;
  const auto& b = s.barColor;
  const DiffBoostSettings& f = s.diffBoost;
  // The order matters to the reader: MipColorMode must stand before DifBoost, whose mode is
  // derived from it.
  std::vector<std::string> lines = {
      volmira::FormatText("HxVersion = %.2f", kViewerVersion),
      volmira::FormatText("ZoomRatio = %d", s.zoom),
      volmira::FormatText("ToneCurve = %d %d %.2f %d %.2f", s.brightness, s.magBright, s.contrast,
                s.gammaCurve ? 1 : 0, s.gamma),
      volmira::FormatText("SmtColRot = %d %d %d", s.smooth, s.colorMap, s.rotBase),
      volmira::FormatText("Pivot = %d %d %d", s.pivot[0], s.pivot[1], s.pivot[2]),
      volmira::FormatText("Rotation = %.3f %.3f %.3f %.3f %.3f %.3f %.3f %.3f %.3f", r[0], r[1], r[2], r[3],
                r[4], r[5], r[6], r[7], r[8]),
      volmira::FormatText("RotForDice = %.3f %.3f %.3f %.3f %.3f %.3f %.3f %.3f %.3f", d[0], d[1], d[2],
                d[3], d[4], d[5], d[6], d[7], d[8]),
      volmira::FormatText("MipColorMode = %d %d %d %d", s.displayMode, s.grayReverse, s.depthReverse,
                s.diffReverse),
      volmira::FormatText("ColorMap = %d %d %d %d", s.colorMap, s.colorSat[0], s.colorSat[1], s.colorSat[2]),
      volmira::FormatText("BarColor = %.2f %.2f %.2f %.2f %.2f %.2f %.2f %.2f %.2f %.2f %.2f %.2f", b[0],
                b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11]),
      volmira::FormatText("SlabDepth = %d %.1f %.1f %.1f %.1f", s.depthReference, s.slab[0][0],
                s.slab[0][1], s.slab[1][0], s.slab[1][1]),
      volmira::FormatText("DepBoost = %d %.1f %.1f %.1f %.1f %.1f %.1f", s.depthBoost ? 1 : 0,
                s.shallowGain, s.deepGain, s.boostRange[0][0], s.boostRange[0][1],
                s.boostRange[1][0], s.boostRange[1][1]),
      volmira::FormatText("DifBoost = %d %.1f %.1f %d %d %d %d %d %d %d %d %d %d", f.enabled ? 1 : 0,
                f.boostA, f.boostB, f.difMode, f.bandA[0], f.bandA[1], f.bandB[0], f.bandB[1],
                f.cutoff ? 1 : 0, f.cutoffBandA[0], f.cutoffBandA[1], f.cutoffBandB[0],
                f.cutoffBandB[1]),
      volmira::FormatText("NodeMode = %d %d %d %d %d %d %d", s.nodeLamp ? 1 : 0, s.nd0Show, s.nd1Show,
                s.node0Size, s.node1Size, s.node0Color, s.node1Color),
      volmira::FormatText("TrimParam = %d %d %d %d", s.trimCounter, s.trimCaption, s.trimLamp ? 1 : 0,
                s.lassoLamp ? 1 : 0),
  };
  if (ctx.saveBarPos) {
    lines.push_back(volmira::FormatText("ScaleBarPos = %.3f %.3f %.3f", s.scaleBarPos[0], s.scaleBarPos[1],
                              s.scaleBarPos[2]));
    lines.push_back(volmira::FormatText("ColorBarPos = %.3f %.3f", s.colorBarPos[0], s.colorBarPos[1]));
    lines.push_back(volmira::FormatText("DiceCubePos = %.3f %.3f", s.diceCubePos[0], s.diceCubePos[1]));
  }
  // Appended as it is and not passed through a format, so a percent sign in the text has no
  // effect.
  lines.push_back("Description = " + s.description);
  lines.push_back(volmira::FormatText("Segment = %d %d %d %d %d %.0f %d", s.segmentDisplay ? 1 : 0,
                            s.segmentLamps & 0xFF, s.segmentSaturation, s.whLevel,
                            s.segmentInfo ? 1 : 0, s.lowCut, s.lowCutLamp ? 1 : 0));
  lines.push_back(panels.FormatMaskMakerLine());
  for (const std::string& line : panels.FormatTracerLines()) lines.push_back(line);
  for (const std::string& line : panels.FormatTrackerLines()) lines.push_back(line);
  // Left out when no levels are known, so that the next read returns false rather than taking
  // zeros for levels.
  if (s.percentiles[0] != 0)
    lines.push_back(volmira::FormatText("Percentile = %d %d %d %d %d", s.percentiles[0], s.percentiles[1],
                              s.percentiles[2], s.percentiles[3], s.percentiles[4]));
  return lines;
}

