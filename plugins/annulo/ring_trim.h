// annulo's geometry: the trimmed area (the highest label of the data set's .trim, or its one
// .user point) projected onto the x-y plane, its centre and characteristic radii, and the
// ring (an annulus through all slices) of a given area around that centre, with the side
// outputs of a ring (.trim2, .trval2, .trim2.csv).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class LoadReporter;

namespace volmira::annulo {

enum HoleShape { kHoleSame = 0, kHoleMinD, kHoleEquiv, kHoleMaxD, kHoleNone, kHoleShapes };

struct RingRegion {
  uint32_t width = 0, height = 0, depth = 0;
  std::vector<uint8_t> projection;  // width * height, 1 inside the area
  uint32_t count = 0;               // set pixels
  int minX = 0, minY = 0, maxX = 0, maxY = 0;
  uint32_t cx = 0, cy = 0;          // mean of the set pixels, rounded down
  bool fromTrimFile = false;
};

enum class RegionSource { Missing, TrimFile, UserPoint, Unreadable };

// Reads <data>.trim, or else the single .user point inside the volume. Missing: neither (a
// .user file with other than one point inside the volume counts as missing).
RegionSource ReadTrimAndUser(const std::string& dataPath, uint32_t width, uint32_t height,
                             uint32_t depth, RingRegion& region, LoadReporter& reporter);

struct RingTrim {
  double radii[kHoleShapes] = {};  // pixels: Same, MinD, Equiv, MaxD, None
  double outerRadius = 0;
  uint32_t width = 0, height = 0, depth = 0;
  std::vector<uint8_t> mask;  // one byte a voxel, 1 inside the ring
};

// The ring of `ringAreaMm2` (at voxel size `voxelSizeMm`) around the region's centre with the
// chosen hole. The hole shape must be 0..4 and the voxel size positive.
RingTrim BuildRingTrim(const RingRegion& region, int holeShape, double ringAreaMm2,
                       double voxelSizeMm);

// "D = %.1f mm": the diameter of a circle of the ring area.
double RingAreaDiameter(double ringAreaMm2);

// <data>.trim (zero-run coded) from the ring, coded on up to `workers` threads.
bool WriteRingTrim(const std::string& dataPath, const RingTrim& ring, LoadReporter& reporter,
                   int workers = 1);
// <data>.trim2 (the mask, one byte a voxel) and, when <data>.trval exists, <data>.trval2
// with the point lines inside the ring and every other line.
bool WriteRingTrimFiles(const std::string& dataPath, const RingTrim& ring);
// <data>.trim2.csv: "%04d,%04d,%04d,%05d" a ring voxel (values of 32768 and more as 0), for
// raw and kdz data (the lines made and kdz slices decoded on `workers` threads); nothing when
// the volume cannot be read whole, false then and when the file cannot be written.
bool WriteRingTrimCsv(const std::string& dataPath, const RingTrim& ring, LoadReporter& reporter,
                      int workers = 1);

}  // namespace volmira::annulo
