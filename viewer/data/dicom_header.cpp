/*
 * Reads the head of a DICOM file into a DicomInfo and, from it, fills the size, voxel offset and
 * descriptive fields of a volume. ReadDicomInfo runs the steps in order: Parse, PixelDataProblem,
 * LocateDicomPixels, then the copy into the data set. Parse walks the elements of a header buffer
 * through WalkDicomElements and a visitor, then follows the element heads on through the file
 * itself. The transfer syntax met early in the walk decides how later heads are read, through the
 * shared bigEndian member. A failure comes back as false with a text that says why.
 */
#include "viewer/data/dicom_header.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cctype>
#include <cstdlib>
#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/files.h"
#include "viewer/data/format_io.h"
#include "viewer/data/load_reporter.h"
#include "viewer/data/volume_data_set.h"

namespace {

// Text values are copied into a scratch buffer of 256 bytes at most.
constexpr size_t kTextLimit = 255;

// Put together byte by byte, so neither the host's byte order nor the alignment of p matters.
// Bytes 12 34 (hex) give 0x3412, or 0x1234 with swap.
uint16_t U16(const uint8_t* p, bool swap) {
  return swap ? uint16_t(p[0] << 8 | p[1]) : uint16_t(p[1] << 8 | p[0]);
}

// Each shifted byte is widened to uint32_t first: a top byte of 0x80 or more shifted by 24 as an
// int would run into the sign bit.
uint32_t U32(const uint8_t* p, bool swap) {
  return swap ? uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]
              : uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}

