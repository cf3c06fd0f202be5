// A range of a CT series written as one raw volume for the viewer: the slice direction
// resampled to the in-plane pixel size by a fixed four-slice smoothing, an optional CT offset
// of 1000 (values below 0 become 0), an optional exchange of Y and Z, and its header.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "plugins/tomsel/dicom_series.h"

namespace volmira::tomsel {

struct OutputSize {
  int columns = 0, rows = 0, slices = 0;
};

// The output of slices start..end (0-based, inclusive): cubes of the first pixel spacing.
OutputSize ComputeOutputSize(const std::vector<DicomSlice>& series, int start, int end);

struct RawExport {
  int start = 0, end = 0;  // 0-based, inclusive
  bool ctOffset = false;
  bool exchangeYZ = false;
  std::string folder;
  std::string name;  // a plain file name, without extension
  std::function<void(const std::string&)> progress;  // before each plane: "%d %%" of the tenths done
};

// A name that stays inside its folder: not empty, no separator, not "." or "..".
bool IsPlainFileName(const std::string& name);

enum class RawWriteResult { Written, NoFolder, BadName, MixedSizes, WriteFailed };

// Writes <folder>/<name>.raw and .mhd; the files written are named in `written`.
RawWriteResult WriteDicomRaw(const std::vector<DicomSlice>& series, const RawExport& job,
                             std::string* rawPath = nullptr);

// The 24 header lines for a volume of w x y x z cubes of s mm.
std::vector<std::string> CtHeaderLines(int w, int y, int z, double s, const std::string& dateTime);

// The written voxel of a resampled value.
inline uint16_t CtVoxel(int value, bool offset) {
  const int v = value + (offset ? 1000 : 0);
  return v >= 0 ? uint16_t(v) : 0;
}

}  // namespace volmira::tomsel
