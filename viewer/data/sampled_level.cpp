#include "viewer/data/sampled_level.h"

#include <algorithm>

void SampledLevels(const uint64_t* counts, uint32_t maxValue, uint64_t total, uint32_t levels[4]) {
  // Fewer samples than the fraction could count: not one may lie above, so the level is the
  // largest sample (0 for none).
  uint64_t thresholds[4] = {total / 100, total / 1000, total / 10000, total / 100000};
  for (uint64_t& t : thresholds) t = std::max<uint64_t>(t, 1);
  uint64_t above = 0;  // samples above v
  for (int64_t v = maxValue; v >= 0; --v) {
    bool any = false;
    for (int k = 0; k < 4; ++k) {
      if (above < thresholds[k]) {
        levels[k] = uint32_t(v);
        any = true;
      }
    }
    // The count above only grows as v falls: once no level qualifies, none will again.
    if (!any) break;
    above += counts[v];
  }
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

int SampledLevel::Level() const {
  uint32_t levels[4] = {0, 0, 0, 0};
  SampledLevels(histogram_.data(), uint32_t(top_), samples_, levels);
  return int(levels[2]);
}
