/*
 * Converts the tracker's values to text and back in two layouts, a bare preset line and a pair of
 * keyed view-settings lines. The preset carries the growth numbers but neither the method nor the
 * display values, which only the keyed lines hold. Both readers write straight into the caller's
 * struct and clamp it once a line is accepted, while the formatters print what they are given
 * without clamping.
 */
#include "viewer/tracing/tracker_settings.h"

#include <algorithm>
#include <cstdlib>

#include "controls/text_format.h"

namespace volmira {

void ClampTrackerValues(TrackerValues& v) {
  TrackSettings& g = v.growth;
  // Unlike the ranges below, an unknown method does not go to the nearest valid one: 7 becomes 0,
  // not 2.
  v.method = ClampWorkMethod(v.method);
  g.globalMin = std::clamp(g.globalMin, 0, 100);
  v.localDiff = std::clamp(v.localDiff, 0, 400);
  g.maxGeneration = std::clamp(g.maxGeneration, 400.0, double(kMaxGenerationLimit));
  g.searchOverGap = std::clamp(g.searchOverGap, 0, 10);
  g.minLength = std::clamp(g.minLength, 1, 10);
  g.ratioAveLow = std::clamp(g.ratioAveLow, 0.5, 2.0);
  g.ratioAveHigh = std::clamp(g.ratioAveHigh, 0.5, 2.0);
  v.ratioTipLow = std::clamp(v.ratioTipLow, 0.2, 5.0);
  v.ratioTipHigh = std::clamp(v.ratioTipHigh, 0.2, 5.0);
  v.nodeColorMode = std::clamp(v.nodeColorMode, 0, 2);
  v.nodeSize = std::clamp(v.nodeSize, 1, 16);
  v.lineSize = std::clamp(v.lineSize, 1, 16);
}

std::string FormatTrackerPreset(const TrackerValues& v) {
  const TrackSettings& g = v.growth;
  return FormatText("102 %d %d %d %d %d %d %d %.2f %.2f %.2f %.2f %d", g.globalMin, v.localDiff,
                    int(g.maxGeneration), int(g.mergeOverGap), g.searchOverGap, int(g.postSelector),
                    g.minLength, g.ratioAveLow, g.ratioAveHigh, v.ratioTipLow, v.ratioTipHigh,
                    int(g.ignoreDistance));
}

namespace {

std::vector<std::string> Split(const std::string& line, size_t most) {
  std::vector<std::string> t;
  size_t at = 0;
  while (at < line.size() && t.size() < most) {
    // Without a further space find returns npos, which min turns into the line's length; the last
    // token is then taken and the loop ends. The test below drops the empty tokens that repeated
    // spaces would give.
    const size_t end = std::min(line.find(' ', at), line.size());
    if (end > at) t.push_back(line.substr(at, end - at));
    at = end + 1;
  }
  return t;
}

// Text that is not a number reads as 0, which the later clamp lifts to the range's minimum where
// that is higher. Zero-padded fields such as "08" read as decimal 8.
int I(const std::string& s) { return std::atoi(s.c_str()); }
double D(const std::string& s) { return std::atof(s.c_str()); }

}  // namespace

bool ApplyTrackerPreset(const std::string& line, TrackerValues& v) {
  const std::vector<std::string> t = Split(line, 16);
  if (t.size() < 12) return false;
  const int version = I(t[0]);
  // An unreadable version reads as 0 and also lands here. The flag is set before the refusal, so a
  // false return does not mean that v is untouched.
  if (version <= 100) {
    v.growth.ignoreDistance = true;
    return false;
  }
  TrackSettings& g = v.growth;
  g.globalMin = I(t[1]);
  v.localDiff = I(t[2]);
  g.maxGeneration = I(t[3]);
  g.mergeOverGap = I(t[4]) != 0;
  g.searchOverGap = I(t[5]);
  g.postSelector = I(t[6]) != 0;
  g.minLength = I(t[7]);
  g.ratioAveLow = D(t[8]);
  g.ratioAveHigh = D(t[9]);
  v.ratioTipLow = D(t[10]);
  v.ratioTipHigh = D(t[11]);
  // A thirteenth token counts only from version 102 on; a 101 line that has one, or a 102 line
  // without it, gets true.
  g.ignoreDistance = version >= 102 && t.size() >= 13 ? I(t[12]) != 0 : true;
  ClampTrackerValues(v);
  return true;
}

std::vector<std::string> FormatTrackerLines(const TrackerValues& v) {
  const TrackSettings& g = v.growth;
  // A generation limit below 1000 is padded with a space by %4.0f, so the second line then has two
  // spaces in a row and its token count depends on a splitter that skips empty tokens.
  return {FormatText("TrkDisp = %d %d %d %d %02d %02d %d %d %d", int(v.active), int(v.hide), int(v.handTrace),
                     v.nodeColorMode, v.nodeSize, v.lineSize, int(g.colorByEdge), int(g.showRejectedEdge),
                     int(g.eraseRejectedEdge)),
          FormatText("TrkProc = %d %03d %03d %4.0f %d %02d %d %02d %.2f %.2f %.2f %.2f %d", v.method, g.globalMin,
                     v.localDiff, g.maxGeneration, int(g.mergeOverGap), g.searchOverGap, int(g.postSelector),
                     g.minLength, g.ratioAveLow, g.ratioAveHigh, v.ratioTipLow, v.ratioTipHigh,
                     int(g.ignoreDistance))};
}

bool ApplyTrackerLine(const std::vector<std::string>& t, TrackerValues& v) {
  TrackSettings& g = v.growth;
  // The key and "=" take the first two tokens, so nine values make 11 and start at t[2]. The count
  // is checked before anything is written, which leaves v unchanged when a line is refused.
  if (t.size() == 11 && t[0] == "TrkDisp") {
    v.active = I(t[2]) != 0;
    v.hide = I(t[3]) != 0;
    v.handTrace = I(t[4]) != 0;
    v.nodeColorMode = I(t[5]);
    v.nodeSize = I(t[6]);
    v.lineSize = I(t[7]);
    g.colorByEdge = I(t[8]) != 0;
    g.showRejectedEdge = I(t[9]) != 0;
    g.eraseRejectedEdge = I(t[10]) != 0;
  } else if (t.size() == 15 && t[0] == "TrkProc") {
    v.method = I(t[2]);
    g.globalMin = I(t[3]);
    v.localDiff = I(t[4]);
    g.maxGeneration = D(t[5]);
    g.mergeOverGap = I(t[6]) != 0;
    g.searchOverGap = I(t[7]);
    g.postSelector = I(t[8]) != 0;
    g.minLength = I(t[9]);
    g.ratioAveLow = D(t[10]);
    g.ratioAveHigh = D(t[11]);
    v.ratioTipLow = D(t[12]);
    v.ratioTipHigh = D(t[13]);
    g.ignoreDistance = I(t[14]) != 0;
  } else {
    return false;
  }
  ClampTrackerValues(v);
  return true;
}

}  // namespace volmira
