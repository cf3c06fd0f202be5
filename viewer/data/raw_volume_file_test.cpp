// The plug-ins' volume reader: raw and kdz slice by slice and whole, and the refusal of files
// that hold fewer voxels than their header says.
#include "viewer/data/raw_volume_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>

#include <cstring>
#include <vector>

#include "viewer/data/formats_test_support.h"
#include "viewer/data/load_reporter.h"

namespace {

// 7 and 5000 share no factor, so the first 5000 values all differ and a misplaced voxel or slice
// in these small volumes shows up in a comparison.
std::vector<uint16_t> Ramp(size_t count) {
  std::vector<uint16_t> v(count);
  for (size_t i = 0; i < count; ++i) v[i] = uint16_t(i * 7 % 5000);
  return v;
}

// dropBytes shortens the file from its end; 2 takes away exactly one voxel.
void WriteRaw(const std::string& path, const std::vector<uint16_t>& v, size_t dropBytes = 0) {
  std::vector<uint8_t> bytes(v.size() * 2);
  std::memcpy(bytes.data(), v.data(), bytes.size());
  bytes.resize(bytes.size() - dropBytes);
  WriteBytes(path, bytes);
}

// The upper-case extension also checks that the choice of the codec ignores case. Both files hold
// the same voxels, so one loop can hold both paths to the same results.
TEST(RawVolumeFile, ReadsRawAndKdzSliceBySliceAndWhole) {
  ScratchFolder folder;
  const uint32_t x = 6, y = 5, z = 4;
  const std::vector<uint16_t> volume = Ramp(x * y * z);
  WriteRaw(folder.File("v.raw"), volume);
  KdzCodec writer;
  SilentReporter silent;
  ASSERT_TRUE(writer.WriteVolume(folder.File("v.KDZ"), volume.data(), 0, x, y, z, 1000, 0, silent));

  for (const char* name : {"v.raw", "v.KDZ"}) {
    RecordingReporter reporter;
    RawVolumeFile file;
    ASSERT_TRUE(file.Open(folder.File(name), x, y, z, reporter)) << name;
    std::vector<uint16_t> got(volume.size());
    // Each slice lands behind the one before it, so the comparison below also proves their order.
    for (uint32_t k = 0; k < z; ++k) ASSERT_TRUE(file.ReadSlice(got.data() + k * x * y, reporter));
    EXPECT_FALSE(file.ReadSlice(got.data(), reporter));  // after the last slice
    EXPECT_EQ(got, volume) << name;
    std::vector<uint16_t> whole(volume.size());
    // The 3 workers matter only to the kdz file; the raw path does not use them.
    EXPECT_TRUE(RawVolumeFile::ReadVolume(folder.File(name), whole.data(), x, y, z, reporter, 3));
    EXPECT_EQ(whole, volume) << name;
    // This also covers the extra read above: running past the last slice must stay silent.
    EXPECT_EQ(reporter.messageCount, 0) << name;
  }
  RecordingReporter reporter;
  RawVolumeFile kdz;
  ASSERT_TRUE(kdz.Open(folder.File("v.KDZ"), 0, 0, 0, reporter));  // dimensions from the file
  EXPECT_EQ(kdz.x() * kdz.y() * kdz.z(), x * y * z);
}

// Size mismatches in both directions, a zero dimension and an absent file must each be refused
// with a single message, by Open as well as by the static whole read.
TEST(RawVolumeFile, RefusesFilesThatDoNotHoldTheirVolume) {
  ScratchFolder folder;
  const uint32_t x = 6, y = 5, z = 4;
  const std::vector<uint16_t> volume = Ramp(x * y * z);
  // 119 voxels make 238 bytes where the header asks for 240; the long file below has 121 voxels
  // and 242 bytes.
  WriteRaw(folder.File("short.raw"), volume, 2);
  WriteRaw(folder.File("long.raw"), Ramp(x * y * z + 1));
  struct Case {
    std::string path;
    uint32_t z;
    const char* english;
  } cases[] = {
      {folder.File("short.raw"), z, "does not match"},
      {folder.File("long.raw"), z, "does not match"},
      {folder.File("short.raw"), 0, "does not match"},
      {folder.File("none.raw"), z, "File open error"},
  };
  // A depth of 0 gives an expected size of 0, which Open refuses as a mismatch whatever the file's
  // length.
  for (const Case& c : cases) {
    RecordingReporter reporter;
    RawVolumeFile file;
    EXPECT_FALSE(file.Open(c.path, x, y, c.z, reporter)) << c.path;
    EXPECT_EQ(reporter.messageCount, 1) << c.path;
    EXPECT_NE(reporter.lastEnglish.find(c.english), std::string::npos) << reporter.lastEnglish;
    std::vector<uint16_t> whole(volume.size(), 9);
    EXPECT_FALSE(RawVolumeFile::ReadVolume(c.path, whole.data(), x, y, c.z, reporter)) << c.path;
  }

  // A kdz file whose last slice is cut off: the slice is refused, not zero-filled.
  KdzCodec writer;
  SilentReporter silent;
  ASSERT_TRUE(writer.WriteVolume(folder.File("cut.kdz"), volume.data(), 0, x, y, z, 1000, 0, silent));
  std::vector<uint8_t> bytes = ReadBytes(folder.File("cut.kdz"));
  bytes.resize(bytes.size() - 3);
  WriteBytes(folder.File("cut.kdz"), bytes);
  RecordingReporter reporter;
  RawVolumeFile cut;
  // The damage may be noticed on opening or only when a slice is read, and the test accepts
  // either. The loop stops at the first refused slice, so the single message expected at the end
  // holds for both.
  if (cut.Open(folder.File("cut.kdz"), x, y, z, reporter)) {
    std::vector<uint16_t> slice(x * y);
    bool all = true;
    for (uint32_t k = 0; k < z && all; ++k) all = cut.ReadSlice(slice.data(), reporter);
    EXPECT_FALSE(all);
  }
  EXPECT_EQ(reporter.messageCount, 1);
}

// (2^32 - 1)^2 is 2^64 - 2^33 + 1; times 2^31 bytes, everything but 2^31 is a multiple of 2^64 and
// drops out. A plain 64-bit product would therefore equal the size of this file.
TEST(RawVolumeFile, SizesWhoseProductWrapsMatchNoFile) {
  // (2^32 - 1)^2 * 2^30 voxels of two bytes wrap to 2 GiB in 64 bits: beside a sparse file of
  // exactly that size the header must still not match.
  ScratchFolder folder;
  const std::string path = folder.File("wrap.raw");
  {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    // Extending the empty file sets its length without writing 2 GiB of data. The cast comes
    // before the shift because 1 << 31 does not fit a 32-bit signed int.
    ASSERT_EQ(::ftruncate(::fileno(f), off_t(1) << 31), 0);
    std::fclose(f);
  }
  RecordingReporter reporter;
  RawVolumeFile file;
  EXPECT_FALSE(file.Open(path, 4294967295u, 4294967295u, 1073741824u, reporter));
  EXPECT_NE(reporter.lastEnglish.find("does not match"), std::string::npos) << reporter.lastEnglish;
  // One voxel is room enough, because the refusal has to come before anything is written to the
  // destination.
  uint16_t one = 0;
  EXPECT_FALSE(RawVolumeFile::ReadVolume(path, &one, 4294967295u, 4294967295u, 1073741824u, reporter));
}

// The table mixes matching files with headers that are far too large, have a zero dimension or
// wrap in 64 bits. The 10-byte v.dcm is refused for its size, not its extension, as the matching
// v.dat shows.
TEST(RawVolumeFile, HoldsTheVolumeOfItsHeaderOrSaysWhy) {
  // What the plug-ins ask before they size a mask by a header.
  ScratchFolder folder;
  const std::vector<uint16_t> volume = Ramp(6 * 5 * 4);
  WriteRaw(folder.File("v.raw"), volume);
  KdzCodec writer;
  SilentReporter silent;
  ASSERT_TRUE(writer.WriteVolume(folder.File("v.kdz"), volume.data(), 0, 6, 5, 4, 1000, 0, silent));
  WriteBytes(folder.File("v.dcm"), std::vector<uint8_t>(10, 0));
  WriteRaw(folder.File("v.dat"), volume);
  const struct {
    const char* name;
    uint32_t x, y, z;
    bool holds;
  } cases[] = {
      {"v.raw", 6, 5, 4, true},         {"v.kdz", 6, 5, 4, true},
      {"v.raw", 100000, 100000, 1000, false}, {"v.kdz", 65535, 65535, 65535, false},
      {"v.raw", 6, 5, 0, false},        {"v.raw", 4294967295u, 4294967295u, 1073741824u, false},
      // Any other name is read as raw.
      {"v.dat", 6, 5, 4, true},         {"v.dcm", 100000, 100000, 1000, false},
  };
  for (const auto& c : cases) {
    RecordingReporter reporter;
    EXPECT_EQ(RawVolumeFile::HoldsVolume(folder.File(c.name), c.x, c.y, c.z, reporter), c.holds)
        << c.name << " " << c.x << " " << c.y << " " << c.z;
    // A refusal must give exactly one message, whether it comes from the zero count check or from
    // Open, and a match must give none.
    EXPECT_EQ(reporter.messageCount, c.holds ? 0 : 1) << c.name << " " << c.x;
  }
}

}  // namespace
