// The debris search of the vessel programs: 26-connected pieces of a skeleton, each grown to
// its end, and those smaller than a size limit marked as debris.
#pragma once

#include <cstdint>

namespace volmira::vessel {

inline constexpr uint8_t kSkeletonBit = 2;
inline constexpr uint8_t kDebrisBit = 4;
inline constexpr uint8_t kVisitedBit = 16;

// flags: width × height × depth bytes, x fastest. Every piece of voxels with kSkeletonBit
// that holds fewer than `sizeLimit` voxels gets kDebrisBit; every skeleton voxel ends with
// kVisitedBit. Pieces are found in storage order. Returns the number of debris voxels.
uint64_t MarkDebris(uint8_t* flags, int width, int height, int depth, int sizeLimit);

}  // namespace volmira::vessel
