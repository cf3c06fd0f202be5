// The tracer panel's values as data: the search parameters' preset line ("ParamPreset%d" of
// [Tracer], layout version 100..199) and the two view-settings lines "TrcDisp" and "TrcProc".
// Every value read is held to its control's range, since a step count or a direction
// grid from a damaged file would otherwise make a step take minutes or the grid gigabytes.
#pragma once

#include <string>
#include <vector>

#include "viewer/tracing/tracer.h"

namespace volmira {

inline constexpr const char* kDefaultTracerPreset = "100 6 -0.33 5 1.0 0.25 10.0 3";

// What the view-settings lines carry besides the parameters and the trim options.
struct TracerDisplay {
  bool open = false, hide = false, autoTrace = false, showId = false;
  int colorMode = 0;  // 0 by trace, 1 by depth, 2 by difference
};

// Every parameter into its slider's range.
void ClampTracerParams(TracerParams& p);

std::string FormatTracerPreset(const TracerParams& p);
// A line whose first part reads 100..199 sets the parameters (missing parts as 0); false,
// and the parameters as they were, otherwise.
bool ApplyTracerPreset(const std::string& line, TracerParams& p);

// "TrcDisp = ..." and "TrcProc = ...".
std::vector<std::string> FormatTracerLines(const TracerDisplay& d, const Tracer& t);
// The tokens of a line (key, "=", values): "TrcDisp" needs exactly 10, "TrcProc" 11. Returns
// 1 for an applied "TrcDisp", 2 for "TrcProc", 0 when the line was ignored.
int ApplyTracerLine(const std::vector<std::string>& tokens, TracerDisplay& d, Tracer& t);

}  // namespace volmira
