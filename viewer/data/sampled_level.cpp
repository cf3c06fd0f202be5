#include "viewer/data/sampled_level.h"

void SampledLevels(const uint64_t* counts, uint32_t maxValue, uint64_t total, uint32_t levels[4]) {
  const uint64_t thresholds[4] = {total / 100, total / 1000, total / 10000, total / 100000};
  uint64_t above = 0;  // samples above v
  bool found[4] = {false, false, false, false};
  uint32_t smallest[4] = {0, 0, 0, 0};
  for (int64_t v = maxValue; v >= 0; --v) {
    bool any = false;
    for (int k = 0; k < 4; ++k) {
      if (above < thresholds[k]) {
        smallest[k] = uint32_t(v);
        found[k] = true;
        any = true;
      }
    }
    // The count above only grows as v falls: once no level qualifies, none will again.
    if (!any) break;
    above += counts[v];
  }
  for (int k = 0; k < 4; ++k)
    if (found[k]) levels[k] = smallest[k];
}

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
  uint32_t levels[4] = {0, 0, uint32_t(previous), 0};
  SampledLevels(histogram_.data(), uint32_t(top_), samples_, levels);
  return int(levels[2]);
}
