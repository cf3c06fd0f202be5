#include "viewer/data/differential.h"

#include <algorithm>
#include <cstddef>

#include "platform/cores.h"
#include "controls/worker_slots.h"

namespace {

constexpr uint32_t kDebugZ = 82, kDebugY = 883, kDebugX = 407;

// Bound of the weighted primary: a damaged header's energies may give any ratio (even an
// infinite one), and a primary beyond this makes every difference -100 anyway.
constexpr double kPrimaryLimit = 1e9;

inline int64_t Primary(uint16_t p, double ratio) {
  if (ratio == 1.0) return p;
  const double a = p * ratio;
  return a >= kPrimaryLimit ? int64_t(kPrimaryLimit) : a > 0 ? static_cast<int64_t>(a) : 0;
}

// The whole-volume rule d = trunc((s - a) * 100.0 / a + 0.5), clamped, in the form
// trunc((200 (s - a) + a) / 2a): the same numbers (numerator and denominator are exact in
// double precision and the rounding error of one division is far below the 1 / 2a by which a
// quotient can miss an integer; checked for every pair of 16-bit values), but without
// branches, so that the loop is vectorised, with AVX2 where the processor has it.
__attribute__((target_clones("avx2", "default")))
void DiffRangeUnit(const uint16_t* __restrict p, const uint16_t* __restrict s,
                   int8_t* __restrict d, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    const int a = p[i];
    const int nonzero = a != 0;
    const double num = static_cast<double>(200 * (s[i] - a) + a);
    const double den = static_cast<double>(2 * a + 1 - nonzero);
    const double q = std::min(std::max(num / den, -100.0), 100.0);
    d[i] = static_cast<int8_t>(static_cast<int>(q) * nonzero);
  }
}

__attribute__((target_clones("avx2", "default")))
void DiffRangeRatio(const uint16_t* __restrict p, const uint16_t* __restrict s,
                    int8_t* __restrict d, size_t n, double ratio) {
  for (size_t i = 0; i < n; ++i) {
    const double weighted = p[i] * ratio;
    const int a = weighted >= kPrimaryLimit ? int(kPrimaryLimit) : weighted > 0 ? int(weighted) : 0;
    const int nonzero = a != 0;
    const double num = 200.0 * (s[i] - a) + a;
    const double den = static_cast<double>(2 * a + 1 - nonzero);
    const double q = std::min(std::max(num / den, -100.0), 100.0);
    d[i] = static_cast<int8_t>(static_cast<int>(q) * nonzero);
  }
}

}  // namespace

int DefaultWorkerCount() {
  static const int count = std::clamp(platform::CountCores().physical, 1, 36);
  return count;
}

std::pair<uint32_t, uint32_t> WorkerBand(int k, int n, uint32_t total) {
  const int rows = static_cast<int>(total);
  return {uint32_t(volmira::BandFirstRow(k, n, rows)), uint32_t(volmira::BandEndRow(k, n, rows))};
}

void MakeDifferential(const uint16_t* primary, const uint16_t* partner, int8_t* diff,
                      uint32_t width, uint32_t height, uint32_t depth, double ratio, int workers,
                      DiffDebugSample* debug, uint32_t firstSlice) {
  const uint64_t slice = static_cast<uint64_t>(width) * height;
  const bool unit = ratio == 1.0;
  volmira::RunWorkerSlots(workers, [&](int k) {
    const auto [z0, z1] = WorkerBand(k, workers, depth);
    const uint64_t begin = z0 * slice, end = z1 * slice;
    if (unit)
      DiffRangeUnit(primary + begin, partner + begin, diff + begin, end - begin);
    else
      DiffRangeRatio(primary + begin, partner + begin, diff + begin, end - begin, ratio);
  });
  const uint64_t z = kDebugZ;
  if (debug && z >= firstSlice && z < uint64_t(firstSlice) + depth && height > kDebugY && width > kDebugX) {
    const uint64_t i = (z - firstSlice) * slice + uint64_t(kDebugY) * width + kDebugX;
    const int a = static_cast<int>(Primary(primary[i], ratio));
    const int raw = a != 0 ? static_cast<int>((partner[i] - a) * 100.0 / a + 0.5) : 0;
    *debug = {true, a, partner[i], raw, std::clamp(raw, -100, 100)};
  }
}

void MakeSliceDifferential(const uint16_t* primary, const uint16_t* partner, int8_t* diff,
                           uint32_t width, uint32_t height, double ratio, int workers) {
  volmira::RunWorkerSlots(workers, [&](int k) {
    const auto [y0, y1] = WorkerBand(k, workers, height);
    const uint64_t begin = static_cast<uint64_t>(y0) * width, end = static_cast<uint64_t>(y1) * width;
    for (uint64_t i = begin; i < end; ++i) {
      const int64_t a = Primary(primary[i], ratio);
      if (a > 0)
        diff[i] = static_cast<int8_t>(std::clamp<int64_t>((partner[i] - a) * 100 / a, -100, 100));
    }
  });
}

