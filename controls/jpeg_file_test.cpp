/*
 * Checks the JPEG functions by writing files into a temporary folder and reading them back, and
 * once by letting Qt decode the result. JPEG is lossy, so colours are compared within a tolerance,
 * while sizes, comments and derived bytes must match exactly. The later tests cover limits and
 * failures: small buffers, long comments, damaged files, and a failed write over an existing file.
 */
#include "controls/jpeg_file.h"
#include "platform/files_testing.h"

#include <QColor>
#include <QImage>
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace volmira {
namespace {

namespace fs = std::filesystem;

class JpegFile : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = temp_.path();
  }
  std::string Path(const char* name) const { return (dir / name).string(); }

  // A smooth colour gradient, 4 bytes a pixel.
  static std::vector<std::uint8_t> Gradient(int w, int h) {
    // The first byte grows with x, the second with y and the third stays at 128. With w = 40 the
    // last column gets 39 * 255 / 40 = 248. A smooth image keeps the compression error small.
    std::vector<std::uint8_t> px;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        px.insert(px.end(), {static_cast<std::uint8_t>(x * 255 / w), static_cast<std::uint8_t>(y * 255 / h),
                             128, 0});
    return px;
  }
  platform::ScopedTempFolder temp_{"jpeg"};
  fs::path dir;
};

TEST_F(JpegFile, ColourRoundTripKeepsSizeCommentAndPixels) {
  const int w = 40, h = 24;
  const auto px = Gradient(w, h);
  ASSERT_EQ(WriteJpegFile(Path("a.jpg"), w, h, px.data(), 95, "vessel 756nm"), 1);
  int rw = 0, rh = 0;
  // Filled beforehand, so a header read that copied nothing would show up in the comparison.
  char comment[80] = "unchanged";
  EXPECT_EQ(ReadJpegHeader(Path("a.jpg"), &rw, &rh, comment, sizeof comment), 3);
  EXPECT_EQ(rw, w);
  EXPECT_EQ(rh, h);
  EXPECT_STREQ(comment, "vessel 756nm");

  std::vector<std::uint8_t> back(static_cast<size_t>(w) * h * 4);
  ASSERT_EQ(ReadJpegFile(Path("a.jpg"), back.data(), back.size(), true, 1), 1);
  // Tracks the largest difference over the three colour bytes. The fourth is left out, since the
  // writer ignores it and the reader fills it with the average.
  int worst = 0;
  for (size_t i = 0; i < back.size(); i += 4) {
    for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(back[i + c] - px[i + c]));
    // Exact despite the lossy format, because the reader computes the average from the same
    // decoded values it stores.
    EXPECT_EQ(back[i + 3], (back[i] + back[i + 1] + back[i + 2]) / 3);
  }
  EXPECT_LE(worst, 12);
}

// Buffers are blue-low (0x00RRGGBB words): another decoder must see red as red.
TEST_F(JpegFile, BlueLowPixelsAreTheFilesRedGreenBlue) {
  const int w = 16, h = 16;
  std::vector<std::uint8_t> px;
  for (int i = 0; i < w * h; ++i) px.insert(px.end(), {0, 0, 255, 0});  // pure red
  ASSERT_EQ(SaveJpegFile(Path("red.jpg"), w, h, px.data(), ""), 1);
  // A round trip through this module alone could not catch swapped red and blue, as a swap in both
  // writer and reader would cancel out. An independent decoder reveals it.
  const QImage seen(QString::fromStdString(Path("red.jpg")));
  ASSERT_FALSE(seen.isNull());
  const QColor c = seen.pixelColor(w / 2, h / 2);
  EXPECT_GE(c.red(), 240);
  EXPECT_LE(c.blue(), 15);

  std::vector<std::uint8_t> back(static_cast<size_t>(w) * h * 4);
  ASSERT_EQ(ReadJpegFile(Path("red.jpg"), back.data(), back.size(), true, 1), 1);
  EXPECT_GE(back[2], 240);  // red comes back in byte 2
  EXPECT_LE(back[0], 15);
}

TEST_F(JpegFile, GreyWritesOneComponentAndReadsEqualBytes) {
  const int w = 16, h = 16;
  std::vector<std::uint8_t> grey(static_cast<size_t>(w) * h);
  // 16 x 16 pixels make 256 values, so each grey level from 0 to 255 occurs once and nothing
  // wraps.
  for (size_t i = 0; i < grey.size(); ++i) grey[i] = static_cast<std::uint8_t>(i);
  // Negative q means grey, here at quality 90, and the null comment writes no marker.
  ASSERT_EQ(WriteJpegFile(Path("g.jpg"), w, h, grey.data(), -90, nullptr), 1);
  int rw = 0, rh = 0;
  char comment[8] = "keep";
  EXPECT_EQ(ReadJpegHeader(Path("g.jpg"), &rw, &rh, comment, sizeof comment), 1);
  EXPECT_STREQ(comment, "keep");  // no comment marker: buffer untouched
  std::vector<std::uint8_t> back(static_cast<size_t>(w) * h * 4);
  ASSERT_EQ(ReadJpegFile(Path("g.jpg"), back.data(), back.size(), true, 1), 1);
  // For a grey file the one sample is repeated over all four bytes of the pixel.
  for (size_t i = 0; i < back.size(); i += 4) {
    EXPECT_EQ(back[i], back[i + 1]);
    EXPECT_EQ(back[i], back[i + 3]);
  }
}