// The bits are gathered in little-endian order on any host and then copied with memcpy, which
// avoids reading the bytes through a pointer of the wrong type.
double LittleDouble(const uint8_t* p) {
  uint64_t bits = 0;
  for (int i = 0; i < 8; ++i) bits |= uint64_t(p[i]) << (8 * i);
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

bool IsLetter(uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// A text shorter than the prefix compares as different, so no length check is needed before the
// call.
bool StartsWith(const std::string& text, const char* prefix) {
  return text.compare(0, std::strlen(prefix), prefix) == 0;
}

// An empty text passes, so callers check the length first, as the date and time functions below
// do.
bool AllDigits(const std::string& text) {
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

}  // namespace

// Packs YYYYMMDD as the number YYMMDD: "20190305" gives 19 * 10000 + 3 * 100 + 5 = 190305.
// Characters after the eighth are ignored. 0 stands for a date that is too short, not numeric or
// out of range.
int DicomDateNumber(const std::string& text) {
  if (text.size() < 8) return 0;
  const std::string date = text.substr(0, 8);
  // Only digits get past this line, so the std::stoi calls below cannot throw.
  if (!AllDigits(date)) return 0;
  const int year = std::stoi(date.substr(0, 4));
  const int month = std::stoi(date.substr(4, 2));
  const int day = std::stoi(date.substr(6, 2));
  // The century is dropped in the result, so only 2001 to 2099 are let through; two dates a
  // hundred years apart cannot end up as the same number.
  if (year <= 2000 || year >= 2100 || month < 1 || month > 12 || day < 1 || day > 31) return 0;
  return (year % 100) * 10000 + month * 100 + day;
}

// Packs HHMMSS as a number: "093015.25" gives 93015, the fraction being cut off. Leading zeros are
// lost, so whoever prints it must pad it again. A text that cannot be read gives 0, which is also
// the number of midnight.
int DicomTimeNumber(const std::string& text) {
  if (text.size() < 6) return 0;
  const std::string time = text.substr(0, 6);
  if (!AllDigits(time)) return 0;
  const int hh = std::stoi(time.substr(0, 2));
  const int mm = std::stoi(time.substr(2, 2));
  const int ss = std::stoi(time.substr(4, 2));
  if (hh > 23 || mm > 59 || ss > 59) return 0;
  return hh * 10000 + mm * 100 + ss;
}

// Turns six direction cosines written as integers into one decimal number, a digit place for each:
// "1\0\0\0\1\0" gives 100000 + 10 = 100010. Values after the point where sscanf stops matching
// stay 0.
int DicomOrientationCode(const std::string& text) {
  int v[6] = {0, 0, 0, 0, 0, 0};
  std::sscanf(text.c_str(), "%d\\%d\\%d\\%d\\%d\\%d", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]);
  // Formed in unsigned arithmetic: values of a damaged file must not overflow a signed int
  // (the code then wraps as 32-bit values do).
  const uint32_t code = uint32_t(v[0]) * 100000u + uint32_t(v[1]) * 10000u +
                        uint32_t(v[2]) * 1000u + uint32_t(v[3]) * 100u + uint32_t(v[4]) * 10u +
                        uint32_t(v[5]);
  return int(code);
}

void DicomInfo::Reset() {
  columns = rows = frames = bitsAllocated = instanceNumber = 0;
  hasBitsAllocated = false;
  bigEndian = compressed = 0;
  deflated = unknownSyntax = false;
  transferSyntax.clear();
  pixelSpacing[0] = pixelSpacing[1] = 0;
  spacingBetweenSlices = sliceThickness = sliceLocation = 0;
  studyDate = studyTime = seriesDate = seriesTime = 0;
  orientationCode = 0;
  soundSpeed = 0;
  wavelength = 0;
  depthLower = depthUpper = 0;
  waterTemperature = 0;
  laserEnergy = 0;
  privateValue = 0;
  studyDescription.clear();
  seriesDescription.clear();
  contentDescription.clear();
}

// The UIDs are compared as whole strings, so a trailing pad must be removed before the call; Parse
// does so in its text helper. The JPEG family is matched by its prefix of 20 characters, and the
// size test asks for at least one more after it.
DicomSyntax ClassifyDicomSyntax(const std::string& uid) {
  if (uid == "1.2.840.10008.1.2") return DicomSyntax::ImplicitLittle;
  if (uid == "1.2.840.10008.1.2.1") return DicomSyntax::ExplicitLittle;
  if (uid == "1.2.840.10008.1.2.2") return DicomSyntax::ExplicitBig;
  if (uid == "1.2.840.10008.1.2.5") return DicomSyntax::Rle;
  if (uid == "1.2.840.10008.1.2.1.99") return DicomSyntax::Deflated;
  if (StartsWith(uid, "1.2.840.10008.1.2.4.") && uid.size() > 20) return DicomSyntax::Jpeg;
  return DicomSyntax::Unknown;
}

std::string UnknownDicomSyntaxText(const std::string& uid) {
  return "the transfer syntax \"" + uid + "\" is not one that is read";
}

// An empty text means that none of these obstacles was found. The order matters: Parse sets
// compressed for a deflated data set too, so deflated has to be asked first to get its own
// message.
std::string DicomInfo::PixelDataProblem() const {
  if (unknownSyntax) return UnknownDicomSyntaxText(transferSyntax);
  if (deflated) return "the data set is deflated (transfer syntax " + transferSyntax + "), which is not read";
  if (compressed) return "the pixel data are compressed (transfer syntax " + transferSyntax + "), which is not read";
  if (bigEndian) return "the pixel data are big-endian";
  if (hasBitsAllocated && bitsAllocated != 16) return "the pixels are not 16 bits";
  return "";
}

namespace {

// One element's head as the walk reads it from the 16 bytes at its start.
struct ElementHead {
  uint16_t group = 0, element = 0;
  uint8_t vr0 = 0, vr1 = 0;
  bool swap = false;
  uint16_t shortLength = 0;
  // In the long form this is the value's length; in the other forms these bytes already belong to
  // the value.
  uint32_t longLength = 0;  // the 32 bits at +8
  // These VRs have two reserved bytes after the VR and then a 32-bit length, so their value starts
  // at +12 and not at +8.
  bool LongForm() const {
    return (vr0 == 'O' && (vr1 == 'B' || vr1 == 'W')) || (vr0 == 'U' && vr1 == 'N') ||
           (vr0 == 'S' && vr1 == 'Q');
  }
  bool Sequence() const { return vr0 == 'S' && vr1 == 'Q'; }
  // Without two letters at +4 the element is taken as implicit VR, where those four bytes are the
  // length.
  bool Explicit() const { return IsLetter(vr0) && IsLetter(vr1); }
};

ElementHead ReadHead(const uint8_t* h, bool bigEndian) {
  ElementHead e;
  // The meta group 0002 is always little-endian; a big-endian syntax swaps what follows.
  e.group = U16(h, false);
  // The group is first read as little-endian to recognise the meta group. In a big-endian file the
  // bytes 00 28 read as 0x2800, which is not 0x0002, so they are read again swapped as 0x0028.
  e.swap = bigEndian && e.group != 0x0002;
  if (e.swap) e.group = U16(h, true);
  e.element = U16(h + 2, e.swap);
  e.vr0 = h[4], e.vr1 = h[5];
  e.shortLength = U16(h + 6, e.swap);
  e.longLength = U32(h + 8, e.swap);
  return e;
}

bool IsPixelData(const ElementHead& e) { return e.group == 0x7FE0 && e.element == 0x0010; }

// Where a value starts and how long it is (not for the items, delimiters and sequences of
// undefined length, which the walk steps into).
void ValueOf(const ElementHead& e, const uint8_t* h, uint64_t p, uint64_t& at, uint64_t& length) {
  // The long form is tested before Explicit, because its VRs are letters too and would otherwise
  // be read with the 16-bit length.
  if (e.LongForm()) {
    at = p + 12, length = e.longLength;
  } else if (e.Explicit()) {
    at = p + 8, length = e.shortLength;
  } else {
    at = p + 8, length = U32(h + 4, e.swap);
  }
}

// Bounds the walk through the file at 1,048,576 heads, since each of them costs a read of its own.
constexpr int kMaxElementsBeyondHeader = 1 << 20;

}  // namespace

// Takes the smallest of the value's length, the caller's limit and the bytes left in the buffer,
// so a false length in the file cannot read past the buffer. The text ends at the first NUL.
std::string DicomElement::Text(size_t limit) const {
  std::string s(reinterpret_cast<const char*>(value),
                size_t(std::min<uint64_t>({length, uint64_t(limit), available})));
  const size_t nul = s.find('\0');
  if (nul != std::string::npos) s.resize(nul);
  return s;
}

int DicomElement::U16Value() const { return available >= 2 ? int(U16(value, swap)) : 0; }

// Calls visit for each element from byte 132 on and returns where the walk stopped: the first
// position at or beyond limit, or the element at which visit returned false or the walk broke.
// bigEndian is a reference on purpose: the visitor may set it on meeting the transfer syntax, and
// the next head is then read swapped. A copy would miss that.
uint64_t WalkDicomElements(const uint8_t* b, uint64_t limit, const int& bigEndian,
                           bool stepIntoSequences,
                           const std::function<bool(const DicomElement&)>& visit, bool& broken) {
  broken = false;
  // The 128 bytes of the preamble and the 4 of "DICM" come before the first element.
  uint64_t p = 132;
  while (p < limit) {
    // limit <= kWalkLimit keeps p + 16 inside the buffer: the fixed fields are readable.
    const ElementHead head = ReadHead(b + p, bigEndian != 0);
    if (stepIntoSequences) {
      if (head.group == 0xFFFE && head.element == 0xE000) {
        // Only the item's tag and length are passed over, so the elements inside it are visited
        // like those outside a sequence.
        p += 8;
        continue;
      }
      if (head.group == 0xFFFE && (head.element == 0xE00D || head.element == 0xE0DD)) {
        p += 16;
        continue;
      }
      if (head.Sequence() && head.longLength == 0xFFFFFFFFu) {
        // 12 bytes for the sequence's own head and 8 for the head of its first item, which lands
        // on the first element in that item.
        p += 20;
        continue;
      }
    }
    DicomElement e;
    e.tag = uint32_t(head.group) << 16 | head.element;
    e.swap = head.swap;
    e.position = p;
    // Points at +8 in every form. In the long form the 32-bit length stands there and the value
    // proper follows 4 bytes later, which is why the length handed on counts 4 more than
    // longLength.
    e.value = b + p + 8;
    // Cannot wrap below zero, as the walk limit keeps p + 8 inside the header buffer.
    e.available = DicomInfo::kHeaderBytes - (p + 8);
    e.undefinedLength = head.LongForm() && head.longLength == 0xFFFFFFFFu;
    e.longForm = head.LongForm();
    e.longLength = head.longLength;
    uint64_t valueLength;
    if (head.LongForm()) {
      // Kept in full: a 16-bit field would wrap lengths of 65532 and more.
      valueLength = uint64_t(head.longLength) + 4;
    } else if (head.Explicit()) {
      valueLength = head.shortLength;
    } else {
      // Implicit VR: the 32-bit length, in full for the same reason.
      valueLength = U32(b + p + 4, head.swap);
    }
    e.length = valueLength;
    // The visitor sees an element of undefined length before its end is searched for, so it can
    // stop the walk there.
    if (!visit(e)) return p;
    if (e.undefinedLength) {
      // Undefined length: the element ends 8 bytes after the sequence delimitation tag.
      const bool swap = head.swap;
      // The sequence delimitation tag FFFE,E0DD as it lies in the file: FE FF DD E0, or FF FE E0
      // DD when big-endian.
      const uint8_t pattern[4] = {uint8_t(swap ? 0xFF : 0xFE), uint8_t(swap ? 0xFE : 0xFF),
                                  uint8_t(swap ? 0xE0 : 0xDD), uint8_t(swap ? 0xDD : 0xE0)};
      uint64_t q = p + 8;
      while (q < limit && std::memcmp(b + q, pattern, 4) != 0) ++q;
      if (q >= limit) {
        // The end lies beyond the limit, so the position of the next element is unknown and the
        // caller must not walk on from p.
        broken = true;
        return p;
      }
      p = q + 8;
      continue;
    }
    // 8 bytes of head plus the value. For the long form valueLength already holds the 4 extra
    // bytes, so a value of 100 bytes moves p by 112. The sum is 64-bit and cannot wrap.
    p += valueLength + 8;
  }
  return p;
}

// Returns true when the header gives an image size, even if the pixels are compressed or in an
// unknown syntax; a caller that wants the pixels must ask PixelDataProblem as well. On false,
// refusal holds the cause. errorText is only added to here.
bool DicomInfo::Parse(const std::string& path) {
  // Reset does not touch the refusal or the place of the pixel data, so these are cleared here.
  Reset();
  refusal.clear();
  hasPixelData = pixelDataUndefined = hasFrames = false;
  pixelDataOffset = pixelDataLength = 0;
  const int fd = platform::OpenRegularFile(path);
  if (fd < 0) {
    // Kept at once, because the stat call below may overwrite errno.
    const int error = errno;
    struct stat st {};
    refusal = ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)
                  ? "it is no regular file"
                  : std::string("the file cannot be opened (") + std::strerror(error) + ")";
    return false;
  }
  // Closes the descriptor on each of the returns below.
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  const int64_t size = format_io::FileSize(path);
  // A small file is refused all the same; its meta group still tells a syntax that is not
  // read (a deflated data set is small), which is then the cause that is named.
  const bool small = size < int64_t(kMinimumFileSize);
  char sizeText[160];
  std::snprintf(sizeText, sizeof sizeText, "the file holds %lld bytes, fewer than the %llu of a DICOM file",
                static_cast<long long>(std::max<int64_t>(size, 0)),
                static_cast<unsigned long long>(kMinimumFileSize));
  if (small) {
    errorText += "File size is too small.\n";
    refusal = sizeText;
  }
  // Filled with zeros, so that for a small file the tests and the walk below meet defined bytes
  // after its end. Zeros read as group 0000, at which the visitor stops a small file's walk.
  std::vector<uint8_t> buffer(kHeaderBytes, 0);
  const uint64_t wanted = small ? uint64_t(std::max<int64_t>(size, 0)) : buffer.size();
  if (platform::ReadFileAt(fd, 0, buffer.data(), std::min<uint64_t>(wanted, buffer.size())) <
      std::min<uint64_t>(wanted, buffer.size())) {
    if (!small) errorText += "File size is too small.\n";
    refusal = "the file could not be read (it ended before its header)";
    return false;
  }
  if (std::memcmp(buffer.data() + 128, "DICM", 4) != 0) {
    if (small) return false;
    errorText += "Missing \"DICM\" in the file.\n";
    refusal = "\"DICM\" is missing at byte 128: no DICOM file";
    return false;
  }

  const uint8_t* b = buffer.data();
  // Up to two pairs of wavelength and energy are collected; the pair that fits the wavelength is
  // chosen after the walk, as the elements may come in any order relative to it.
  int slotWavelength[2] = {0, 0};
  double slotEnergy[2] = {0, 0};
  int slots = 0;
  auto notePixelData = [&](const ElementHead& head, const uint8_t* h, uint64_t p) {
    hasPixelData = true;
    pixelDataUndefined = head.longLength == 0xFFFFFFFFu && head.LongForm();
    ValueOf(head, h, p, pixelDataOffset, pixelDataLength);
  };
  bool walkBroken = false;
  const auto visit = [&](const DicomElement& e) {
    const uint8_t* value = e.value;
    // Deflated: the rest is compressed bytes; small: only the meta group is wanted.
    if ((deflated || small) && (e.tag >> 16) != 0x0002) return false;
    // The walk goes on after Pixel Data of known length, so a later one, such as the image's own
    // after one nested in a sequence, replaces what is noted here.
    if (e.tag == 0x7FE00010u) {
      hasPixelData = true;
      pixelDataUndefined = e.undefinedLength;
      pixelDataOffset = e.position + (e.longForm ? 12 : 8);
      // The long form takes longLength because e.length counts the 4 bytes of the length field as
      // well.
      pixelDataLength = e.longForm ? e.longLength : e.length;
      if (pixelDataUndefined) return false;
    }
    // A text value is padded to an even length with a blank (a UID with a NUL): the pad is no
    // part of it, and a description would keep it in the list, the panel and a converted header.
    auto text = [&] {
      std::string t = e.Text(kTextLimit);
      while (!t.empty() && (t.back() == ' ' || t.back() == '\0')) t.pop_back();
      return t;
    };
    auto us = [&] { return e.U16Value(); };
    switch (e.tag) {
      case 0x00020010: {
        const std::string syntax = text();
        transferSyntax = syntax;
        const DicomSyntax kind = ClassifyDicomSyntax(syntax);
        deflated = kind == DicomSyntax::Deflated;
        // Compressed: JPEG family, RLE, and deflated explicit little endian.
        if (kind == DicomSyntax::Jpeg || kind == DicomSyntax::Rle || deflated) compressed = 1;
        if (kind == DicomSyntax::ExplicitBig) bigEndian = 1;
        // Another encoding (encapsulated uncompressed, a newer one, a damaged UID): its pixels
        // would be read as what they are not. The header is still walked, as for a compressed
        // file, so that the data browser lists the file and the open names the syntax.
        unknownSyntax = kind == DicomSyntax::Unknown;
        break;
      }
      case 0x00280011:
        columns = us();
        break;
      case 0x00280010:
        rows = us();
        break;
      case 0x00280008: {
        // Number of Frames is an integer string ("12"); a binary value is taken as it stands.
        const std::string t = text();
        if (!t.empty() && (std::isdigit(static_cast<unsigned char>(t[0])) || t[0] == ' ' || t[0] == '+'))
          frames = std::atoi(t.c_str());
        else
          frames = us();
        hasFrames = true;
        break;
      }
      case 0x00280100:
        bitsAllocated = us();
        hasBitsAllocated = true;
        break;
      case 0x00200013:
        instanceNumber = us();
        break;
      case 0x00280030:
        // sscanf leaves a number it cannot read as it was, which is 0 after Reset unless an
        // earlier element set it. The same holds for the other sscanf fields below.
        std::sscanf(text().c_str(), "%lf\\%lf", &pixelSpacing[0], &pixelSpacing[1]);
        break;
      case 0x00180088:
        std::sscanf(text().c_str(), "%lf", &spacingBetweenSlices);
        break;
      case 0x00180050:
        std::sscanf(text().c_str(), "%lf", &sliceThickness);
        break;
      case 0x00201041:
        std::sscanf(text().c_str(), "%lf", &sliceLocation);
        break;
      case 0x00080020:
        studyDate = DicomDateNumber(text());
        break;
      case 0x00080030:
        studyTime = DicomTimeNumber(text());
        break;
      case 0x00081030:
        studyDescription = text();
        break;
      case 0x00080021:
        seriesDate = DicomDateNumber(text());
        break;
      case 0x00080031:
        seriesTime = DicomTimeNumber(text());
        break;
      case 0x0008103E:
        seriesDescription = text();
        break;
      case 0x00081050:
        physicianName = text();
        break;
      case 0x00100010:
        patientName = text();
        break;
      case 0x00100020:
        patientId = text();
        break;
      case 0x00100030:
        patientBirthDate = text();
        break;
      case 0x00100040:
        patientSex = text();
        break;
      case 0x00200037:
        orientationCode = DicomOrientationCode(text());
        break;
      case 0x00700081:
        contentDescription = text();
        break;
      case 0x00291043:
        // Read as little-endian whatever the syntax. The 8 bytes lie inside the buffer, because
        // the walk visits only elements whose first 16 bytes do.
        soundSpeed = LittleDouble(value);
        break;
      case 0x00291100:
        std::sscanf(text().c_str(), "%d", &wavelength);
        break;
      case 0x0029105C:
        depthLower = LittleDouble(value);
        break;
      case 0x0029105D:
        depthUpper = LittleDouble(value);
        break;
      case 0x00291045:
        waterTemperature = LittleDouble(value);
        break;
      case 0x0029105A:
        privateValue = int32_t(U32(value, false));
        break;
      case 0x00291021:
        if (slots < 2) {
          // A damaged value (nan, or beyond an int) is no wavelength.
          const double nm = LittleDouble(value);
          // Converting a double to int is undefined outside the int range. A nan fails the
          // comparison too, so it also ends as 0.
          slotWavelength[slots] = std::fabs(nm) < 2147483647.0 ? int(nm) : 0;
        }
        break;
      case 0x00291023:
        // The energy completes the pair and moves on to the next slot, so its wavelength must come
        // before it. A wavelength without an energy is overwritten by the next one.
        if (slots < 2) slotEnergy[slots++] = LittleDouble(value);
        break;
      default:
        break;
    }
    return true;
  };
  // bigEndian is the member that the visitor sets, passed by reference so that the change takes
  // effect within this walk. p is where the walk through the file resumes.
  uint64_t p = WalkDicomElements(b, uint64_t(kWalkLimit), bigEndian, true, visit, walkBroken);
  if (small) {
    // A syntax that is not read explains more than the size does, so it replaces the size text set
    // above.
    if (!PixelDataProblem().empty()) refusal = PixelDataProblem();
    return false;
  }
  // In both cases p is no start of a further element to read: the visitor stopped at pixel data
  // without a length or in front of compressed bytes.
  if (pixelDataUndefined || deflated) walkBroken = true;
  // The image's own Pixel Data usually follows the header's 16 KiB (a long header, many
  // private elements): the walk goes on through the file, element heads only.
  for (int n = 0; !walkBroken && n < kMaxElementsBeyondHeader && p + 8 <= uint64_t(size); ++n) {
    uint8_t h[16] = {};
    // 8 bytes are enough for a short element at the end of the file; the rest of h then stays
    // zero.
    if (platform::ReadFileAt(fd, p, h, sizeof h) < 8) break;
    const ElementHead head = ReadHead(h, bigEndian != 0);
    if (head.group == 0xFFFE && head.element == 0xE000) {
      p += 8;
      continue;
    }
    if (head.group == 0xFFFE && (head.element == 0xE00D || head.element == 0xE0DD)) {
      p += 16;
      continue;
    }
    if (head.Sequence() && head.longLength == 0xFFFFFFFFu) {
      p += 20;
      continue;
    }
    if (IsPixelData(head)) {
      notePixelData(head, h, p);
      if (pixelDataUndefined) break;
    } else if (head.LongForm() && head.longLength == 0xFFFFFFFFu) {
      break;  // an undefined value beyond the header: the walk cannot follow
    }
    uint64_t at = 0, length = 0;
    ValueOf(head, h, p, at, length);
    // Each step moves p by at least 8, so the loop gets through the file. A length that points
    // beyond the end makes the loop condition fail.
    p = at + length;
  }
  // Only slots below the count were completed by an energy. If both carry the chosen wavelength,
  // the second one wins; if none does, laserEnergy stays 0.
  for (int s = 0; s < 2; ++s)
    if (slotWavelength[s] == wavelength && s < slots) laserEnergy = slotEnergy[s];
  // Both up to 65535: their product does not fit a signed int.
  if (rows > 0 && columns > 0) return true;
  // A compressed or unknown syntax is named before the lack of an image size.
  refusal = PixelDataProblem();
  if (refusal.empty())
    refusal = "the header gives no image size (" + std::to_string(rows) + " rows, " + std::to_string(columns) +
              " columns)";
  return false;
}

