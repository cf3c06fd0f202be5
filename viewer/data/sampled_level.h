#pragma once
// The vessel programs' 100 % level: the value above which fewer than 1/10000 of the sampled
// voxels lie. Every step-th voxel of each slice is sampled, step = slice size / 1000000 + 1,
// so a slice gives at most about a million samples. (ComputeLevelPercentiles in kdz_codec.h
// samples differently, for the kdz writers.)

#include <cstdint>
#include <vector>

class SampledLevel {
 public:
  // signedVoxels: values of 32768 and more are negative and count as 0.
  explicit SampledLevel(bool signedVoxels) : signed_(signedVoxels), histogram_(65536, 0) {}
  void AddSlice(const uint16_t* slice, uint64_t sliceSize);
  // The level; `previous` when fewer than 10000 voxels were sampled.
  int Level(int previous) const;
  uint64_t samples() const { return samples_; }

 private:
  bool signed_;
  std::vector<uint64_t> histogram_;
  uint64_t samples_ = 0;
  int top_ = 0;
};
