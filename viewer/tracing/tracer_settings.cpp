/*
 * Converts the tracer's parameters and display options to text lines and back. Reading goes token
 * by token: a missing or unreadable number becomes 0, and clamping then brings it into range.
 * ReadTracerParams serves both the preset and the TrcProc line, so the two must hold the seven
 * parameters in one order; only the token where they begin differs.
 */
#include "viewer/tracing/tracer_settings.h"

#include <algorithm>
#include <cstdlib>

#include "controls/text_format.h"
#include "viewer/data/side_files.h"

namespace volmira {

namespace {

int I(const std::vector<std::string>& t, size_t i) { return i < t.size() ? std::atoi(t[i].c_str()) : 0; }
double D(const std::vector<std::string>& t, size_t i) { return i < t.size() ? std::atof(t[i].c_str()) : 0.0; }

}  // namespace

void ClampTracerParams(TracerParams& p) {
  p.moveDistance = std::clamp(p.moveDistance, 3, 15);
  p.movableRange = std::clamp(p.movableRange, -1.0, 1.0);
  p.sphereDivide = std::clamp(p.sphereDivide, 3, 10);
  p.intensePower = std::clamp(p.intensePower, 0.25, 4.0);
  p.draggedForce = std::clamp(p.draggedForce, 0.1, 1.0);
  p.tracingSpeed = std::clamp(p.tracingSpeed, 1.0, 100.0);
  p.autoReplacer = std::clamp(p.autoReplacer, 0, 5);
}

std::string FormatTracerPreset(const TracerParams& p) {
  return FormatText("100 %d %.2f %d %.1f %.2f %.1f %d", p.moveDistance, p.movableRange, p.sphereDivide,
                    p.intensePower, p.draggedForce, p.tracingSpeed, p.autoReplacer);
}

// The seven parameters from the tokens at `first` on, in the sliders' order.
void ReadTracerParams(const std::vector<std::string>& t, size_t first, TracerParams& p) {
  p.moveDistance = I(t, first);
  p.movableRange = D(t, first + 1);
  p.sphereDivide = I(t, first + 2);
  p.intensePower = D(t, first + 3);
  p.draggedForce = D(t, first + 4);
  p.tracingSpeed = D(t, first + 5);
  p.autoReplacer = I(t, first + 6);
  // Clamped once all seven are read: "100 7" leaves sphereDivide at 0, which becomes 3, while
  // movableRange keeps its 0, being inside -1 to 1.
  ClampTracerParams(p);
}

bool ApplyTracerPreset(const std::string& line, TracerParams& p) {
  const std::vector<std::string> t = side_files::SplitBlanks(line, 16);
  if (t.empty() || I(t, 0) < 100 || I(t, 0) > 199) return false;
  // Only the parameters are at hand here, so a Tracer's directions keep the old grid until its
  // BuildSearchDirections() runs.
  ReadTracerParams(t, 1, p);
  return true;
}

std::vector<std::string> FormatTracerLines(const TracerDisplay& d, const Tracer& t) {
  const TracerParams& p = t.params;
  // ApplyTracerLine reads these fields by index from 2 on, after the key and "=", so a field added
  // here also changes the exact token count there.
  return {FormatText("TrcDisp = %d %d %d %d %02d %02d %02d %d", int(d.open), int(d.hide), int(d.autoTrace),
                     d.colorMode, t.draw.fixedNodeSize, t.draw.traceNodeSize, t.draw.traceLineSize,
                     int(d.showId)),
          FormatText("TrcProc = %02d %.2f %02d %.2f %.2f %5.2f %d %d %d", p.moveDistance, p.movableRange,
                     p.sphereDivide, p.intensePower, p.draggedForce, p.tracingSpeed, p.autoReplacer,
                     t.trim.lineWidth, t.trim.growLevel)};
}

int ApplyTracerLine(const std::vector<std::string>& tokens, TracerDisplay& d, Tracer& t) {
  if (tokens.size() < 3) return 0;
  const std::string& key = tokens[0];
  // The key, "=" and eight values make 10; TrcProc carries nine values and makes 11.
  if (key == "TrcDisp" && tokens.size() == 10) {
    d.open = I(tokens, 2) != 0;
    d.hide = I(tokens, 3) != 0;
    d.autoTrace = I(tokens, 4) != 0;
    d.colorMode = std::clamp(I(tokens, 5), 0, 2);
    t.draw.fixedNodeSize = std::clamp(I(tokens, 6), 1, 16);
    t.draw.traceNodeSize = std::clamp(I(tokens, 7), 1, 16);
    t.draw.traceLineSize = std::clamp(I(tokens, 8), 1, 16);
    d.showId = I(tokens, 9) != 0;
    return 1;
  }
  if (key == "TrcProc" && tokens.size() == 11) {
    ReadTracerParams(tokens, 2, t.params);
    // sphereDivide and movableRange may just have changed; they are already clamped, so the grid
    // stays small.
    t.BuildSearchDirections();
    t.trim.lineWidth = std::clamp(I(tokens, 9), 0, 9);
    t.trim.growLevel = std::clamp(I(tokens, 10), 0, 10);
    return 2;
  }
  return 0;
}

}  // namespace volmira
