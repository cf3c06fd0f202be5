// The work values of every method against their rule written plainly (64-bit division, the
// block's ranks by nth_element), on values over the whole 16-bit range and scales from 1 to
// 65535, on 1, 3 and 8 workers.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <random>
#include <vector>

#include "viewer/data/volume_data_set.h"
#include "viewer/tracing/track_work_volume.h"

namespace volmira {
namespace {

// The cap comes before the narrowing because a bare cast would wrap: a quotient of 256 must give
// 255, not 0. The scale has to be nonzero here.
uint8_t PlainScaled(uint64_t numerator, uint64_t scale) { return uint8_t(std::min<uint64_t>(numerator / scale, 255)); }

std::vector<uint8_t> PlainWork(const VolumeDataSet& d, int method) {
  std::vector<uint8_t> work(d.voxelCount, 0);
  const uint32_t w = d.width, h = d.height;
  const uint64_t s = d.sliceSize, scale = d.valueLevels[3];
  for (uint32_t z = 1; z + 1 < d.depth; ++z)
    for (uint32_t y = 1; y + 1 < h; ++y)
      for (uint32_t x = 1; x + 1 < w; ++x) {
        const uint64_t i = z * s + uint64_t(y) * w + x;
        std::array<uint16_t, 27> block;
        uint64_t sum = 0;
        for (int k = 0; k < 27; ++k) {
          // k steps columns fastest, then rows, then slices: 0 is the corner (-1, -1, -1) and 13
          // the voxel itself. The signed 64-bit casts keep a backward step negative; -1 times an
          // unsigned 32-bit width would become a huge forward offset.
          block[k] = d.voxels[i + (k / 9 - 1) * int64_t(s) + (k / 3 % 3 - 1) * int64_t(w) + (k % 3 - 1)];
          sum += block[k];
        }
        if (method == 0) {
          work[i] = PlainScaled(uint64_t(d.voxels[i]) * 256, scale);
        } else if (method == 1) {
          work[i] = PlainScaled(std::max<uint64_t>(d.voxels[i], sum / 27) * 256, scale);
        } else {
          std::sort(block.begin(), block.end(), std::greater<>());
          uint64_t ranks = 0;
          // In descending order these indices hold eight values, so their sum times 32 is their
          // mean times 256 with nothing rounded off before the division: eight values of 1000 give
          // 8000 * 32 = 256000.
          for (int r = 6; r <= 13; ++r) ranks += block[r];
          work[i] = PlainScaled(ranks * 32, scale);
        }
      }
  return work;
}

TEST(TrackWorkVolume, EveryMethodFollowsItsRuleOnAnyWorkers) {
  VolumeDataSet data;
  data.SetDimensions(45, 6, 7);  // rows past a vector's width and its tail
  data.GrowVoxelArrays();
  std::mt19937 random(5);
  for (uint64_t i = 0; i < data.voxelCount; ++i) {
    const uint32_t r = random();
    data.voxels[i] = i % 13 == 0 ? 65535 : i % 5 == 0 ? uint16_t(r % 2000) : uint16_t(r >> 16);
  }
  for (uint16_t scale : {uint16_t(1), uint16_t(3), uint16_t(1000), uint16_t(40000), uint16_t(65535)}) {
    data.valueLevels = {scale, scale, scale, scale, scale};
    for (int method : {0, 1, 2}) {
      const std::vector<uint8_t> expected = PlainWork(data, method);
      // At most five slices lie inside the faces, so eight workers also cover the case of more
      // threads than slices.
      for (int workers : {1, 3, 8}) {
        std::vector<uint8_t> work;
        BuildWorkValues(data, method, workers, work);
        EXPECT_EQ(work, expected) << "scale " << scale << " method " << method << " workers " << workers;
      }
    }
  }
}

}  // namespace
}  // namespace volmira
