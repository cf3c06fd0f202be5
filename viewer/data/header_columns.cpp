/*
 * Fills the text cells of data list rows from the files beside each volume and completes headers
 * that lack a sound speed. WriteMhdSidecar walks the rows and chooses by extension: zvol and dcm
 * rows go to the link, while raw and kdz rows are read from their .mhd header, completed if cell
 * 12 is still empty, and then given a joined description. Cell 9 holds the path these lookups
 * start from, so it must be set beforehand. Completion takes its values from a profile file or,
 * failing that, from folder names, and writes them back into an existing header.
 */
#include "viewer/data/header_columns.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "controls/paths.h"
#include "controls/text_format.h"
#include "controls/volume_count.h"
#include "platform/files.h"
#include "viewer/data/format_io.h"
#include "viewer/data/metaimage.h"
#include "viewer/data/side_files.h"
#include "viewer/data/zvol_header.h"

using namespace side_files;

namespace {

// Characters [from, from + count) of text; what lies beyond its end reads as nothing.
std::string Piece(const std::string& text, size_t from, size_t count) {
  // substr throws when its start lies past the end, so this check lets callers slice names and
  // header words of any length.
  return from < text.size() ? text.substr(from, count) : std::string();
}

// tolower is undefined for negative values, which a plain char can hold for non-ASCII bytes, hence
// the cast.
std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// A header value takes up one line, so a line feed inside a description would split it into a
// second, keyless line.
std::string WithoutLineFeeds(std::string text) {
  std::replace(text.begin(), text.end(), '\n', ' ');
  return text;
}

// Equal ends, such as 0 and 0 when no depth is known, give the caller's placeholder instead of a
// range.
std::string DepthRangeText(double top, double bottom, const char* equal) {
  return top == bottom ? std::string(equal) : volmira::FormatText("%.0f～%.0f", top, bottom);
}

// The order is that of the values array in CompleteHeader, which is indexed in parallel; a key
// added here needs its value at the same place there.
constexpr const char* kProductKeys[] = {
    "qimVoxelSize",  "qimFovSize",      "qimDimSize",      "qimDepthRange",   "qimSonicSpeed",
    "qimWaterTemp",  "qimWaveLength",   "qimWaveEnergy",   "qimQualityLv",    "qimStudyTime",
    "qimScanTime",   "qimReconTime",    "qimDescription0", "qimDescription1", "qimDescription2",
    "qimOperatorName", "qimPatientId",  "qimPatientName"};

bool IsProductKey(const std::string& line) {
  const std::vector<std::string> words = SplitMhdWords(line);
  return !words.empty() &&
         std::find(std::begin(kProductKeys), std::end(kProductKeys), words[0]) != std::end(kProductKeys);
}

// The header's completion for one raw or kdz row whose header lacks a sound speed.
void CompleteHeader(DataListRow& row, const std::string& path, std::array<std::string, 4>& desc) {
  auto& c = row.cells;
  const std::string header = volmira::GetPathWithoutExt(path) + ".mhd";
  const bool hasHeader = SideFileExists(header);
  if (hasHeader && !SideFileExists(header + "_bak")) {
    // The backup is made only while none exists, so later runs that rewrite the header leave the
    // first copy untouched.
    platform::CopyFile(header, header + "_bak", true);
  }
  const std::string base = volmira::GetPathWithoutExt(path);
  // Drops the last ten characters of the base: "/d/volume_750" leaves "/d/", giving
  // "/d/profile.json".
  const std::string profilePath =
      (base.size() > 10 ? base.substr(0, base.size() - 10) : std::string()) + "profile.json";
  VolumeInfo info;
  const bool read = SideFileExists(profilePath) && ReadDataInfo(profilePath, info);
  std::string study, scan, recon;
  double t = 0, s = 0, top = 0, bottom = 0;
  int q = 0;
  if (read) {
    c[3] = info.operatorName, c[4] = info.patientId, c[5] = info.patientName;
    study = info.times[0], scan = info.times[1], recon = info.times[2];
    c[6] = FormatDateTime(study), c[7] = FormatDateTime(scan);
    c[15] = volmira::FormatText("%.3f", info.voxelSize);
    c[11] = info.laserWavelength;
    t = info.waterTemperature, c[19] = volmira::FormatText("%.1f", t);
    s = info.soundSpeed, c[12] = volmira::FormatText("%.1f", s);
    top = info.depthLower, bottom = info.depthUpper;
    c[16] = DepthRangeText(top, bottom, "---");
    q = info.imageQuality;
    c[17] = q == 0 ? "--" : volmira::FormatText("%d", q);
    desc[0] = WithoutLineFeeds(info.studyDescription);
    desc[1] = WithoutLineFeeds(info.seriesDescription);
    desc[2] = WithoutLineFeeds(info.reconDescription);
  } else {
    c[3] = c[4] = c[5] = c[11] = "---";
    // Thirteen characters with a zero date, which FormatDateTime shows as "---" while the header
    // still gets a value in the usual layout.
    study = scan = "000000 000000";
    c[6] = FormatDateTime(study), c[7] = FormatDateTime(scan);
    c[19] = c[12] = c[16] = "---";
    c[17] = "--";
    const std::string parent = volmira::GetPathFileName(volmira::GetPathFolder(path), true);
    const size_t r = parent.find("recon(");
    if (r != std::string::npos) {
      const size_t from = r + 6;
      const size_t close = parent.find(')', from);
      const std::string text = parent.substr(from, close == std::string::npos ? std::string::npos : close - from);
      if (text.size() > 36) {
        std::vector<std::string> words;
        size_t at = 0;
        while (words.size() < 8) {
          const size_t next = text.find('_', at);
          words.push_back(text.substr(at, next == std::string::npos ? std::string::npos : next - at));
          if (next == std::string::npos) break;
          at = next + 1;
        }
        // Only a text of exactly five words is used: word 1, counted from 0, is the sound speed
        // and words 3 and 4 are the ends of the depth range. Splitting stops at eight words, which
        // is enough to reject longer texts.
        if (words.size() == 5) {
          s = ParseDouble(words[1]), c[12] = volmira::FormatText("%.1f", s);
          top = ParseDouble(words[3]), bottom = ParseDouble(words[4]);
          c[16] = DepthRangeText(top, bottom, "");
        }
      }
    }
    // The study and scan times are looked for one folder higher than the recon values, in the name
    // of the folder that holds the recon folder.
    const std::string grand = volmira::GetPathFileName(volmira::GetPathFolder(volmira::GetPathFolder(path)), true);
    for (const auto& [key, target, column] :
         {std::tuple{"study(", &study, 6}, std::tuple{"scan(", &scan, 7}}) {
      const size_t k = grand.find(key);
      if (k == std::string::npos) continue;
      // The first two digits of the year are skipped: "20240131093000" becomes "240131 093000",
      // the 13-character layout FormatDateTime expects.
      const std::string rest = grand.substr(k + std::string(key).size());
      *target = Piece(rest, 2, 6) + " " + Piece(rest, 8, 6);
      c[column] = FormatDateTime(*target);
    }
  }
  const std::string tail = base.size() >= 3 ? base.substr(base.size() - 3) : base;
  // A base name ending in a number of 700 or more overrides the wavelength from the profile, so
  // "volume_750" sets cell 11 to "750". This must come before the energy is chosen, since that
  // compares against cell 11.
  if (ParseLong(tail) >= 700) c[11] = tail;
  const std::string& wave = info.laserWavelength;
  // The second mean is taken when the profile's wavelength text ends in this row's wavelength,
  // otherwise the first. With a profile text ending in "800", a file ending in 800 gets mean2 and
  // one ending in 750 gets mean1.
  const double energy = read ? (wave.size() >= 3 && wave.substr(wave.size() - 3) == c[11] ? info.mean2 : info.mean1) : 0.0;
  c[18] = volmira::FormatText("%.1f", energy);

  if (!hasHeader) return;  // an item without a header gets none
  std::vector<std::string> lines = ReadSideFileLines(header, "UTF-8N");
  std::vector<std::string> kept;
  for (const std::string& line : lines)
    if (!IsProductKey(line)) kept.push_back(line);
  // Study and scan times go in unformatted, because ReadMhdKeys formats them when it reads the
  // header back. Without a profile, the descriptions are still those ReadMhdKeys found, so they
  // survive the rewrite.
  const std::string values[] = {
      c[15], c[14], c[13], volmira::FormatText("%.1f %.1f", top, bottom), volmira::FormatText("%.1f", s),
      volmira::FormatText("%.1f", t), c[11], c[18], c[17], study, scan, recon, desc[0], desc[1], desc[2],
      c[3], c[4], c[5]};
  for (size_t i = 0; i < std::size(kProductKeys); ++i)
    kept.push_back(std::string(kProductKeys[i]) + " = " + values[i]);
  // The old product lines were dropped and a full set appended in fixed order, so a header already
  // completed with the same values compares equal and is not written again.
  if (kept != lines) WriteSideFileLines(header, kept, "UTF-8N");
}

}  // namespace

