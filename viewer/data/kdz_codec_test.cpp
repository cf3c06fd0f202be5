/*
 * Checks the kdz codec at three depths: the code bytes of one slice, the slice coders at each
 * vector limit, and whole files on disk. Fixed cases pin down the byte format, and two small
 * reference coders written value by value say what EncodeSlice and DecodeSlice must give for
 * random input. The file tests write a volume, compare or damage its bytes, and read it back whole
 * with ReadVolume or slice by slice with Open and ReadSlice. The vector limit outlives the test
 * that sets it, so the parameterised tests put it back to 2 when they end.
 */
#include "viewer/data/kdz_codec.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "viewer/data/formats_test_support.h"
#include "viewer/data/load_reporter.h"

namespace {

// The 1 x 1 x 1 size is only a filler: EncodeSlice is told its number of values, so one such
// header serves slices of any length. Scale, offset and the signed flag are what matter here.
KdzHeader Header(uint16_t scale, uint16_t offset, int signedFlag) {
  KdzCodec codec;
  codec.InitHeader(signedFlag, 1, 1, 1, scale, offset);
  return codec.header();
}

std::vector<uint8_t> Encode(const std::vector<uint16_t>& values, const KdzHeader& header,
                            bool zeroRuns = true) {
  // Three bytes a value is the longest code there is (255 and the 16-bit number), so the buffer
  // holds the worst case. EncodeSlice returns the length it used, and the buffer is then cut to
  // it.
  std::vector<uint8_t> code(3 * values.size() + 1);
  code.resize(KdzCodec::EncodeSlice(values.data(), values.size(), header, code.data(), zeroRuns));
  return code;
}

TEST(KdzHeaderTest, InitHeaderLaysOutTheFortyBytes) {
  KdzCodec codec;
  // The flag 7 is stored as 1, so any non-zero flag means signed.
  codec.InitHeader(7, 512, 256, 100, 2000, 100);
  uint8_t bytes[40];
  std::memcpy(bytes, &codec.header(), 40);
  // Two 8-byte identifiers, two 4-byte version texts, then 16-bit numbers, low byte first: 512 is
  // 0x00 0x02 and 2000 (0x07D0) is 0xD0 0x07. These bytes are the file format itself, so a change
  // in the order or size of KdzHeader's fields shows here.
  const uint8_t expected[40] = {'Z',  'E',  'M', 'B', 'R',  'I',  'K',  0,    'K', 'D',
                                'Z',  'D',  'A', 'T', 'A',  0,    '0',  '0',  '1', 0,
                                '0',  '0',  '2', 0,   0x00, 0x02, 0x00, 0x01, 100, 0,
                                0xD0, 0x07, 100, 0,   1,    0,    0,    0,    0,   0};
  EXPECT_EQ(0, std::memcmp(bytes, expected, 40));
}

struct CodeCase {
  const char* name;
  std::vector<uint16_t> values;
  std::vector<uint8_t> code;
};

std::vector<uint16_t> Zeros(size_t n) { return std::vector<uint16_t>(n, 0); }

// The cases sit on both sides of each class border. A run code holds the number of zeros after the
// first one: 256 zeros are 254 255, while 257 need the long form 253 with 256 as 0x00 0x01.
TEST(KdzCodeTest, CodeClassesAndZeroRuns) {
  // One zero more than the longest run: 253 0xFF 0xFF covers 65536 zeros, and the last one is left
  // to a code of its own.
  std::vector<uint16_t> tail = Zeros(65537);
  const CodeCase cases[] = {
      {"1000 zeros", Zeros(1000), {253, 0xE7, 0x03}},
      {"single trailing zero", {5, 0}, {5, 0}},
      {"two zeros", {0, 0}, {254, 1}},
      {"256 zeros", Zeros(256), {254, 255}},
      {"257 zeros", Zeros(257), {253, 0x00, 0x01}},
      {"65537 zeros", tail, {253, 0xFF, 0xFF, 0}},
      {"one byte", {1, 199}, {1, 199}},
      {"two bytes", {200, 13511}, {200, 0, 251, 255}},
      {"three bytes", {13512, 65535}, {255, 0xC8, 0x34, 255, 0xFF, 0xFF}},
  };
  // With scale 1000 and offset 0 the stored number equals the value, so the table can give the
  // codes of the values directly.
  const KdzHeader identity = Header(1000, 0, 0);
  for (const CodeCase& c : cases) {
    EXPECT_EQ(Encode(c.values, identity), c.code) << c.name;
    // Filled with 77, which no case contains, so a voxel that DecodeSlice skips cannot pass for a
    // decoded one.
    std::vector<uint16_t> back(c.values.size(), 77);
    EXPECT_TRUE(
        KdzCodec::DecodeSlice(c.code.data(), c.code.size(), back.data(), back.size(), 1000, 0))
        << c.name;
    EXPECT_EQ(back, c.values) << c.name;
  }
  // With zero runs off, each zero takes one byte of its own, neighbours or not.
  EXPECT_EQ(Encode({0, 0, 3}, identity, false), (std::vector<uint8_t>{0, 0, 3}));
}

struct QuantisationCase {
  uint16_t scale, offset;
  int signedFlag;
  uint16_t value, stored, readBack;
};

// The stored number is (value - offset) * 1000 / scale, rounded down, and reading gives stored *
// scale / 1000 + offset. So 1101 becomes 1001000 / 2000 = 500 and returns as 1100. A stored 0
// returns as 0 and not as the offset, and with the signed flag values from 32768 up count as
// negative and store 0.
TEST(KdzCodeTest, Quantisation) {
  const QuantisationCase cases[] = {
      {2000, 100, 0, 100, 0, 0},
      {2000, 100, 0, 1100, 500, 1100},
      {2000, 100, 0, 1101, 500, 1100},
      {1000, 0, 1, 40000, 0, 0},
      {1000, 0, 0, 40000, 40000, 40000},
      // Saturated, not wrapped: 20000 * 1000 / 300 exceeds 16 bits.
      {300, 0, 0, 20000, 65535, 19660},
      // A step of 0 (the writers refuse it) stores nothing instead of dividing by 0.
      {0, 0, 0, 20000, 0, 0},
  };
  for (const QuantisationCase& c : cases) {
    const KdzHeader header = Header(c.scale, c.offset, c.signedFlag);
    const std::vector<uint8_t> code = Encode({c.value}, header);
    // The code depends on the stored number alone, so coding that number with the identity header
    // gives the bytes to expect.
    const std::vector<uint8_t> expected = Encode({c.stored}, Header(1000, 0, 0));
    EXPECT_EQ(code, expected) << c.value;
    uint16_t back = 1;
    EXPECT_TRUE(KdzCodec::DecodeSlice(code.data(), code.size(), &back, 1, c.scale, c.offset));
    EXPECT_EQ(back, c.readBack) << c.value;
  }
}

// DecodeSlice returns false when the codes end before the slice is full or a code lacks its last
// bytes. The voxels decoded up to there stay, and the rest become 0, so nothing of an earlier
// slice shows through.
TEST(KdzCodeTest, DamagedSliceIsZeroedWhereItsCodesDoNotReach) {
  struct Damage {
    const char* name;
    std::vector<uint8_t> code;
    std::vector<uint16_t> expected;
  };
  const Damage cases[] = {
      {"codes end early", {5, 6}, {5, 6, 0, 0}},
      {"two-byte code cut", {5, 200}, {5, 0, 0, 0}},
      {"run code cut", {5, 253, 1}, {5, 0, 0, 0}},
      {"value code cut", {255, 1}, {0, 0, 0, 0}},
  };
  for (const Damage& d : cases) {
    std::vector<uint16_t> slice(4, 0xFFFF);  // what the previous slice left
    EXPECT_FALSE(KdzCodec::DecodeSlice(d.code.data(), d.code.size(), slice.data(), 4, 1000, 0))
        << d.name;
    EXPECT_EQ(slice, d.expected) << d.name;
  }
  // Codes beyond the slice are cut off, not written.
  const std::vector<uint8_t> longer = {1, 2, 3, 254, 200, 9};
  // Four voxels, of which DecodeSlice is told of three: the fourth stands guard and must keep its
  // 0. Surplus codes are no error, so the result is true.
  std::vector<uint16_t> slice(4, 0);
  EXPECT_TRUE(KdzCodec::DecodeSlice(longer.data(), longer.size(), slice.data(), 3, 1000, 0));
  EXPECT_EQ(slice, (std::vector<uint16_t>{1, 2, 3, 0}));
}

// Each vector code the processor has, then the widest again for the tests after.
class KdzVectorLevelTest : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override { SetKdzVectorLimit(GetParam()); }
  void TearDown() override { SetKdzVectorLimit(2); }
};
INSTANTIATE_TEST_SUITE_P(Levels, KdzVectorLevelTest, ::testing::Values(2, 1, 0));

