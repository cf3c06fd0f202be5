// The slice-at-a-time kdz writer: slices appended in order decode to what was written, and a
// file that is not finished (too few slices, abandoned) never takes the place of the old one.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/files_testing.h"
#include "viewer/data/kdz_codec.h"
#include "viewer/data/load_reporter.h"

namespace {

namespace fs = std::filesystem;

TEST(KdzSliceWriter, WritesSlicesInOrderAndLeavesNothingUnfinished) {
  const platform::ScopedTempFolder temp("kdz_slices");
  const fs::path folder = temp.path();
  const std::string path = (folder / "out.kdz").string();
  constexpr uint16_t kX = 7, kY = 5, kZ = 3;
  std::vector<uint16_t> volume(kX * kY * kZ);
  for (size_t i = 0; i < volume.size(); ++i) volume[i] = uint16_t(i % 9 == 0 ? 0 : i * 397);

  KdzCodec writer;
  ASSERT_TRUE(writer.CreateForSlices(path, 0, kX, kY, kZ, 1000));
  for (int z = 0; z < kZ; ++z) ASSERT_TRUE(writer.EncodeSliceInPlace(&volume[z * kX * kY]));
  ASSERT_TRUE(writer.FinishSlices());
  std::vector<uint16_t> back(volume.size());
  SilentReporter silent;
  KdzCodec reader;
  ASSERT_TRUE(reader.ReadVolume(path, back.data(), kX, kY, kZ, false, silent));
  EXPECT_EQ(back, volume);
  EXPECT_EQ(reader.header().scale, 1000);
  EXPECT_EQ(reader.header().offset, 0);
  const auto size = fs::file_size(path);

  // Two slices of three: refused, the earlier file stays; abandoned: the same.
  ASSERT_TRUE(writer.CreateForSlices(path, 0, kX, kY, kZ, 1000));
  ASSERT_TRUE(writer.EncodeSliceInPlace(volume.data()));
  ASSERT_TRUE(writer.EncodeSliceInPlace(volume.data()));
  EXPECT_FALSE(writer.FinishSlices());
  ASSERT_TRUE(writer.CreateForSlices(path, 0, kX, kY, kZ, 1000));
  writer.AbandonSlices();
  EXPECT_EQ(fs::file_size(path), size);
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), {}), 1);
  EXPECT_FALSE(writer.CreateForSlices(path, 0, kX, kY, 0, 1000));
  fs::remove_all(folder);
}

}  // namespace