std::string FormatDateTime(const std::string& text) {
  // Turns "240131 093000" into "24/01/31 09:30", dropping the seconds. Text of another length,
  // such as "---", passes through unchanged.
  if (text.size() != 13) return text;
  if (ParseLong(text.substr(0, 6)) == 0) return "---";
  return volmira::FormatText("%s/%s/%s %s:%s", text.substr(0, 2).c_str(), text.substr(2, 2).c_str(),
                   text.substr(4, 2).c_str(), text.substr(7, 2).c_str(), text.substr(9, 2).c_str());
}

// Empty parts are skipped together with their separator, and only the fourth is set off by a
// slash: "A", "", "C", "D" give "A, C / D", and "D" alone stays "D".
std::string JoinListField(const std::string& a, const std::string& b, const std::string& c,
                          const std::string& d) {
  std::string out;
  const std::string parts[] = {a, b, c, d};
  for (int i = 0; i < 4; ++i) {
    const std::string text = WithoutLineFeeds(parts[i]);
    if (text.empty()) continue;
    if (!out.empty()) out += i == 3 ? " / " : ", ";
    out += text;
  }
  return out;
}

void FindThumbnailPath(std::vector<DataListRow>& rows, int row, bool redraw, DataListLink& link) {
  if (row < 0 || row >= static_cast<int>(rows.size())) return;
  const std::string path = rows[row].cells[9];
  const std::string base = volmira::GetPathWithoutExt(path);
  if (SideFileExists(base + ".jpg")) {
    int views = 0;
    // All thirty numbers are tried, so a gap in the numbering does not end the count.
    for (int n = 1; n <= 30; ++n)
      if (platform::IsFolder(volmira::FormatText("%s.#%02d", base.c_str(), n))) ++views;
    rows[row].cells[2] = views > 0 ? std::to_string(views) : "+";
  } else if (SideFileExists(volmira::GetPathFolder(path) + "/still_pa.png")) {
    rows[row].cells[2] = "・";
  }
  if (redraw) link.RefreshRow(row);
}

