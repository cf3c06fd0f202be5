/*
 * Converts vessel traces to and from their text form and measures their length. Saving formats all
 * traces into one string, looks up volume values at each result node, splits the string into lines
 * and writes them. Loading runs one pass over the lines, with a current trace that headers open
 * and node lines fill, and collects notes on what was dropped. Recolouring edits header lines in
 * place and does not go through the parser.
 */
#include "viewer/data/trace_file.h"

#include <algorithm>
#include <cmath>

#include "controls/paths.h"
#include "controls/text_files.h"
#include "controls/text_format.h"
#include "viewer/data/side_files.h"
#include "viewer/data/volume_data_set.h"

using namespace side_files;

// The result ends up as long as the inputs, so Traced() is false afterwards. Numbering the nodes
// gives each its own segment, and that lets the parser recover every one as an input.
void TraceRecord::ResetResult() {
  resultNodes = inputNodes;
  for (size_t i = 0; i < resultNodes.size(); ++i) resultNodes[i].attr = static_cast<int32_t>(i);
}

std::string TraceFilePath(const std::string& dataPath, bool backup) {
  return volmira::GetPathWithoutExt(dataPath) + (backup ? ".trace_bak" : ".trace");
}

double TraceLengthVoxels(const std::vector<NodePoint>& nodes) {
  double sum = 0;
  // Starting at 1 pairs each node with the one before it, so an empty list or a single node gives
  // 0.
  for (size_t i = 1; i < nodes.size(); ++i) {
    const double dx = nodes[i].x - nodes[i - 1].x, dy = nodes[i].y - nodes[i - 1].y,
                 dz = nodes[i].z - nodes[i - 1].z;
    sum += std::sqrt(dx * dx + dy * dy + dz * dz);
  }
  return sum;
}

std::string TraceLengthText(const TraceRecord& trace, double voxelSize) {
  const double length = TraceLengthVoxels(trace.resultNodes);
  if (!trace.Traced() || length == 0) return "-";
  return volmira::FormatText("%.1f", length * voxelSize);
}

namespace {

// Accepts a field only if it is a number to its last character, so "12x" fails where ParseLong
// would give 12. The range check keeps the cast to int exact and also rejects the limit value
// strtol returns on overflow. out is untouched on failure.
bool ParseInt(const std::string& text, int& out) {
  if (text.empty()) return false;
  char* end = nullptr;
  const long v = std::strtol(text.c_str(), &end, 10);
  if (*end != '\0' || v < -1000000000L || v > 1000000000L) return false;
  out = static_cast<int>(v);
  return true;
}

}  // namespace

bool ParseTraceNodeLine(const std::string& line, TraceNodeLine& out) {
  const std::vector<std::string> f = SplitBlanks(line, 8);
  // Resetting first means that fields missing from a four or five field line read as value 0 and
  // diff 128, not as leftovers of the previous line.
  out = TraceNodeLine{};
  out.fields = static_cast<int>(f.size());
  if (f.size() < 4) return false;
  int* targets[] = {&out.x, &out.y, &out.z, &out.segment, &out.value, &out.diff};
  for (size_t i = 0; i < f.size() && i < 6; ++i)
    if (!ParseInt(f[i], *targets[i])) return false;
  return true;
}

