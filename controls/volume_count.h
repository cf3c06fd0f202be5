// The voxel count of the three sizes a header gives a volume, checked against wrapping.
#pragma once

#include <cstdint>

namespace volmira {

// The most voxels a volume may have: 2^48 (half a pebibyte of 16-bit values), beyond any disk,
// and few enough that the count times a voxel's bytes, or any index into it, never wraps.
inline constexpr uint64_t kMaxVolumeVoxels = uint64_t(1) << 48;

// x * y * z; 0 when a size is 0 or the product passes kMaxVolumeVoxels, as a damaged header's
// sizes do (their product in 64 bits would wrap round and could match a file of any size).
inline uint64_t VolumeVoxelCount(uint64_t x, uint64_t y, uint64_t z) {
  uint64_t xy = 0, xyz = 0;
  if (__builtin_mul_overflow(x, y, &xy) || __builtin_mul_overflow(xy, z, &xyz) || xyz > kMaxVolumeVoxels)
    return 0;
  return xyz;
}

}  // namespace volmira
