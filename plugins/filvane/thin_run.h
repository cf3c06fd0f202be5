// filvane's run: the box cut out of the volume, binarised at the threshold, thinned, small
// pieces marked as debris, and five files written beside the data (the skeleton volume in
// the input's kind, .seg, .thin, .mhd and, to show it, .ini); then the viewer's command.
#pragma once

#include <functional>
#include <string>

#include "plugins/filvane/thin_data.h"

class LoadReporter;

namespace volmira::filvane {

struct ThinRunSettings {
  double threshold = 50;  // percent of the value level
  bool isolatedArea = false;
  int isolationSize = 5;
  int ledOutSeg = 4;      // segment of the connected skeleton, 0..7
  int ledDelSeg = 2;      // segment of the debris
  bool showByViewer = false;
};

struct ThinRunResult {
  bool ok = false;
  std::string outputBase;  // without extension
  std::string command;     // for the viewer: "load data,<file>" or "update filer"
};

inline constexpr uint16_t kSkeletonValue = 10000;

// The base name of the results: scan_797 gives scan_thin_797, scan gives scan_thin.
std::string MakeThinOutputBase(const std::string& dataPath, const std::string& suffix);

// Progress and error texts go to `message`. A volume that cannot be read whole stops the run
// before anything is written.
ThinRunResult RunThinning(const std::string& dataPath, const ThinDataInfo& info,
                          const ThinRunSettings& settings, LoadReporter& reporter,
                          const std::function<void(const std::string&)>& message);

}  // namespace volmira::filvane
