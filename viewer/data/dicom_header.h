#pragma once
// DICOM header reader: walks the data elements of the first 16 KiB of a file without a data
// dictionary and keeps a fixed list of tags, including the scanner's private group 0029.
// The volume's pixel data are the last 2 * voxelCount bytes of the file (read by the loader);
// only uncompressed little-endian 16-bit pixel data can be read that way.

#include <cstdint>
#include <string>

class LoadReporter;
struct VolumeDataSet;

class DicomInfo {
 public:
  static constexpr int kHeaderBytes = 16384;
  static constexpr int kWalkLimit = 0x3FF0;
  static constexpr uint64_t kMinimumFileSize = 32768;

  // True when the header was read and rows * columns > 0. Failures append to errorText.
  bool Parse(const std::string& path);
  // Numeric fields to 0, the study, series and content descriptions empty; the patient
  // texts and the error text stay.
  void Reset();
  // Empty when the pixel data can be read as raw little-endian 16-bit values, else why not.
  std::string PixelDataProblem() const;

  int columns = 0;
  int rows = 0;
  int frames = 0;
  int bitsAllocated = 0;
  bool hasBitsAllocated = false;
  int instanceNumber = 0;
  int bigEndian = 0;
  int compressed = 0;
  double pixelSpacing[2] = {0, 0};
  double spacingBetweenSlices = 0;
  double sliceThickness = 0;
  double sliceLocation = 0;
  int studyDate = 0;  // YYMMDD
  int studyTime = 0;  // hhmmss
  int seriesDate = 0;
  int seriesTime = 0;
  std::string studyDescription;
  std::string seriesDescription;
  std::string physicianName;
  std::string patientName;
  std::string patientId;
  std::string patientBirthDate;
  std::string patientSex;
  int orientationCode = 0;
  std::string contentDescription;
  double soundSpeed = 0;
  int wavelength = 0;
  double depthLower = 0;
  double depthUpper = 0;
  double waterTemperature = 0;
  double laserEnergy = 0;
  int32_t privateValue = 0;
  std::string errorText;
};

// DICOM date "YYYYMMDD" as YYMMDD for 2000 < year < 2100, else 0; time "hhmmss" as hhmmss or 0.
int DicomDateNumber(const std::string& text);
int DicomTimeNumber(const std::string& text);
// The six values of an orientation "a\b\c\d\e\f" joined as decimal digits.
int DicomOrientationCode(const std::string& text);

// Parses data.dataPath and fills the open data set. A failed parse shows
// "ERROR in ReadDicomInfo()" and gives false; so does pixel data that cannot be read as raw
// little-endian 16-bit values (the reason follows the message).
bool ReadDicomInfo(VolumeDataSet& data, LoadReporter& reporter);