// The code of a slice straight from the format's rules, one value at a time.
std::vector<uint8_t> ReferenceCode(const std::vector<uint16_t>& values, uint16_t scale,
                                   uint16_t offset, int signedFlag) {
  // Quantising comes first and the runs are sought in the result, because values that are not 0
  // themselves, such as those below the offset, can store 0 and must join a run.
  std::vector<uint32_t> n(values.size());
  for (size_t i = 0; i < values.size(); ++i) {
    uint32_t v = values[i];
    if (signedFlag && v >= 32768) v = 0;
    // The product stays below 2^32 (65535 * 1000), so 32 bits are enough. The scale must not be 0
    // here.
    n[i] = v < offset ? 0 : std::min<uint32_t>((v - offset) * 1000 / scale, 65535);
  }
  std::vector<uint8_t> code;
  for (size_t i = 0; i < n.size(); ++i) {
    // 13512 is 200 + 52 * 256, the first number that the two-byte leads 200 to 251 do not reach:
    // 13511 gives lead 200 + 13311 / 256 = 251 and second byte 255.
    if (n[i] >= 13512) {
      code.insert(code.end(), {255, uint8_t(n[i]), uint8_t(n[i] >> 8)});
    } else if (n[i] >= 200) {
      code.insert(code.end(), {uint8_t(200 + (n[i] - 200) / 256), uint8_t((n[i] - 200) % 256)});
    } else if (n[i] > 0) {
      code.push_back(uint8_t(n[i]));
    } else {
      // r counts the zeros after the one at i, so a run of r + 1 zeros is coded. The limit of
      // 65535 is what the two bytes after 253 can hold; a longer run goes on in a new code.
      size_t r = 0;
      while (i + 1 + r < n.size() && r < 65535 && n[i + 1 + r] == 0) ++r;
      if (r == 0)
        code.push_back(0);
      else if (r <= 255)
        code.insert(code.end(), {254, uint8_t(r)});
      else
        code.insert(code.end(), {253, uint8_t(r), uint8_t(r >> 8)});
      // Steps over the zeros counted in r; the loop's own ++i steps over the first.
      i += r;
    }
  }
  return code;
}

