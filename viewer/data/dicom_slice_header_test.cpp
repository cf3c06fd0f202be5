// The slice header reader of the CT import on slices built element by element.
#include "viewer/data/dicom_slice_header.h"

#include <gtest/gtest.h>

#include "viewer/data/formats_test_support.h"

namespace {

// Builds a slice in memory, element by element. The byte order given to the constructor applies to
// everything after the meta group.
class Slice {
 public:
  explicit Slice(bool bigEndian = false)
      : Slice(bigEndian ? "1.2.840.10008.1.2.2" : "1.2.840.10008.1.2.1", bigEndian) {}
  // Little endian whatever `syntax` says.
  Slice(const std::string& syntax, bool bigEndian) : b_(128, 0), big_(bigEndian) {
    Raw("DICM", 4);
    // Written little endian even in a big-endian slice, since the reader learns the byte order
    // only from this element.
    Text(0x0002, 0x0010, "UI", syntax, false);
  }
  // Odd values get a blank, and the length counts it. A UID of 19 characters is therefore stored
  // as 20, and the reader has to strip the blank again.
  void Text(uint16_t g, uint16_t e, const char* vr, std::string v, bool big) {
    if (v.size() % 2) v += ' ';
    Head(g, e, vr, big);
    U16(uint16_t(v.size()), big);
    Raw(v.data(), v.size());
  }
  void Text(uint16_t g, uint16_t e, const char* vr, const std::string& v) { Text(g, e, vr, v, big_); }
  void Us(uint16_t g, uint16_t e, uint16_t v) {
    Head(g, e, "US", big_);
    U16(2, big_);
    U16(v, big_);
  }
  // Writes the 12-byte head only; `length` is a claim with no value bytes behind it. The reader
  // compares the claimed length and does not need the pixels, so a slice of 524288 pixel bytes can
  // be tested with a 16 KiB file.
  void Long(uint16_t g, uint16_t e, const char* vr, uint32_t length) {
    Head(g, e, vr, big_);
    U16(0, big_);
    const uint8_t l[4] = {uint8_t(big_ ? length >> 24 : length), uint8_t(big_ ? length >> 16 : length >> 8),
                          uint8_t(big_ ? length >> 8 : length >> 16), uint8_t(big_ ? length : length >> 24)};
    Raw(l, 4);
  }
  // A 512 x 512 16-bit image with spacing, thickness and its pixel element of `length`.
  void Image(uint32_t length) {
    // Thickness and spacing must precede Bits Allocated: the reader stops as soon as columns, rows
    // and bits are known.
    Text(0x0018, 0x0050, "DS", "1.25");
    Us(0x0028, 0x0010, 512);
    Us(0x0028, 0x0011, 512);
    Text(0x0028, 0x0030, "DS", "0.488281\\0.488281");
    Us(0x0028, 0x0100, 16);
    Long(0x7FE0, 0x0010, "OW", length);
  }
  std::vector<uint8_t> File(size_t size) const {
    auto b = b_;
    b.resize(size, 0);
    return b;
  }

