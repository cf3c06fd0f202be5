/*
 * Turns a trimmed volume or one user point into a ring mask and writes that mask and the voxel
 * values under it beside the data file. ReadTrimAndUser flattens the labels onto one x-y plane and
 * finds their centre; BuildRingTrim measures that projection, picks the hole and repeats one flat
 * ring through the depth. The three writers need only the finished RingTrim and the data path,
 * whose extension they replace. Nothing is kept between calls; failures come back as return
 * values.
 */
#include "plugins/annulo/ring_trim.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "controls/file_io.h"
#include "controls/paths.h"
#include "controls/replace_file.h"
#include "controls/text_files.h"
#include "controls/worker_slots.h"
#include "viewer/data/load_reporter.h"
#include "viewer/data/point_files.h"
#include "viewer/data/raw_volume_file.h"
#include "viewer/data/zero_run_coding.h"

namespace volmira::annulo {
namespace {

constexpr double kPi = 3.1416;  // the ring's areas are those of this value

// Runs of blanks and tabs count as one separator, so no field is empty. Splitting stops at
// `maximum` fields and the rest of the line is dropped.
std::vector<std::string> Fields(const std::string& line, size_t maximum) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < line.size() && out.size() < maximum) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i >= line.size()) break;
    size_t j = i;
    while (j < line.size() && line[j] != ' ' && line[j] != '\t') ++j;
    out.push_back(line.substr(i, j - i));
    i = j;
  }
  return out;
}

// "%0*u" of `value` at `out`: at least `width` digits, zeros in front.
char* PutPadded(char* out, uint32_t value, int width) {
  // Ten digits hold the largest uint32_t, 4294967295. They are collected lowest first and copied
  // out backwards; the do loop gives 0 its one digit. With width 4, 7 becomes "0007" and 12345
  // stays whole. No terminator is written.
  char digits[10];
  int n = 0;
  do {
    digits[n++] = char('0' + value % 10);
    value /= 10;
  } while (value != 0);
  for (int i = n; i < width; ++i) *out++ = '0';
  while (n > 0) *out++ = digits[--n];
  return out;
}

// One voxel's line of the ring's values, "%04u,%04u,%04u,%05u" and CR LF (at most kCsvLineMax
// bytes), put together by hand: a ring has millions of voxels, and a formatted print each
// took most of the run.
constexpr size_t kCsvLineMax = 3 * 11 + 5 + 2;
// Returns the position after the line feed, where the next line starts. Voxel 7, 12, 3 of value
// 250 gives "0007,0012,0003,00250". The bound kCsvLineMax holds only for values of at most five
// digits, while the coordinates may take all ten.
char* PutCsvLine(char* out, uint32_t x, uint32_t y, uint32_t z, uint32_t value) {
  out = PutPadded(out, x, 4);
  *out++ = ',';
  out = PutPadded(out, y, 4);
  *out++ = ',';
  out = PutPadded(out, z, 4);
  *out++ = ',';
  out = PutPadded(out, value, 5);
  *out++ = '\r';
  *out++ = '\n';
  return out;
}

double Distance(uint32_t x, uint32_t y, uint32_t cx, uint32_t cy) {
  // Signed before subtracting: unsigned 3 - 5 would wrap instead of giving -2.
  const double dx = double(int64_t(x) - int64_t(cx)), dy = double(int64_t(y) - int64_t(cy));
  return std::sqrt(dx * dx + dy * dy);
}

}  // namespace