TEST_P(KdzVectorLevelTest, RandomSlicesCodeAsTheRulesSay) {
  std::mt19937 random(11);
  struct Setting {
    uint16_t scale, offset;
    int signedFlag;
  };
  for (const Setting& setting :
       {Setting{1000, 0, 0}, Setting{1000, 0, 1}, Setting{1700, 37, 0}, Setting{300, 5, 1}}) {
    for (int round = 0; round < 20; ++round) {
      std::vector<uint16_t> values(size_t(random() % 3000) + 1);
      for (auto& v : values) {
        // Of ten values about three are 0, five lie in 0 to 199 and two anywhere in 16 bits, so
        // the code classes change often within a slice.
        const unsigned kind = random() % 10;
        v = kind < 3 ? 0 : kind < 8 ? uint16_t(random() % 200) : uint16_t(random());
      }
      // Lays stretches of up to 299 zeros over the values, so that the long run code, needed from
      // 257 zeros on, can occur too. The bound i + 300 keeps each fill inside the vector.
      for (size_t i = 0; i + 300 < values.size() && random() % 2; i += 1 + random() % 300)
        std::fill(values.begin() + long(i), values.begin() + long(i + random() % 300), 0);
      const KdzHeader header = Header(setting.scale, setting.offset, setting.signedFlag);
      const std::vector<uint8_t> code = Encode(values, header);
      ASSERT_EQ(code, ReferenceCode(values, setting.scale, setting.offset, setting.signedFlag));
      std::vector<uint16_t> back(values.size(), 1);
      ASSERT_TRUE(KdzCodec::DecodeSlice(code.data(), code.size(), back.data(), back.size(),
                                        setting.scale, setting.offset));
      // Quantising loses up to a step, so the values read back are compared with the result of
      // both formulas and not with the input. With scale 1700 and offset 37, 1000 stores 963000 /
      // 1700 = 566 and returns as 962 + 37 = 999.
      for (size_t i = 0; i < values.size(); ++i) {
        uint32_t v = values[i];
        if (setting.signedFlag && v >= 32768) v = 0;
        const uint32_t n =
            v < setting.offset
                ? 0
                : std::min<uint32_t>((v - setting.offset) * 1000 / setting.scale, 65535);
        const uint16_t expected = n == 0 ? 0 : uint16_t(n * setting.scale / 1000 + setting.offset);
        ASSERT_EQ(back[i], expected) << i;
      }
    }
  }
}

// A slice's values straight from the format's rules, one code at a time: what DecodeSlice
// must give for any bytes, a damaged or hand-made file's included.
bool ReferenceDecode(const std::vector<uint8_t>& code, std::vector<uint16_t>& out, uint32_t scale,
                     uint32_t offset) {
  // p is the next code byte to read and o the next voxel to write.
  size_t p = 0, o = 0;
  // Only a stored 0 escapes the offset. Results past 65535 wrap to 16 bits here, which hand-made
  // codes with a scale above 1000 can bring about, so the vector codes have to wrap as well.
  auto map = [&](uint32_t v) { return v == 0 ? uint16_t(0) : uint16_t(v * scale / 1000 + offset); };
  auto put = [&](uint16_t v) { out[o++] = v; };
  bool cut = false;
  // Stops as soon as the slice is full, so bytes after that are never looked at and even a cut
  // code among them is no error.
  while (p < code.size() && o < out.size()) {
    const uint32_t c = code[p];
    const size_t left = code.size() - p;
    if (c < 200) {
      put(map(c));
      p += 1;
    } else if (c < 253 || c == 254) {
      // A code without all its bytes ends the decoding and writes no voxel of its own. Lead 252
      // passes as a two-byte code here although ReferenceCode goes no higher than 251.
      if (left < 2) { cut = true; break; }
      if (c == 254) {
        // A run gives one zero more than its byte says, and stops at the end of the slice if it
        // would go past it.
        for (uint32_t r = 0; r <= code[p + 1] && o < out.size(); ++r) put(0);
      } else {
        // A two-byte code's number is never 0, so the low cut always applies.
        put(uint16_t(((((c - 200) << 8) + code[p + 1] + 200) * scale) / 1000 + offset));
      }
      p += 2;
    } else {
      if (left < 3) { cut = true; break; }
      const uint32_t v = code[p + 1] | (uint32_t(code[p + 2]) << 8);
      if (c == 253) {
        for (uint32_t r = 0; r <= v && o < out.size(); ++r) put(0);
      } else {
        // No test for 0 here, unlike in map: the code 255 0 0 gives the offset, where a single
        // byte 0 gives 0. The encoder writes no such code, but a decoder has to agree on it.
        put(uint16_t(v * scale / 1000 + offset));
      }
      p += 3;
    }
  }
  // Taken before the fill below, which moves o to the end in any case.
  const bool complete = o == out.size() && !cut;
  while (o < out.size()) out[o++] = 0;
  return complete;
}

