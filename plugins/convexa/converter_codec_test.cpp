/*
 * Small volumes are written as raw files into a scratch folder, run through ConverterCodec and
 * compared with what comes back. A compression takes its sizes from the header image that
 * InitHeader has set. A decompression takes them from the one that CheckHeader has read, so each
 * test keeps that order. The other tests use a reporter that asks for a stop at once and damaged
 * 40-byte headers to check how failures end and which text they leave.
 */
#include "plugins/convexa/converter_codec.h"

#include <gtest/gtest.h>

#include <cstring>

#include "plugins/convexa/compression_estimate.h"
#include "tools/sample_data.h"
#include "viewer/data/formats_test_support.h"
#include "viewer/data/load_reporter.h"

namespace {

// Copies the values as they lie in memory, so the raw file has the machine's byte order and two
// bytes per value.
std::vector<uint8_t> Bytes(const std::vector<uint16_t>& values) {
  std::vector<uint8_t> bytes(values.size() * 2);
  std::memcpy(bytes.data(), values.data(), bytes.size());
  return bytes;
}

// Answers yes at the first question, so a job ends at the first point where it asks for a stop.
class StopReporter : public SilentReporter {
 public:
  bool StopRequested() override { return true; }
};

// Unsigned data with values across all three code classes and long zero runs.
std::vector<uint16_t> Volume(uint32_t x, uint32_t y, uint32_t z) {
  std::vector<uint16_t> v(size_t(x) * y * z, 0);
  // Bits 16 to 31 of the product are kept: index 7 gives 21380 and index 14 gives 42760. The six
  // places between two multiples of 7 stay zero.
  for (size_t i = 0; i < v.size(); ++i)
    if (i % 7 == 0) v[i] = uint16_t((i * 2654435761u) >> 16);
  // Indexes 5 and 9 are no multiples of 7, so these values stand among zeros; the volume needs at
  // least ten values.
  v[5] = 65535;
  v[9] = 40000;
  return v;
}

TEST(ConverterCodecTest, LosslessRoundTripsWithAndWithoutZeroRuns) {
  ScratchFolder folder;
  const auto volume = Volume(40, 30, 7);
  WriteBytes(folder.File("a.raw"), Bytes(volume));
  for (bool zeroRuns : {true, false}) {
    SCOPED_TRACE(zeroRuns);
    // Written with three workers and read with two, so the file must not depend on the worker
    // count.
    ConverterCodec codec(3);
    codec.InitHeader(40, 30, 7, 1000, 0);
    SilentReporter reporter;
    ASSERT_TRUE(codec.Compress(folder.File("a.raw"), folder.File("a.kdz"), false, zeroRuns,
                               reporter))
        << codec.errorText();
    const auto kdz = ReadBytes(folder.File("a.kdz"));
    ASSERT_GE(kdz.size(), 40u);
    // The literal is split because "\0001" would be read as the octal escape \000 and a 1. Its
    // closing zero is the eighth byte compared.
    EXPECT_EQ(0, std::memcmp(kdz.data() + 16, "001\0" "001", 8));
    EXPECT_EQ(0, kdz[34]);

    ConverterCodec reader(2);
    ASSERT_TRUE(reader.CheckHeader(folder.File("a.kdz")));
    // Filled with ones, so that a zero that was not written shows up as a difference.
    std::vector<uint16_t> back(volume.size(), 1);
    ASSERT_TRUE(reader.Decompress(folder.File("a.kdz"), back.data(), reporter));
    EXPECT_EQ(volume, back);
    // The viewer's reader opens it as well.
    KdzCodec viewer(2);
    std::vector<uint16_t> viewed(volume.size(), 1);
    EXPECT_TRUE(viewer.ReadVolume(folder.File("a.kdz"), viewed.data(), 40, 30, 7, false, reporter));
    EXPECT_EQ(volume, viewed);
  }
}

TEST(ConverterCodecTest, SignedSwitchCodesNegativesAsZeroWithFlagByteZero) {
  ScratchFolder folder;
  // 0x8000 and 0xFFFF are -32768 and -1 as signed values; 32767 is the largest value that has to
  // survive.
  std::vector<uint16_t> volume = {5, 0x8000, 0xFFFF, 300, 32767, 0, 0, 7};
  WriteBytes(folder.File("s.raw"), Bytes(volume));
  ConverterCodec codec(1);
  codec.InitHeader(8, 1, 1, 1000, 0);
  SilentReporter reporter;
  ASSERT_TRUE(codec.Compress(folder.File("s.raw"), folder.File("s.kdz"), true, true, reporter));
  EXPECT_EQ(0, ReadBytes(folder.File("s.kdz"))[34]);
  ASSERT_TRUE(codec.CheckHeader(folder.File("s.kdz")));
  std::vector<uint16_t> back(8);
  ASSERT_TRUE(codec.Decompress(folder.File("s.kdz"), back.data(), reporter));
  EXPECT_EQ((std::vector<uint16_t>{5, 0, 0, 300, 32767, 0, 0, 7}), back);
}

TEST(ConverterCodecTest, StopsLeaveNoFileAndFailTheRead) {
  ScratchFolder folder;
  const auto volume = Volume(16, 16, 4);
  WriteBytes(folder.File("a.raw"), Bytes(volume));
  ConverterCodec codec(2);
  codec.InitHeader(16, 16, 4, 1000, 0);
  StopReporter stop;
  EXPECT_FALSE(codec.Compress(folder.File("a.raw"), folder.File("a.kdz"), false, true, stop));
  EXPECT_TRUE(codec.stopped());
  EXPECT_FALSE(std::filesystem::exists(folder.File("a.kdz")));

  SilentReporter silent;
  // The same codec and header image serve again after the stop, so a stop must not stick to the
  // object.
  ASSERT_TRUE(codec.Compress(folder.File("a.raw"), folder.File("a.kdz"), false, true, silent));
  ASSERT_TRUE(codec.CheckHeader(folder.File("a.kdz")));
  std::vector<uint16_t> back(volume.size());
  EXPECT_FALSE(codec.Decompress(folder.File("a.kdz"), back.data(), stop));
  EXPECT_TRUE(codec.stopped());
}

TEST(ConverterCodecTest, HeaderAndOpenFailuresHaveTheirTexts) {
  ScratchFolder folder;
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* text;
  };
  std::vector<uint8_t> good(40, 0);
  // 8 + 8 + 4 + 3 = 23 bytes; the zero after the second version comes from the zero-filled vector.
  std::memcpy(good.data(), "ZEMBRIK\0KDZDATA\0" "001\0" "001", 23);
  good[24] = good[26] = good[28] = 1;
  auto badVersion = good;
  // Byte 18 is the last character of the first version, which becomes "002".
  badVersion[18] = '2';
  auto noSize = good;
  noSize[28] = 0;
  auto badMagic1 = good;
  badMagic1[9] = 'X';
  const Case cases[] = {
      {"magic0", std::vector<uint8_t>(40, 'x'), "MAGIC0 is not ZEMBRIK"},
      {"magic1", badMagic1, "MAGIC1 is not KDZDATA"},
      {"version", badVersion, "Unsupported Version"},
      {"size", noSize, "Volume size error"},
      {"short", std::vector<uint8_t>(good.begin(), good.begin() + 30), "Volume size error"},
  };
  // One codec goes through all the cases, so each failure has to replace the text of the one
  // before.
  ConverterCodec codec(1);
  for (const Case& c : cases) {
    WriteBytes(folder.File("h.kdz"), c.bytes);
    EXPECT_FALSE(codec.CheckHeader(folder.File("h.kdz"))) << c.name;
    EXPECT_EQ(c.text, codec.errorText()) << c.name;
  }
  EXPECT_FALSE(codec.CheckHeader(folder.File("none.kdz")));
  EXPECT_EQ("KDZ Read-Open Error", codec.errorText());
  SilentReporter reporter;
  EXPECT_FALSE(codec.Compress(folder.File("none.raw"), folder.File("o.kdz"), false, true, reporter));
  EXPECT_EQ("RAW Read-Open Error", codec.errorText());
  // Two bytes are the one value of a 1×1×1 volume, so the raw file is good and the absent folder
  // is what fails.
  WriteBytes(folder.File("a.raw"), std::vector<uint8_t>(2, 0));
  codec.InitHeader(1, 1, 1, 1000, 0);
  EXPECT_FALSE(codec.Compress(folder.File("a.raw"), folder.File("nofolder/o.kdz"), false, true,
                              reporter));
  EXPECT_EQ("KDZ Write-Open Error", codec.errorText());
}

}  // namespace
