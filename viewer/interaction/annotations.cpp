/*
 * Keeps the annotation list in step with its text file and finds, removes and labels entries.
 * LoadAnnFile parses the lines into records and keeps a copy in asRead; SaveAnnFile compares the
 * two through Changed and writes only on a difference. Positions in the record vector serve as
 * indices, so one returned by FindNearestAnnotation holds only until a record is removed.
 */
#include "viewer/interaction/annotations.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <optional>

#include "controls/paths.h"
#include "controls/text_files.h"
#include "controls/text_format.h"
#include "platform/files.h"

namespace volmira {

// Screen position and label box are left out, so merely drawing an annotation does not cause a
// save. The order counts: the same records rearranged are a change.
bool AnnotationList::Changed() const {
  if (records.size() != asRead.size()) return true;
  for (size_t i = 0; i < records.size(); ++i) {
    const AnnotationRecord &a = records[i], &b = asRead[i];
    if (a.number != b.number || a.x != b.x || a.y != b.y || a.z != b.z || a.text != b.text) return true;
  }
  return false;
}

std::string AnnFilePath(const std::string& dataPath) { return GetPathWithoutExt(dataPath) + ".ann"; }

// Number 7 at (12, 340, 5) with text "left" gives "007 0012 0340 0005 left".
std::string FormatAnnLine(const AnnotationRecord& r) {
  // The text as it is, control bytes and all (a NUL would end a "%s").
  return FormatText("%03d %04d %04d %04d ", r.number, r.x, r.y, r.z) + r.text;
}

// `out` is written only when all four numbers are good. Just one blank after the fourth number is
// dropped, so a text that starts with a blank keeps it.
bool ParseAnnLine(const std::string& line, AnnotationRecord* out) {
  AnnotationRecord r;
  int* fields[4] = {&r.number, &r.x, &r.y, &r.z};
  size_t at = 0;
  for (int i = 0; i < 4; ++i) {
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
    const size_t start = at;
    if (at < line.size() && (line[at] == '-' || line[at] == '+')) ++at;
    const size_t digits = at;
    while (at < line.size() && line[at] >= '0' && line[at] <= '9') ++at;
    // At most ten characters, sign included: 2147483647 passes, while 2147483648 has the right
    // length and is left to the range check below.
    if (at == digits || at - start > 10) return false;
    // A number must end at a blank, a CR or the line's end, so "12a" and "1.5" are refused.
    if (at < line.size() && line[at] != ' ' && line[at] != '\t' && line[at] != '\r') return false;
    // strtol sets errno only on failure, so an old value must be cleared first. Where long has 32
    // bits, errno reports the overflow; where it has 64, the comparison does.
    errno = 0;
    const long v = std::strtol(line.c_str() + start, nullptr, 10);
    if (errno != 0 || v < -2147483647L || v > 2147483647L) return false;
    *fields[i] = static_cast<int>(v);
  }
  // The text: everything after the one blank that follows the fourth number. The line's CR LF
  // is gone already; a carriage return left is the text's own.
  if (at < line.size()) r.text = line.substr(at + 1);
  *out = r;
  return true;
}

bool LoadAnnFile(const std::string& dataPath, AnnotationList& list) {
  list.records.clear();
  list.asRead.clear();
  list.nextNumber = 0;
  const std::string path = AnnFilePath(dataPath);
  if (!FileExists(path)) return false;
  std::optional<LineArray> lines;
  ReadTextLines(path, lines, "UTF-8N");
  if (lines)
    for (const std::string& line : *lines) {
      AnnotationRecord r;
      if (!ParseAnnLine(line, &r)) continue;  // a damaged line costs only itself
      list.records.push_back(r);
      // Numbers 3 and 7 in the file make the next pick 8.
      list.nextNumber = std::max(list.nextNumber, r.number);
    }
  // The largest number there is gives no larger one: the next pick shares it.
  if (list.nextNumber < INT_MAX) list.nextNumber += 1;
  // Skipped lines are in neither list, so a damaged file alone does not count as changed.
  list.asRead = list.records;
  return true;
}

bool SaveAnnFile(const std::string& dataPath, AnnotationList& list) {
  if (!list.Changed()) return true;
  const std::string path = AnnFilePath(dataPath);
  if (list.records.empty()) {
    if (FileExists(path) && !platform::DeleteFile(path)) return false;
  } else {
    std::vector<std::string> lines;
    lines.reserve(list.records.size());
    for (const AnnotationRecord& r : list.records) lines.push_back(FormatAnnLine(r));
    if (!WriteTextFile(path, lines, static_cast<int>(lines.size()), "UTF-8N")) return false;
  }
  // Reached only after a successful write or delete; after a failure the list still counts as
  // changed and the next save tries again.
  list.asRead = list.records;
  return true;
}

int FindNearestAnnotation(const AnnotationList& list, const Matrix3& m, const std::array<int, 3>& c,
                          int n, int px, int py, const VolumeSize& size) {
  const float half = static_cast<float>(n) / 2.0f;
  // Larger than any distance inside the image, which is at most 2 * (n - 1)^2, so the first record
  // that projects there is taken.
  int64_t best = 2LL * n * n;
  int found = -1;
  for (size_t i = 0; i < list.records.size(); ++i) {
    const AnnotationRecord& r = list.records[i];
    if (r.x < 0 || r.y < 0 || r.z < 0 || r.x >= size.width || r.y >= size.height || r.z >= size.depth)
      continue;
    const float dx = static_cast<float>(int64_t{r.x} - c[0]), dy = static_cast<float>(int64_t{r.y} - c[1]),
                dz = static_cast<float>(int64_t{r.z} - c[2]);
    // The pivot lands on the image centre. With n = 512 and no rotation, a voxel 10 to the right
    // of it gives u = 266; a click at column 260 in the same row is then 36 away, squared.
    const float u = m[0] * dx + m[3] * dy + m[6] * dz + half;
    const float v = m[1] * dx + m[4] * dy + m[7] * dz + half;
    // Written as a negation so that a NaN is skipped too; it also keeps the casts below within
    // range.
    if (!(u >= 0 && u < n && v >= 0 && v < n)) continue;
    const int64_t du = static_cast<int64_t>(u) - px, dv = static_cast<int64_t>(v) - py;
    const int64_t d = du * du + dv * dv;
    if (d < best) {
      best = d;
      found = static_cast<int>(i);
    }
  }
  return found;
}

void RemoveAnnotation(AnnotationList& list, int i) {
  // The -1 for "none found" may be passed in and does nothing.
  if (i < 0 || static_cast<size_t>(i) >= list.records.size()) return;
  if (static_cast<size_t>(i) + 1 == list.records.size() && list.nextNumber > INT_MIN) list.nextNumber -= 1;
  list.records.erase(list.records.begin() + i);
}

// One decimal from 1 mm up, two below: 2.34 gives "2.3", 0.456 gives "0.46". `number` is used only
// with the index.
std::string DiameterLabel(double d, int number, bool withIndex) {
  const char* f = withIndex ? (d >= 1 ? "#%d  %.1f \u339c" : "#%d  %.2f \u339c")
                            : (d >= 1 ? "%.1f \u339c" : "%.2f \u339c");
  return withIndex ? FormatText(f, number, d) : FormatText(f, d);
}

}  // namespace volmira
