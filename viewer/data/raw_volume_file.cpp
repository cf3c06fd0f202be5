/*
 * Reads a volume either through the codec or from a plain stream, the choice being made from the
 * path's extension when it is opened. For a raw file the size check in Open comes before any voxel
 * is read, and the later reads rely on the dimensions it stored. Sequential slices share the
 * stream's position and a slice counter, while row reads compute their own offset and touch
 * neither. A failed read closes the file, but its error text stays available.
 */
#include "viewer/data/raw_volume_file.h"

#include <cstdio>

#include "platform/files.h"

#include "controls/paths.h"
#include "controls/text_format.h"
#include "controls/volume_count.h"
#include "platform/files.h"
#include "viewer/data/format_io.h"
#include "viewer/data/load_reporter.h"

namespace {

bool IsKdzPath(const std::string& path) { return volmira::GetPathExtLower(path) == "kdz"; }

}  // namespace

RawVolumeFile::RawVolumeFile(int kdzWorkers) : codec_(kdzWorkers) {}

RawVolumeFile::~RawVolumeFile() { Close(); }

// Close leaves error_ alone, so the text can still be fetched after the failure. The constant
// false lets callers fail in one return statement.
bool RawVolumeFile::Fail(const std::string& japanese, const std::string& english,
                         LoadReporter& reporter) {
  error_ = english;
  reporter.ShowMessage(japanese, english);
  Close();
  return false;
}

bool RawVolumeFile::Open(const std::string& path, uint32_t x, uint32_t y, uint32_t z,
                         LoadReporter& reporter) {
  // This must come before kdz_ changes, because Close uses the old value to decide whether the
  // codec has to be closed.
  Close();
  error_.clear();
  path_ = path;
  slice_ = 0;
  kdz_ = IsKdzPath(path);
  if (kdz_) {
    // The codec shows its own collected texts.
    if (!codec_.Open(path, x, y, z, reporter)) {
      // Fail is not used here, as it would show the message a second time.
      error_ = codec_.errorText();
      return false;
    }
    // Taken from the file's header, so a caller that passed zeros learns the real dimensions.
    x_ = codec_.header().x;
    y_ = codec_.header().y;
    z_ = codec_.header().z;
    return true;
  }
  x_ = x;
  y_ = y;
  z_ = z;
  const int64_t size = format_io::FileSize(path);
  if (size < 0 || !(raw_ = platform::OpenRegularStream(path)))
    return Fail("File open error\n" + path, "File open error\n" + path, reporter);
  // 0 for sizes whose product passes any volume's: no file matches them.
  const uint64_t expected = 2 * volmira::VolumeVoxelCount(x, y, z);
  // The size is known not to be negative here, so the cast keeps its value. A 6 x 5 x 4 volume
  // needs exactly 240 bytes.
  if (expected == 0 || uint64_t(size) != expected)
    return Fail(volmira::FormatText("データファイルのサイズ (%lld) がヘッダの %u × %u × %u と一致しません.\n%s",
                                    (long long)size, x, y, z, path.c_str()),
                volmira::FormatText("The data file's size (%lld bytes) does not match its header's %u x %u x %u.\n%s",
                                    (long long)size, x, y, z, path.c_str()),
                reporter);
  return true;
}

bool RawVolumeFile::ReadSlice(uint16_t* destination, LoadReporter& reporter) {
  if (kdz_) {
    if (codec_.currentSlice() >= codec_.header().z) return false;
    if (!codec_.ReadSlice(destination, reporter)) {
      error_ = codec_.errorText();
      return Fail(error_, error_, reporter);
    }
    slice_ = codec_.currentSlice();
    return true;
  }
  if (!raw_ || slice_ >= z_) return false;
  const size_t count = size_t(x_) * y_;
  // The bytes go into the 16-bit values as they are, so the host must share the file's
  // little-endian order.
  if (std::fread(destination, 2, count, raw_) != count) return ShowReadFailure(reporter);
  ++slice_;
  reporter.PumpIfDue();
  return true;
}

bool RawVolumeFile::ReadRows(uint32_t z, uint32_t y0, uint32_t y1, uint16_t* destination) const {
  if (kdz_ || !raw_ || z >= z_ || y0 > y1 || y1 > y_) return false;
  const uint64_t bytes = uint64_t(y1 - y0) * x_ * 2;
  // Widening z first keeps the whole product in 64 bits. For 6 x 5 slices, rows 1 to 3 of slice 2
  // start at byte (2 * 5 + 1) * 6 * 2 = 132 and take 24 bytes.
  return platform::ReadFileAt(::fileno(raw_), (uint64_t(z) * y_ + y0) * x_ * 2, destination, bytes) == bytes;
}

bool RawVolumeFile::ShowReadFailure(LoadReporter& reporter) {
  return Fail("データファイルの読み込みに失敗しました.\n" + path_, "The data file could not be read.\n" + path_,
              reporter);
}

// May be called repeatedly, since raw_ is cleared. kdz_ and the dimensions keep their values.
void RawVolumeFile::Close() {
  if (raw_) std::fclose(raw_);
  raw_ = nullptr;
  if (kdz_) codec_.Close();
}

bool RawVolumeFile::HoldsVolume(const std::string& path, uint32_t x, uint32_t y, uint32_t z,
                                LoadReporter& reporter) {
  // A file of any other name is read as raw, so it is asked the raw's question.
  if (volmira::VolumeVoxelCount(x, y, z) == 0) {
    reporter.ShowMessage(volmira::FormatText("ヘッダのサイズ %u × %u × %u のボリュームはありません.\n%s", x, y, z, path.c_str()),
                         volmira::FormatText("No volume has its header's size %u x %u x %u.\n%s", x, y, z, path.c_str()));
    return false;
  }
  // A zero size had to be refused before this, because Open takes zeros for a kdz file as a
  // request for the file's own dimensions.
  RawVolumeFile file;
  return file.Open(path, x, y, z, reporter);
}

bool RawVolumeFile::ReadVolume(const std::string& path, uint16_t* destination, uint32_t x,
                               uint32_t y, uint32_t z, LoadReporter& reporter, int kdzWorkers) {
  if (IsKdzPath(path)) {
    KdzCodec codec(kdzWorkers);
    return codec.ReadVolume(path, destination, x, y, z, true, reporter);
  }
  RawVolumeFile file;
  if (!file.Open(path, x, y, z, reporter)) return false;
  file.Close();  // the size is right: read it whole, in chunks
  if (format_io::ReadFileInto(path, destination, 2 * volmira::VolumeVoxelCount(x, y, z), &reporter)) return true;
  reporter.ShowMessage("データファイルの読み込みに失敗しました.\n" + path,
                       "The data file could not be read.\n" + path);
  return false;
}