// The row index must be valid, as it is not checked here. Without a header the row and desc are
// left as they were, and no thumbnail is looked up.
void ReadMhdKeys(std::vector<DataListRow>& rows, int row, const std::string& dataPath,
                 std::array<std::string, 4>& desc, DataListLink& link) {
  const std::string header = volmira::GetPathWithoutExt(dataPath) + ".mhd";
  if (!SideFileExists(header)) return;
  std::vector<std::string> lines = ReadSideFileLines(header, "UTF-8N");
  if (lines.size() > 256) lines.resize(256);
  auto& c = rows[row].cells;
  c[8] = ReadMhdDateTime(dataPath);
  c[10] = volmira::GetPathExtLower(dataPath);
  c[17] = c[20] = "--";
  // Cells 12 and 16 are not reset here. WriteMhdSidecar relies on cell 12 staying empty when the
  // header gives no sound speed.
  for (int k : {3, 4, 5, 6, 7, 11, 13, 14, 15, 18, 19}) c[k] = "---";
  long x = 0, y = 0, z = 0;
  double size = 0;
  for (const std::string& line : lines) {
    const std::vector<std::string> w = SplitMhdWords(line);
    if (w.empty()) continue;
    const size_t eq = line.find(" = ");
    // The value is cut from the line rather than joined from words, so blanks inside names and
    // descriptions are kept as written.
    const std::string value = w.size() >= 3 && eq != std::string::npos ? line.substr(eq + 3) : std::string();
    const double first = w.size() > 2 ? ParseDouble(w[2]) : 0;
    const double second = w.size() > 3 ? ParseDouble(w[3]) : 0;
    const std::string& key = w[0];
    if (key == "DimSize") {
      x = w.size() > 2 ? ParseLong(w[2]) : 0;
      y = w.size() > 3 ? ParseLong(w[3]) : 0;
      z = w.size() > 4 ? ParseLong(w[4]) : 0;
    } else if (key == "ElementSpacing" || key == "qimVoxelSize") {
      // The first spacing that is not zero wins, whichever of the two keys it comes from; its
      // first number serves for all three axes below.
      if (size == 0) size = first;
    } else if (key == "qimStudyTime") {
      c[6] = FormatDateTime(value);
    } else if (key == "qimScanTime") {
      c[7] = FormatDateTime(value);
    } else if (first > 0 && (key == "qimWaveLength" || key == "qimQualityLv")) {
      c[key == "qimWaveLength" ? 11 : 17] = volmira::FormatText("%.0f", first);
    } else if (first > 0 && (key == "qimWaveEnergy" || key == "qimWaterTemp" || key == "qimSonicSpeed")) {
      // Values of zero or less count as unknown. A header holding "qimSonicSpeed = 0.0", as
      // completion writes when it finds no speed, therefore leaves cell 12 alone and is tried
      // again on a later run.
      c[key == "qimWaveEnergy" ? 18 : key == "qimWaterTemp" ? 19 : 12] = volmira::FormatText("%.1f", first);
    } else if (key == "qimDepthRange") {
      c[16] = DepthRangeText(first, second, "---");
    } else if (key == "qimOperatorName") {
      c[3] = value;
    } else if (key == "qimPatientId") {
      c[4] = value;
    } else if (key == "qimPatientName") {
      c[5] = value;
    } else if (key.size() == 15 && key.compare(0, 14, "qimDescription") == 0 && key[14] >= '0' && key[14] <= '2') {
      desc[key[14] - '0'] = value;
    }
  }
  c[15] = volmira::FormatText("%.3f", size);
  c[13] = volmira::FormatText("%ld %ld %ld", x, y, z);
  c[14] = volmira::FormatText("%.0f  %.0f  %.0f", x * size, y * size, z * size);
  FindThumbnailPath(rows, row, false, link);
  // Sizes that are negative or whose product passes any volume's give no ratio.
  const uint64_t bytes = x > 0 && y > 0 && z > 0 ? 2 * volmira::VolumeVoxelCount(x, y, z) : 0;
  // The file's size in whole percent of the volume at two bytes per voxel: 100 x 100 x 100 voxels
  // make 2000000 bytes, so a kdz file of 500000 bytes shows 25.
  if (c[10] == "kdz" && bytes != 0)
    c[20] = volmira::FormatText("%llu", static_cast<unsigned long long>(
                                  static_cast<uint64_t>(format_io::FileSize(dataPath)) * 100 / bytes));
  const std::string ini = volmira::GetPathWithoutExt(dataPath) + ".ini";
  if (SideFileExists(ini)) {
    for (const std::string& line : ReadSideFileLines(ini)) {
      if (line.compare(0, 14, "Description = ") == 0) {
        desc[3] = line.substr(14);
        break;
      }
    }
  }
}

