// Ranks within the 3 x 3 x 3 block around each voxel of 16-bit volumes, for the plug-ins'
// median filters and the tracker's work volume: a row band of one output slice from the
// slices before, at and after it. Each column of nine (three slices, three rows) is sorted
// once by a sorting network and serves the three outputs it borders; the steps run many
// voxels at a time (AVX-512, AVX2 or the baseline's vectors), each level giving the same
// values.
#pragma once

#include <cstdint>

namespace volmira {

// Values are ranked as the keys v ^ flip: flip 0x8000 orders 16-bit two's complement as
// signed, 0 as unsigned. maxLevel holds a kernel to a lower vector level than the processor
// offers (2 AVX-512, 1 AVX2, 0 the baseline), so that every level can be checked on one
// machine.

// Rows [y0, y1) of out: the median of the 27 values around each voxel, the window clamped
// at the slice's edges (the nearest voxel stands in for one outside).
void BlockMedianRows(const uint16_t* before, const uint16_t* at, const uint16_t* after,
                     uint16_t* out, int width, int height, int y0, int y1, uint16_t flip,
                     int maxLevel = 2);

// The fast form, rows [y0, y1) of out: the median of the three slices voxel by voxel, then the
// 3 x 3 median of those within the slice, clamped the same way.
void SeparableMedianRows(const uint16_t* before, const uint16_t* at, const uint16_t* after,
                         uint16_t* out, int width, int height, int y0, int y1, uint16_t flip,
                         int maxLevel = 2);

// Row y (0 < y < height - 1) of the block's unsigned values: sums[x - 1] for x in
// [1, width - 1) is the sum of the eight values at ranks 13 to 20 counted from the smallest
// (the median and the seven above it). The block never leaves the slices.
void BlockUpperRankSums(const uint16_t* before, const uint16_t* at, const uint16_t* after,
                        int width, int y, uint32_t* sums, int maxLevel = 2);

}  // namespace volmira