// Encoded slices reach only well-formed codes; random bytes also bring cut codes, overlong runs
// and codes the encoder never writes. Each vector limit must give the same voxels and the same
// result as ReferenceDecode.
TEST_P(KdzVectorLevelTest, AnyBytesDecodeAsTheRulesSay) {
  std::mt19937 random(29);
  for (int round = 0; round < 1200; ++round) {
    // Byte mixes from mostly two-byte leads (real tissue) to every byte value.
    const unsigned mix = round % 4;
    // Long enough for several 64-byte blocks, and for every block end and cut.
    std::vector<uint8_t> code(size_t(random() % (round % 5 == 4 ? 4000 : 700)));
    // Mix 0 is uniform. Mix 1 has mostly leads from 200 to 252, mix 2 has low two-byte leads among
    // one-byte codes with a few run and value codes, and mix 3 adds extra short runs.
    for (auto& b : code) {
      const unsigned r = random() % 100;
      b = mix == 0   ? uint8_t(random())
          : mix == 1 ? uint8_t(r < 60 ? 200 + random() % 53 : random())
          : mix == 2 ? uint8_t(r < 50 ? 200 + random() % 3 : r < 98 ? random() % 200 : 253 + random() % 3)
                     : uint8_t(r < 97 ? random() % 256 : 254);
    }
    const uint32_t scale = round % 3 == 0 ? 1000 : 300 + random() % 3000;
    const uint32_t offset = round % 3 == 0 ? 0 : random() % 50;
    // Chosen apart from the code's length, so some slices fill up before their codes end and
    // others are left short. The code may even be empty, while the slice has at least one voxel.
    const size_t count = size_t(random() % (code.size() < 700 ? 600 : 4000)) + 1;
    // Both start as 7, so a voxel that DecodeSlice neither writes nor zeroes differs from the
    // reference.
    std::vector<uint16_t> expected(count, 7), got(count, 7);
    const bool complete = ReferenceDecode(code, expected, scale, offset);
    ASSERT_EQ(KdzCodec::DecodeSlice(code.data(), code.size(), got.data(), count, uint16_t(scale),
                                    uint16_t(offset)),
              complete)
        << "round " << round;
    ASSERT_EQ(got, expected) << "round " << round;
  }
}

// Tissue-like slices: mostly two-byte codes among one-byte ones, with sparse zeros and bright
// voxels, so that windows of every mix are cut at every lane.
TEST_P(KdzVectorLevelTest, TwoByteHeavySlicesCodeAsTheRulesSay) {
  std::mt19937 random(31);
  for (int round = 0; round < 60; ++round) {
    const uint16_t scale = round % 2 ? 1000 : uint16_t(500 + random() % 3000);
    const uint16_t offset = round % 2 ? 0 : uint16_t(random() % 100);
    std::vector<uint16_t> values(size_t(random() % 2000) + 1);
    for (auto& v : values) {
      const unsigned r = random() % 100;
      // About 70 in 100 values lie in 200 to 13511, the whole two-byte range at scale 1000; 26 are
      // one-byte values, two are 0 and two are 14000 or more. In the even rounds the random scale
      // and offset shift these shares.
      v = r < 2 ? 0 : r < 4 ? uint16_t(14000 + random() % 50000) : r < 30 ? uint16_t(1 + random() % 199)
                                                                        : uint16_t(200 + random() % 13312);
    }
    const KdzHeader header = Header(scale, offset, 0);
    const std::vector<uint8_t> code = Encode(values, header);
    ASSERT_EQ(code, ReferenceCode(values, scale, offset, 0)) << "round " << round;
    // The expected voxels come from decoding with the reference, so the loss from quantising is
    // the same on both sides.
    std::vector<uint16_t> expected(values.size()), got(values.size(), 7);
    ASSERT_TRUE(ReferenceDecode(code, expected, scale, offset));
    ASSERT_TRUE(KdzCodec::DecodeSlice(code.data(), code.size(), got.data(), got.size(), scale, offset));
    ASSERT_EQ(got, expected) << "round " << round;
  }
}