std::string ReadMhdDateTime(const std::string& dataPath) {
  std::string name = Lower(volmira::GetPathFileName(volmira::GetPathWithoutExt(dataPath), true));
  // A name carrying all three marks takes its time from the header: "qimReconTime = 240131 093015
  // 123" gives "2024/01/31 09:30:15.123". If no such line is found, the name itself is tried
  // below.
  if (name.find("study(") != std::string::npos && name.find("scan(") != std::string::npos &&
      name.find("recon(") != std::string::npos) {
    for (const std::string& line : ReadSideFileLines(volmira::GetPathWithoutExt(dataPath) + ".mhd", "UTF-8N")) {
      const std::vector<std::string> w = SplitBlanks(line, 5);
      if (w.size() == 5 && w[0] == "qimReconTime")
        return volmira::FormatText("20%s/%s/%s %s:%s:%s.%s", Piece(w[2], 0, 2).c_str(), Piece(w[2], 2, 2).c_str(),
                         Piece(w[2], 4, 2).c_str(), Piece(w[3], 0, 2).c_str(), Piece(w[3], 2, 2).c_str(),
                         Piece(w[3], 4, 3).c_str(), w[4].c_str());
    }
  }
  const size_t r = name.find("recon(");
  // Matches the short form by its punctuation: "recon(240131-093015.123)" gives "2024/01/31
  // 09:30:15.123". The length test comes first and keeps the indexing within the name.
  if (r != std::string::npos && name.size() > r + 23 && name[r + 12] == '-' && name[r + 19] == '.' &&
      name[r + 23] == ')')
    return volmira::FormatText("20%s/%s/%s %s:%s:%s", Piece(name, r + 6, 2).c_str(), Piece(name, r + 8, 2).c_str(),
                     Piece(name, r + 10, 2).c_str(), Piece(name, r + 13, 2).c_str(),
                     Piece(name, r + 15, 2).c_str(), Piece(name, r + 17, 6).c_str());
  size_t p = std::string::npos;
  if (name.size() >= 41 && name.compare(0, 6, "recon(") == 0) p = 0;
  // A short name such as "volume_750" carries no time, so the name of its folder replaces it, both
  // for the search and as the fallback result.
  if (name.size() < 11 && name.compare(0, 6, "volume") == 0) {
    name = volmira::GetPathFileName(volmira::GetPathFolder(dataPath), true);
    p = name.find("recon(");
  }
  // With no recognised form, the name itself becomes the cell's text, in lower case unless it is
  // the folder's.
  if (p == std::string::npos) return name;
  return volmira::FormatText("%s/%s/%s %s:%s:%s", Piece(name, p + 6, 4).c_str(), Piece(name, p + 10, 2).c_str(),
                   Piece(name, p + 12, 2).c_str(), Piece(name, p + 14, 2).c_str(),
                   Piece(name, p + 16, 2).c_str(), Piece(name, p + 18, 6).c_str());
}

