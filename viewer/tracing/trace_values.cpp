/*
 * Turns the marked results into text and keeps the side file beside the data in step with them:
 * SaveTraceValues formats first, then writes or removes.
 */
#include "viewer/tracing/trace_values.h"

#include "controls/paths.h"
#include "controls/text_files.h"
#include "controls/text_format.h"
#include "viewer/data/side_files.h"

namespace volmira {

std::string TraceValueFilePath(const std::string& dataPath) {
  return GetPathWithoutExt(dataPath) + ".trval";
}

std::string FormatTraceValues(const std::vector<TraceRecord>& traces, const TraceVolume& volume) {
  std::string text;
  for (const TraceRecord& t : traces) {
    if (!t.marked || !t.Traced()) continue;
    text += FormatText("Trace ID = %03d\r\n", t.id);
    // Testing j + 1 < size() keeps an empty result from wrapping the unsigned count; three nodes
    // give the pairs 0-1 and 1-2.
    for (size_t j = 0; j + 1 < t.resultNodes.size(); ++j)
      WalkResultPair(t.resultNodes[j], t.resultNodes[j + 1], [&](int x, int y, int z) {
        int value = 0, mean = 0;
        GetVoxelWithNeighborMean(volume, x, y, z, value, mean);
        text += FormatText("%04d %04d %04d %05d %05d\r\n", x, y, z, value, mean);
      });
  }
  return text;
}

bool SaveTraceValues(const std::string& dataPath, const std::vector<TraceRecord>& traces,
                     const TraceVolume& volume) {
  const std::string path = TraceValueFilePath(dataPath);
  const std::string text = FormatTraceValues(traces, volume);
  if (text.empty()) {
    // A file from an earlier save would otherwise stay behind and keep the check lamp lit.
    side_files::RemoveSideFile(path);
    return false;
  }
  WriteTextLines(path, text, "");
  return side_files::SideFileExists(path);
}

}  // namespace volmira
