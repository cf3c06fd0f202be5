#pragma once
// Point lists of a data set: the user points (".user", written by the viewer) and the
// imported nodes (".node", written by the mask maker), and the nearest-point search of
// the point removal at the cursor.

#include <cstdint>
#include <string>
#include <vector>


// One point: voxel x, y, z and an attribute (bits 0-3 size, bits 4-7 colour index).
struct PointRecord {
  uint16_t x = 0, y = 0, z = 0, attribute = 0;
};

struct PointList {
  std::vector<PointRecord> points;
  std::vector<PointRecord> asRead;  // the points as last read or written
  int64_t fileTime = 0;  // modification time of its file as last read or written
  // True when the points differ from what their file held: only then is it rewritten.
  bool Changed() const;
};

inline bool operator==(const PointRecord& a, const PointRecord& b) {
  return a.x == b.x && a.y == b.y && a.z == b.z && a.attribute == b.attribute;
}

// list 0: P + ".user", list 1: P + ".node".
std::string PointFilePath(const std::string& dataPath, int list);

// Reads the file into the list, keeping lines with exactly 5 (".user") or 3 (".node")
// fields whose coordinates lie inside the volume. False (and an empty list) when the
// file does not exist.
bool ReadPointFile(const std::string& path, int list, uint32_t width, uint32_t height,
                   uint32_t depth, PointList& out);

// Writes the user points as "%04d %04d %04d %02d %02d" lines; an empty list deletes the file.
// Only a list the user changed is written: a file whose points all fell outside the volume
// (another data set's, or edited by hand) reads as empty and must not be deleted for it.
bool WriteUserPointFile(const std::string& path, PointList& list);

// The user point nearest to projection pixel (px, py) under the view rotation m (the nine
// numbers of the "Rotation" line) and the pivot, for a projection of size n; -1 when none
// projects into the image. The earliest point wins a tie.
int FindNearestProjectedPoint(const std::vector<PointRecord>& points, const double m[9],
                              const int pivot[3], uint32_t n, int px, int py, uint32_t width,
                              uint32_t height, uint32_t depth);

