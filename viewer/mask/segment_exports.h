// The segment exports: the whole label volume as P.segvol (one byte a voxel, slice after
// slice, no header), and a segment's member voxels at or above the low cut as P.seg<N>.csv
// ("%04d,%04d,%04d,%05d,%05d,%6.2f" lines sorted as text, CR LF). P is the data path
// without its extension. Both run on the user-interface thread, show a countdown, pump once
// a slice and stop on the stop request without touching the target.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "viewer/mask/segment_stats.h"

namespace volmira {

class ExportHost {
 public:
  virtual ~ExportHost() = default;
  virtual void ShowCountdown(int /*percent*/) {}
  virtual void Pump() {}
  virtual bool StopRequested() { return false; }
  virtual void ClearStop() {}
};

enum class ExportOutcome { kWritten, kStopped, kFailed, kNotRun };

// Writes the labels to P.segvol.$ and renames it over P.segvol when complete. A stop or a
// failed write removes the temporary and leaves the target as it was.
ExportOutcome WriteSegmentVolumeFile(const std::string& dataPath, const uint8_t* labels,
                                     uint32_t width, uint32_t height, uint32_t depth,
                                     ExportHost& host);

// "%04d,%04d,%04d,%05d,%05d,%6.2f" of one voxel; the second wavelength and the saturation
// only with a partner file (0 otherwise).
std::string FormatSegmentCsvLine(uint32_t x, uint32_t y, uint32_t z, uint16_t v, int8_t d,
                                 bool partner, const Extinction& e);

// The lines of segment k (0..7), sorted; nothing when stopped (then `stopped` is set).
std::vector<std::string> SegmentCsvLines(const SegmentVolume& v, int k, bool partner,
                                         ExportHost& host, bool& stopped);

}  // namespace volmira
