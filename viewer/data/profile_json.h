#pragma once
// The acquisition profile (profile.json beside a zvol container): read line by line, one key
// a line, keys recognised by their nesting depth and name within four sections
// (before "reconstruction", "reconstruction", "scan", "series"). No general JSON parsing.

#include <string>

struct ProfileInfo {
  std::string profileVersion;
  std::string operatorName;
  std::string patientId;
  std::string patientName;
  std::string studyId;
  std::string studyTime;   // "YYYY/MM/DD hh:mm:ss" as reformatted from the profile
  std::string seriesTime;  // likewise
  std::string studyDescription;
  std::string seriesDescription;
  std::string reconDescription;
  std::string imageQuality;
  std::string soundSpeed;        // first 6 characters of "total"
  std::string waterTemperature;  // first 4 characters
  std::string laserWavelength;   // "797" or two wavelengths such as "756/797"
  std::string mean[2];           // first 4 characters of each scan "mean"
  std::string wavelength[2];
  std::string voxelSize;
  std::string zRangeLower;
  std::string zRangeUpper;
  std::string xySizeWidth;
  std::string xySizeHeight;
};

// Reads a profile text into `profile` (which should be fresh); false when the file yields no
// lines.
bool ReadProfileJson(const std::string& path, ProfileInfo& profile);
