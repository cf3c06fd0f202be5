#pragma once
// Brightness levels of a sample of voxel values given as a histogram: for each fraction
// 1 %, 0.1 %, 0.01 % and 0.001 % the smallest value v, from the largest sampled value down
// to 0, that fewer than total / 100 (/ 1000, ...) samples lie above. This is the rule of the
// converter's reference levels and of the histogram program's percentiles; the kdz writers'
// ComputeLevelPercentiles (kdz_codec.h) samples and counts differently.

#include <cstdint>

// counts[v] for v = 0..maxValue; `total` is the number of samples the thresholds refer to
// (integer divisions). A level for which no v qualifies keeps the value it had in `levels`.
void SampledLevels(const uint64_t* counts, uint32_t maxValue, uint64_t total, uint32_t levels[4]);
