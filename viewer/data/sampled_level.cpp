#include "viewer/data/sampled_level.h"

void SampledLevel::AddSlice(const uint16_t* slice, uint64_t sliceSize) {
  const uint64_t step = sliceSize / 1000000 + 1;
  for (uint64_t i = 0; i < sliceSize; i += step) {
    int v = slice[i];
    if (signed_ && v >= 32768) v = 0;
    ++histogram_[v];
    if (v > top_) top_ = v;
    ++samples_;
  }
}

int SampledLevel::Level(int previous) const {
  const uint64_t t = samples_ / 10000;
  if (t == 0) return previous;
  // The smallest v with fewer than t samples above it.
  uint64_t above = 0;
  int level = top_;
  for (int v = top_; v >= 0; --v) {
    if (above >= t) break;
    level = v;
    above += histogram_[v];
  }
  return level;
}
