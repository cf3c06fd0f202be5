#pragma once
// Value levels of a volume: the levels above which fewer than 1 %, 0.1 %, 0.01 % and
// 0.001 % of a sample of the voxels lie, and the sample's maximum. (The kdz writers' levels
// are ComputeLevelPercentiles of kdz_codec.h, a different sampling and rule.)

#include <cstdint>

struct VolumeDataSet;

void ComputeValuePercentiles(const uint16_t* voxels, uint32_t width, uint32_t height,
                             uint32_t depth, uint16_t levels[5]);
// Into data.valueLevels from data.voxels; all 0 when no data set is open.
void ComputeValuePercentiles(VolumeDataSet& data);
