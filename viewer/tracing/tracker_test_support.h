// Fixtures of the tracker's tests and benchmark: a 100 x 64 x 64 data set with a radius-3
// tube along x from 10 to 90 at y = z = 32, or a Y of such tubes (a trunk to x = 50 that
// forks into two branches ending at y = 16 and y = 48), in a temporary folder of its own.
#pragma once

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "platform/files_testing.h"
#include "viewer/data/volume_data_set.h"

namespace volmira::tracker_test {

inline constexpr uint16_t kTubeValue = 1000;

struct TempFolder {
  platform::ScopedTempFolder folder{"trk"};
  std::filesystem::path path = folder.path();
};

// Distance of p from the segment a-b (in the y-x plane at the same z).
inline double SegmentDistance(double px, double py, double ax, double ay, double bx, double by) {
  const double vx = bx - ax, vy = by - ay;
  double t = ((px - ax) * vx + (py - ay) * vy) / (vx * vx + vy * vy);
  t = t < 0 ? 0 : t > 1 ? 1 : t;
  const double dx = px - (ax + t * vx), dy = py - (ay + t * vy);
  return std::sqrt(dx * dx + dy * dy);
}

enum class Shape { kStraight, kY };

inline bool InShape(Shape shape, int x, int y, int z) {
  if (shape == Shape::kStraight) return x >= 10 && x <= 90 && (y - 32) * (y - 32) + (z - 32) * (z - 32) <= 9;
  if (std::abs(z - 32) > 3) return false;
  const double dz = z - 32;
  auto near = [&](double ax, double ay, double bx, double by) {
    const double d = SegmentDistance(x, y, ax, ay, bx, by);
    return d * d + dz * dz <= 9.0;
  };
  return (x >= 10 && near(10, 32, 50, 32)) || near(50, 32, 88, 16) || near(50, 32, 88, 48);
}

// The data set with its raw file and header written under `folder`.
inline void MakeTube(VolumeDataSet& data, const std::filesystem::path& folder, Shape shape,
                     const std::string& name = "tube_835") {
  data.SetDimensions(100, 64, 64);
  data.GrowVoxelArrays();
  for (uint32_t z = 0; z < data.depth; ++z)
    for (uint32_t y = 0; y < data.height; ++y)
      for (uint32_t x = 0; x < data.width; ++x)
        data.voxels[uint64_t(z) * data.sliceSize + y * data.width + x] =
            InShape(shape, int(x), int(y), int(z)) ? kTubeValue : 0;
  data.trimMask[data.voxelCount] = 0;
  data.valueLevels = {kTubeValue, kTubeValue, kTubeValue, kTubeValue, kTubeValue};
  data.dataPath = (folder / (name + ".raw")).string();
  std::ofstream(data.dataPath, std::ios::binary)
      .write(reinterpret_cast<const char*>(data.voxels.get()), std::streamsize(data.voxelCount * 2));
  std::ofstream(folder / (name + ".mhd")) << "ObjectType = Image\r\nDimSize = 100 64 64\r\nElementDataFile = "
                                          << name << ".raw\r\n";
}

}  // namespace volmira::tracker_test
