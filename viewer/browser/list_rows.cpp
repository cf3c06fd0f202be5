/*
 * Turns the metadata of a volume container or DICOM file into the text cells of a list row, and
 * picks, decodes and captions the preview picture. Both row writers use the same cell numbers, and
 * PreviewCaptionLines reads the memo and acquisition values back from those cells, so the row must
 * be filled before the caption is made. Where metadata cannot be used, cells keep what they held
 * before.
 */
#include "viewer/browser/list_rows.h"

#include <memory>

#include "controls/file_io.h"
#include "controls/paths.h"
#include "controls/text_format.h"
#include "viewer/data/dicom_header.h"
#include "viewer/data/side_files.h"
#include "viewer/data/zvol_header.h"

namespace volmira {

namespace {

// Takes the date as yyyymmdd and the time as hhmmss: 20230115 and 102030 give "23/01/15 10:20".
// The century and the seconds are dropped.
std::string DateTimeText(int date, int time) {
  return FormatText("%02d/%02d/%02d %02d:%02d", date / 10000 % 100, date / 100 % 100, date % 100,
                    time / 10000, time / 100 % 100);
}

std::string DepthText(double top, double bottom) {
  // Equal limits, such as two zeros, describe no range and show as dashes.
  return top == bottom ? std::string("---") : FormatText("%.0f～%.0f", top, bottom);
}

bool EndsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// The text between `word(` and the next ")" in the path, or empty.
std::string Bracketed(const std::string& path, const std::string& word) {
  // For "study", "/d/study(2301)/x.png" gives "2301"; without a closing bracket the rest of the
  // path is taken.
  const size_t at = path.find(word + "(");
  if (at == std::string::npos) return {};
  const size_t from = at + word.size() + 1;
  const size_t close = path.find(')', from);
  return path.substr(from, close == std::string::npos ? std::string::npos : close - from);
}

}  // namespace

void FormatZvolRow(std::vector<DataListRow>& rows, int row, const std::string& path,
                   DataListLink& link) {
  auto& c = rows[row].cells;
  c[20] = "--";
  VolumeInfo info;
  if (ReadDataInfo(path, info)) {
    c[3] = info.operatorName;
    c[4] = info.patientId;
    c[5] = info.patientName;
    c[6] = FormatDateTime(info.times[0]);
    c[7] = FormatDateTime(info.times[1]);
    c[15] = FormatText("%.3f", info.voxelSize);
    c[14] = FormatText("%.0f  %.0f  %.0f", info.lateralWidth, info.lateralHeight,
                       info.depthUpper - info.depthLower);
    c[13] = FormatText("%d %d %d", info.x, info.y, info.z);
    c[10] = GetPathExtLower(path);
    c[11] = info.laserWavelength;
    // A second mean above 0 shows both values without decimals, a first mean alone shows one
    // decimal, and with neither the cell is left as it was.
    if (info.mean2 > 0)
      c[18] = FormatText("%.0f %.0f", info.mean1, info.mean2);
    else if (info.mean1 > 0)
      c[18] = FormatText("%.1f", info.mean1);
    c[17] = info.imageQuality == 0 ? "--" : FormatText("%d", info.imageQuality);
    c[19] = FormatText("%.1f", info.waterTemperature);
    c[12] = FormatText("%.1f", info.soundSpeed);
    c[16] = DepthText(info.depthLower, info.depthUpper);
    c[21] = JoinListField(info.studyDescription, info.seriesDescription, info.reconDescription, "");
  }
  // Outside the branch on purpose of the flow: the date cell and the thumbnail are filled even
  // when the container could not be read.
  c[8] = ReadMhdDateTime(path);
  FindThumbnailPath(rows, row, false, link);
}

void FormatDicomRow(DataListRow& row, const std::string& path) {
  auto& c = row.cells;
  DicomInfo info;
  const std::string file = GetPathWithoutExt(path) + ".dcm";
  info.Parse(file);
  // Returns before any cell is written and keeps the divisions below from dividing by zero. The
  // 64-bit product cannot overflow for two ints.
  if (static_cast<int64_t>(info.columns) * info.rows == 0) return;
  const int64_t size = QueryFileSize(file);
  // The slice count comes from the file size at 2 bytes a pixel: 8388608 / 64 / 64 / 2 = 1024. A
  // remainder smaller than a slice drops out.
  const int64_t slices = size > 0 ? size / info.columns / info.rows / 2 : 0;
  c[11] = info.wavelength ? FormatText("%d", info.wavelength) : "---";
  c[12] = info.soundSpeed != 0 ? FormatText("%.1f", info.soundSpeed) : "---";
  c[16] = DepthText(info.depthLower, info.depthUpper);
  c[19] = info.waterTemperature != 0 ? FormatText("%.1f", info.waterTemperature) : "---";
  c[18] = info.laserEnergy != 0 ? FormatText("%.1f", info.laserEnergy) : "---";
  c[17] = "--";  // the header carries no quality level
  c[6] = DateTimeText(info.studyDate, info.studyTime);
  c[7] = DateTimeText(info.seriesDate, info.seriesTime);
  // One spacing serves all three axes: at 0.125, 64 pixels give 8 and 1024 slices give 128.
  const double s = info.pixelSpacing[0];
  c[15] = FormatText("%.3f", s);
  c[14] = FormatText("%.0f  %.0f  %.0f", info.columns * s, info.rows * s, slices * s);
  c[13] = FormatText("%d %d %lld", info.columns, info.rows, static_cast<long long>(slices));
  c[8] = ReadMhdDateTime(path);
  c[10] = GetPathExtLower(path);
  c[20] = "--";
  // Names ending like _0000n.dcm carry the wavelength before the index; a shorter path has
  // none to give.
  const std::string& p = c[9];
  // In "x_797_00001.dcm" the last 10 characters are "_00001.dcm" and the 3 before them "797",
  // which replaces the header's wavelength. The text comes from cell 9, so the caller must have
  // filled it; the test for 13 keeps both subtractions from wrapping below zero.
  if (p.size() >= 13 && p.compare(p.size() - 10, 5, "_0000") == 0) c[11] = p.substr(p.size() - 13, 3);
  std::string memo;
  // With several description lines the last one counts.
  for (const std::string& line : side_files::ReadSideFileLines(GetPathWithoutExt(path) + ".ini"))
    if (line.compare(0, 14, "Description = ") == 0) memo = line.substr(14);
  c[21] = JoinListField(info.studyDescription, info.seriesDescription, info.contentDescription, memo);
  c[5] = info.patientName;
  c[4] = info.patientId;
  c[3] = info.physicianName.empty() ? "---" : info.physicianName;
}

PreviewChoice ChoosePreviewPicture(const std::string& path, bool camera) {
  const std::string base = GetPathWithoutExt(path);
  const std::string folder = GetPathFolder(path);
  PreviewChoice out;
  std::string picture = base + ".jpg";
  if (camera) {
    // The folder's camera.png goes before the data's own .cam.
    if (side_files::SideFileExists(folder + "/camera.png"))
      picture = folder + "/camera.png";
    else if (side_files::SideFileExists(base + ".cam"))
      picture = base + ".cam";
    else {
      out.keep = true;
      return out;
    }
  }
  // A camera picture has passed its existence test above, so the still picture stands in for a
  // missing thumbnail.
  if (!side_files::SideFileExists(picture)) picture = folder + "/still_pa.png";
  if (!side_files::SideFileExists(picture)) return out;
  out.picture = picture;
  return out;
}

bool DecodeCameraPicture(const std::string& camPath, const std::string& jpegPath) {
  std::unique_ptr<uint8_t[]> bytes;
  const int32_t n = ReadWholeFile(camPath, bytes);
  // An unreadable or empty file ends here, before jpegPath is touched.
  if (n <= 0) return false;
  // Inverts each byte, so 0x0F becomes 0xF0.
  for (int32_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(~bytes[i]);
  return WriteWholeFile(jpegPath, bytes.get(), static_cast<uint64_t>(n));
}

std::vector<PreviewLine> PreviewCaptionLines(const std::string& picture, const DataListRow& row) {
  std::vector<PreviewLine> lines;
  // The folder pictures are png files; thumbnails and decoded camera pictures, being jpg, get no
  // caption.
  if (!EndsWith(picture, "png")) return lines;
  const auto& c = row.cells;
  const std::string study = Bracketed(picture, "study"), scan = Bracketed(picture, "scan"),
                    recon = Bracketed(picture, "recon");
  lines.push_back({19, 24, false, "study : " + study});
  lines.push_back({19, 52, false, " scan  : " + scan});
  lines.push_back({19, 80, false, "recon : " + recon});
  // The memo is the last of the upper lines, so leaving it out opens no gap.
  if (!c[21].empty()) lines.push_back({19, 108, false, "memo : " + c[21]});
  // These y values count from the bottom, so the wavelength line, with 50, is the lowest of the
  // three.
  lines.push_back({19, 50, true, "λ=" + c[11] + " nm,  " + c[18] + " mJ,  " + c[19] + "℃"});
  lines.push_back({19, 78, true, "depth range : " + c[16] + " mm"});
  lines.push_back({19, 106, true, "sound speed : " + c[12] + " m/s"});
  return lines;
}

}  // namespace volmira
