/*
 * Tests the header reader on DICOM files put together in memory. DicomBuilder appends elements
 * byte by byte, Scanner builds one complete header from it, and the fixture writes the bytes into
 * a scratch folder and runs ReadDicomInfo on them with a fresh data set and a recording reporter.
 * Tests that need the parsed fields themselves, or files whose pixels are refused although the
 * header is readable, call DicomInfo::Parse directly. Most files carry no Pixel Data element, so
 * their frame count follows from the file size alone.
 */
#include "viewer/data/dicom_header.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <random>

#include "viewer/data/formats_test_support.h"
#include "viewer/data/load_reporter.h"
#include "viewer/data/volume_data_set.h"

namespace {

// Explicit-VR elements; `big` writes an element's numbers big-endian.
class DicomBuilder {
 public:
  // 128 zero bytes of preamble and the four magic bytes put the first element at byte 132, where
  // the walk starts.
  DicomBuilder() : bytes_(128, 0) { Raw("DICM", 4); }
  // The length is written as it is, without padding to an even size, so an odd value such as the
  // 19 characters of "1.2.840.10008.1.2.1" moves the next element to an odd offset. The length
  // field has 16 bits: a value of 65536 bytes or more would be written with a wrapped length.
  void Text(uint16_t g, uint16_t e, const char* vr, const std::string& value, bool big = false) {
    Head(g, e, vr, big);
    U16(uint16_t(value.size()), big);
    Raw(value.data(), value.size());
  }
  void Us(uint16_t g, uint16_t e, uint16_t value, bool big = false) {
    Head(g, e, "US", big);
    U16(2, big);
    U16(value, big);
  }
  // The double is copied in the byte order of the machine running the test, so the element is
  // right only on a little-endian host. The same holds for the length in LongHead.
  void Fd(uint16_t g, uint16_t e, double value) {
    Head(g, e, "FD", false);
    U16(8, false);
    Raw(&value, 8);
  }
  // An element with a 32-bit length and no value bytes written.
  void LongHead(uint16_t g, uint16_t e, const char* vr, uint32_t length) {
    // Twelve bytes in all: tag, VR, two reserved zero bytes and the 32-bit length. Whatever is
    // appended next lies where the value would be.
    Head(g, e, vr, false);
    U16(0, false);
    Raw(&length, 4);
  }
  size_t size() const { return bytes_.size(); }
  // Only grows the buffer: the larger of the two sizes wins, so a target already passed cuts
  // nothing off.
  void PadTo(size_t n) { bytes_.resize(std::max(n, bytes_.size()), 0); }
  std::vector<uint8_t>& bytes() { return bytes_; }
  // Pads a copy with zeros, so the builder can still be extended or asked for another size. A size
  // below the bytes built so far truncates the header.
  std::vector<uint8_t> File(size_t size) {
    std::vector<uint8_t> b = bytes_;
    b.resize(size, 0);
    return b;
  }