// Finds the offset and the number of frames for 16-bit pixels; the sizes must agree before pixels
// is filled. Call it after PixelDataProblem has come back empty, since it does not look at the
// syntax or the bits itself.
bool LocateDicomPixels(const DicomInfo& info, uint64_t fileSize, DicomPixels& pixels,
                       std::string& problem) {
  // Widened before multiplying: 65535 * 65535 * 2 does not fit in 32 bits.
  const uint64_t frameBytes = uint64_t(info.columns) * uint64_t(info.rows) * 2;
  if (frameBytes == 0) {
    problem = "the image has no rows or columns";
    return false;
  }
  // Without a Pixel Data element the frames are taken from the end of the file, as many whole ones
  // as fit. With 100 x 50 pixels a frame has 10000 bytes, so a file of 25000 bytes gives 2 frames
  // from offset 5000.
  if (!info.hasPixelData) {
    pixels.frames = uint32_t(std::min<uint64_t>(fileSize / frameBytes, UINT32_MAX));
    pixels.offset = fileSize - uint64_t(pixels.frames) * frameBytes;
    return true;
  }
  if (info.pixelDataUndefined) {
    problem = "the pixel data have an undefined length";
    return false;
  }
  // A header without Number of Frames describes a single image.
  const int frames = info.hasFrames ? info.frames : 1;
  char text[256];
  if (frames < 1) {
    std::snprintf(text, sizeof text, "the number of frames is %d", frames);
    problem = text;
    return false;
  }
  // The length has to match exactly: 3 frames of 100 x 50 pixels need 30000 bytes. With sizes of
  // at most 65535 the product stays below 2^64 for any int number of frames.
  if (info.pixelDataLength != uint64_t(frames) * frameBytes) {
    std::snprintf(text, sizeof text,
                  "the pixel data hold %llu bytes, %d frames of %d x %d pixels need %llu",
                  static_cast<unsigned long long>(info.pixelDataLength), frames, info.columns,
                  info.rows, static_cast<unsigned long long>(uint64_t(frames) * frameBytes));
    problem = text;
    return false;
  }
  // The offset is tested first, so that the unsigned subtraction after it cannot wrap.
  if (info.pixelDataOffset > fileSize || info.pixelDataLength > fileSize - info.pixelDataOffset) {
    std::snprintf(text, sizeof text, "the pixel data are cut off (%llu of %llu bytes in the file)",
                  static_cast<unsigned long long>(
                      info.pixelDataOffset < fileSize ? fileSize - info.pixelDataOffset : 0),
                  static_cast<unsigned long long>(info.pixelDataLength));
    problem = text;
    return false;
  }
  pixels.offset = info.pixelDataOffset;
  pixels.frames = uint32_t(frames);
  return true;
}

