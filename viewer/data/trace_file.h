#pragma once
// The vessel traces of a data set and their side file "<data>.trace" (and its backup
// ".trace_bak"): one header line "#T101 ID colour*10 inputs results" a trace, then one node
// line "x y z segment value diff+128" a result node. The viewer's tracer writes and reads
// them; the plug-in sorvel reads the node lines of the first trace.
//
// The input nodes are not stored: the reader rebuilds them from the first node of every
// segment. A trace that is not traced yet keeps its input nodes as its result (segment i for
// node i), so that it too comes back with its inputs.

#include <cstdint>
#include <string>
#include <vector>

struct VolumeDataSet;

struct NodePoint {
  int32_t x = 0, y = 0, z = 0, attr = 0;
  friend bool operator==(const NodePoint&, const NodePoint&) = default;
};

constexpr int kMaxTraces = 256;
constexpr int kMaxTraceInputs = 255;
constexpr int kTraceColorCount = 36;

struct TraceRecord {
  int id = 0;           // 1..N: slot id - 1
  int colorIndex = 0;   // 0..35
  bool marked = false;  // the list's mark cell
  std::vector<NodePoint> inputNodes;   // at most kMaxTraceInputs
  std::vector<NodePoint> resultNodes;  // untraced: the input nodes
  bool Traced() const { return resultNodes.size() > inputNodes.size(); }
  // Sets the untraced form: the result is the input nodes, node i in segment i.
  void ResetResult();
};

// "<data without extension>.trace", or ".trace_bak" for the backup.
std::string TraceFilePath(const std::string& dataPath, bool backup);

// Sum of the voxel distances between consecutive result nodes.
double TraceLengthVoxels(const std::vector<NodePoint>& nodes);
// The list's length cell: "%.1f" mm, or "-" for an untraced trace, no nodes or length 0.
std::string TraceLengthText(const TraceRecord& trace, double voxelSize);

// One node line, as far as readers need it. False when the line has fewer than four fields
// or a field that is not a number.
struct TraceNodeLine {
  int x = 0, y = 0, z = 0, segment = 0, value = 0, diff = 128;
  int fields = 0;
};
bool ParseTraceNodeLine(const std::string& line, TraceNodeLine& out);

// The file's text (CR LF lines). Values and differences are read from the volume at each
// node (0 and 128 outside it).
std::string FormatTraceText(const std::vector<TraceRecord>& traces, const VolumeDataSet& volume);

// One thing left out of a damaged file, in both languages of the message.
struct TraceFileProblem {
  std::string japanese, english;
};

struct TraceFileContents {
  std::vector<TraceRecord> traces;
  std::vector<TraceFileProblem> problems;  // what was left out of a damaged file, for the message
  bool found = false;                 // the file exists and begins with "#T"
};

// Parses the lines. Only sound parts are taken: a header whose ID is not the next one, node
// lines before any accepted header or beyond the header's count, node lines outside the
// volume (when width > 0) or short ones are dropped and noted; at most 256 traces and 255
// input nodes each.
TraceFileContents ParseTraceLines(const std::vector<std::string>& lines, uint32_t width,
                                  uint32_t height, uint32_t depth);
TraceFileContents ReadTraceFile(const std::string& path, uint32_t width, uint32_t height,
                                uint32_t depth);
// Brings the colour field of every header line of the file up to the traces' colours (by the
// header's ID), leaving every other line as it stands. False when there is no file to update
// or it cannot be rewritten.
bool UpdateTraceFileColours(const std::string& path, const std::vector<TraceRecord>& traces);
// Writes the text through a temporary; an empty list writes an empty file.
bool WriteTraceFile(const std::string& path, const std::vector<TraceRecord>& traces,
                    const VolumeDataSet& volume);
