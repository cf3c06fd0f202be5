#pragma once
// The header of one slice file of a CT series, as the CT import and the volume cutter read
// it: only the first 16 KiB, the few elements the conversion needs and where the pixel data
// begin. Bounded by the header buffer whatever the elements claim.

#include <cstdint>
#include <string>

struct DicomSliceHeader {
  static constexpr int kHeaderBytes = 16384;

  int32_t columns = 0;
  int32_t rows = 0;
  int32_t bitsAllocated = 0;
  int32_t pixelDataOffset = kHeaderBytes;  // value of the first OW (7FE0,0010)
  int32_t bigEndian = 0;
  int32_t compressed = 0;  // a JPEG transfer syntax
  double pixelSpacing[2] = {0, 0};
  double spacingBetweenSlices = 0;
  double sliceThickness = 0;
  double sliceLocation = 0;
  int32_t studyDate = -1;  // YYMMDD
  int32_t studyTime = -1;  // hhmmss
  uint32_t pixelDataLength = 0;
  // Why the slice is refused whatever its pixel data: its transfer syntax is none the readers
  // take (the uncompressed ones and the JPEG family); empty otherwise.
  std::string refusal;
  std::string transferSyntax;  // (0002,0010) as read, without its padding
  std::string errorText;
};

// True when the slice can be converted: compressed, or its pixel data element holds exactly
// columns * rows * bitsAllocated / 8 bytes; false for a syntax no reader takes (`refusal` names
// it). Every field but the text is reset first.
bool ReadDicomFile(DicomSliceHeader& header, const std::string& path);
