/*
 * Checks the file transfers against real files in a temporary folder, with a counting pump in
 * place of the usual one. The fixture installs that pump and zeroes the counter before each test,
 * then puts the previous pump back, so that no test leaves its own behind. One test covers
 * chunking with a large file, the other short, empty and missing files.
 */
#include "controls/file_io.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include <gtest/gtest.h>

#include "platform/files_testing.h"

namespace fs = std::filesystem;

namespace volmira {
namespace {

int pumps = 0;
void CountingPump() { ++pumps; }

class FileIo : public ::testing::Test {
 protected:
  // Declared before root_, which is initialised from its path.
  platform::ScopedTempFolder temp_{"fileio"};
  const std::string root_ = temp_.path();
  void SetUp() override {
    previous_ = SetChunkPump(&CountingPump);
    pumps = 0;
  }
  void TearDown() override {
    SetChunkPump(previous_);
  }
  ChunkPump previous_ = nullptr;
};

TEST_F(FileIo, LargeTransfersGoInChunksWithAPumpBetween) {
  const uint64_t count = 150000000;  // 64 MiB, 64 MiB and the rest
  std::unique_ptr<uint8_t[]> data(new uint8_t[count]);
  for (uint64_t i = 0; i < count; i += 4096) data[i] = static_cast<uint8_t>(i / 4096 * 7);
  data[count - 1] = 0xA5;
  const std::string path = root_ + "/big.raw";
  ASSERT_TRUE(WriteWholeFile(path, data.get(), count));
  EXPECT_EQ(pumps, 2);
  EXPECT_EQ(QueryFileSize(path), static_cast<int64_t>(count));

  pumps = 0;
  std::unique_ptr<uint8_t[]> read;
  ASSERT_EQ(ReadWholeFile(path, read), static_cast<int32_t>(count));
  EXPECT_EQ(pumps, 2);
  EXPECT_EQ(std::memcmp(read.get(), data.get(), count), 0);
  data.reset();

  pumps = 0;
  // Cleared so that the checks below cannot pass on bytes left by ReadWholeFile.
  std::memset(read.get(), 0, count);
  ASSERT_EQ(ReadFileInto(path, read.get(), count), count);
  EXPECT_EQ(pumps, 2);
  // The first byte of the third chunk, at offset 134,217,728.
  EXPECT_EQ(read[kFileChunkBytes * 2], static_cast<uint8_t>(kFileChunkBytes * 2 / 4096 * 7));
  EXPECT_EQ(read[count - 1], 0xA5);
  std::remove(path.c_str());
}

TEST_F(FileIo, ShortAndMissingFiles) {
  const std::string path = root_ + "/short";
  ASSERT_TRUE(WriteWholeFile(path, "abc", 3));
  EXPECT_EQ(pumps, 0);  // one chunk: no pump
  char buffer[8];
  std::memset(buffer, 'z', sizeof buffer);
  EXPECT_EQ(ReadFileInto(path, buffer, 8), 3u);  // the caller sees the short file
  // The five bytes past the file's end keep their fill.
  EXPECT_EQ(std::string(buffer, 8), "abczzzzz");
  EXPECT_EQ(ReadFileInto(root_ + "/none", buffer, 8), 0u);

  std::unique_ptr<uint8_t[]> whole;
  EXPECT_EQ(ReadWholeFile(root_ + "/none", whole), 0);
  EXPECT_FALSE(whole);
  ASSERT_EQ(ReadWholeFile(path, whole), 3);
  // Any buffer that is set, even of one byte, makes ReadWholeFile refuse.
  std::unique_ptr<uint8_t[]> again(new uint8_t[1]);
  EXPECT_EQ(ReadWholeFile(path, again), 0);  // the buffer must be empty on entry
  // With a count of 0 no chunk runs, so the null pointer is not read.
  ASSERT_TRUE(WriteWholeFile(path, nullptr, 0));
  EXPECT_EQ(QueryFileSize(path), 0);
  std::unique_ptr<uint8_t[]> empty;
  EXPECT_EQ(ReadWholeFile(path, empty), 0);
  EXPECT_EQ(QueryFileSize(root_), 0);
  EXPECT_EQ(QueryFileSize(root_ + "/none"), -1);
  EXPECT_FALSE(WriteWholeFile(root_ + "/no/such/folder/x", "a", 1));
}

}  // namespace
}  // namespace volmira
