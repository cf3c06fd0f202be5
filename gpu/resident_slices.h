// How many slices of a volume the device holds: what is free beyond 100 MiB, in whole slices of
// 4-byte voxels, at most the depth. Worked in 64 bits: a 32-bit product goes negative from 2148 MiB
// free and wraps to 0 at 4196 MiB.
#pragma once

#include <algorithm>
#include <cstdint>

namespace volmira_gpu {

inline int ResidentSliceCount(int64_t freeMiB, int width, int height, int depth) {
  int64_t sliceBytes = int64_t(width) * int64_t(height) * 4;
  if (sliceBytes <= 0 || depth <= 0 || freeMiB <= 100) return 0;
  int64_t slices = ((freeMiB - 100) * 1048576) / sliceBytes;
  return int(std::min<int64_t>(slices, depth));
}

}  // namespace volmira_gpu
