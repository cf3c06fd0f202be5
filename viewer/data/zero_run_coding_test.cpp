/*
 * Checks the zero-run coder, the label file functions and the .thin marks, from hand-worked codes
 * up to a 5 MiB array cut into pieces. Codes are compared with literal bytes, with a pinned size
 * and hash, and with a plain reference coder; decoding is checked by round trips and by small
 * files written byte for byte. Random inputs come from fixed seeds, so a failure repeats.
 */
#include "viewer/data/zero_run_coding.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <random>

#include "viewer/data/formats_test_support.h"
#include "viewer/data/load_reporter.h"

namespace {

using Bytes = std::vector<uint8_t>;

// `first` must be 0 or 1, since the odd places get 1 - first. Every zero then stands alone and
// costs two bytes, the dearest case.
Bytes Alternating(size_t n, uint8_t first) {
  Bytes v(n);
  for (size_t i = 0; i < n; ++i) v[i] = uint8_t((i % 2 == 0) ? first : 1 - first);
  return v;
}

Bytes RoundTrip(const Bytes& data) {
  const Bytes code = ZeroRunCoding::Encode(data.data(), data.size());
  // Filled with 0xAA, so that a zero which Decode fails to place shows up as a mismatch.
  Bytes back(data.size(), 0xAA);
  ZeroRunCoding::Decode(code.data(), code.size(), back.data(), back.size());
  return back;
}

TEST(ZeroRunCodingTest, CodedForms) {
  struct Case {
    const char* name;
    Bytes data;
    Bytes code;
  };
  // 1000 is 0x3E8, so its count is E8 03 00 00, lowest byte first. 255 is the last count that fits
  // the two-byte form.
  const Case cases[] = {
      {"1000 zeros", Bytes(1000, 0), {0x00, 0x00, 0xE8, 0x03, 0x00, 0x00}},
      {"255 zeros", Bytes(255, 0), {0x00, 0xFF}},
      {"256 zeros", Bytes(256, 0), {0x00, 0x00, 0x00, 0x01, 0x00, 0x00}},
      // Coded as 05 00 02 07 this would be 4 bytes and read back as plain 5, 0, 2, 7.
      {"5 0 0 7", {5, 0, 0, 7}, {0x05, 0x00, 0x01, 0x00, 0x01, 0x07}},
      {"5 0 0 7 0 0 0", {5, 0, 0, 7, 0, 0, 0}, {0x05, 0x00, 0x02, 0x07, 0x00, 0x03}},
      {"no zeros", {1, 2, 3}, {1, 2, 3}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ZeroRunCoding::Encode(c.data.data(), c.data.size()), c.code) << c.name;
    EXPECT_EQ(RoundTrip(c.data), c.data) << c.name;
  }
}

TEST(ZeroRunCodingTest, WorstCaseFitsTheBound) {
  struct Case {
    size_t n;
    uint8_t first;
    size_t codedSize;
  };
  // 1001 bytes starting with 0 hold 501 zeros and 500 ones: 2 * 501 + 500 = 1502, against a bound
  // of 1001 + 500 + 3 = 1504.
  for (const Case& c : {Case{1000, 0, 1500}, Case{1001, 0, 1502}, Case{1000, 1, 1500}}) {
    const Bytes data = Alternating(c.n, c.first);
    const Bytes code = ZeroRunCoding::Encode(data.data(), data.size());
    EXPECT_EQ(code.size(), c.codedSize) << c.n;
    EXPECT_LE(code.size(), ZeroRunCoding::Bound(c.n));
    EXPECT_EQ(RoundTrip(data), data);
  }
}

TEST(ZeroRunCodingTest, CodedSizeNeverEqualsTheArrayLength) {
  // Coded naively these are exactly N bytes and a reader would take them as the plain array.
  const Bytes cases[] = {{0, 0, 5, 5}, {0, 0}, {0, 0, 0, 0, 9, 0, 3}, Bytes(6, 0)};
  // 0 0 5 5 would be 00 02 05 05, four bytes for four, and is written as 00 01 00 01 05 05
  // instead. The third and fourth arrays code to 6 and 2 bytes, shorter than themselves, and need
  // no split.
  for (const Bytes& data : cases) {
    const Bytes code = ZeroRunCoding::Encode(data.data(), data.size());
    EXPECT_NE(code.size(), data.size());
    EXPECT_EQ(RoundTrip(data), data);
  }
}

TEST(ZeroRunCodingTest, RandomLabelsRoundTripThroughTheFile) {
  std::mt19937 random(4);
  Bytes labels(70000);
  // The inner loop advances i; a run of length 0 just draws again. Runs reach 699, so both the
  // short and the long count form occur.
  for (size_t i = 0; i < labels.size();) {
    const size_t run = random() % 700;
    const uint8_t label = (random() % 3 == 0) ? uint8_t(random() % 8 + 1) : 0;
    for (size_t j = 0; j < run && i < labels.size(); ++j, ++i) labels[i] = label;
  }
  ScratchFolder folder;
  RecordingReporter reporter;
  const std::string path = folder.File("d.seg");
  ASSERT_TRUE(WriteLabelFile(path, labels.data(), labels.size(), reporter));
  Bytes back(labels.size(), 0xEE);
  ASSERT_TRUE(ReadLabelFile(path, back.data(), back.size(), reporter));
  EXPECT_EQ(back, labels);
  EXPECT_EQ(reporter.messageCount, 0);
}

// A segment volume as the vessel programs write it: empty slabs above and below, tubes of
// vessel labels (bits 1 and 5) with skeleton marks (bits 2 and 4) along their centres, and
// scattered debris; 96 x 80 x 48 voxels.
Bytes PinnedSegmentVolume() {
  constexpr int w = 96, h = 80, d = 48;
  Bytes v(size_t(w) * h * d, 0);
  // The order and number of draws are part of the pinned size and hash: one draw more, less or
  // moved gives another volume.
  std::mt19937 random(23);
  for (int tube = 0; tube < 14; ++tube) {
    // z0 is 8..39, the drift adds at most 2 and the radius is at most 3, so z stays within 5..44
    // and only y needs a range check below.
    const int y0 = int(random() % h), z0 = 8 + int(random() % (d - 16)), r = 1 + int(random() % 3);
    const uint8_t label = tube % 3 == 0 ? 32 : 2, mark = label == 2 ? 4 : 16;
    // The end is drawn anew at every step, so a tube stops at the first x that reaches its current
    // limit: 77 at the earliest, 95 the last voxel possible.
    for (int x = int(random() % 20); x < w - int(random() % 20); ++x) {
      const int yc = (y0 + x / 7) % h, zc = z0 + (x / 11) % 3;
      for (int dz = -r; dz <= r; ++dz)
        for (int dy = -r; dy <= r; ++dy) {
          const int y = yc + dy, z = zc + dz;
          if (y < 0 || y >= h || dz * dz + dy * dy > r * r) continue;
          v[(size_t(z) * h + y) * w + x] |= label;
        }
      v[(size_t(zc) * h + yc) * w + x] |= mark;
    }
  }
  for (int k = 0; k < 3000; ++k) v[8 * size_t(w) * h + random() % (size_t(w) * h * (d - 16))] = 2;
  return v;
}

// Each step can be undone (xor, then an odd factor modulo 2^64), so changing a single byte always
// changes the hash.
uint64_t Fnv1a(const Bytes& b) {
  uint64_t hash = 1469598103934665603ull;
  for (uint8_t c : b) hash = (hash ^ c) * 1099511628211ull;
  return hash;
}

TEST(ZeroRunCodingTest, PinnedCodeOfASegmentVolume) {
  const Bytes volume = PinnedSegmentVolume();
  const Bytes code = ZeroRunCoding::Encode(volume.data(), volume.size());
  // Taken from the byte-by-byte coder: faster coding must not change one byte.
  EXPECT_EQ(code.size(), 28833u);
  EXPECT_EQ(Fnv1a(code), 6361164181324063069ull);
  EXPECT_EQ(RoundTrip(volume), volume);
}

// Byte by byte, the coder's rule as it stands: every stretch ending at any place in a word.
Bytes ByteByByteCode(const Bytes& d) {
  // Passing d.size() as `split` splits nothing, because i never gets there inside the loop.
  auto code = [&](size_t split) {
    Bytes o;
    size_t firstLong = d.size();
    for (size_t i = 0; i < d.size();) {
      if (d[i] != 0) {
        o.push_back(d[i++]);
        continue;
      }
      size_t j = i;
      while (j < d.size() && d[j] == 0) ++j;
      if (j - i >= 2 && firstLong == d.size()) firstLong = i;
      for (size_t run : i == split ? std::vector<size_t>{j - i - 1, 1} : std::vector<size_t>{j - i}) {
        o.push_back(0);
        if (run < 256) {
          o.push_back(uint8_t(run));
        } else {
          // b = -1 writes the second zero of the long form, then the count follows lowest byte
          // first: 256 gives 00 00 00 01 00 00.
          for (int b = -1; b < 4; ++b) o.push_back(b < 0 ? 0 : uint8_t(run >> (8 * b)));
        }
      }
      i = j;
    }
    return std::make_pair(o, firstLong);
  };
  const auto [plain, firstLong] = code(d.size());
  // A second pass is needed only when the plain code is as long as the array and has a run to
  // split; an array without zeros is its own code.
  return plain.size() == d.size() && firstLong < d.size() ? code(firstLong).first : plain;
}

TEST(ZeroRunCodingTest, EveryStretchEndsWhereTheByteByByteCoderEndsIt) {
  std::mt19937 random(11);
  for (int round = 0; round < 3000; ++round) {
    // Lengths 0..69 cover the empty array, several whole words and every length of tail after
    // them.
    Bytes d(random() % 70);
    const unsigned density = random() % 4;  // 0: mostly zeros .. 3: mostly labels
    for (uint8_t& b : d) b = random() % 4 < density ? uint8_t(1 + random() % 255) : 0;
    if (round % 5 == 0 && d.size() > 20) std::fill(d.begin() + 3, d.end() - 2, 0);  // a long run
    ASSERT_EQ(ZeroRunCoding::Encode(d.data(), d.size()), ByteByByteCode(d)) << round;
  }
}

TEST(ZeroRunCodingTest, CodingInPiecesGivesTheSameCode) {
  constexpr size_t n = 5u << 20;  // large enough to be cut into pieces
  std::mt19937 random(29);
  struct Case {
    const char* name;
    Bytes data;
  };
  std::vector<Case> cases;
  cases.push_back({"zeros", Bytes(n, 0)});
  cases.push_back({"labels", Bytes(n, 7)});
  Bytes sparse(n, 0);
  for (uint8_t& b : sparse) b = random() % 100 < 3 ? uint8_t(2 + random() % 30) : 0;
  cases.push_back({"sparse", sparse});
  Bytes slabs(n, 0);  // zeros across every place a piece could start, labels only at the ends
  slabs[1] = slabs[n - 3] = 9;
  cases.push_back({"slabs", slabs});
  Bytes exact(n);  // 0 0 5 5 codes to 0 2 5 5: exactly n bytes unless one run is split
  for (size_t i = 0; i < n; ++i) exact[i] = i % 4 < 2 ? 0 : 5;
  cases.push_back({"exact length", exact});
  ScratchFolder folder;
  RecordingReporter reporter;
  const std::string path = folder.File("pieces.seg");
  // Five MiB allow at most five pieces, so 8 workers become 5 while 3 stay 3. "zeros" offers no
  // non-zero byte to cut at and remains one piece, "slabs" gets a second piece of only three
  // bytes, and "exact length" is coded whole for its split.
  for (const Case& c : cases) {
    const Bytes whole = ZeroRunCoding::Encode(c.data.data(), n);
    EXPECT_EQ(ZeroRunCoding::Encode(c.data.data(), n, 8), whole) << c.name;
    EXPECT_EQ(ZeroRunCoding::Encode(c.data.data(), n, 3), whole) << c.name;
    // The file written by the pieces side by side holds the same code.
    ASSERT_TRUE(WriteLabelFile(path, c.data.data(), n, reporter, 8)) << c.name;
    std::ifstream in(path, std::ios::binary);
    EXPECT_EQ(Bytes(std::istreambuf_iterator<char>(in), {}), whole) << c.name;
  }
  EXPECT_EQ(reporter.messageCount, 0);
  EXPECT_NE(ZeroRunCoding::Encode(exact.data(), n, 8).size(), n);
  EXPECT_EQ(ZeroRunCoding::Encode(sparse.data(), n, 8), ByteByByteCode(sparse));
}

TEST(ZeroRunCodingTest, PlainAndShortAndLongFiles) {
  ScratchFolder folder;
  SilentReporter quiet;
  const std::string path = folder.File("d.trim");
  struct Case {
    const char* name;
    Bytes file;
    Bytes labels;  // N = 4
  };
  // With N = 4, 0 2 7 places 7 after two zeros and leaves the rest zero. The run of 0xFFFF passes
  // N, so the 5 behind it is never placed. A lone 0 at the end has no count and stops the
  // decoding. None of these counts as a read error.
  const Case cases[] = {
      {"plain: size equals N", {0, 2, 0, 3}, {0, 2, 0, 3}},
      {"coded: one byte less", {0, 2, 7}, {0, 0, 7, 0}},
      {"coded: one byte more", {9, 0, 2, 8, 1}, {9, 0, 0, 8}},
      {"coded beyond N is cut", {0, 0, 0xFF, 0xFF, 0, 0, 5}, {0, 0, 0, 0}},
      {"run cut off by the end", {4, 0}, {4, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    WriteBytes(path, c.file);
    Bytes labels(4, 0xEE);
    EXPECT_TRUE(ReadLabelFile(path, labels.data(), 4, quiet)) << c.name;
    EXPECT_EQ(labels, c.labels) << c.name;
  }
  Bytes untouched(4, 0xEE);
  EXPECT_FALSE(ReadLabelFile(folder.File("none.trim"), untouched.data(), 4, quiet));
  EXPECT_EQ(untouched, Bytes(4, 0xEE));
}

TEST(ZeroRunCodingTest, ThinFileMarksItsVoxelsAndStopsAtN) {
  ScratchFolder folder;
  SilentReporter quiet;
  const std::string path = folder.File("d.thin");
  // One zero, a mark at 1, one zero, a mark at 3: the position is then 4 and decoding stops.
  WriteBytes(path, {0, 1, 1, 0, 1, 1, 0, 5, 1});  // voxels 1 and 3; the item past N is ignored
  const std::vector<uint16_t> voxels = {5, 6, 7, 8};
  std::unique_ptr<uint16_t[]> display;
  EXPECT_TRUE(ApplyThinFile(path, voxels.data(), 4, display, quiet));
  EXPECT_EQ(std::vector<uint16_t>(display.get(), display.get() + 4),
            (std::vector<uint16_t>{5, 30000, 7, 30000}));
  EXPECT_EQ(voxels, (std::vector<uint16_t>{5, 6, 7, 8}));  // the data stay as read
  WriteBytes(path, {});
  EXPECT_FALSE(ApplyThinFile(path, voxels.data(), 4, display, quiet));
}

}  // namespace
