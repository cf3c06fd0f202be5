/*
 * Translates between the texts of the settings and the values the viewer starts with.
 * ReadConfigValues fetches the entries through the caller's reader, and the parsers fall back or
 * clamp where a text is unusable; FormatConfigValues makes the texts to write back. Both sides
 * share key names and number layout, so a change to one needs the same in the other.
 */
#include "viewer/main/config.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "controls/paths.h"
#include "controls/text_format.h"

namespace volmira {

const char* const kDefaultLimColor = "0.0 100.0 0.0 100.0 -20.0 40.0 -10.0 40.0 -100.0 100.0 0.0 150.0";
const char* const kDefaultBarColor = "0.0 100.0 0.0 100.0 -10.0 20.0 0.0 20.0 -50.0 50.0 50.0 100.0";
const char* const kDefaultRotBase = "1.0 0.0 0.0 0.0 1.0 0.0 0.0 0.0 1.0";

namespace {

// Twelve numbers from the text, or from the default when it does not hold exactly twelve.
void ParseTwelve(const std::string& text, const char* fallback, double out[12]) {
  std::vector<std::string> fields;
  // A wrong count discards the whole text, not single fields; a field that is no number reads as
  // 0.
  if (SplitFields(text, " ", fields, 16) != 12) SplitFields(fallback, " ", fields, 16);
  for (size_t i = 0; i < 12; ++i) out[i] = std::strtod(fields[i].c_str(), nullptr);
}

}  // namespace

int ClampColorMode(int mode) { return std::clamp(mode, 1, 5); }

void ParseColorLimits(const std::string& text, double limits[12]) {
  ParseTwelve(text, kDefaultLimColor, limits);
}

void ParseColorWindows(const std::string& text, const double limits[12], double windows[12]) {
  ParseTwelve(text, kDefaultBarColor, windows);
  // The limits have to be parsed before this. Under limits 0 and 100 a stored pair -10 120 becomes
  // 0 100, and 50 50 becomes 49.9 50.1.
  for (int pair = 0; pair < 6; ++pair) {
    double& low = windows[2 * pair];
    double& high = windows[2 * pair + 1];
    low = std::max(low, limits[2 * pair]);
    high = std::min(high, limits[2 * pair + 1]);
    if (low == high) {  // a window of no width cannot be dragged open again
      low -= 0.1;
      high += 0.1;
    }
  }
}

// `matrix` is written only after all nine entries pass, so on false the caller's values stand. The
// bound of 1.01 leaves a little room for rounded entries.
bool ParseRotBase(const std::string& text, float matrix[9]) {
  std::vector<std::string> fields;
  if (SplitFields(text, " ", fields, 16) != 9) return false;
  float m[9];
  for (size_t i = 0; i < 9; ++i) {
    m[i] = std::strtof(fields[i].c_str(), nullptr);
    // A rotation's entries lie within -1..1: "nan" or a huge number is no rotation.
    if (!std::isfinite(m[i]) || std::fabs(m[i]) > 1.01f) return false;
  }
  std::copy(m, m + 9, matrix);
  return true;
}

std::string ResolveStartDataPath(const std::string& stored, int abnormalEnd,
                                 const DataPathContext& context) {
  // With the program in /opt/v, a stored data/a.raw becomes /opt/v/data/a.raw. Existence is tested
  // on this full path, before it may be cut to its folder; without an `exists` function the path
  // counts as missing.
  std::string path = stored;
  if (!path.empty() && path[0] != '/') path = context.programFolder + "/" + path;
  if (!context.exists || !context.exists(path)) path.clear();
  // After a crash only the folder is reopened, in the browser: the data set may be the cause.
  if (abnormalEnd != 0) path = GetPathFolder(path);
  return path;
}

ConfigValues ReadConfigValues(const ConfigReader& read, const DataPathContext& context) {
  ConfigValues v;
  const std::string stored = read.text("DataPath", context.defaultPath);
  const int abnormalEnd = read.integer("AbnormalEnd", 0);
  v.dataPath = ResolveStartDataPath(stored, abnormalEnd, context);
  if (abnormalEnd != 0) {
    // Resolved again as after a normal end, because v.dataPath was cut to the folder. Only a file
    // of these four kinds is recorded as not reopened.
    const std::string last = ResolveStartDataPath(stored, 0, context);
    const std::string ext = GetPathExtLower(last);
    if (ext == "raw" || ext == "kdz" || ext == "zvol" || ext == "dcm") v.notReopened = last;
  }
  v.traceMode = read.integer("TraceMode", -1);
  v.grayReverse = read.integer("GrayReverse", 0);
  v.depthReverse = read.integer("DepthReverse", 0);
  v.diffReverse = read.integer("DiffReverse", 0);
  v.colorMode = ClampColorMode(read.integer("MipColorMode", 1));
  v.slabMode = read.integer("SlabMode", 0);
  ParseColorLimits(read.text("LimColor", kDefaultLimColor), v.colorLimits);
  ParseColorWindows(read.text("BarColor", kDefaultBarColor), v.colorLimits, v.colorWindows);
  float m[9];
  // An accepted text sets both matrices alike; a refused one leaves them as ConfigValues
  // initialises them.
  if (ParseRotBase(read.text("RotBase", kDefaultRotBase), m)) {
    std::copy(m, m + 9, v.rotation);
    std::copy(m, m + 9, v.baseRotation);
  }
  return v;
}

// Reverse of the lookup at start: a file directly in the program folder is stored by name alone,
// /opt/v/a.raw as a.raw, while one in a subfolder keeps its full path. The folder "/" already ends
// in the slash to be cut, hence the 0.
std::string DataPathForSettings(const std::string& dataPath, const std::string& programFolder) {
  if (!dataPath.empty() && GetPathFolder(dataPath) == programFolder)
    return dataPath.substr(programFolder.size() + (programFolder == "/" ? 0 : 1));
  return dataPath;
}

std::string FormatColorWindows(const double windows[12]) {
  std::string text;
  char number[64];
  for (int i = 0; i < 12; ++i) {
    std::snprintf(number, sizeof number, "%.2f ", windows[i]);
    text += number;
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// Three decimals are kept, so 0.70711 is stored as 0.707 and comes back slightly rounded.
std::string FormatRotation(const float matrix[9]) {
  std::string text;
  char number[64];
  for (int i = 0; i < 9; ++i) {
    std::snprintf(number, sizeof number, i ? " %.3f" : "%.3f", matrix[i]);
    text += number;
  }
  return text;
}

std::vector<std::pair<std::string, std::string>> FormatConfigValues(
    const ConfigValues& v, const std::string& programFolder) {
  // LimColor is read but not written here. RotBase takes the current rotation, not baseRotation,
  // so the next start has it as its base too.
  return {
      {"DataPath", DataPathForSettings(v.dataPath, programFolder)},
      {"GrayReverse", std::to_string(v.grayReverse)},
      {"DiffReverse", std::to_string(v.diffReverse)},
      {"DepthReverse", std::to_string(v.depthReverse)},
      {"MipColorMode", std::to_string(v.colorMode)},
      {"TraceMode", std::to_string(v.traceMode)},
      {"SlabMode", std::to_string(v.slabMode)},
      {"BarColor", FormatColorWindows(v.colorWindows)},
      {"RotBase", FormatRotation(v.rotation)},
  };
}

}  // namespace volmira