void WriteMhdSidecar(std::vector<DataListRow>& rows, DataListLink& link) {
  int shown = -1;
  const int count = static_cast<int>(rows.size());
  for (int i = 0; i < count; ++i) {
    // The caption is set only when the whole percentage changes: with 250 rows, rows 0 to 2 share
    // 0% and row 3 brings 1%.
    const int p = i * 100 / count;
    if (p != shown) {
      shown = p;
      link.SetUpdateCaption(volmira::FormatText("%d%%", p));
    }
    auto& c = rows[i].cells;
    const std::string path = c[9];
    c[0] = volmira::FormatText("%d", i);
    c[8].clear();
    c[1].clear();
    c[10] = volmira::GetPathExtLower(path);
    if (c[10] == "zvol") {
      link.FormatDataRow(i, path);
    } else if (c[10] == "raw" || c[10] == "kdz") {
      std::array<std::string, 4> desc;
      ReadMhdKeys(rows, i, path, desc, link);
      // Completion has to follow the header read, since it writes back the voxel, field and
      // dimension cells filled there, and precede the join below, since it may replace the
      // descriptions.
      if (c[12].empty()) CompleteHeader(rows[i], path, desc);
      c[21] = JoinListField(desc[0], desc[1], desc[2], desc[3]);
    } else if (c[10] == "dcm") {
      link.FormatDicomRow(i, path);
    }
  }
}