// Volumes here are written with scale 1000 and offset 0, so reading must return them exactly.
// GoogleTest builds the fixture anew for each test, which keeps one test's messages out of
// another's count.
class KdzFileTest : public ::testing::Test {
 protected:
  // Every 16-bit value once: 64 x 64 x 16.
  static std::vector<uint16_t> AllValues() {
    std::vector<uint16_t> v(65536);
    // The factor is odd, so modulo 65536 no two indices give the same value. Neighbours lie far
    // apart (0, 40503, 15470), which mixes the code classes within each slice.
    for (size_t i = 0; i < v.size(); ++i) v[i] = uint16_t(i * 40503u);  // a permutation
    return v;
  }
  // The volume must hold x * y * z values. A failed write is recorded as a test failure, but the
  // path is still returned and the test runs on.
  std::string Write(const std::string& name, const std::vector<uint16_t>& volume, int workers,
                    uint16_t x = 64, uint16_t y = 64, uint16_t z = 16) {
    KdzCodec codec(workers);
    SilentReporter quiet;
    const std::string path = folder.File(name);
    EXPECT_TRUE(codec.WriteVolume(path, volume.data(), 0, x, y, z, 1000, 0, quiet))
        << codec.errorText();
    return path;
  }
  ScratchFolder folder;
  RecordingReporter reporter;
};

// The number of workers may change the speed but not one byte of the file, so the file from a
// single worker is the reference.
TEST_F(KdzFileTest, AllValuesRoundTripWithAnyWorkerCount) {
  const std::vector<uint16_t> volume = AllValues();
  const std::string reference = Write("one.kdz", volume, 1);
  const std::vector<uint8_t> bytes = ReadBytes(reference);
  for (int workers : {1, 3, 8, 16}) {
    const std::string path = Write("w" + std::to_string(workers) + ".kdz", volume, workers);
    EXPECT_EQ(ReadBytes(path), bytes) << workers;
    KdzCodec codec(workers);
    std::vector<uint16_t> back(volume.size(), 1);
    ASSERT_TRUE(codec.ReadVolume(path, back.data(), 64, 64, 16, true, reporter))
        << codec.errorText();
    EXPECT_EQ(back, volume) << workers;
  }
  EXPECT_EQ(reporter.messageCount, 0);
  // The table starts right after itself and ends at the end of the file.
  uint64_t first, last;
  std::memcpy(&first, bytes.data() + 40, 8);
  std::memcpy(&last, bytes.data() + 40 + 8 * 16, 8);
  // Sixteen slices have 17 table entries, each slice's start and then the end of the last one, so
  // the first code lies at 40 + 136 = 176. A slice's length is the difference of two neighbouring
  // entries.
  EXPECT_EQ(first, 40u + 8 * 17);
  EXPECT_EQ(last, bytes.size());
}

TEST_F(KdzFileTest, SlicesFromASourceWriteTheSameFile) {
  const std::vector<uint16_t> volume = AllValues();
  const std::vector<uint8_t> bytes = ReadBytes(Write("memory.kdz", volume, 3));
  KdzCodec codec(5);
  codec.InitHeader(0, 64, 64, 16, 1000, 0);
  const KdzHeader header = codec.header();
  // Fills one slice of 64 * 64 = 4096 values for slice number k and returns whether it could.
  auto source = [&](uint32_t k, uint16_t* values) {
    std::copy_n(volume.begin() + long(k) * 4096, 4096, values);
    return true;
  };
  const std::string path = folder.File("source.kdz");
  ASSERT_TRUE(codec.WriteVolume(path, source, header, reporter)) << codec.errorText();
  EXPECT_EQ(ReadBytes(path), bytes);

  // A source that fails part way leaves the file that was there.
  auto failing = [&](uint32_t k, uint16_t* values) { return k < 9 && source(k, values); };
  // The source refuses from slice 9 on, after earlier slices could be coded, so the target must
  // not be replaced until the whole volume has succeeded.
  EXPECT_FALSE(codec.WriteVolume(path, failing, header, reporter));
  EXPECT_EQ(codec.errorText(), "ボリュームの読み込みに失敗しました.");
  EXPECT_EQ(ReadBytes(path), bytes);
}

TEST_F(KdzFileTest, SliceModeReadsTheSameVolume) {
  const std::vector<uint16_t> volume = AllValues();
  const std::string path = Write("slices.kdz", volume, 4);
  KdzCodec codec;
  // Zeros for the size mean that it is taken from the file's header.
  ASSERT_TRUE(codec.Open(path, 0, 0, 0, reporter));
  std::vector<uint16_t> back(volume.size());
  for (int k = 0; k < 16; ++k) ASSERT_TRUE(codec.ReadSlice(back.data() + k * 4096, reporter));
  // The sixteen calls above used up the slices; one more must fail and not start again.
  EXPECT_FALSE(codec.ReadSlice(back.data(), reporter));
  codec.Close();
  EXPECT_EQ(back, volume);
}

TEST_F(KdzFileTest, DimensionsComeFromTheFileWhenNotGivenAndCapitalsAreAccepted) {
  std::vector<uint16_t> volume(6 * 5 * 4);
  // The largest value is 119 * 311 = 37009, so nothing wraps.
  for (size_t i = 0; i < volume.size(); ++i) volume[i] = uint16_t(i * 311);
  const std::string path = Write("SMALL.KDZ", volume, 2, 6, 5, 4);
  KdzCodec codec(2);
  std::vector<uint16_t> back(volume.size());
  ASSERT_TRUE(codec.ReadVolume(path, back.data(), 0, 0, 0, true, reporter)) << codec.errorText();
  EXPECT_EQ(back, volume);
  EXPECT_EQ(codec.header().x, 6);
  EXPECT_EQ(codec.header().z, 4);
}