std::string FormatTraceText(const std::vector<TraceRecord>& traces, const VolumeDataSet& volume) {
  std::string text;
  for (const TraceRecord& t : traces) {
    text += volmira::FormatText("#T101 %03d %03d %03d %04d\r\n", t.id, t.colorIndex * 10,
                                static_cast<int>(t.inputNodes.size()),
                                static_cast<int>(t.resultNodes.size()));
    for (const NodePoint& n : t.resultNodes) {
      int value = 0, diff = 128;
      // The signs are tested before the casts, because a negative coordinate cast to unsigned
      // would become a huge number.
      if (n.x >= 0 && n.y >= 0 && n.z >= 0 && static_cast<uint32_t>(n.x) < volume.width &&
          static_cast<uint32_t>(n.y) < volume.height && static_cast<uint32_t>(n.z) < volume.depth &&
          volume.voxels) {
        // The index is computed in 64 bits, x running fastest. In an 8 x 8 x 8 volume, node (1, 1,
        // 1) gives (1 * 8 + 1) * 8 + 1 = 73.
        const uint64_t i = (static_cast<uint64_t>(n.z) * volume.height + n.y) * volume.width + n.x;
        value = volume.voxels[i];
        // The offset keeps the signed percent non-negative in the file: -5 is written as 123, and
        // 128 stands for no difference.
        if (volume.hasPartner && volume.diffPercent) diff = volume.diffPercent[i] + 128;
      }
      text += volmira::FormatText("%04d %04d %04d %03d %05d %03d\r\n", n.x, n.y, n.z, n.attr,
                                  value, diff);
    }
  }
  return text;
}

TraceFileContents ParseTraceLines(const std::vector<std::string>& lines, uint32_t width,
                                  uint32_t height, uint32_t depth) {
  TraceFileContents out;
  if (lines.empty() || lines[0].rfind("#T", 0) != 0) return out;
  out.found = true;
  const int version = static_cast<int>(ParseLong(lines[0].substr(2, 3)));
  TraceRecord* current = nullptr;
  int headerResults = 0;
  int previousSegment = 0;
  bool havePrevious = false;
  int skippedNodes = 0, shortTraces = 0;
  // Closes the current trace. It has to run before each new header and once after the loop, since
  // no header follows the last trace.
  auto finish = [&] {
    if (current && static_cast<int>(current->resultNodes.size()) < headerResults) ++shortTraces;
    // A trace whose result is no longer than its inputs is untraced: keep its inputs as result.
    if (current && !current->Traced()) current->ResetResult();
  };
  for (size_t li = 0; li < lines.size(); ++li) {
    const std::string& line = lines[li];
    if (line.find_first_not_of(" \t") == std::string::npos) continue;
    if (line[0] == '#') {
      const std::vector<std::string> f = SplitBlanks(line, 8);
      int id = 0, color = 0, inputs = 0, results = 0;
      const bool sound = f.size() >= 5 && ParseInt(f[1], id) && ParseInt(f[2], color) &&
                         ParseInt(f[3], inputs) && ParseInt(f[4], results);
      // IDs must run 1, 2, 3 without gaps, counted over accepted traces. After trace 1, a header
      // with ID 5 is dropped and a later one with ID 2 is still accepted.
      if (!sound || id != static_cast<int>(out.traces.size()) + 1 || id > kMaxTraces) {
        finish();
        // Without a current trace the node lines that follow are skipped, and a later finish()
        // cannot count the closed trace twice.
        current = nullptr;
        const int number = static_cast<int>(li + 1);
        out.problems.push_back({volmira::FormatText("%d 行目: トレースの見出し \"%s\" を除外しました", number, line.c_str()),
                                volmira::FormatText("line %d: trace header \"%s\" left out", number, line.c_str())});
        continue;
      }
      // Must come before emplace_back, which may move the records and leave current pointing at
      // freed memory.
      finish();
      out.traces.emplace_back();
      current = &out.traces.back();
      current->id = id;
      // In 64 bits: any header number times 36 stays a number.
      if (version > 100) color = static_cast<int>(static_cast<int64_t>(color) * 36 / 360);
      // Above version 100 the field is in degrees, so 350 becomes index 35; up to version 100 it
      // is the index itself. Clamping brings 999, which scales to 99, down to 35.
      current->colorIndex = std::clamp(color, 0, kTraceColorCount - 1);
      headerResults = std::max(results, 0);
      // Makes the first node of this trace an input even if its segment number equals the last one
      // of the previous trace.
      havePrevious = false;
      continue;
    }
    TraceNodeLine n;
    if (!current) continue;  // the nodes of a header left out (noted with it)
    if (!ParseTraceNodeLine(line, n)) {
      ++skippedNodes;
      continue;
    }
    if (static_cast<int>(current->resultNodes.size()) >= headerResults) {
      ++skippedNodes;
      continue;
    }
    // A width of 0 switches the bounds test off, for callers that have no volume to compare with.
    if (width > 0 && (n.x < 0 || n.y < 0 || n.z < 0 || static_cast<uint32_t>(n.x) >= width ||
                      static_cast<uint32_t>(n.y) >= height || static_cast<uint32_t>(n.z) >= depth)) {
      ++skippedNodes;
      continue;
    }
    const NodePoint p{n.x, n.y, n.z, n.segment};
    // A change of segment marks an input node: segments 0 0 1 1 2 make the first, third and fifth
    // nodes inputs. Once the input limit is reached, further nodes still join the result.
    if ((!havePrevious || n.segment != previousSegment) &&
        static_cast<int>(current->inputNodes.size()) < kMaxTraceInputs)
      current->inputNodes.push_back(p);
    havePrevious = true;
    previousSegment = n.segment;
    current->resultNodes.push_back(p);
  }
  finish();
  if (skippedNodes > 0)
    out.problems.push_back({volmira::FormatText("節点の行 %d 行を除外しました", skippedNodes),
                            volmira::FormatText("%d node lines left out", skippedNodes)});
  if (shortTraces > 0)
    out.problems.push_back({volmira::FormatText("見出しより節点の少ないトレース %d 本", shortTraces),
                            volmira::FormatText("%d traces with fewer nodes than their header", shortTraces)});
  return out;
}

