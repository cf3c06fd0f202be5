#include "viewer/tracing/track_work_volume.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <functional>
#include <system_error>
#include <vector>

#include "controls/paths.h"
#include "controls/worker_slots.h"
#include "viewer/data/block_median.h"
#include "viewer/data/format_io.h"
#include "viewer/data/volume_data_set.h"

namespace volmira {

int ClampWorkMethod(int method) { return method >= 0 && method <= 2 ? method : 0; }

std::string RgvalPath(const std::string& dataPath) { return GetPathWithoutExt(dataPath) + ".rgval"; }

namespace {

// n / scale truncated, at most 255, for n below 2^24 and scale at most 65535: n and scale are
// exact in single precision, and a quotient that is no integer lies at least 1 / scale below
// the next one, farther than its rounding reaches while n < 2^24; so the quotient's
// truncation is the integer one, and the loops below run many voxels at a time.
[[gnu::always_inline]] inline uint8_t Scaled(uint32_t n, float scale) {
  return static_cast<uint8_t>(std::min(static_cast<int>(static_cast<float>(n) / scale), 255));
}

// Columns 1 .. w - 2 of one row: the work value from the voxel alone.
__attribute__((target_clones("avx2", "default"))) void DirectRow(const uint16_t* __restrict v, uint32_t w,
                                                                  float scale, uint8_t* __restrict work) {
  for (uint32_t x = 1; x + 1 < w; ++x) work[x] = Scaled(uint32_t(v[x]) * 256, scale);
}

// The voxel or the mean of its 3x3x3 block when that is brighter; rows[k] are the nine rows
// of the block (slices z - 1 .. z + 1, rows y - 1 .. y + 1), rows[4] the voxel's own.
__attribute__((target_clones("avx2", "default"))) void LinearRow(const uint16_t* const* rows, uint32_t w,
                                                                  float scale, uint32_t* __restrict columns,
                                                                  uint8_t* __restrict work) {
  for (uint32_t x = 0; x < w; ++x) {
    uint32_t sum = 0;
    for (int k = 0; k < 9; ++k) sum += rows[k][x];
    columns[x] = sum;
  }
  const uint16_t* v = rows[4];
  for (uint32_t x = 1; x + 1 < w; ++x) {
    // The block's sum is below 2^24: its truncated mean is exact in single precision too.
    const uint32_t sum = columns[x - 1] + columns[x] + columns[x + 1];
    const uint32_t mean = static_cast<uint32_t>(static_cast<float>(sum) / 27.0f);
    work[x] = Scaled(std::max<uint32_t>(v[x], mean) * 256, scale);
  }
}

// Ranks 7 to 14 counting the largest as 1 (the eight values from the median up): their mean
// times 256, as the sum of the eight times 32.
__attribute__((target_clones("avx2", "default"))) void MedianRow(const uint32_t* __restrict sums, uint32_t w,
                                                                  float scale, uint8_t* __restrict work) {
  for (uint32_t x = 1; x + 1 < w; ++x) work[x] = Scaled(sums[x - 1] * 32, scale);
}

void BuildSlices(const VolumeDataSet& data, int method, uint32_t z0, uint32_t z1, uint8_t* work) {
  const uint32_t w = data.width, h = data.height;
  const uint64_t slice = data.sliceSize;
  const uint16_t* v = data.voxels.get();
  const float scale = static_cast<float>(data.valueLevels[3]);
  std::vector<uint32_t> sums(w);
  for (uint32_t z = z0; z < z1; ++z)
    for (uint32_t y = 1; y + 1 < h; ++y) {
      const uint64_t row = z * slice + uint64_t(y) * w;
      if (method == 0) {
        DirectRow(v + row, w, scale, work + row);
      } else if (method == 1) {
        const uint16_t* rows[9];
        for (int k = 0; k < 9; ++k) rows[k] = v + row + (k / 3 - 1) * int64_t(slice) + (k % 3 - 1) * int64_t(w);
        LinearRow(rows, w, scale, sums.data(), work + row);
      } else {
        BlockUpperRankSums(v + row - slice - uint64_t(y) * w, v + row - uint64_t(y) * w,
                           v + row + slice - uint64_t(y) * w, int(w), int(y), sums.data());
        MedianRow(sums.data(), w, scale, work + row);
      }
    }
}

void MarkBorder(const VolumeDataSet& data, TrackVolumes& vol) {
  const uint32_t w = data.width, h = data.height, d = data.depth;
  for (uint32_t z = 0; z < d; ++z)
    for (uint32_t y = 0; y < h; ++y) {
      const bool face = z == 0 || z == d - 1 || y == 0 || y == h - 1;
      const uint64_t row = uint64_t(z) * data.sliceSize + uint64_t(y) * w;
      for (uint32_t x = 0; x < w; ++x)
        if (face || x == 0 || x == w - 1) {
          vol.labels[row + x] = kLabelRejected;
          vol.work[row + x] = 0;
        }
    }
}

// The .rgval file is the data set's when it holds a byte a voxel and is not older than it.
bool RgvalUsable(const VolumeDataSet& data) {
  const std::string path = RgvalPath(data.dataPath);
  if (format_io::FileSize(path) != int64_t(data.voxelCount)) return false;
  std::error_code e1, e2;
  const auto own = std::filesystem::last_write_time(path, e1);
  const auto source = std::filesystem::last_write_time(data.dataPath, e2);
  return e1 || e2 || own >= source;
}

}  // namespace

void BuildWorkValues(const VolumeDataSet& data, int method, int workers, std::vector<uint8_t>& work,
                     const std::function<void()>& whileWaiting) {
  work.assign(data.voxelCount, 0);
  if (data.voxelCount == 0 || data.valueLevels[3] == 0 || data.depth < 3) return;
  method = ClampWorkMethod(method);
  workers = std::max(1, workers);
  uint8_t* out = work.data();
  RunWorkerSlots(
      workers,
      [&](int slot) {
        // Slabs of whole slices; the first and last slice are border faces.
        const uint32_t q = data.depth / workers;
        const uint32_t z0 = std::max<uint32_t>(1, q * slot);
        const uint32_t z1 = slot == workers - 1 ? data.depth - 1 : std::min(q * (slot + 1), data.depth - 1);
        if (z0 < z1) BuildSlices(data, method, z0, z1, out);
      },
      whileWaiting);
}

void BuildTrackWorkVolume(const VolumeDataSet& data, int method, int workers, TrackVolumes& volumes,
                          LoadReporter& reporter) {
  BuildWorkValues(data, method, workers, volumes.work, [&] { reporter.Pump(); });
  std::string error;
  if (!format_io::WriteFileReplacing(RgvalPath(data.dataPath), volumes.work.data(), volumes.work.size(),
                                     &reporter, error))
    reporter.ShowMessage("ワークボリュームを保存できません\n" + error,
                         "The work volume could not be saved.\n" + error);
}

void PrepareWorkVolume(const VolumeDataSet& data, int method, int workers, bool trimOn, int trimLevel,
                       TrackVolumes& volumes, LoadReporter& reporter) {
  if (data.voxelCount == 0) return;
  if (data.dataPath != volumes.preparedFor || volumes.work.size() != data.voxelCount) {
    volumes.preparedFor = data.dataPath;
    volumes.labels.assign(data.voxelCount, 0);
    volumes.work.assign(data.voxelCount, 0);
    if (!RgvalUsable(data) ||
        !format_io::ReadFileInto(RgvalPath(data.dataPath), volumes.work.data(), data.voxelCount, &reporter))
      BuildTrackWorkVolume(data, method, workers, volumes, reporter);
  }
  std::fill(volumes.labels.begin(), volumes.labels.end(), uint16_t{0});
  MarkBorder(data, volumes);
  if (trimOn && data.trimMask)
    for (uint64_t i = 0; i < data.voxelCount; ++i)
      if (data.trimMask[i] < trimLevel) volumes.labels[i] |= kLabelRejected;
}

std::string WorkVolumeExportBase(const std::string& dataPath) {
  const std::string b = GetPathWithoutExt(dataPath);
  if (b.size() >= 3) {
    const std::string tail = b.substr(b.size() - 3);
    if (std::all_of(tail.begin(), tail.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      const int wave = std::stoi(tail);
      if (wave >= 700 && wave <= 899) return b.substr(0, b.size() - 3) + "rg_" + tail;
    }
  }
  // Without a wavelength the plain base would be the data set's own raw and header.
  return b + "_rg";
}

bool ExportWorkVolume(const VolumeDataSet& data, TrackVolumes& volumes, LoadReporter& reporter) {
  const std::string rgval = RgvalPath(data.dataPath);
  if (data.voxelCount == 0 || format_io::FileSize(rgval) != int64_t(data.voxelCount)) return false;
  volumes.work.assign(data.voxelCount, 0);
  if (!format_io::ReadFileInto(rgval, volumes.work.data(), data.voxelCount, &reporter)) return false;
  std::vector<uint8_t> raw(data.voxelCount * 2);
  for (uint64_t i = 0; i < data.voxelCount; ++i) {
    const uint16_t v = uint16_t(volumes.work[i]) << 2;
    raw[2 * i] = uint8_t(v & 0xFF);
    raw[2 * i + 1] = uint8_t(v >> 8);
  }
  const std::string base = WorkVolumeExportBase(data.dataPath);
  std::string error;
  bool ok = format_io::WriteFileReplacing(base + ".raw", raw.data(), raw.size(), &reporter, error);
  // The header copied, naming the new raw file.
  std::vector<uint8_t> header;
  if (ok && format_io::ReadWholeFile(GetPathWithoutExt(data.dataPath) + ".mhd", header, &reporter)) {
    std::string text(header.begin(), header.end()), out;
    size_t at = 0;
    const std::string rawName = std::filesystem::path(base + ".raw").filename().string();
    while (at < text.size()) {
      size_t end = text.find('\n', at);
      end = end == std::string::npos ? text.size() : end + 1;
      std::string line = text.substr(at, end - at);
      if (line.rfind("ElementDataFile", 0) == 0)
        line = "ElementDataFile = " + rawName + (line.find('\r') != std::string::npos ? "\r\n" : "\n");
      out += line;
      at = end;
    }
    ok = format_io::WriteFileReplacing(base + ".mhd", out.data(), out.size(), &reporter, error);
  }
  if (!ok)
    reporter.ShowMessage("ワークボリュームを出力できません\n" + error,
                         "The work volume could not be exported.\n" + error);
  return ok;
}

}  // namespace volmira
