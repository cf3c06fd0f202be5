/*
 * Writes centreline nodes as text records, reads them back, and turns grown labels into a trim
 * mask. A node's attribute carries the root in its low ten bits and the colour above them; saving
 * moves both into the record's header and loading packs them into each node again. Colour is kept
 * once a record, so nodes of differing colours in one run come back with one. Loading goes on past
 * bad lines, gathers the good nodes and reports damage once, at the end.
 */
#include "viewer/tracing/track_file.h"

#include <algorithm>
#include <cstdio>

#include "controls/paths.h"
#include "viewer/data/format_io.h"
#include "viewer/tracing/region_growth.h"

namespace volmira {

std::string TrackPath(const std::string& dataPath) { return GetPathWithoutExt(dataPath) + ".track"; }

std::string FormatTrackText(const std::vector<PointRecord>& nodes, const uint16_t* voxels, uint32_t width,
                            uint32_t height, uint32_t depth) {
  std::string out, record;
  int root = 0, count = 0, color = 0;
  char line[64];
  // The header needs the count and colour, known only after the run's last node, so node lines
  // gather in record and go out behind it here.
  auto flush = [&] {
    std::snprintf(line, sizeof line, "#U101 %03d %03d %04d\r\n", root + 1, color * 10, count);
    out += line;
    out += record;
    record.clear();
    count = 0;
  };
  for (const PointRecord& n : nodes) {
    const int r = n.attribute & 0x3FF;
    // The running root starts at 0, so a first node of root 1 flushes an empty record ahead of its
    // own.
    if (r != root) {
      flush();
      root = r;
    }
    const bool inside = voxels && n.x < width && n.y < height && n.z < depth;
    const unsigned value =
        inside ? voxels[uint64_t(n.z) * width * height + uint64_t(n.y) * width + n.x] : 0;
    std::snprintf(line, sizeof line, "%04d %04d %04d %05u\r\n", n.x, n.y, n.z, value);
    record += line;
    ++count;
    // The last node's colour wins. Colour 12 is written as 120 and read back as 120 * 36 / 360 =
    // 12.
    color = n.attribute >> 10;
  }
  flush();
  return out;
}

bool SaveTrackFile(const std::string& path, const std::vector<PointRecord>& nodes, const uint16_t* voxels,
                   uint32_t width, uint32_t height, uint32_t depth, LoadReporter& reporter) {
  const std::string text = FormatTrackText(nodes, voxels, width, height, depth);
  std::string error;
  if (format_io::WriteFileReplacing(path, text.data(), text.size(), &reporter, error)) return true;
  reporter.ShowMessage("トラックファイルを保存できません\n" + error, "The track file could not be saved.\n" + error);
  return false;
}

namespace {

// At most nine digits keep std::stol within a 32-bit long, so it cannot throw here.
bool Number(const std::string& t, long& value) {
  if (t.empty() || t.size() > 9 || !std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return false;
  value = std::stol(t);
  return true;
}

// Splits at each single space, so two in a row give an empty token. Even an empty line gives one
// token, and six are enough to tell four fields from more.
std::vector<std::string> Tokens(const std::string& line) {
  std::vector<std::string> t;
  size_t at = 0;
  while (at <= line.size() && t.size() < 6) {
    const size_t end = std::min(line.find(' ', at), line.size());
    t.push_back(line.substr(at, end - at));
    at = end + 1;
  }
  return t;
}

}  // namespace

TrackLoad LoadTrackFile(const std::string& path, uint32_t width, uint32_t height, uint32_t depth,
                        std::vector<PointRecord>& nodes, std::vector<PointRecord>& roots,
                        LoadReporter& reporter) {
  std::vector<uint8_t> bytes;
  if (format_io::FileSize(path) < 0) return TrackLoad::kMissing;
  nodes.clear();
  roots.clear();
  if (!format_io::ReadWholeFile(path, bytes, &reporter)) return TrackLoad::kDamaged;
  const std::string text(bytes.begin(), bytes.end());
  bool damaged = false, newRecord = false;
  int root = 0, color = 0;
  long expected = 0, seen = 0;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    at = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    const std::vector<std::string> t = Tokens(line);
    long a = 0, b = 0, c = 0, v = 0;
    if (t[0] == "#U101") {
      // A header closes the record before it; the last record is checked after the loop.
      if (seen < expected) damaged = true;
      if (t.size() < 4 || !Number(t[1], a) || !Number(t[2], b) || !Number(t[3], c) || a < 1) {
        damaged = true;
        expected = seen = 0;
        continue;
      }
      root = int(a - 1);
      // A colour field of 360 or more would index past the 36 colours.
      color = std::min<int>(int(b * 36 / 360), 35);
      expected = c;
      seen = 0;
      newRecord = true;
    } else if (t.size() == 4 && Number(t[0], a) && Number(t[1], b) && Number(t[2], c) && Number(t[3], v)) {
      // Counted before the bounds test, so a node skipped for lying outside still fills its
      // record's count.
      ++seen;
      const uint32_t x = uint32_t(a % 65536), y = uint32_t(b % 65536);
      if (x >= width || y >= height || c >= long(depth)) continue;
      const PointRecord p{uint16_t(x), uint16_t(y), uint16_t(c), uint16_t(((color << 10) | (root & 0x3FF)) & 0xFFFF)};
      nodes.push_back(p);
      // The root is the first node kept, which need not be the record's first line.
      if (newRecord) {
        if (int(roots.size()) < RegionGrower::kMaxRoots) roots.push_back(PointRecord{p.x, p.y, p.z, 0});
        newRecord = false;
      }
    } else {
      damaged = true;
    }
  }
  if (seen < expected) damaged = true;
  if (!damaged) return TrackLoad::kLoaded;
  reporter.ShowMessage("トラックファイルが破損しています\n" + path, "The track file is damaged.\n" + path);
  return TrackLoad::kDamaged;
}

// trimMask must hold labels.size() + 1 bytes, the last for the mark set below.
void ConvertLabelsToTrim(const std::vector<uint16_t>& labels, uint8_t* trimMask) {
  for (size_t i = 0; i < labels.size(); ++i) trimMask[i] = (labels[i] & kLabelGeneration) ? 1 : 0;
  trimMask[labels.size()] = 1;
}

}  // namespace volmira
