#pragma once
// The zvol volume container: a tagged 88-byte header (tag 0 "ZEMBRIKVOL", tag 1 with wave
// count, dimensions and voxel size, end mark -1) followed by the voxel block of one or two
// wavelengths. Its description is the acquisition profile (profile_json.h). The voxel block
// itself is read by the loader.

#include <cstdint>
#include <string>

class LoadReporter;
struct VolumeDataSet;

inline constexpr uint64_t kZvolVoxelBlockOffset = 88;

struct ZvolHeader {
  int32_t waveCount = 0;  // 2: two wavelengths
  int32_t x = 0;
  int32_t y = 0;
  int32_t z = 0;
  float voxelSize = 0;  // mm
};

// Reads and checks the container header. On failure `error` is the check's text ("Missing
// tag#0", "Incorrect tag#0 size", "Invalid magic number", "Missing tag#1", "incorrect tag#1
// size", "Missing the end of tag", or why the file could not be read).
bool ReadZvolContainerHeader(const std::string& path, ZvolHeader& header, std::string& error);

// The profile that belongs to a container: <folder>/profile.json for ".../volume.zvol",
// else the path without its extension plus ".json".
std::string ZvolProfilePath(const std::string& zvolPath);

// A volume's description from profile and container header.
struct VolumeInfo {
  double voxelSize = 0;
  int32_t x = 0, y = 0, z = 0;
  double lateralWidth = 0, lateralHeight = 0;
  double depthLower = 0, depthUpper = 0;
  int waveCount = 0;
  std::string laserWavelength;
  double soundSpeed = 0;
  int imageQuality = 0;
  double mean1 = 0, mean2 = 0;
  double waterTemperature = 0;
  std::string studyDescription, seriesDescription, reconDescription;
  std::string times[4];  // study, series, reconstruction: "YY/MM/DD hh:mm"; the fourth empty
  std::string operatorName, patientId, patientName, studyId;
};

// Fills `info` from the profile of `path` and from path's container header (dimensions stay
// 0 when the file is no valid container). False when the profile yields no lines.
bool ReadDataInfo(const std::string& path, VolumeInfo& info);

// Reads the container header and the profile of data.dataPath into the open data set.
// Failures show "Error in zvol-reading : %s" or "Error in json-reading" and give false.
bool ReadZvolHeader(VolumeDataSet& data, LoadReporter& reporter);