// `region` is assigned only on success, so after Missing or Unreadable the caller's old one is
// unchanged. A .trim file goes before the user point.
RegionSource ReadTrimAndUser(const std::string& dataPath, uint32_t width, uint32_t height,
                             uint32_t depth, RingRegion& region, LoadReporter& reporter) {
  const uint64_t plane = uint64_t(width) * height, voxels = plane * depth;
  const std::string base = GetPathWithoutExt(dataPath);
  std::vector<uint8_t> labels;
  RegionSource source = RegionSource::Missing;
  if (voxels == 0) return source;
  if (FileExists(base + ".trim")) {
    labels.assign(voxels, 0);
    // A .trim that is there but fails to read ends here; the point file is not tried instead.
    if (!ReadLabelFile(base + ".trim", labels.data(), voxels, reporter))
      return RegionSource::Unreadable;
    source = RegionSource::TrimFile;
  } else {
    PointList points;
    if (!ReadPointFile(PointFilePath(dataPath, 0), 0, width, height, depth, points) ||
        points.points.size() != 1)
      return RegionSource::Missing;
    labels.assign(voxels, 0);
    const PointRecord& p = points.points[0];
    // x runs fastest, then y, then z: in 40 x 30 slices, point 20, 15, 1 is voxel 20 + (15 + 30) *
    // 40 = 1820.
    labels[p.x + (p.y + uint64_t(p.z) * height) * width] = 1;
    source = RegionSource::UserPoint;
  }
  // Only voxels with the highest label count as the area. That label occurs at least once, so the
  // count divided by below is not zero; if all labels are 0, the whole plane is the area.
  const uint8_t top = *std::max_element(labels.begin(), labels.end());
  RingRegion r;
  r.width = width;
  r.height = height;
  r.depth = depth;
  r.fromTrimFile = source == RegionSource::TrimFile;
  r.projection.assign(plane, 0);
  // The remainder drops z: voxel 1820 with a plane of 1200 falls on pixel 620, which is x 20, y
  // 15. One marked voxel at any depth marks its column.
  for (uint64_t i = 0; i < voxels; ++i)
    if (labels[i] == top) r.projection[i % plane] = 1;
  r.minX = int(width);
  r.minY = int(height);
  uint64_t sumX = 0, sumY = 0;
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x)
      if (r.projection[x + uint64_t(y) * width]) {
        ++r.count;
        sumX += x;
        sumY += y;
        r.minX = std::min(r.minX, int(x));
        r.maxX = std::max(r.maxX, int(x));
        r.minY = std::min(r.minY, int(y));
        r.maxY = std::max(r.maxY, int(y));
      }
  // The centre is the mean pixel rounded down: columns 3 and 4 give 3.
  r.cx = uint32_t(sumX / r.count);
  r.cy = uint32_t(sumY / r.count);
  region = std::move(r);
  return source;
}

// Diameter in mm of a full disc of this area: 12.5664 mm² gives 4 mm.
double RingAreaDiameter(double ringAreaMm2) { return 2 * std::sqrt(ringAreaMm2 / kPi); }

RingTrim BuildRingTrim(const RingRegion& region, int holeShape, double ringAreaMm2,
                       double voxelSizeMm) {
  RingTrim ring;
  const uint32_t w = region.width, h = region.height, d = region.depth;
  ring.width = w;
  ring.height = h;
  ring.depth = d;
  // minOut becomes the distance to the nearest pixel outside the area, maxIn to the farthest one
  // inside. If the area fills the plane, minOut keeps its start value, the longer side.
  double minOut = std::max(w, h), maxIn = 0;
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      const double dist = Distance(x, y, region.cx, region.cy);
      if (region.projection[x + uint64_t(y) * w]) maxIn = std::max(maxIn, dist);
      else minOut = std::min(minOut, dist);
    }
  // Radius in pixels of the disc with as many pixels as the area. kHoleSame uses it too, but only
  // to size the outer circle, as its hole is the projection itself.
  const double eq = std::sqrt(region.count / kPi);
  ring.radii[kHoleSame] = eq;
  ring.radii[kHoleMinD] = minOut;
  ring.radii[kHoleEquiv] = eq;
  ring.radii[kHoleMaxD] = maxIn;
  ring.radii[kHoleNone] = 0;
  const double r = ring.radii[std::clamp(holeShape, 0, kHoleShapes - 1)];
  // The outer disc holds the hole plus the wanted ring, in pixels; the voxel size must not be 0.
  // With r = 10, 78.54 mm² at 0.5 mm is 314.16 pixels, and the hole is as many again, so the
  // radius is sqrt(200), about 14.14.
  ring.outerRadius =
      std::sqrt((ringAreaMm2 / (voxelSizeMm * voxelSizeMm) + r * kPi * r) / kPi);
  const uint64_t plane = uint64_t(w) * h;
  std::vector<uint8_t> column(plane, 0);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      const uint64_t i = x + uint64_t(y) * w;
      const double dist = Distance(x, y, region.cx, region.cy);
      bool in = dist < ring.outerRadius;
      // A pixel exactly at the hole's radius stays in the ring, one exactly at the outer radius
      // does not. With r = 0 nothing is cut out, not even the centre.
      if (holeShape == kHoleSame ? region.projection[i] != 0 : dist < r) in = false;
      column[i] = in;
    }
  ring.mask.resize(plane * d);
  for (uint32_t z = 0; z < d; ++z) std::copy(column.begin(), column.end(), ring.mask.begin() + z * plane);
  return ring;
}

// Writes to the name ReadTrimAndUser looks for first, so the next read takes the saved ring as its
// area.
bool WriteRingTrim(const std::string& dataPath, const RingTrim& ring, LoadReporter& reporter,
                   int workers) {
  return WriteLabelFile(GetPathWithoutExt(dataPath) + ".trim", ring.mask.data(), ring.mask.size(),
                        reporter, workers);
}

