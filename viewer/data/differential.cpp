#include "viewer/data/differential.h"

#include <algorithm>

#include "platform/cores.h"
#include "viewer/data/worker_slots.h"

namespace {

constexpr uint32_t kDebugZ = 82, kDebugY = 883, kDebugX = 407;

inline int Primary(uint16_t p, double ratio) {
  return ratio == 1.0 ? p : static_cast<int>(p * ratio);
}

}  // namespace

int DefaultWorkerCount() {
  static const int count = std::clamp(platform::CountCores().physical, 1, 36);
  return count;
}

std::pair<uint32_t, uint32_t> WorkerBand(int k, int n, uint32_t total) {
  const uint32_t share = total / static_cast<uint32_t>(n);
  const uint32_t begin = static_cast<uint32_t>(k) * share;
  return {begin, k == n - 1 ? total : begin + share};
}

void MakeDifferential(const uint16_t* primary, const uint16_t* partner, int8_t* diff,
                      uint32_t width, uint32_t height, uint32_t depth, double ratio, int workers,
                      DiffDebugSample* debug) {
  const uint64_t slice = static_cast<uint64_t>(width) * height;
  const bool hasDebugVoxel = depth > kDebugZ && height > kDebugY && width > kDebugX;
  const uint64_t debugIndex = kDebugZ * slice + static_cast<uint64_t>(kDebugY) * width + kDebugX;
  RunWorkerSlots(workers, [&](int k) {
    const auto [z0, z1] = WorkerBand(k, workers, depth);
    const uint64_t begin = z0 * slice, end = z1 * slice;
    for (uint64_t i = begin; i < end; ++i) {
      const int a = Primary(primary[i], ratio);
      int d = 0;
      if (a != 0) d = static_cast<int>((partner[i] - a) * 100.0 / a + 0.5);
      const int c = std::clamp(d, -100, 100);
      diff[i] = static_cast<int8_t>(c);
      if (hasDebugVoxel && i == debugIndex && debug) *debug = {true, a, partner[i], d, c};
    }
  });
}

void MakeSliceDifferential(const uint16_t* primary, const uint16_t* partner, int8_t* diff,
                           uint32_t width, uint32_t height, double ratio, int workers) {
  RunWorkerSlots(workers, [&](int k) {
    const auto [y0, y1] = WorkerBand(k, workers, height);
    const uint64_t begin = static_cast<uint64_t>(y0) * width, end = static_cast<uint64_t>(y1) * width;
    for (uint64_t i = begin; i < end; ++i) {
      const int a = Primary(primary[i], ratio);
      if (a > 0) diff[i] = static_cast<int8_t>(std::clamp((partner[i] - a) * 100 / a, -100, 100));
    }
  });
}

