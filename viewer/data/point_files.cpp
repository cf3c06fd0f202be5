/*
 * Reads and writes point lists as text lines and finds the point drawn nearest to a pixel.
 * PointList keeps a second copy of its points, asRead, set after each successful read or write;
 * Changed compares the two, and WriteUserPointFile relies on it to decide whether to touch the
 * file at all. The search works on the points alone and uses no file.
 */
#include "viewer/data/point_files.h"

#include "controls/paths.h"
#include "controls/text_format.h"
#include "viewer/data/side_files.h"

using namespace side_files;


bool PointList::Changed() const { return points != asRead; }

std::string PointFilePath(const std::string& dataPath, int list) {
  return volmira::GetPathWithoutExt(dataPath) + (list == 0 ? ".user" : ".node");
}

bool ReadPointFile(const std::string& path, int list, uint32_t width, uint32_t height,
                   uint32_t depth, PointList& out) {
  // Cleared before the file is looked for, so a list used earlier does not keep its old points
  // when there is none.
  out.points.clear();
  out.asRead.clear();
  if (!SideFileExists(path)) return false;
  const std::vector<std::string> lines = ReadSideFileLines(path);
  out.points.reserve(lines.size());
  const size_t fields = list == 0 ? 5 : 3;
  for (const std::string& line : lines) {
    const std::vector<std::string> tokens = SplitBlanks(line, 8);
    if (tokens.size() != fields) continue;
    PointRecord p;
    p.x = static_cast<uint16_t>(ParseLong(tokens[0]));
    p.y = static_cast<uint16_t>(ParseLong(tokens[1]));
    p.z = static_cast<uint16_t>(ParseLong(tokens[2]));
    if (list == 0)
      // The size has four bits: a larger one must not run into the colour.
      p.attribute = static_cast<uint16_t>((ParseLong(tokens[3]) & 15) | (ParseLong(tokens[4]) << 4));
    // Negative numbers wrap to large values and fall out here, as in the file's rule.
    if (p.x < width && p.y < height && p.z < depth) out.points.push_back(p);
  }
  // Copies the points that were kept, not the lines of the file, so dropped lines alone do not
  // make the list count as changed.
  out.asRead = out.points;
  out.fileTime = SideFileTime(path);
  return true;
}

bool WriteUserPointFile(const std::string& path, PointList& list) {
  if (!list.Changed()) return true;
  if (list.points.empty()) {
    // If the removal fails, asRead keeps the old points, the list still counts as changed and a
    // later call tries again.
    if (!RemoveSideFile(path)) return false;
    list.asRead.clear();
    return true;
  }
  std::vector<std::string> lines;
  // An attribute of 0x28 is written as "08 02", size first and then colour.
  lines.reserve(list.points.size());
  for (const PointRecord& p : list.points)
    lines.push_back(volmira::FormatText("%04d %04d %04d %02d %02d", p.x, p.y, p.z, p.attribute & 15,
                              (p.attribute >> 4) & 15));
  if (!WriteSideFileLines(path, lines)) return false;
  list.asRead = list.points;
  return true;
}

int FindNearestProjectedPoint(const std::vector<PointRecord>& points, const double m[9],
                              const int pivot[3], uint32_t n, int px, int py, uint32_t width,
                              uint32_t height, uint32_t depth) {
  // Above any distance between two pixels of the image, which is at most 2 * (n - 1) * (n - 1), so
  // for a pixel inside it the first point that projects is taken.
  int64_t best = 2 * static_cast<int64_t>(n) * n;
  int found = -1;
  const float half = static_cast<float>(n / 2);
  for (size_t i = 0; i < points.size(); ++i) {
    const PointRecord& p = points[i];
    if (p.x >= width || p.y >= height || p.z >= depth) continue;
    // In 64 bits: a pivot anywhere in an int's range keeps the differences numbers.
    const float dx = static_cast<float>(int64_t{p.x} - pivot[0]);
    const float dy = static_cast<float>(int64_t{p.y} - pivot[1]);
    const float dz = static_cast<float>(int64_t{p.z} - pivot[2]);
    // u and v use the first and second column of m. The third column would give the depth along
    // the view, which plays no part in the distance.
    const float u = static_cast<float>(m[0]) * dx + static_cast<float>(m[3]) * dy +
                    static_cast<float>(m[6]) * dz + half;
    const float v = static_cast<float>(m[1]) * dx + static_cast<float>(m[4]) * dy +
                    static_cast<float>(m[7]) * dz + half;
    // Written as a negated "inside" test so that a NaN, for which each comparison is false, is
    // skipped too.
    if (!(u >= 0 && u < static_cast<float>(n) && v >= 0 && v < static_cast<float>(n))) continue;
    const int64_t du = static_cast<int64_t>(u) - px, dv = static_cast<int64_t>(v) - py;
    const int64_t distance = du * du + dv * dv;
    // Strictly less, so a later point at the same distance does not replace the earlier one.
    if (distance < best) {
      best = distance;
      found = static_cast<int>(i);
    }
  }
  return found;
}