// The .trval file is optional: without it the mask alone is a success.
bool WriteRingTrimFiles(const std::string& dataPath, const RingTrim& ring) {
  const std::string base = GetPathWithoutExt(dataPath);
  if (!WriteWholeFile(base + ".trim2", ring.mask.data(), ring.mask.size())) return false;
  if (!FileExists(base + ".trval")) return true;
  std::optional<LineArray> lines;
  ReadTextLines(base + ".trval", lines, "");
  if (!lines) return false;
  std::string text;
  for (const std::string& line : *lines) {
    const std::vector<std::string> f = Fields(line, 8);
    // Five fields make a voxel line, its first three being x, y and z; lines with any other count
    // are kept as they are. The limit of 8 still tells longer lines from those of five.
    if (f.size() == 5) {
      const long x = std::atol(f[0].c_str()), y = std::atol(f[1].c_str()), z = std::atol(f[2].c_str());
      const bool inside = x >= 0 && y >= 0 && z >= 0 && x < long(ring.width) &&
                          y < long(ring.height) && z < long(ring.depth) &&
                          ring.mask[x + (y + uint64_t(z) * ring.height) * ring.width] != 0;
      if (!inside) continue;
    }
    text += line + "\n";
  }
  if (!text.empty()) text.pop_back();
  // With no text left, a file of no bytes is still written, replacing what an earlier ring left
  // there.
  return text.empty() ? WriteWholeFile(base + ".trval2", "", 0)
                      : WriteTextLines(base + ".trval2", text, "") >= 0;
}

bool WriteRingTrimCsv(const std::string& dataPath, const RingTrim& ring, LoadReporter& reporter,
                      int workers) {
  const std::string ext = GetPathExtLower(dataPath);
  if (ext != "raw" && ext != "kdz") return false;
  const uint64_t plane = uint64_t(ring.width) * ring.height;
  // Also the number of slices held in memory at a time.
  workers = std::clamp(workers, 1, 16);
  RawVolumeFile volume(workers);
  if (!volume.Open(dataPath, ring.width, ring.height, ring.depth, reporter)) return false;
  // A block of slices is read, their lines are made on the workers (a slice each) and written
  // in order, so that the file is on its way to the disk while the volume is read; a volume
  // that cannot be read to its end leaves no file.
  ReplaceFile out(GetPathWithoutExt(dataPath) + ".trim2.csv");
  if (!out.Open()) return false;
  std::vector<std::vector<uint16_t>> slices(static_cast<size_t>(workers), std::vector<uint16_t>(plane));
  std::vector<std::vector<char>> texts(static_cast<size_t>(workers));
  std::vector<size_t> lengths(static_cast<size_t>(workers), 0);
  for (uint32_t z0 = 0; z0 < ring.depth; z0 += uint32_t(workers)) {
    // The last block may be short: 10 slices on 4 workers go as 4, 4 and 2.
    const int n = int(std::min<uint32_t>(uint32_t(workers), ring.depth - z0));
    for (int k = 0; k < n; ++k)
      if (!volume.ReadSlice(slices[size_t(k)].data(), reporter)) return false;
    auto lines = [&](int k) {
      const uint32_t z = z0 + uint32_t(k);
      const uint8_t* m = ring.mask.data() + z * plane;
      const uint16_t* slice = slices[size_t(k)].data();
      std::vector<char>& text = texts[size_t(k)];
      // Room for the longest possible line per ring voxel, made before writing because PutCsvLine
      // checks no bounds. The length really used is stored below.
      text.resize(size_t(std::count_if(m, m + plane, [](uint8_t b) { return b != 0; })) * kCsvLineMax);
      char* at = text.data();
      for (uint32_t y = 0; y < ring.height; ++y)
        for (uint32_t x = 0; x < ring.width; ++x) {
          const uint64_t i = x + uint64_t(y) * ring.width;
          // Values from 32768 up are written as 0; 32767 is kept.
          if (m[i]) at = PutCsvLine(at, x, y, z, slice[i] >= 32768 ? 0 : slice[i]);
        }
      lengths[size_t(k)] = size_t(at - text.data());
    };
    // Each k writes only its own text and length, so the slots need no lock. When the workers
    // cannot be used, the same work runs here, each slice starting again from the front of its
    // buffer.
    if (n == 1 || !RunWorkerSlots(n, lines))
      for (int k = 0; k < n; ++k) lines(k);
    for (int k = 0; k < n; ++k)
      if (!out.Write(texts[size_t(k)].data(), lengths[size_t(k)])) return false;
    reporter.PumpIfDue();
  }
  return out.Commit();
}

}  // namespace volmira::annulo
