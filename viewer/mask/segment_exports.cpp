/*
 * Both exports walk the volume slice by slice on the calling thread; each slice first shows the
 * percentage left, then asks for a stop, then pumps, and only then does its work. The volume
 * writer streams the labels through a ReplaceFile and commits after the last slice. The CSV
 * builder gathers formatted lines in memory and hands them back sorted, without writing a file.
 */
#include "viewer/mask/segment_exports.h"

#include <algorithm>
#include <cstdio>

#include "controls/comparators.h"
#include "controls/paths.h"
#include "controls/replace_file.h"
#include "controls/text_format.h"

namespace volmira {

ExportOutcome WriteSegmentVolumeFile(const std::string& dataPath, const uint8_t* labels,
                                     uint32_t width, uint32_t height, uint32_t depth,
                                     ExportHost& host) {
  if (!labels || uint64_t(width) * height * depth == 0) return ExportOutcome::kNotRun;
  const std::string target = GetPathWithoutExt(dataPath) + ".segvol";
  ReplaceFile out(target);
  if (!out.Open()) return ExportOutcome::kFailed;
  const size_t slice = size_t(width) * height;
  bool ok = true, stopped = false;
  for (uint32_t z = 0; z < depth; ++z) {
    // Counts down what is left: three slices show 100, 66 and 33.
    host.ShowCountdown(int(uint64_t(depth - z) * 100 / depth));
    if (host.StopRequested()) {
      stopped = true;
      break;
    }
    host.Pump();
    if (!out.Write(labels + size_t(z) * slice, slice)) {
      ok = false;
      break;
    }
  }
  if (stopped) {
    // The request is used up here, so that it does not stop the next export as well;
    // SegmentCsvLines leaves it set for its caller.
    host.ClearStop();
    return ExportOutcome::kStopped;  // the temporary goes with `out`
  }
  return ok && out.Commit() ? ExportOutcome::kWritten : ExportOutcome::kFailed;
}

std::string FormatSegmentCsvLine(uint32_t x, uint32_t y, uint32_t z, uint16_t v, int8_t d,
                                 bool partner, const Extinction& e) {
  int l2 = 0;
  double s = 0;
  if (partner) {
    // d is a percentage of v: v = 2000 with d = 10 gives 2000 + 200 = 2200, fractions cut off.
    l2 = int(v + int(d) * int(v) * 0.01);
    s = 100 * DiffToSaturation(d / 100.0, e);
  }
  return FormatText("%04d,%04d,%04d,%05d,%05d,%6.2f", x, y, z, v, l2, s);
}

std::vector<std::string> SegmentCsvLines(const SegmentVolume& v, int k, bool partner,
                                         ExportHost& host, bool& stopped) {
  stopped = false;
  std::vector<std::string> lines;
  if (!v.labels || !v.voxels) return lines;
  lines.reserve(1000);
  const uint8_t bit = uint8_t(1u << k);
  const size_t slice = size_t(v.width) * v.height;
  for (uint32_t z = 0; z < v.depth; ++z) {
    host.ShowCountdown(int(uint64_t(v.depth - z) * 100 / v.depth));
    if (host.StopRequested()) {
      stopped = true;
      return {};
    }
    host.Pump();
    for (uint32_t y = 0; y < v.height; ++y)
      for (uint32_t x = 0; x < v.width; ++x) {
        const size_t i = size_t(z) * slice + size_t(y) * v.width + x;
        if (!(v.labels[i] & bit) || v.voxels[i] < v.lowCut) continue;
        lines.push_back(FormatSegmentCsvLine(x, y, z, v.voxels[i],
                                             partner && v.diffPercent ? v.diffPercent[i] : 0,
                                             partner, v.extinction));
      }
  }
  // The loops collect z first, but the zero-padded fields make text order the order of x, then y,
  // then z, as long as coordinates have at most four digits.
  std::sort(lines.begin(), lines.end(),
            [](const std::string& a, const std::string& b) { return CompareText(a, b) < 0; });
  return lines;
}

}  // namespace volmira
