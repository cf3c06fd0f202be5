// The vector level bulk voxel kernels of this folder run at: the processor's best, or lower
// when a test or benchmark holds it down, so that every form can be checked on one machine.
#pragma once

#include <algorithm>
#include <atomic>

namespace volmira {

// 2: AVX-512 (F, VL, BW, DQ), 1: AVX2, 0: the baseline.
inline int BestVectorLevel() {
#if defined(__x86_64__)
  static const int best =
      __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl") &&
              __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512dq")
          ? 2
      : __builtin_cpu_supports("avx2") ? 1
                                         : 0;
  return best;
#else
  return 0;
#endif
}

// A kernel's level: the best, held below `limit`'s value.
inline int VectorLevelWithin(const std::atomic<int>& limit) {
  return std::min(BestVectorLevel(), limit.load(std::memory_order_relaxed));
}

}  // namespace volmira