struct HeaderDamage {
  const char* name;
  size_t at;
  std::vector<uint8_t> bytes;
  uint32_t x, y, z;  // requested dimensions
  const char* message;
};

// Both identifiers are checked before giving up, and their messages are joined with a line break.
// The nine bytes of that case reach offset 8, the first letter of the second identifier; offset 28
// is the slice count.
TEST_F(KdzFileTest, HeaderChecksCollectTheirMessages) {
  const std::string good = Write("good.kdz", AllValues(), 2);
  const HeaderDamage cases[] = {
      {"version 002", 16, {'0', '0', '2'}, 0, 0, 0, "このバージョンには対応していません."},
      {"first identifier", 0, {'X'}, 0, 0, 0, "第1識別子が ZEMBRIK と異なります."},
      {"both identifiers",
       0,
       {'X', 0, 0, 0, 0, 0, 0, 0, 'Y'},
       0,
       0,
       0,
       "第1識別子が ZEMBRIK と異なります.\r\n第2識別子が KDZDATA と異なります."},
      {"size mismatch", 0, {}, 64, 64, 15, "ボリュームサイズが一致しません."},
      {"no slices", 28, {0, 0}, 0, 0, 0, "ボリュームサイズが不明です."},
  };
  for (const HeaderDamage& c : cases) {
    std::vector<uint8_t> bytes = ReadBytes(good);
    std::copy(c.bytes.begin(), c.bytes.end(), bytes.begin() + long(c.at));
    const std::string path = folder.File("damaged.kdz");
    WriteBytes(path, bytes);
    KdzCodec codec;
    std::vector<uint16_t> back(65536);
    // A fresh reporter, so that the last message cannot be one left by the case before.
    reporter = RecordingReporter();
    EXPECT_FALSE(codec.ReadVolume(path, back.data(), c.x, c.y, c.z, true, reporter)) << c.name;
    EXPECT_EQ(codec.errorText(), c.message) << c.name;
    EXPECT_EQ(reporter.lastJapanese, c.message) << c.name;
    // Reading slice by slice has to refuse the same headers as reading the whole volume.
    EXPECT_FALSE(codec.Open(path, c.x, c.y, c.z, reporter)) << c.name;
  }
}

TEST_F(KdzFileTest, BadTablesAndTruncatedFilesAreRefused) {
  const std::string good = Write("good.kdz", AllValues(), 2);
  const std::vector<uint8_t> original = ReadBytes(good);
  // Overwrites table entry k, which lies 8 * k bytes after the 40-byte header.
  auto entry = [&](std::vector<uint8_t>& b, int k, uint64_t v) {
    std::memcpy(&b[40 + 8 * k], &v, 8);
  };
  uint64_t second;
  // Entry 1, where slice 0 ends and slice 1 starts.
  std::memcpy(&second, &original[48], 8);
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* message;
  };
  std::vector<Case> cases;
  {
    auto b = original;
    // The first entry must be exactly 176, the end of the table; here it is 177.
    entry(b, 0, 40 + 8 * 17 + 1);
    cases.push_back({"first entry", b, "スライステーブルが壊れています."});
  }
  {
    auto b = original;
    // Slice 1 would now end one byte before it starts. Unsigned, such a length would be huge, so
    // the order has to be checked before any length is used.
    entry(b, 2, second - 1);
    cases.push_back({"not increasing", b, "スライステーブルが壊れています."});
  }
  {
    auto b = original;
    // Makes slice 0 one byte longer than three bytes for each of its 4096 voxels, the most a slice
    // can need.
    entry(b, 1, 40 + 8 * 17 + 3 * 4096 + 1);
    cases.push_back({"slice too long", b, "スライステーブルが壊れています."});
  }
  {
    auto b = original;
    b.resize(b.size() - 10);
    cases.push_back({"truncated data", b, "KDZファイルが途中で切れています."});
  }
  {
    auto b = original;
    // Byte 100 lies inside the table, which runs from 40 to 176.
    b.resize(100);
    cases.push_back({"truncated table", b, "KDZファイルが途中で切れています."});
  }
  {
    auto b = original;
    b.resize(20);
    cases.push_back({"truncated header", b, "KDZファイルが途中で切れています."});
  }
  for (const Case& c : cases) {
    const std::string path = folder.File("bad.kdz");
    WriteBytes(path, c.bytes);
    KdzCodec codec(3);
    std::vector<uint16_t> back(65536);
    EXPECT_FALSE(codec.ReadVolume(path, back.data(), 64, 64, 16, false, reporter)) << c.name;
    EXPECT_EQ(codec.errorText(), c.message) << c.name;
  }
  EXPECT_EQ(reporter.messageCount, 0);  // not asked to show
}

