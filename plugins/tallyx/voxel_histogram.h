#pragma once
// The voxel value histogram of tallyx: a sample of every slice (every s-th voxel, s =
// x*y / 1 000 000 + 1) counted by value, its statistics (shares of negative, zero and
// positive values, the 99 % to 99.999 % levels of the absolute values, the largest absolute
// value) and the two graphs' curves. Signed data (MET_SHORT, or an unknown element type)
// count -32768..32767 with bin 32768 + v; unsigned data (MET_USHORT) count 0..65535 with
// bin v, so that values of 32768 and more stay positive.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class LoadReporter;

inline constexpr int kCurvePoints = 961;

struct HistogramCurves {
  std::array<double, kCurvePoints> linear{};
  std::array<double, kCurvePoints> log{};
  double xMin = 0, xMax = 0;
};

class VoxelHistogram {
 public:
  VoxelHistogram() : bins_(65536, 0) {}

  // Counts one slice of sliceValues voxels with the sampling step of that slice size.
  void Begin(bool signedData, uint64_t sliceValues);
  void CountSlice(const uint16_t* values);
  // Statistics, scaling to the whole volume and comb smoothing, in that order.
  void Finish();

  // Reads z slices of x*y voxels from a raw or kdz file and finishes. False (shown through
  // the reporter, "File open error" in `status`) when the file cannot be opened or read;
  // the previous results then stay. The reading progress goes to the reporter.
  bool Load(const std::string& path, uint32_t x, uint32_t y, uint32_t z, bool signedData,
            LoadReporter& reporter, std::string* status = nullptr, int kdzWorkers = 1);

  // The curves of a graph over the half range a (signed: -a/f..a/f; unsigned: 0..2a/f).
  HistogramCurves Curves(int halfRange, int zoom) const;

  bool signedData() const { return signed_; }
  uint32_t step() const { return step_; }
  const std::vector<uint64_t>& bins() const { return bins_; }
  uint64_t Bin(int value) const { return bins_[size_t(value + (signed_ ? 32768 : 0))]; }
  const uint32_t* levels() const { return levels_; }
  uint32_t maximum() const { return maximum_; }
  bool hasSamples() const { return samples_ > 0; }
  const double* shares() const { return shares_; }  // negative, zero, positive, percent
  double nmax() const { return nmax_; }
  const std::string& maxLabel() const { return maxLabel_; }

 private:
  std::vector<uint64_t> bins_;
  bool signed_ = true;
  uint32_t step_ = 1;
  uint64_t sliceValues_ = 0;
  uint32_t levels_[4] = {0, 0, 0, 0};
  uint32_t maximum_ = 0;
  uint64_t samples_ = 0;
  double shares_[3] = {0, 0, 0};
  double nmax_ = 0;
  std::string maxLabel_ = "100%";
};

// The shares' text: "%.1f", or "---" for a volume that gave no samples.
std::string ShareText(const VoxelHistogram& histogram, int index);