 private:
  void Raw(const void* p, size_t n) {
    const auto* c = static_cast<const uint8_t*>(p);
    bytes_.insert(bytes_.end(), c, c + n);
  }
  void U16(uint16_t v, bool big) {
    const uint8_t b[2] = {uint8_t(big ? v >> 8 : v), uint8_t(big ? v : v >> 8)};
    Raw(b, 2);
  }
  // Tag and VR, 6 bytes. The two VR letters are characters and are not swapped in a big-endian
  // element.
  void Head(uint16_t g, uint16_t e, const char* vr, bool big) {
    U16(g, big);
    U16(e, big);
    Raw(vr, 2);
  }
  std::vector<uint8_t> bytes_;
};

// A 64 x 64 image with every field the data set test checks. It has neither Bits Allocated nor
// Pixel Data, so the reader has to take the voxels from the end of the file.
DicomBuilder Scanner(const std::string& date) {
  DicomBuilder d;
  d.Text(0x0002, 0x0010, "UI", "1.2.840.10008.1.2.1");
  d.Text(0x0008, 0x0020, "DA", date);
  d.Text(0x0008, 0x0030, "TM", "141530");
  d.Text(0x0008, 0x1030, "LO", "study d");
  d.Text(0x0008, 0x103E, "LO", "series d");
  d.Text(0x0020, 0x0037, "DS", "1\\0\\0\\0\\1\\0");
  d.Us(0x0028, 0x0010, 64);
  d.Us(0x0028, 0x0011, 64);
  d.Text(0x0028, 0x0030, "DS", "0.125\\0.125");
  d.Fd(0x0029, 0x1043, 1540.0);
  d.Fd(0x0029, 0x1045, 36.5);
  d.Fd(0x0029, 0x105C, 1.0);
  d.Fd(0x0029, 0x105D, 9.0);
  // The trailing blank is padding that must not reach the data set. The value 797 selects the
  // second pair below, energy 12.5; a result of 99 would mean that the third pair had been taken.
  d.Text(0x0029, 0x1100, "IS", "797 ");
  // Three wavelength/energy pairs: only the first two count.
  const double pairs[3][2] = {{756, 11.5}, {797, 12.5}, {797, 99}};
  for (const auto& p : pairs) {
    d.Fd(0x0029, 0x1021, p[0]);
    d.Fd(0x0029, 0x1023, p[1]);
  }
  d.Text(0x0070, 0x0081, "LO", "content d");
  return d;
}

class DicomTest : public ::testing::Test {
 protected:
  // Data set and reporter are replaced on every call, so a test can read several files without
  // values or message counts from the previous one. The file stays in the folder as d.dcm, and a
  // test may parse it again after the call.
  bool Read(const std::vector<uint8_t>& bytes) {
    const std::string path = folder.File("d.dcm");
    WriteBytes(path, bytes);
    data = VolumeDataSet();
    data.dataPath = path;
    reporter = RecordingReporter();
    return ReadDicomInfo(data, reporter);
  }
  ScratchFolder folder;
  VolumeDataSet data;
  RecordingReporter reporter;
};

TEST_F(DicomTest, HeaderFillsTheDataSet) {
  ASSERT_TRUE(Read(Scanner("20231115").File(40000))) << reporter.lastEnglish;
  EXPECT_EQ(data.width, 64u);
  EXPECT_EQ(data.height, 64u);
  // One frame takes 64 * 64 * 2 = 8192 bytes. 40000 bytes hold 4 whole frames and the remainder is
  // dropped.
  EXPECT_EQ(data.depth, 4u);  // 40000 / 64 / 64 / 2
  EXPECT_EQ(data.studyTime, "231115 141530");
  EXPECT_EQ(data.reconTime, "231115 141530");
  EXPECT_DOUBLE_EQ(data.voxelSize, 0.125);
  EXPECT_EQ(data.sonicSpeed, "1540.0");
  EXPECT_EQ(data.waterTemp, "36.5");
  EXPECT_EQ(data.waveLength, "797");
  EXPECT_EQ(data.waveEnergy, "12.5");
  EXPECT_DOUBLE_EQ(data.depthBottom, 9.0);
  EXPECT_EQ(data.description[0], "study d");
  EXPECT_EQ(data.description[2], "content d");

  DicomInfo info;
  ASSERT_TRUE(info.Parse(folder.File("d.dcm")));
  // The values 1, 0, 0, 0, 1, 0 are joined as the digits 100010.
  EXPECT_EQ(info.orientationCode, 100010);
}

TEST_F(DicomTest, DatesAndTimes) {
  struct Case {
    const char* text;
    int number;
  };
  // After the valid date: a year before 2001, a year after 2099, month 13, day 0 and a text one
  // digit short.
  const Case dates[] = {{"20231115", 231115}, {"19991115", 0}, {"21000101", 0},
                        {"20231315", 0},      {"20231100", 0}, {"2023111", 0}};
  for (const Case& c : dates) EXPECT_EQ(DicomDateNumber(c.text), c.number) << c.text;
  // A fraction of a second is cut off. Hour 24 with minute 60, a letter among the six digits and a
  // text of five digits all give 0.
  const Case times[] = {
      {"141530", 141530}, {"141530.25", 141530}, {"246000", 0}, {"14153x", 0}, {"14153", 0}};
  for (const Case& c : times) EXPECT_EQ(DicomTimeNumber(c.text), c.number) << c.text;
  ASSERT_TRUE(Read(Scanner("19991115").File(40000)));
  // A date outside the range does not refuse the file: it becomes 0 and is shown as six zeros next
  // to the valid time.
  EXPECT_EQ(data.studyTime, "000000 141530");
  // The digits are summed by place value, so a negative component subtracts: 1 * 10000 - 1 = 9999.
  EXPECT_EQ(DicomOrientationCode("0\\1\\0\\0\\0\\-1"), 10000 - 1);
  EXPECT_EQ(DicomOrientationCode("x"), 0);
}

// Every refusal names its cause, at any size: the viewer's message, and the record's own text
// for the data browser.
TEST_F(DicomTest, EveryRefusalNamesItsCause) {
  const auto withSyntax = [](const char* syntax) {
    DicomBuilder d;
    d.Text(0x0002, 0x0010, "UI", syntax);
    d.Us(0x0028, 0x0010, 64);
    d.Us(0x0028, 0x0011, 64);
    return d;
  };
  std::vector<uint8_t> noMagic = Scanner("20231115").File(40000);
  // Byte 128 is the first of the four magic bytes. In the small file the same damage must not
  // change the cause, because there the size is what gets named.
  noMagic[128] = 'X';
  std::vector<uint8_t> smallNoMagic = Scanner("20231115").File(2000);
  smallNoMagic[128] = 'X';
  // Columns without rows: the product is 0, so Parse fails although the file is large enough and
  // its elements can be walked.
  DicomBuilder noRows;
  noRows.Us(0x0028, 0x0011, 64);
  const std::string deflated =
      "the data set is deflated (transfer syntax 1.2.840.10008.1.2.1.99), which is not read";
  // `said` is compared with both the viewer's message and the refusal, `record` with errorText.
  // The two differ: a large deflated file has a refusal but adds nothing to errorText. The
  // 162-byte case is 132 + 8 + 22 bytes, so that file ends with the last character of its UID.
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;  // empty: the path below
    std::string path;
    std::string said;  // after "ERROR in ReadDicomInfo() : "
    std::string record;
  };
  // A directory with a file's name: it exists, so the refusal has to come from its kind and not
  // from a failed lookup.
  const std::string folderPath = folder.File("a folder.dcm");
  std::filesystem::create_directories(folderPath);
  const Case cases[] = {
      {"small", Scanner("20231115").File(32767), "",
       "the file holds 32767 bytes, fewer than the 32768 of a DICOM file", "File size is too small.\n"},
      {"small deflated", withSyntax("1.2.840.10008.1.2.1.99").File(3000), "", deflated,
       "File size is too small.\n"},
      {"small and no more than its meta group", withSyntax("1.2.840.10008.1.2.1.99").File(162), "", deflated,
       "File size is too small.\n"},
      {"small JPEG", withSyntax("1.2.840.10008.1.2.4.70").File(20000), "",
       "the pixel data are compressed (transfer syntax 1.2.840.10008.1.2.4.70), which is not read",
       "File size is too small.\n"},
      {"small without DICM", smallNoMagic, "", "the file holds 2000 bytes, fewer than the 32768 of a DICOM file",
       "File size is too small.\n"},
      {"empty", {}, "", "the file holds 0 bytes, fewer than the 32768 of a DICOM file", "File size is too small.\n"},
      {"large deflated", withSyntax("1.2.840.10008.1.2.1.99").File(40000), "", deflated, ""},
      {"no DICM", noMagic, "", "\"DICM\" is missing at byte 128: no DICOM file", "Missing \"DICM\" in the file.\n"},
      {"no rows", noRows.File(40000), "", "the header gives no image size (0 rows, 64 columns)", ""},
      {"missing", {}, folder.File("missing.dcm"), "the file cannot be opened (No such file or directory)", ""},
      {"a folder", {}, folderPath, "it is no regular file", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = c.path.empty() ? folder.File("d.dcm") : c.path;
    // The path decides whether a file is written, not the bytes: the case "empty" has neither and
    // gets a file of 0 bytes.
    if (c.path.empty()) WriteBytes(path, c.bytes);
    data = VolumeDataSet();
    data.dataPath = path;
    reporter = RecordingReporter();
    EXPECT_FALSE(ReadDicomInfo(data, reporter));
    EXPECT_EQ(reporter.messageCount, 1);
    EXPECT_EQ(reporter.lastEnglish, "ERROR in ReadDicomInfo() : " + c.said);
    // A new object for each case, because Parse appends to errorText and a reused one would still
    // hold the earlier texts.
    DicomInfo info;
    EXPECT_FALSE(info.Parse(path));
    EXPECT_EQ(info.errorText, c.record);
    EXPECT_EQ(info.refusal, c.said);
  }
  // A file read whole leaves no refusal behind.
  DicomInfo info;
  WriteBytes(folder.File("d.dcm"), Scanner("20231115").File(40000));
  // The failed parse fills the refusal of the same object first, so the check at the end shows
  // that a success clears it.
  EXPECT_FALSE(info.Parse(folder.File("missing.dcm")));
  EXPECT_TRUE(info.Parse(folder.File("d.dcm")));
  EXPECT_EQ(info.refusal, "");
}

// The uncompressed syntaxes are walked and read, a file without the element as its elements
// come; any other syntax is refused by name, below the small-file limit or above it, with
// encapsulated pixel data or without, and never read as explicit little endian.
TEST_F(DicomTest, ATransferSyntaxNoReaderWalksIsRefusedByNameAtAnySize) {
  const auto file = [](const char* syntax, bool encapsulated, size_t size) {
    DicomBuilder d;
    // A null syntax leaves the element out, while "" writes one of length 0. The two are treated
    // differently: a missing element is walked as explicit or implicit little endian, an empty one
    // is refused.
    if (syntax) d.Text(0x0002, 0x0010, "UI", syntax);
    d.Us(0x0028, 0x0010, 64);
    d.Us(0x0028, 0x0011, 64);
    d.Us(0x0028, 0x0100, 16);
    if (encapsulated) d.LongHead(0x7FE0, 0x0010, "OB", 0xFFFFFFFFu);
    return d.File(size);
  };
  // 20 + 44 characters give 64, the longest UID DICOM allows. It begins with the whole UID of
  // explicit little endian, so a comparison by prefix would accept it; several entries below
  // extend a known UID in the same way.
  const std::string sixtyFour = "1.2.840.10008.1.2.1." + std::string(44, '9');
  ASSERT_EQ(sixtyFour.size(), 64u);
  const struct {
    const char* syntax;
    bool encapsulated;
  } refused[] = {{"1.2.3.4", false},        {"", false},
                 {sixtyFour.c_str(), false}, {"1.2.840.10008.1.2.8.1", true},
                 {"1.2.840.10008.1.2.1.98", true}, {"1.2.840.10008.1.2.10", false},
                 {"1.2.840.10008.1.2.2.1", false}, {"1.2.840.10008.1.2.4.", false}};
  for (const auto& r : refused) {
    // 20000 lies below the minimum of 32768 bytes and 48192 above it. Both must give the same
    // message, so the syntax takes precedence over the size.
    for (const size_t size : {size_t(20000), size_t(40000 + 64 * 64 * 2)}) {
      SCOPED_TRACE(std::string(r.syntax) + " " + std::to_string(size));
      EXPECT_FALSE(Read(file(r.syntax, r.encapsulated, size)));
      EXPECT_EQ(reporter.lastEnglish,
                "ERROR in ReadDicomInfo() : the transfer syntax \"" + std::string(r.syntax) + "\" is not one that is read");
    }
  }
  for (const char* syntax : {"1.2.840.10008.1.2", "1.2.840.10008.1.2.1", static_cast<const char*>(nullptr)}) {
    SCOPED_TRACE(syntax ? syntax : "no syntax");
    EXPECT_TRUE(Read(file(syntax, false, 40000)));
    EXPECT_EQ(data.width, 64u);
  }
}

TEST_F(DicomTest, PixelDataThatCannotBeReadRawIsRefused) {
  struct Case {
    const char* name;
    const char* syntax;
    int bits;  // 0: no bits-allocated element
    const char* said;
  };
  // A deflated data set's elements after the meta group are compressed bytes: the reader
  // finds no image size there, and names the syntax all the same.
  const Case cases[] = {
      {"JPEG", "1.2.840.10008.1.2.4.70", 0,
       "ERROR in ReadDicomInfo() : the pixel data are compressed (transfer syntax 1.2.840.10008.1.2.4.70), which is not read"},
      {"RLE", "1.2.840.10008.1.2.5", 0,
       "ERROR in ReadDicomInfo() : the pixel data are compressed (transfer syntax 1.2.840.10008.1.2.5), which is not read"},
      {"deflated", "1.2.840.10008.1.2.1.99", 0,
       "ERROR in ReadDicomInfo() : the data set is deflated (transfer syntax 1.2.840.10008.1.2.1.99), which is not read"},
      {"big-endian", "1.2.840.10008.1.2.2", 0, "ERROR in ReadDicomInfo() : the pixel data are big-endian"},
      {"8 bits", "1.2.840.10008.1.2.1", 8, "ERROR in ReadDicomInfo() : the pixels are not 16 bits"}};
  for (const Case& c : cases) {
    DicomBuilder d;
    d.Text(0x0002, 0x0010, "UI", c.syntax);
    // Only the elements after the meta group are swapped. The syntax element itself stays little
    // endian, or the reader could not learn the byte order from it.
    const bool swap = std::string(c.syntax) == "1.2.840.10008.1.2.2";
    d.Us(0x0028, 0x0010, 64, swap);
    d.Us(0x0028, 0x0011, 64, swap);
    if (c.bits) d.Us(0x0028, 0x0100, uint16_t(c.bits));
    EXPECT_FALSE(Read(d.File(40000))) << c.name;
    EXPECT_EQ(reporter.lastEnglish, c.said) << c.name;
  }
  // The counterpart to the 8-bit case: with 16 bits given, and no transfer syntax at all, the file
  // is accepted.
  DicomBuilder sixteen;
  sixteen.Us(0x0028, 0x0010, 64);
  sixteen.Us(0x0028, 0x0011, 64);
  sixteen.Us(0x0028, 0x0100, 16);
  EXPECT_TRUE(Read(sixteen.File(40000)));
}

TEST_F(DicomTest, BigEndianGroupsAfterTheMetaGroupAreSwapped) {
  DicomBuilder d;
  d.Text(0x0002, 0x0010, "UI", "1.2.840.10008.1.2.2");
  d.Us(0x0028, 0x0010, 48, true);
  d.Us(0x0028, 0x0011, 32, true);
  WriteBytes(folder.File("be.dcm"), d.File(40000));
  DicomInfo info;
  // Parse succeeds because it needs only a readable header with an image size; the refusal of
  // big-endian pixels comes later, in ReadDicomInfo. Rows and columns differ so that mixing them
  // up would show, and 48 read without swapping would be 12288.
  ASSERT_TRUE(info.Parse(folder.File("be.dcm")));
  EXPECT_EQ(info.rows, 48);
  EXPECT_EQ(info.columns, 32);
  EXPECT_EQ(info.bigEndian, 1);
  EXPECT_FALSE(Read(d.File(40000)));  // its pixels would read as garbage
}

TEST_F(DicomTest, LongOtherBytesLengthsAreNotWrapped) {
  DicomBuilder d;
  d.Us(0x0028, 0x0010, 64);
  d.Us(0x0028, 0x0011, 64);
  const size_t at = d.size();
  d.LongHead(0x0009, 0x0010, "OB", 70000);
  // Where a 16-bit length (70004 mod 65536) would land, a stray rows element.
  d.PadTo(at + 4468 + 8);
  d.Us(0x0028, 0x0010, 99);
  WriteBytes(folder.File("ob.dcm"), d.File(90000));
  DicomInfo info;
  ASSERT_TRUE(info.Parse(folder.File("ob.dcm")));
  EXPECT_EQ(info.rows, 64);
}

TEST_F(DicomTest, TextCopiesStayInsideTheHeader) {
  DicomBuilder d;
  d.Us(0x0028, 0x0010, 64);
  d.Us(0x0028, 0x0011, 64);
  // The filler's own 8 bytes are taken off, so that it ends at 16360. The next element then starts
  // just below the walk limit of 16368 and is still visited.
  const size_t skip = 16360 - d.size() - 8;
  d.Text(0x0009, 0x1000, "LO", std::string(skip, 'x'));
  ASSERT_EQ(d.size(), 16360u);
  // A description whose length runs far past the 16384 bytes that are read.
  d.Text(0x0008, 0x1030, "LO", "ABCDEFGHIJKLMNOPQRSTUVWXYZ");
  std::vector<uint8_t> bytes = d.File(40000);
  // These two bytes are the length field of the description at 16360, now 65535. Its value starts
  // at 16368, which leaves 16 bytes of the header: the letters A to P. The rest of the alphabet is
  // in the file, but behind the part that is read.
  bytes[16366] = 0xFF;
  bytes[16367] = 0xFF;
  WriteBytes(folder.File("edge.dcm"), bytes);
  DicomInfo info;
  ASSERT_TRUE(info.Parse(folder.File("edge.dcm")));
  EXPECT_EQ(info.studyDescription, "ABCDEFGHIJKLMNOP");
}

TEST_F(DicomTest, DamagedHeadersAreWalkedSafely) {
  // Extreme values: 65535 x 65535 and orientation numbers whose code overflows an int.
  DicomBuilder wide;
  wide.Us(0x0028, 0x0010, 65535);
  wide.Us(0x0028, 0x0011, 65535);
  wide.Text(0x0020, 0x0037, "DS", "100000\\100000\\1\\0\\0\\0");
  WriteBytes(folder.File("wide.dcm"), wide.File(40000));
  DicomInfo info;
  // 65535 * 65535 is 4294836225, more than a signed 32-bit integer holds; wrapped, it would be
  // negative and the image size would be rejected.
  EXPECT_TRUE(info.Parse(folder.File("wide.dcm")));
  EXPECT_EQ(info.rows, 65535);
  ASSERT_TRUE(Read(wide.File(40000)));
  EXPECT_EQ(data.depth, 0u);  // no whole frame: the loader refuses the empty data

  // Random damage anywhere in the walked bytes: every walk ends inside the header.
  std::mt19937 random(7);
  const std::vector<uint8_t> good = Scanner("20231115").File(40000);
  for (int round = 0; round < 150; ++round) {
    std::vector<uint8_t> bytes = good;
    const int hits = 1 + int(random() % 40);
    for (int h = 0; h < hits; ++h) {
      const size_t at = 132 + random() % 600;  // the elements of the scanner header
      bytes[at] = uint8_t(random());
    }
    if (round % 3 == 0)  // or whole stretches of noise
      for (size_t i = 132 + random() % 400, n = random() % 16000; n > 0 && i < 16384; --n, ++i)
        bytes[i] = uint8_t(random());
    // The result is not checked, since a damaged header may be accepted or refused. What counts is
    // that each call returns.
    Read(bytes);
  }
}

}  // namespace