// Fills data only after every check has passed; on failure the message is shown and the fields set
// below keep their old values.
bool ReadDicomInfo(VolumeDataSet& data, LoadReporter& reporter) {
  DicomInfo info;
  if (!info.Parse(data.dataPath)) {
    const std::string text = "ERROR in ReadDicomInfo() : " + info.refusal;
    reporter.ShowMessage(text, text);
    return false;
  }
  const int64_t size = format_io::FileSize(data.dataPath);
  std::string problem = info.PixelDataProblem();
  // Has to be caught before the size is cast to uint64_t, where -1 would become a huge file size.
  if (size < 0) problem = "the file is gone";
  if (!problem.empty()) {
    const std::string text = "ERROR in ReadDicomInfo() : " + problem;
    reporter.ShowMessage(text, text);
    return false;
  }
  DicomPixels pixels;
  std::string where;
  if (!LocateDicomPixels(info, uint64_t(size), pixels, where)) {
    const std::string text = "ERROR in ReadDicomInfo() : " + where;
    reporter.ShowMessage(text, text);
    return false;
  }
  data.width = uint32_t(info.columns);
  data.height = uint32_t(info.rows);
  data.depth = pixels.frames;
  data.voxelOffset = pixels.offset;
  char times[64];
  // Takes the packed numbers apart again and restores the leading zeros: 190305 and 93015 give
  // "190305 093015". A date or time that could not be read appears as "000000".
  std::snprintf(times, sizeof times, "%02d%02d%02d %02d%02d%02d", info.studyDate / 10000,
                info.studyDate / 100 % 100, info.studyDate % 100, info.studyTime / 10000,
                info.studyTime / 100 % 100, info.studyTime % 100);
  // The header supplies one time here, the study's, and all three fields get it.
  data.studyTime = data.scanTime = data.reconTime = times;
  // Only the first of the two spacing values is used, for a single voxel size.
  data.voxelSize = info.pixelSpacing[0];
  data.depthTop = info.depthLower;
  data.depthBottom = info.depthUpper;
  char number[64];
  std::snprintf(number, sizeof number, "%.1f", info.soundSpeed);
  data.sonicSpeed = number;
  std::snprintf(number, sizeof number, "%d", info.wavelength);
  data.waveLength = number;
  std::snprintf(number, sizeof number, "%.1f", info.waterTemperature);
  data.waterTemp = number;
  std::snprintf(number, sizeof number, "%.1f", info.laserEnergy);
  data.waveEnergy = number;
  data.description[0] = info.studyDescription;
  data.description[1] = info.seriesDescription;
  data.description[2] = info.contentDescription;
  return true;
}