TEST_F(KdzFileTest, DamagedSliceCodeIsReportedAndZeroed) {
  // One slice of 4096 ones: a slice code of 4096 bytes; damage its middle into a run that
  // overshoots, leaving the slice short of nothing, then into codes that end early.
  std::vector<uint16_t> volume(64 * 64 * 2, 1);
  const std::string path = Write("ones.kdz", volume, 2, 64, 64, 2);
  std::vector<uint8_t> bytes = ReadBytes(path);
  // Two slices have three table entries, so the codes start at 64. Each voxel of value 1 takes one
  // byte, so code byte n belongs to voxel n.
  const size_t firstCode = 40 + 8 * 3;
  bytes[firstCode + 4095] = 200;  // last code of slice 0 becomes a cut two-byte code
  WriteBytes(path, bytes);
  KdzCodec codec(2);
  std::vector<uint16_t> back(volume.size(), 9);
  EXPECT_FALSE(codec.ReadVolume(path, back.data(), 64, 64, 2, true, reporter));
  EXPECT_NE(codec.errorText().find("スライス 0"), std::string::npos) << codec.errorText();
  EXPECT_EQ(reporter.messageCount, 1);
  // Voxels before the damage keep their values, the cut code's voxel becomes 0, and the other
  // slice is still decoded although the read as a whole fails.
  EXPECT_EQ(back[4094], 1);
  EXPECT_EQ(back[4095], 0);
  EXPECT_EQ(back[4096], 1);  // slice 1 is whole

  // Slice by slice the damage is told in the error text; the caller shows it.
  ASSERT_TRUE(codec.Open(path, 64, 64, 2, reporter));
  // A damaged slice returns false but is still passed over, so the next call reads slice 1.
  EXPECT_FALSE(codec.ReadSlice(back.data(), reporter));
  EXPECT_NE(codec.errorText().find("スライス 0"), std::string::npos);
  EXPECT_EQ(back[4095], 0);
  EXPECT_TRUE(codec.ReadSlice(back.data(), reporter));
  EXPECT_EQ(reporter.messageCount, 1);
}

TEST_F(KdzFileTest, EveryCutPointAndRandomDamageFailCleanly) {
  std::mt19937 random(5);
  std::vector<uint16_t> volume(16 * 8 * 4);
  for (auto& v : volume) v = random() % 3 == 0 ? 0 : uint16_t(random() >> (random() % 16));
  const std::string good = Write("small.kdz", volume, 2, 16, 8, 4);
  const std::vector<uint8_t> bytes = ReadBytes(good);
  const std::string path = folder.File("cut.kdz");
  SilentReporter quiet;
  // The destination is exactly the volume: ASan sees any write past it.
  auto destination = std::make_unique<uint16_t[]>(volume.size());
  // Every cut in the header and the table, then cuts through the slice codes.
  for (size_t cut = 0; cut < bytes.size(); cut += cut < KdzFirstSliceOffset(4) ? 1 : 5) {
    // Cuts start at an empty file and go byte by byte up to the first slice code, then in steps of
    // five.
    WriteBytes(path, std::vector<uint8_t>(bytes.begin(), bytes.begin() + long(cut)));
    KdzCodec codec(2);
    EXPECT_FALSE(codec.ReadVolume(path, destination.get(), 16, 8, 4, false, quiet)) << cut;
    EXPECT_FALSE(codec.errorText().empty()) << cut;
    // Open has to refuse as well even when only the end of the last slice is gone, so it must hold
    // the table against the file's length before any slice is read.
    EXPECT_FALSE(codec.Open(path, 0, 0, 0, quiet)) << cut;
  }
  // Random bytes in the slice codes: a slice may decode to other values, or be reported as
  // damaged; slice by slice the same.
  const size_t codes = KdzFirstSliceOffset(4);
  for (int round = 0; round < 120; ++round) {
    std::vector<uint8_t> damaged = bytes;
    for (int hit = 0, hits = 1 + int(random() % 6); hit < hits; ++hit)
      damaged[codes + random() % (bytes.size() - codes)] = uint8_t(random());
    WriteBytes(path, damaged);
    KdzCodec codec(2);
    // Header and table are untouched, so the one failure allowed is the message about damaged
    // slices.
    if (!codec.ReadVolume(path, destination.get(), 16, 8, 4, false, quiet)) {
      EXPECT_NE(codec.errorText().find("壊れたスライス"), std::string::npos) << codec.errorText();
    }
    ASSERT_TRUE(codec.Open(path, 16, 8, 4, quiet));
    // The results are not looked at, since random bytes may well form a valid slice. What counts
    // is that four calls use up the four slices, damaged or not, and the fifth fails.
    for (int k = 0; k < 4; ++k) codec.ReadSlice(destination.get() + k * 128, quiet);
    EXPECT_FALSE(codec.ReadSlice(destination.get(), quiet));
    codec.Close();
  }
}

