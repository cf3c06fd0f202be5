/*
 * Reads the header of one CT slice from the first 16 KiB of its file and decides whether the slice
 * can be converted. ReadDicomFile first searches the raw bytes for the pixel data element, then
 * walks the elements in front of it with WalkDicomElements, whose visitor copies the needed values
 * into the DicomSliceHeader. The search has to come first because its result limits the walk. At
 * the end the image size from the walk is compared with the length found by the search, except for
 * compressed slices.
 */
#include "viewer/data/dicom_slice_header.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/files.h"
#include "viewer/data/dicom_header.h"

namespace {

constexpr int kN = DicomSliceHeader::kHeaderBytes;

uint16_t Read16(const uint8_t* p, bool big) {
  return big ? uint16_t(p[0] << 8 | p[1]) : uint16_t(p[1] << 8 | p[0]);
}
// Each byte is widened before it is shifted, since a byte of 0x80 or more, promoted to int and
// shifted by 24, would not fit.
uint32_t Read32(const uint8_t* p, bool big) {
  return big ? uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]
             : uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}
// Looks at the first n characters only, so a time with a fraction, "235959.123456", still passes
// for n = 6.
bool Digits(const std::string& s, size_t n) {
  if (s.size() < n) return false;
  for (size_t i = 0; i < n; ++i)
    if (s[i] < '0' || s[i] > '9') return false;
  return true;
}
int Number(const std::string& s, size_t at, size_t n) { return std::atoi(s.substr(at, n).c_str()); }

// "20241101" gives (24 * 100 + 11) * 100 + 1 = 241101. Day 31 is accepted in every month.
int DateValue(const std::string& s) {
  if (!Digits(s, 8)) return -1;
  const int y = Number(s, 0, 4), m = Number(s, 4, 2), d = Number(s, 6, 2);
  if (y < 2001 || y > 2099 || m < 1 || m > 12 || d < 1 || d > 31) return -1;
  return ((y % 100) * 100 + m) * 100 + d;
}
// Failure is -1 because 0 is a valid time, midnight. "010203" gives 10203, without its leading
// zero.
int TimeValue(const std::string& s) {
  if (!Digits(s, 6)) return -1;
  const int h = Number(s, 0, 2), m = Number(s, 2, 2), sec = Number(s, 4, 2);
  if (h > 23 || m > 59 || sec > 59) return -1;
  return (h * 100 + m) * 100 + sec;
}

}  // namespace

bool ReadDicomFile(DicomSliceHeader& h, const std::string& path) {
  // The text is carried over the reset, so a caller that reuses one header collects the errors of
  // several files.
  std::string text = std::move(h.errorText);
  h = DicomSliceHeader{};
  h.errorText = std::move(text);

  std::FILE* file = platform::OpenRegularStream(path);
  if (!file) return false;
  std::vector<uint8_t> buffer(kN, 0);
  const size_t got = std::fread(buffer.data(), 1, kN, file);
  std::fclose(file);
  if (got < size_t(kN)) {
    h.errorText += "File size is too small.\n";
    return false;
  }
  const uint8_t* b = buffer.data();
  if (std::memcmp(b + 128, "DICM", 4) != 0) {
    h.errorText += "Missing \"DICM\" in the file.\n";
    return false;
  }
  // The pixel data element by its tag, before anything is parsed; the first match wins.
  for (int i = 0; i + 12 <= kN; ++i) {
    // The loop tests every byte offset and needs no element structure; its bound keeps the 4
    // length bytes at i + 8 inside the buffer. Without a match the offset stays 16384 and the
    // length 0.
    if (b[i + 4] != 'O' || b[i + 5] != 'W') continue;
    const bool little = b[i] == 0xE0 && b[i + 1] == 0x7F && b[i + 2] == 0x10 && b[i + 3] == 0x00;
    const bool big = b[i] == 0x7F && b[i + 1] == 0xE0 && b[i + 2] == 0x00 && b[i + 3] == 0x10;
    if (!little && !big) continue;
    // The byte order comes from the tag as found, because the transfer syntax has not been read
    // yet.
    h.pixelDataLength = Read32(b + i + 8, big);
    h.pixelDataOffset = i + 12;
    break;
  }

  // The elements before the pixel data, by the viewer's walk; sequences of undefined length
  // are skipped whole, so an icon's rows and columns are not the image's.
  const auto visit = [&](const DicomElement& e) {
    const bool big = e.swap;
    switch (e.tag) {
      case 0x00020010: {
        std::string uid = e.Text(255);
        // A UID is padded to an even length with a blank or a NUL.
        while (!uid.empty() && (uid.back() == ' ' || uid.back() == '\0')) uid.pop_back();
        h.transferSyntax = uid;
        switch (ClassifyDicomSyntax(uid)) {
          case DicomSyntax::ImplicitLittle:
          case DicomSyntax::ExplicitLittle: break;
          // The walk holds a reference to this field and reads it at every element, so the
          // elements that follow are taken as big endian.
          case DicomSyntax::ExplicitBig: h.bigEndian = 1; break;
          case DicomSyntax::Jpeg: h.compressed = 1; break;  // decompressed before it is read
          default:
            // Its pixels would be read as what they are not.
            h.refusal = UnknownDicomSyntaxText(uid);
            return false;
        }
        break;
      }
      case 0x00080020: h.studyDate = DateValue(e.Text(8)); break;
      case 0x00080030: h.studyTime = TimeValue(e.Text(6)); break;
      case 0x00180050: h.sliceThickness = std::atof(e.Text(30).c_str()); break;
      case 0x00180088: h.spacingBetweenSlices = std::atof(e.Text(30).c_str()); break;
      case 0x00201041: h.sliceLocation = std::atof(e.Text(16).c_str()); break;
      case 0x00280010: h.rows = Read16(e.value, big); break;
      case 0x00280011: h.columns = Read16(e.value, big); break;
      case 0x00280030: std::sscanf(e.Text(30).c_str(), "%lf\\%lf", &h.pixelSpacing[0], &h.pixelSpacing[1]); break;
      case 0x00280100: h.bitsAllocated = Read16(e.value, big); break;
      default: break;
    }
    // Goes on until columns, rows and bits are all known; later elements are not read. The 64-bit
    // product holds even 65535 cubed.
    return int64_t(h.columns) * h.bitsAllocated * h.rows <= 0;
  };
  bool broken = false;
  // The pixel element starts 12 bytes before its value, so it is not visited itself. A match near
  // the start of the buffer makes the difference small or negative, hence the signed type and the
  // test against 132 before the conversion to unsigned.
  const int64_t end = std::min<int64_t>(int64_t(h.pixelDataOffset) - 16, DicomInfo::kWalkLimit);
  if (end > 132) WalkDicomElements(b, uint64_t(end), h.bigEndian, false, visit, broken);
  if (!h.refusal.empty()) return false;
  // The length of compressed data says nothing about the image size, so it is not compared.
  if (h.compressed) return true;
  return uint64_t(h.columns) * uint64_t(h.rows) * uint64_t(h.bitsAllocated) / 8 == h.pixelDataLength;
}