TEST_F(JpegFile, ScaledReadAndBufferCapacity) {
  const int w = 64, h = 32;
  const auto px = Gradient(w, h);
  ASSERT_EQ(SaveJpegFile(Path("s.jpg"), w, h, px.data(), "c"), 1);
  // Exactly large enough: at scale 4 the 64 x 32 image is 16 x 8, which is 128 bytes at one byte a
  // pixel.
  std::vector<std::uint8_t> quarter(static_cast<size_t>(w / 4) * (h / 4), 0xEE);
  EXPECT_EQ(ReadJpegFile(Path("s.jpg"), quarter.data(), quarter.size(), false, 4), 1);
  // A buffer too small for the image is refused and left untouched.
  std::vector<std::uint8_t> tooSmall(static_cast<size_t>(w) * h * 4 - 1, 0xEE);
  // The full image needs 64 * 32 * 4 = 8192 bytes, and the buffer has 8191.
  EXPECT_EQ(ReadJpegFile(Path("s.jpg"), tooSmall.data(), tooSmall.size(), true, 1), 0);
  // Still the fill value, because the size is checked before the first row is decoded.
  EXPECT_EQ(tooSmall[0], 0xEE);
}

TEST_F(JpegFile, LongCommentIsCutTo60BytesAndToTheBuffer) {
  const std::string longComment(100, 'k');
  const auto px = Gradient(8, 8);
  ASSERT_EQ(SaveJpegFile(Path("c.jpg"), 8, 8, px.data(), longComment), 1);
  char comment[128];
  // The whole 100-byte comment is in the file; the cut to 60 happens on reading. Width and height
  // may be null when not wanted.
  ASSERT_EQ(ReadJpegHeader(Path("c.jpg"), nullptr, nullptr, comment, sizeof comment), 3);
  EXPECT_EQ(std::string(comment), std::string(60, 'k'));
  char small[10];
  // Here the buffer is the tighter limit: 10 bytes hold 9 characters and the terminating zero.
  ASSERT_EQ(ReadJpegHeader(Path("c.jpg"), nullptr, nullptr, small, sizeof small), 3);
  EXPECT_EQ(std::string(small), std::string(9, 'k'));
}

TEST_F(JpegFile, DamagedAndTruncatedFilesGiveErrorsNotExits) {
  const int w = 32, h = 32;
  const auto px = Gradient(w, h);
  ASSERT_EQ(WriteJpegFile(Path("ok.jpg"), w, h, px.data(), 90, "x"), 1);
  std::ifstream in(Path("ok.jpg"), std::ios::binary);
  std::vector<char> bytes{std::istreambuf_iterator<char>(in), {}};

  // Keeping the two opening bytes makes the file start like a JPEG, so the failure comes from what
  // follows them.
  std::vector<char> garbage(bytes.begin(), bytes.begin() + 2);  // SOI, then rubbish
  garbage.insert(garbage.end(), 200, '\x55');
  std::vector<char> truncated(bytes.begin(), bytes.begin() + static_cast<long>(bytes.size() / 2));
  const struct {
    const char* name;
    const std::vector<char>* data;
  } files[] = {{"garbage.jpg", &garbage}, {"truncated.jpg", &truncated}};
  std::vector<std::uint8_t> buffer(static_cast<size_t>(w) * h * 4);
  for (const auto& f : files) {
    // The temporary stream closes at the end of this statement, so the whole file is on disk
    // before it is read.
    std::ofstream(Path(f.name), std::ios::binary).write(f.data->data(), static_cast<long>(f.data->size()));
    EXPECT_EQ(ReadJpegFile(Path(f.name), buffer.data(), buffer.size(), true, 1), 0) << f.name;
    EXPECT_FALSE(JpegErrorText().empty()) << f.name;
  }
  // A value no image can have, which shows that failed header reads do not touch the caller's
  // width.
  int rw = -1;
  EXPECT_EQ(ReadJpegHeader(Path("garbage.jpg"), &rw, nullptr, nullptr, 0), 0);
  EXPECT_EQ(rw, -1);
  EXPECT_EQ(ReadJpegHeader(Path("none.jpg"), &rw, nullptr, nullptr, 0), 0);
  EXPECT_EQ(ReadJpegFile(Path("none.jpg"), buffer.data(), buffer.size(), true, 1), 0);
}

TEST_F(JpegFile, FailedWriteLeavesTheOldFileAndNoTemporary) {
  const auto px = Gradient(8, 8);
  ASSERT_EQ(WriteJpegFile(Path("keep.jpg"), 8, 8, px.data(), 90, nullptr), 1);
  // The size of the good file, to be compared after the failed write over it.
  const auto before = fs::file_size(Path("keep.jpg"));
  // A width beyond the library's limit makes the library fail inside the write.
  EXPECT_EQ(WriteJpegFile(Path("keep.jpg"), 70000, 1, px.data(), 90, nullptr), 0);
  EXPECT_FALSE(JpegErrorText().empty());
  EXPECT_EQ(fs::file_size(Path("keep.jpg")), before);
  // Only keep.jpg may be in the folder; a temporary file left behind would make the count 2.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
  // The parent folder does not exist, so this fails when the file is opened, before any encoding.
  EXPECT_EQ(WriteJpegFile(Path("nodir/x.jpg"), 8, 8, px.data(), 90, nullptr), 0);
}

}  // namespace
}  // namespace volmira