// The messages show the order of the checks: the extension first, then opening the file, then the
// destination. That is why a missing file with a null destination reports the open.
TEST_F(KdzFileTest, RefusalsOfPathDestinationAndScale) {
  KdzCodec codec;
  std::vector<uint16_t> back(8);
  EXPECT_FALSE(codec.ReadVolume(folder.File("v.raw"), back.data(), 0, 0, 0, true, reporter));
  EXPECT_EQ(reporter.lastJapanese, "ファイル拡張子がkdzと異なります.");
  EXPECT_FALSE(codec.ReadVolume(folder.File("missing.kdz"), back.data(), 0, 0, 0, true, reporter));
  EXPECT_EQ(reporter.lastJapanese, "KDZファイルのリードオープンに失敗しました.");
  EXPECT_FALSE(codec.ReadVolume(folder.File("missing.kdz"), nullptr, 0, 0, 0, true, reporter));
  EXPECT_EQ(reporter.lastJapanese, "KDZファイルのリードオープンに失敗しました.");
  WriteBytes(folder.File("present.kdz"), {1});
  // The file's single byte is no valid header, yet the null destination is what gets reported: it
  // is checked before the header.
  EXPECT_FALSE(codec.ReadVolume(folder.File("present.kdz"), nullptr, 0, 0, 0, true, reporter));
  EXPECT_EQ(reporter.lastJapanese, "Rawボリュームが割り当てられていません.");
  // Removed so that the count of files at the end finds only keep.kdz.
  std::filesystem::remove(folder.File("present.kdz"));

  // A failed write leaves the good file in place and no temporary beside it.
  const std::string path = Write("keep.kdz", AllValues(), 2);
  const std::vector<uint8_t> before = ReadBytes(path);
  // A scale of 0 is refused before the file already there is touched.
  EXPECT_FALSE(codec.WriteVolume(path, back.data(), 0, 2, 2, 2, 0, 0, reporter));
  EXPECT_EQ(ReadBytes(path), before);
  EXPECT_FALSE(codec.WriteVolume(folder.File("no/such/folder.kdz"), back.data(), 0, 2, 2, 2, 1000,
                                 0, reporter));
  EXPECT_EQ(codec.errorText(), "KDZファイルのライトオープンに失敗しました.");
  int entries = 0;
  for (auto& e : std::filesystem::directory_iterator(folder.path())) entries += e.is_regular_file();
  EXPECT_EQ(entries, 1);
}

TEST(KdzNamesTest, NextNumberedOutputName) {
  ScratchFolder folder;
  WriteBytes(folder.File("scan_1_797.raw"), {});
  WriteBytes(folder.File("scan_1.kdz"), {});
  WriteBytes(folder.File("scan_3.kdz"), {});
  struct Case {
    const char* input;
    const char* expected;
  };
  // The number is one above the highest in use, so scan.raw gives 4 and the gap at 2 stays. Names
  // with a wavelength count separately for each: 797 has a 1 and goes on to 2, while 756 starts at
  // 1. The extension changes from kdz to raw or back.
  const Case cases[] = {
      {"scan_797.kdz", "scan_2_797.raw"}, {"scan_756.kdz", "scan_1_756.raw"},
      {"scan.raw", "scan_4.kdz"},         {"other.raw", "other_1.kdz"},
      {"scan_400.KDZ", "scan_400_1.raw"},  // 400 is no wavelength of the system
  };
  for (const Case& c : cases)
    EXPECT_EQ(NextNumberedOutputName(folder.File(c.input)), folder.File(c.expected)) << c.input;
  // An extension that is neither kdz nor raw gives an empty name.
  EXPECT_EQ(NextNumberedOutputName(folder.File("scan.zvol")), "");
}

}  // namespace

namespace {

// Asks to stop from the very first question, and keeps the last progress told; -1 means that none
// was.
class StoppingReporter : public LoadReporter {
 public:
  void ShowMessage(const std::string&, const std::string&) override {}
  bool StopRequested() override { return true; }
  void Progress(int percent) override { lastPercent = percent; }
  int lastPercent = -1;
};

TEST(KdzCodecStopTest, AStoppedWriteLeavesNoFileAndAStoppedReadFails) {
  ScratchFolder folder;
  std::vector<uint16_t> volume(16 * 8 * 6, 300);
  KdzCodec codec(2);
  codec.InitHeader(0, 16, 8, 6, 1000, 0);
  const KdzHeader header = codec.header();
  StoppingReporter stopping;
  const std::string path = folder.File("v.kdz");
  EXPECT_FALSE(codec.WriteVolume(path, volume.data(), header, stopping));
  EXPECT_FALSE(std::filesystem::exists(path));
  // The workers may finish a slice before the stop is seen, never the whole volume.
  EXPECT_LT(stopping.lastPercent, 100);

  SilentReporter silent;
  // The same codec goes on to write and read after a stop, so a stop must leave nothing behind in
  // it that spoils later calls.
  ASSERT_TRUE(codec.WriteVolume(path, volume.data(), header, silent));
  // Filled with 1 where the volume holds 300, so the last comparison shows that the final read
  // wrote every voxel.
  std::vector<uint16_t> back(volume.size(), 1);
  EXPECT_FALSE(codec.ReadVolume(path, back.data(), 16, 8, 6, false, stopping));
  EXPECT_FALSE(codec.errorText().empty());
  EXPECT_TRUE(codec.ReadVolume(path, back.data(), 16, 8, 6, false, silent));
  EXPECT_EQ(volume, back);
}

}  // namespace
