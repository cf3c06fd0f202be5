/*
 * Checks WriteBmp24 by writing small images into a temporary folder and reading the files back as
 * raw bytes. The cases cover the header fields and row order, the row padding, and a path that
 * cannot be opened.
 */
#include "controls/bmp_file.h"
#include "platform/files_testing.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace volmira {
namespace {

namespace fs = std::filesystem;

std::vector<unsigned char> ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}
// Reads four bytes, lowest first. The top byte is made unsigned before its shift, since 200 << 24
// does not fit a signed int.
unsigned U32(const std::vector<unsigned char>& b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<unsigned>(b[at + 3]) << 24;
}

class BmpFile : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = temp_.path();
  }
  // Declared before dir and built with the fixture, so its path exists when SetUp copies it.
  platform::ScopedTempFolder temp_{"bmp"};
  fs::path dir;
};

TEST_F(BmpFile, HeaderAndRowsFollowTheLayout) {
  // 2 x 3 image, top row first; pixel (x, y) = blue 10y+x, green 100+y, red 200+x, fourth 7.
  const int w = 2, h = 3;
  std::vector<unsigned char> px;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) px.insert(px.end(), {static_cast<unsigned char>(10 * y + x),
                                                      static_cast<unsigned char>(100 + y),
                                                      static_cast<unsigned char>(200 + x), 7});
  const fs::path p = dir / "a.bmp";
  ASSERT_TRUE(WriteBmp24(p.string(), w, h, px.data()));
  const auto b = ReadAll(p);
  const unsigned stride = 8;  // (3 x 2 + 3) / 4 x 4
  ASSERT_EQ(b.size(), 54 + stride * h);
  EXPECT_EQ(b[0], 'B');
  EXPECT_EQ(b[1], 'M');
  EXPECT_EQ(U32(b, 2), 54 + stride * h);
  EXPECT_EQ(U32(b, 6), 0u);
  EXPECT_EQ(U32(b, 10), 54u);
  EXPECT_EQ(U32(b, 14), 40u);
  EXPECT_EQ(U32(b, 18), 2u);
  EXPECT_EQ(U32(b, 22), 3u);
  EXPECT_EQ(b[26] | b[27] << 8, 1);
  EXPECT_EQ(b[28] | b[29] << 8, 24);
  EXPECT_EQ(U32(b, 30), 0u);
  EXPECT_EQ(U32(b, 34), stride * h);
  // The resolution and palette counts stay zero.
  for (size_t i = 38; i < 54; ++i) EXPECT_EQ(b[i], 0) << i;
  // The file's first row is the image's bottom row (y = 2); padding is zero.
  const std::vector<unsigned char> firstRow = {20, 102, 200, 21, 102, 201, 0, 0};
  EXPECT_EQ(std::vector<unsigned char>(b.begin() + 54, b.begin() + 62), firstRow);
  EXPECT_EQ(b[54 + 2 * stride], 0);  // top row, blue of (0, 0)
  // Offset 4 in a row is the second pixel's green: three bytes for pixel 0, then blue, then green,
  // here 100 + 0.
  EXPECT_EQ(b[54 + 2 * stride + 4], 100);
}

TEST_F(BmpFile, OnePixelWideRowsArePadded) {
  std::vector<unsigned char> px(4 * 5, 9);
  const fs::path p = dir / "w1.bmp";
  ASSERT_TRUE(WriteBmp24(p.string(), 1, 5, px.data()));
  // One pixel is 3 bytes, padded to 4, so five rows take 20 bytes after the header.
  EXPECT_EQ(fs::file_size(p), 54u + 4 * 5);
}

TEST_F(BmpFile, UncreatableFileFailsAndLeavesNothing) {
  std::vector<unsigned char> px(4, 0);
  EXPECT_FALSE(WriteBmp24((dir / "missing" / "a.bmp").string(), 1, 1, px.data()));
  // The failed call must create neither the missing folder nor a leftover file beside it.
  EXPECT_TRUE(fs::is_empty(dir));
}

}  // namespace
}  // namespace volmira