 private:
  void Raw(const void* p, size_t n) {
    b_.insert(b_.end(), static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + n);
  }
  void U16(uint16_t v, bool big) {
    const uint8_t x[2] = {uint8_t(big ? v >> 8 : v), uint8_t(big ? v : v >> 8)};
    Raw(x, 2);
  }
  void Head(uint16_t g, uint16_t e, const char* vr, bool big) {
    U16(g, big);
    U16(e, big);
    Raw(vr, 2);
  }
  std::vector<uint8_t> b_;
  bool big_;
};

TEST(DicomSliceHeader, SizesDatesAndPixelElement) {
  ScratchFolder dir;
  const std::string path = dir.File("s.dcm");
  struct Case {
    const char* what;
    std::string date, time;
    uint32_t length;
    size_t size;
    bool ok;
    int studyDate, studyTime;
    std::string error;
  };
  // 16384 bytes are just enough and one byte less is refused. An invalid date or time becomes -1
  // without refusing the slice, while a pixel length of 524290 against the expected 512 * 512 * 2
  // = 524288 refuses it but leaves the date and time as read.
  const Case cases[] = {
      {"16,384 bytes", "20241101", "235959.123456", 524288, 16384, true, 241101, 235959, ""},
      {"16,383 bytes", "20241101", "120000", 524288, 16383, false, -1, -1, "File size is too small.\n"},
      {"year 2000, hour 24", "20001231", "240000", 524288, 16384, true, -1, -1, ""},
      {"dashed date", "2024-11-01", "", 524288, 16384, true, -1, -1, ""},
      {"length off by two", "20241101", "010203", 524290, 16384, false, 241101, 10203, ""},
  };
  for (const Case& c : cases) {
    Slice s;
    s.Text(0x0008, 0x0020, "DA", c.date);
    // An empty time stands for a missing element, which leaves the field at -1.
    if (!c.time.empty()) s.Text(0x0008, 0x0030, "TM", c.time);
    s.Image(c.length);
    WriteBytes(path, s.File(c.size));
    DicomSliceHeader h;
    EXPECT_EQ(ReadDicomFile(h, path), c.ok) << c.what;
    EXPECT_EQ(h.errorText, c.error) << c.what;
    // A file refused for its size is not parsed, so its fields hold only their defaults.
    if (!c.error.empty()) continue;
    EXPECT_EQ(h.studyDate, c.studyDate) << c.what;
    EXPECT_EQ(h.studyTime, c.studyTime) << c.what;
    EXPECT_EQ(h.columns, 512);
    EXPECT_DOUBLE_EQ(h.pixelSpacing[1], 0.488281);
    EXPECT_DOUBLE_EQ(h.sliceThickness, 1.25);
  }
  // Large enough to pass the size test, so the missing magic bytes are the cause.
  WriteBytes(path, std::vector<uint8_t>(16384, 0));
  DicomSliceHeader h;
  EXPECT_FALSE(ReadDicomFile(h, path));
  EXPECT_EQ(h.errorText, "Missing \"DICM\" in the file.\n");
}

TEST(DicomSliceHeader, BigEndianIconAndReuse) {
  ScratchFolder dir;
  const std::string path = dir.File("s.dcm");
  Slice big(true);
  big.Image(524288);
  WriteBytes(path, big.File(16384));
  DicomSliceHeader h;
  EXPECT_TRUE(ReadDicomFile(h, path));
  EXPECT_EQ(h.bigEndian, 1);
  // 512 is 0x0200; read in the wrong byte order it would be 2.
  EXPECT_EQ(h.rows, 512);
  EXPECT_EQ(h.pixelDataLength, 524288u);

  // An icon's own OW pixel element comes first and is taken: the size test then fails.
  Slice icon;
  icon.Long(0x0088, 0x0200, "SQ", 0xFFFFFFFFu);
  // The search takes this element, and the walk ends in front of it. The image's own rows and
  // columns are never reached, so the comparison is 0 against 4096.
  icon.Long(0x7FE0, 0x0010, "OW", 64 * 64);
  icon.Image(524288);
  WriteBytes(path, icon.File(16384));
  EXPECT_FALSE(ReadDicomFile(h, path));
  EXPECT_EQ(h.pixelDataLength, uint32_t(64 * 64));
  // The same header object is used throughout this test, so this also shows that the fields are
  // reset between files.
  EXPECT_EQ(h.studyDate, -1);

  // A compressed slice passes whatever its pixel element; a plain one without a date does
  // not keep the previous file's values.
  Slice jpeg;
  // The second syntax element of this slice, after the explicit little endian one from the
  // constructor. The visitor handles both, and this one marks the slice as compressed.
  jpeg.Text(0x0002, 0x0010, "UI", "1.2.840.10008.1.2.4.70");
  WriteBytes(path, jpeg.File(16384));
  EXPECT_TRUE(ReadDicomFile(h, path));
  EXPECT_EQ(h.compressed, 1);
  EXPECT_EQ(h.columns, 0);
  // No pixel element was found, so the offset is still its default, the end of the header.
  EXPECT_EQ(h.pixelDataOffset, 16384);
}

// The uncompressed syntaxes and the JPEG family (decompressed before the slice is read) pass;
// any other is refused by name, so that the import and the cutter never read its pixels as
// little-endian samples.
TEST(DicomSliceHeader, ATransferSyntaxNoReaderTakesIsRefusedByName) {
  ScratchFolder dir;
  const std::string path = dir.File("s.dcm");
  // The longest UID allowed, 64 characters, starting with the UID of explicit little endian: only
  // a comparison of the whole text refuses it.
  const std::string sixtyFour = "1.2.840.10008.1.2.1." + std::string(44, '9');
  const struct {
    std::string syntax;
    bool passes;
  } cases[] = {{"1.2.840.10008.1.2.1", true},     {"1.2.840.10008.1.2.4.50", true},
               {"1.2.840.10008.1.2.4.70", true},  {"1.2.3.4", false},
               {"", false},                       {sixtyFour, false},
               {"1.2.840.10008.1.2.8.1", false},  {"1.2.840.10008.1.2.1.98", false},
               {"1.2.840.10008.1.2.5", false},    {"1.2.840.10008.1.2.1.99", false},
               {"1.2.840.10008.1.2.10", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.syntax);
    Slice s(c.syntax, false);
    // Each slice has a matching size and pixel length, so only the syntax can make it fail.
    s.Image(524288);
    WriteBytes(path, s.File(16384));
    DicomSliceHeader h;
    EXPECT_EQ(ReadDicomFile(h, path), c.passes);
    EXPECT_EQ(h.refusal, c.passes ? "" : "the transfer syntax \"" + c.syntax + "\" is not one that is read");
    EXPECT_EQ(h.transferSyntax, c.syntax);
  }
}

}  // namespace
