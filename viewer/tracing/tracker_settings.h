// The tracker panel's values as data: the growth parameters with their ranges, the preset
// line ("ParamPreset%d" of [Trk], layout version 102) and the two view-settings lines
// "TrkDisp" and "TrkProc". Values from files are clamped to the controls' ranges, so that a
// generation never overflows its 13-bit field and the method is one of the three.
#pragma once

#include <string>
#include <vector>

#include "viewer/tracing/region_growth.h"

namespace volmira {

struct TrackerValues {
  int method = 0;  // RgVolMethod
  TrackSettings growth;
  int localDiff = 100;
  double ratioTipLow = 0.5, ratioTipHigh = 2.0;
  // Display.
  bool active = false, hide = false, handTrace = false;
  int nodeColorMode = 0, nodeSize = 5, lineSize = 3;
};

// The built-in "Default" preset. Its RatioAveVal (0.75, 1.25) is not the slider's own
// default (0.8, 1.25); each is kept as it stands.
inline constexpr const char* kDefaultTrackerPreset = "102 30 100 1000 1 3 1 3 0.75 1.25 0.50 2.00 1";

// Every value into its control's range.
void ClampTrackerValues(TrackerValues& v);

std::string FormatTrackerPreset(const TrackerValues& v);
// Tokens 2-12 of a line of at least 12 tokens and a version above 100 (IgnoreDistance token
// 13 from version 102, else 1); false, and the growth values as they were, otherwise (a
// version of 100 or below still sets IgnoreDistance to 1).
bool ApplyTrackerPreset(const std::string& line, TrackerValues& v);

// "TrkDisp = ..." and "TrkProc = ...".
std::vector<std::string> FormatTrackerLines(const TrackerValues& v);
// Tokens of a line, key first, then "=", then the values: "TrkDisp" with 9 values, "TrkProc"
// with 13; other counts are ignored. True when the line was taken.
bool ApplyTrackerLine(const std::vector<std::string>& tokens, TrackerValues& v);

}  // namespace volmira