TraceFileContents ReadTraceFile(const std::string& path, uint32_t width, uint32_t height,
                                uint32_t depth) {
  if (!SideFileExists(path)) return {};
  return ParseTraceLines(ReadSideFileLines(path), width, height, depth);
}

bool UpdateTraceFileColours(const std::string& path, const std::vector<TraceRecord>& traces) {
  if (!SideFileExists(path)) return false;
  std::vector<std::string> lines = ReadSideFileLines(path);
  if (lines.empty()) return false;
  for (std::string& line : lines) {
    if (line.empty() || line[0] != '#') continue;
    // "#T101 ID colour inputs results": the third field is the colour.
    const size_t idStart = line.find(' ');
    // npos is passed along when a blank is missing, so the single test on colourEnd covers all
    // three searches.
    const size_t colourStart = idStart == std::string::npos ? idStart : line.find(' ', idStart + 1);
    const size_t colourEnd = colourStart == std::string::npos ? colourStart : line.find(' ', colourStart + 1);
    if (colourEnd == std::string::npos) continue;
    int id = 0;
    if (!ParseInt(line.substr(idStart + 1, colourStart - idStart - 1), id)) continue;
    const auto t = std::find_if(traces.begin(), traces.end(), [id](const TraceRecord& r) { return r.id == id; });
    if (t == traces.end()) continue;
    // Only the text between the two blanks is replaced, so the counts and anything after them
    // survive. Index 35 is written as 350.
    line = line.substr(0, colourStart + 1) + volmira::FormatText("%03d", t->colorIndex * 10 % 360) +
           line.substr(colourEnd);
  }
  return volmira::WriteTextFile(path, lines, static_cast<int>(lines.size()), "");
}

bool WriteTraceFile(const std::string& path, const std::vector<TraceRecord>& traces,
                    const VolumeDataSet& volume) {
  std::optional<volmira::LineArray> lines;
  const int n = volmira::SplitLines(FormatTraceText(traces, volume), lines);
  // With no lines the optional may be empty, so an empty array is passed instead of dereferencing
  // it.
  return volmira::WriteTextFile(path, n > 0 ? *lines : volmira::LineArray{}, n, "");
}
