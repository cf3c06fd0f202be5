#pragma once
// DICOM header reader: walks the data elements of the first 16 KiB of a file without a data
// dictionary and keeps a fixed list of tags, including the scanner's private group 0029.
// The walk also finds the Pixel Data element (7FE0,0010), beyond the first 16 KiB when it
// lies there, so that the loader reads the voxels from the element itself: a trailing
// padding element or a header longer than one frame must not shift them. A file without the
// element has its voxels in its last bytes. Only uncompressed little-endian 16-bit pixel
// data can be read.

#include <cstdint>
#include <functional>
#include <string>

class LoadReporter;

// The transfer syntaxes (0002,0010) the DICOM readers tell apart, by the whole UID. A file
// without the element is walked as its elements come (explicit or implicit VR, little endian).
enum class DicomSyntax { ImplicitLittle, ExplicitLittle, ExplicitBig, Jpeg, Rle, Deflated, Unknown };
// `uid` as read, its padding (a blank or a NUL) removed. Jpeg is the whole family under
// "1.2.840.10008.1.2.4.".
DicomSyntax ClassifyDicomSyntax(const std::string& uid);
// The refusal of a syntax no reader walks, naming it.
std::string UnknownDicomSyntaxText(const std::string& uid);
struct VolumeDataSet;

class DicomInfo {
 public:
  static constexpr int kHeaderBytes = 16384;
  static constexpr int kWalkLimit = 0x3FF0;
  static constexpr uint64_t kMinimumFileSize = 32768;

  // True when the header was read and rows * columns > 0. Failures append to errorText and
  // leave their cause in refusal. A file below kMinimumFileSize is refused, but its file meta
  // group is still read, so that a transfer syntax that is not read is named as the cause.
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
  // Deflated explicit little endian: everything after the file meta group is compressed, so
  // the walk ends there and the image keeps no size.
  bool deflated = false;
  // A syntax no reader knows: its pixel data are not read (PixelDataProblem names it).
  bool unknownSyntax = false;
  std::string transferSyntax;  // (0002,0010) as read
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
  // Why the last Parse returned false, as the tail of a message ("" after a success).
  std::string refusal;
};

// One data element met by the header walk, its value inside the header buffer.
struct DicomElement {
  uint32_t tag = 0;  // group << 16 | element
  bool swap = false;  // a big-endian value
  uint64_t position = 0;  // of the element's first byte
  const uint8_t* value = nullptr;  // 8 bytes after the start (the 32-bit length of the long form there)
  uint64_t length = 0;  // bytes from value to the next element; the long form's counts its length field
  uint64_t available = 0;  // bytes from value to the end of the buffer
  bool longForm = false;  // OB, OW, UN, SQ: the 32-bit length at +8, the value at +12
  uint32_t longLength = 0;
  bool undefinedLength = false;
  // The text of at most `limit` bytes, cut at a NUL; the 16-bit value.
  std::string Text(size_t limit) const;
  int U16Value() const;
};

// The one element walk of the DICOM readers over the first header bytes (DicomInfo::kHeaderBytes
// of them in `buffer`), from byte 132 while an element starts below `limit` (at most
// DicomInfo::kWalkLimit). `bigEndian` is read at every element, so a transfer syntax the
// visitor has just read applies to what follows. With `stepIntoSequences` items and sequences
// of undefined length are walked into; otherwise an undefined length is skipped to its
// delimitation like any other. `visit` ends the walk by returning false. Returns where the
// walk stopped; `broken` when an undefined length had no delimitation before `limit`.
uint64_t WalkDicomElements(const uint8_t* buffer, uint64_t limit, const int& bigEndian,
                           bool stepIntoSequences,
                           const std::function<bool(const DicomElement&)>& visit, bool& broken);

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

// Parses data.dataPath and fills the open data set. A refused file shows
// "ERROR in ReadDicomInfo() : " and the cause, and gives false: a failed parse, pixel data that
// cannot be read as raw little-endian 16-bit values or that disagree with the frames. Sets
// data.voxelOffset.
bool ReadDicomInfo(VolumeDataSet& data, LoadReporter& reporter);
