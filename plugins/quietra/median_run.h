// A run of quietra: the data set read slice by slice (raw or kdz), passed through one of the
// median pipelines, written as a volume of the same kind beside the data with its MetaImage
// header. The volume goes through a temporary, so a stopped or failed run leaves no output
// and an earlier result as it was; the header is written only after the volume is in place.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

class LoadReporter;

namespace volmira::quietra {

// <data path without extension>_mf, or _hsmf for the fast form, with a trailing "_" and
// wavelength kept at the end: scan_797 gives scan_mf_797, scan_1000 gives scan_1000_mf.
std::string MedianOutputBase(const std::string& dataPath, bool highSpeed);

struct MedianRunSettings {
  std::string dataPath;
  uint32_t width = 0, height = 0, depth = 0;  // from the data set's header
  bool signedValues = false;                  // MET_SHORT: ranked as signed
  bool highSpeed = false;
  int workers = 1;
};

enum class MedianOutcome { Completed, Cancelled, Failed };

struct MedianRunResult {
  MedianOutcome outcome = MedianOutcome::Failed;
  std::string volumePath;  // the volume written (completed runs)
  std::string headerPath;
};

// The run: failures are shown through the reporter, which is pumped between slices and
// asked for STOP once a slice; progress(j * 100 / D + 1) before slice j is read.
MedianRunResult RunMedianFilter(const MedianRunSettings& settings, LoadReporter& reporter,
                                const std::function<void(unsigned percent)>& progress = {});

// "qimDescription2 = <text>" of a median result.
const char* MedianDescription(bool highSpeed);

}  // namespace volmira::quietra
