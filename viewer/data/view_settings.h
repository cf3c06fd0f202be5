#pragma once
// Per-data view settings: the small text file beside a data set (for zvol data in the
// viewer's zvol_ini folder) that keeps zoom, tone, rotation, colour windows, slab, boosts,
// node, trim and segment display, overlay positions, the description, the value levels and
// the settings lines of the mask maker, tracer and tracker.
//
// `ViewSettings` holds the values; the main dialog copies them to and from its controls.
// Reading and writing here need no window: the panels that own a line of their own are
// reached through `ViewSettingsPanels`.

#include <cstdint>
#include <map>
#include <string>
#include <vector>


// The difference-boost values kept by the options panel ("DifBoost" line).
struct DiffBoostSettings {
  bool enabled = false;
  double boostA = 0, boostB = 0;
  int difMode = 0;
  int bandA[2] = {-100, 100};
  int bandB[2] = {0, 150};
  bool cutoff = false;
  int cutoffBandA[2] = {-100, 100};
  int cutoffBandB[2] = {0, 150};
};

struct ViewSettings {
  double fileVersion = 0;  // "HxVersion" of the file read; 0 when none
  int zoom = 5;
  int brightness = 100;
  int magBright = 0;
  double contrast = 1.0;
  bool gammaCurve = true;  // `GammaSel` on; off = the alternative curve
  double gamma = 1.0;
  int smooth = 0, colorMap = 0, rotBase = 0;
  int pivot[3] = {0, 0, 0};
  double rotation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  double diceRotation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  int displayMode = 1;
  int grayReverse = 0, depthReverse = 0, diffReverse = 0;
  int colorSat[3] = {0, 0, 0};
  double barColor[12] = {0, 100, 0, 100, -10, 20, 0, 20, -50, 50, 50, 100};
  double colorLimits[12] = {0, 100, 0, 100, -20, 40, -10, 40, -100, 100, 0, 150};
  int depthReference = 0;
  double slab[2][2] = {{0, 0}, {0, 0}};        // per depth reference, mm
  double currentSlab[2] = {0, 0};
  bool depthBoost = false;
  double shallowGain = -3.0, deepGain = 3.0;
  double boostRange[2][2] = {{0, 0}, {0, 0}};  // per depth reference, mm
  double currentBoostRange[2] = {0, 0};
  DiffBoostSettings diffBoost;
  bool nodeLamp = false;
  int nd0Show = 0, nd1Show = 0;
  int node0Size = 8, node1Size = 4, node0Color = 2, node1Color = 4;
  int trimCounter = 0, trimLevel = 0;
  int trimCaption = 0;  // the number the trim lamp shows
  bool trimLamp = false, lassoLamp = false;
  double scaleBarPos[3] = {0.85, 0.95, 0};
  double colorBarPos[2] = {0.07, 0.7};
  double diceCubePos[2] = {0.925, 0.875};
  std::string description;
  bool segmentDisplay = false;
  int segmentLamps = 0xFF;  // bit s - 1 = segment s
  int segmentSaturation = 80, whLevel = 220;
  bool segmentInfo = false;
  double lowCut = 100;
  bool lowCutLamp = false;
  // How many values the last read found in the "Segment" line (0: no line): the panel switch
  // comes with 5, the statistics' low cut and its lamp with 7; without them both stay.
  int segmentValuesRead = 0;
  int lowCutLevel = 0;  // the options panel's integer low cut of the segment display
  bool traceLamp = false;
  bool pivotCentered = true;
  uint16_t percentiles[5] = {0, 0, 0, 0, 0};
};

// What the reader and writer need to know of the open data set and the preferences.
struct ViewSettingsContext {
  uint32_t width = 0, height = 0, depth = 0;
  double depthTop = 0, depthBottom = 0;
  bool hasPartner = false;
  bool thirdModeLampEnabled = true;  // the display-mode lamp of modes 4 and 5
  bool saveBarPos = true;            // preference `SaveBarPos`
  std::string limColor;              // [config] `LimColor`; empty = the default
};

// The panels that read and write lines of their own. The defaults keep each line as read
// and write it back unchanged, which is all the file needs of a panel not yet built.
class ViewSettingsPanels {
 public:
  virtual ~ViewSettingsPanels() = default;
  virtual void ApplyDiffBoostSettings(const std::vector<std::string>& tokens, bool hasPartner,
                                      int displayMode, DiffBoostSettings& boost);
  virtual std::string FormatMaskMakerLine();
  virtual void ApplyMaskMakerLine(const std::string& line, const std::vector<std::string>& tokens);
  virtual std::vector<std::string> FormatTracerLines();
  virtual void ApplyTracerLine(const std::string& line, const std::vector<std::string>& tokens);
  virtual std::vector<std::string> FormatTrackerLines();
  virtual void ApplyTrackerLine(const std::string& line, const std::vector<std::string>& tokens);
  virtual void HideTracingPanels() {}

 private:
  std::vector<std::string> KeptLines(const struct PanelLine* lines);
  void Keep(const struct PanelLine* lines, const std::string& line,
            const std::vector<std::string>& tokens);
  std::map<std::string, std::string> kept_;
};

// The file of a data set: P with ".ini" for raw, kdz and dcm data; for zvol data
// <dataFolder>/zvol_ini/<name>.ini, the name being the container's folder for
// "volume.zvol" and the file's own name otherwise.
std::string ViewSettingsPath(const std::string& dataPath, const std::string& dataFolder);

// `CDlg::SetViewDefaults` on the values.
void SetViewDefaults(ViewSettings& s, const ViewSettingsContext& ctx, ViewSettingsPanels& panels);

// Applies the lines of a settings file in file order (the read rules of each key), then the
// derived values (cube rotation, colour limits, current slab and boost range, pivot lamp).
// Returns false when the levels must be computed from the volume (no "Percentile").
bool ApplyViewSettingsLines(const std::vector<std::string>& lines, ViewSettings& s,
                            const ViewSettingsContext& ctx, ViewSettingsPanels& panels);

// The lines of the file, in the writer's order (the current slab and boost range are first
// stored into the pairs of the current depth reference).
std::vector<std::string> FormatViewSettingsLines(ViewSettings& s, const ViewSettingsContext& ctx,
                                                 ViewSettingsPanels& panels);

