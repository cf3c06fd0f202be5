#pragma once
// DICOM header reader: walks the data elements of the first 16 KiB of a file without a data
// dictionary and keeps a fixed list of tags, including the scanner's private group 0029.
// The walk also finds the Pixel Data element (7FE0,0010), beyond the first 16 KiB when it
// lies there, so that the loader reads the voxels from the element itself: a trailing
// padding element or a header longer than one frame must not shift them. A file without the
// element has its voxels in its last bytes. Only uncompressed little-endian 16-bit pixel
// data can be read.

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

  // The last Pixel Data element the walk met (one inside an icon sequence comes before the
  // image's own): where its value starts and its length; undefined for encapsulated data.
  bool hasPixelData = false;
  bool pixelDataUndefined = false;
  uint64_t pixelDataOffset = 0;
  uint64_t pixelDataLength = 0;
  bool hasFrames = false;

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

// Where the frames of a parsed file of `fileSize` bytes lie. With a Pixel Data element: at
// its value, Number of Frames of them (1 without that element), which must fill the element
// exactly and lie inside the file. Without one: the whole frames that fit into the file,
// ending at its end. False with the reason when the element and the frames disagree.
struct DicomPixels {
  uint64_t offset = 0;
  uint32_t frames = 0;
};
bool LocateDicomPixels(const DicomInfo& info, uint64_t fileSize, DicomPixels& pixels,
                       std::string& problem);

// Parses data.dataPath and fills the open data set. A failed parse shows
// "ERROR in ReadDicomInfo()" and gives false; so does pixel data that cannot be read as raw
// little-endian 16-bit values or that disagrees with the frames (the reason follows the
// message). Sets data.voxelOffset.
bool ReadDicomInfo(VolumeDataSet& data, LoadReporter& reporter);
