// The [config] values the main dialog reads when its window is made and writes when it
// closes, beside those its controls keep themselves: the data path, the colour mode and its
// reverse flags, the colour limits and windows, the base rotation, the tracing mode and the
// slab reference.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace volmira {

// How the dialog reaches [config]: a text or an integer with its default.
struct ConfigReader {
  std::function<std::string(const char* key, const std::string& def)> text;
  std::function<int(const char* key, int def)> integer;
};

struct ConfigValues {
  std::string dataPath;  // the data set or folder to open; empty for none
  // The data set left closed because the previous run did not end normally (only its folder
  // is opened, in the browser); empty otherwise. The user is told why.
  std::string notReopened;
  int traceMode = -1;    // 1 tracer, 2 tracker, 0 or negative none
  int grayReverse = 0, depthReverse = 0, diffReverse = 0;
  int colorMode = 1;  // 1 to 5
  int slabMode = 0;   // 0 depths from the top of the data, 1 below the surface map
  // Six (low, high) pairs each, indexed by colour mode (pair 0 is kept but unused).
  double colorLimits[12] = {};
  double colorWindows[12] = {};
  float rotation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  float baseRotation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
};

// Where the data path is looked for and what exists.
struct DataPathContext {
  std::string programFolder;
  std::string defaultPath;  // <documents>/Zembrik/volmira/sample when it exists, else the program folder
  std::function<bool(const std::string&)> exists;
};

extern const char* const kDefaultLimColor;
extern const char* const kDefaultBarColor;
extern const char* const kDefaultRotBase;

ConfigValues ReadConfigValues(const ConfigReader& read, const DataPathContext& context);

// The pieces, for the callers that need one of them alone.
int ClampColorMode(int mode);
void ParseColorLimits(const std::string& text, double limits[12]);
void ParseColorWindows(const std::string& text, const double limits[12], double windows[12]);
bool ParseRotBase(const std::string& text, float matrix[9]);
std::string ResolveStartDataPath(const std::string& stored, int abnormalEnd,
                                 const DataPathContext& context);

// The values OnClose writes back, in the order it writes them: DataPath (relative to the
// program folder when the data lies directly in it), the reverse flags, MipColorMode,
// TraceMode, SlabMode, BarColor, RotBase.
std::vector<std::pair<std::string, std::string>> FormatConfigValues(
    const ConfigValues& values, const std::string& programFolder);
std::string DataPathForSettings(const std::string& dataPath, const std::string& programFolder);
std::string FormatColorWindows(const double windows[12]);
std::string FormatRotation(const float matrix[9]);

// Which colour-mode lamp is lit: 0 "Gray" (mode 1), 1 "Depth" (2, 3), 2 "Diff" (4, 5).
inline int ColorModeLampIndex(int colorMode) { return colorMode / 2; }

}  // namespace volmira
