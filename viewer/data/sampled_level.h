#pragma once
// Brightness levels of a sample of voxel values: for each fraction 1 %, 0.1 %, 0.01 % and
// 0.001 % the smallest value v, from the largest sampled value down to 0, that fewer than
// total / 100 (/ 1000, ...) samples lie above. The converter's reference levels, the histogram
// program's percentiles and the vessel programs' 100 % level (the 0.01 % one) all follow this
// rule; the kdz writers' ComputeLevelPercentiles (kdz_codec.h) samples and counts differently.

#include <cstdint>
#include <vector>

// counts[v] for v = 0..maxValue (maxValue the largest sample); `total` is the number of samples
// the thresholds refer to (integer divisions). Where a fraction of the samples is less than one
// sample, the level is the largest sample: nothing may lie above it.
void SampledLevels(const uint64_t* counts, uint32_t maxValue, uint64_t total, uint32_t levels[4]);

// The vessel programs' sampler: every step-th voxel of each slice, step = slice size /
// 1000000 + 1, so a slice gives at most about a million samples.

class SampledLevel {
 public:
  // signedVoxels: values of 32768 and more are negative and count as 0.
  explicit SampledLevel(bool signedVoxels) : signed_(signedVoxels), histogram_(65536, 0) {}
  void AddSlice(const uint16_t* slice, uint64_t sliceSize);
  // The level; below 10000 samples the largest one, so that a small volume's 100 % is its
  // brightest voxel.
  int Level() const;
  uint64_t samples() const { return samples_; }

 private:
  bool signed_;
  std::vector<uint64_t> histogram_;
  uint64_t samples_ = 0;
  int top_ = 0;
};
