#pragma once
// A volume file read as the plug-ins read their data set: a raw file (width × height × depth
// 16-bit little-endian voxels, x fastest, no header) or a kdz file, slice after slice or whole.
// A raw file must hold exactly the voxels its header names, and every read must deliver the
// whole slice: a short file or a failed read is refused with a message, never handed on as a
// volume with a zero tail.

#include <cstdint>
#include <cstdio>
#include <string>

#include "viewer/data/kdz_codec.h"

class LoadReporter;

class RawVolumeFile {
 public:
  explicit RawVolumeFile(int kdzWorkers = 1);
  ~RawVolumeFile();
  RawVolumeFile(const RawVolumeFile&) = delete;
  RawVolumeFile& operator=(const RawVolumeFile&) = delete;

  // Opens `path` (".kdz" in any case: the codec; anything else: raw) for x*y*z voxels. For a
  // kdz file x*y*z 0 takes the file's dimensions. Failures are shown through the reporter.
  bool Open(const std::string& path, uint32_t x, uint32_t y, uint32_t z, LoadReporter& reporter);
  // The next slice into x*y values; false (shown) when it cannot be read whole, false (not
  // shown) after the last slice.
  bool ReadSlice(uint16_t* destination, LoadReporter& reporter);
  // Rows [y0, y1) of slice z of a raw file into `destination` by a positional read, which
  // leaves the file's position as it is: safe from several threads at once. False, nothing
  // shown, for a kdz file or rows that cannot be read whole; ShowReadFailure then says so.
  bool ReadRows(uint32_t z, uint32_t y0, uint32_t y1, uint16_t* destination) const;
  bool ShowReadFailure(LoadReporter& reporter);  // false
  void Close();

  // Whether the raw or kdz file at `path` holds a volume of x*y*z voxels (x*y*z above 0); a
  // file of any other kind is not looked at (true). A mismatch is told through the reporter.
  // For the plug-ins, which size their masks by the header before they read the data.
  static bool HoldsVolume(const std::string& path, uint32_t x, uint32_t y, uint32_t z, LoadReporter& reporter);
  // The whole volume into x*y*z values.
  static bool ReadVolume(const std::string& path, uint16_t* destination, uint32_t x, uint32_t y,
                         uint32_t z, LoadReporter& reporter, int kdzWorkers = 1);

  bool isKdz() const { return kdz_; }
  uint32_t x() const { return x_; }
  uint32_t y() const { return y_; }
  uint32_t z() const { return z_; }
  uint32_t nextSlice() const { return slice_; }
  const std::string& errorText() const { return error_; }

 private:
  bool Fail(const std::string& japanese, const std::string& english, LoadReporter& reporter);
  KdzCodec codec_;
  std::FILE* raw_ = nullptr;
  bool kdz_ = false;
  uint32_t x_ = 0, y_ = 0, z_ = 0, slice_ = 0;
  std::string path_;
  std::string error_;
};
