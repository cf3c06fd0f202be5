/*
 * Turns the viewer's current state, handed in as an InfoSources, into blocks of positioned and
 * coloured text lines for the panel. BuildInfoBlock takes a key, reads a leading "-" as a request
 * to clear, and hands the rest to the builder for that key. The builders format from the sources
 * alone and keep no state between calls. Rows without text stay in the block as empty lines, so a
 * key's rows keep their places as values come and go. KeepBesideLocation is a separate later step
 * that narrows a finished data block so that it does not run under the location column.
 */
#include "viewer/main/info_panel.h"

#include <algorithm>
#include <cmath>

#include "controls/paths.h"
#include "controls/text_format.h"

namespace volmira {

namespace {

const char* JaEn(const InfoSources& s, const char* japanese, const char* english) {
  return s.languageJa ? japanese : english;
}

// Counts UTF-8 characters by skipping continuation bytes, whose top two bits are 10: "λ" is two
// bytes but counts as one.
size_t CodePoints(const std::string& text) {
  size_t n = 0;
  for (unsigned char c : text) n += (c & 0xC0) != 0x80;
  return n;
}

// The last `count` code points of the text.
std::string LastCodePoints(const std::string& text, size_t count) {
  // Walks back byte by byte and counts only at a character's first byte, so the cut never falls
  // inside a character. A text with fewer characters than asked for comes back whole.
  size_t i = text.size();
  while (i > 0 && count > 0) {
    --i;
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) --count;
  }
  return text.substr(i);
}

// A piece of the text by position, empty where the text is too short.
std::string Piece(const std::string& text, size_t from, size_t length = std::string::npos) {
  // The test is needed because substr throws when the start lies beyond the end of the text.
  return from < text.size() ? text.substr(from, length) : std::string();
}

// Starts a column at a position of its own; a negative x is measured from the right edge.
InfoLine First(int x, int y, int width, uint32_t colour, std::string text,
               unsigned format = kInfoLeft) {
  InfoLine l;
  l.x = x;
  l.y = y;
  l.width = width;
  l.colour = colour;
  l.format = format;
  l.text = std::move(text);
  return l;
}

// Places a line relative to the one before it, so a builder must have added a First line earlier
// in the block.
InfoLine Next(int step, uint32_t colour, std::string text, unsigned format = kInfoLeft) {
  InfoLine l;
  l.next = true;
  l.step = step;
  l.colour = colour;
  l.format = format;
  l.text = std::move(text);
  return l;
}

// `cleared`: the "-" form, with which a load takes the previous data set off the panel before
// the new one is read: only the data path, already the new one's, is shown.
void BuildDataInfo(const InfoSources& s, bool shown, bool cleared, InfoBlock& b) {
  std::string folder, name;
  DataInfoNames(s.dataPath, folder, name);
  const std::string size =
      shown ? FormatText("%s : %d  %d  %d", JaEn(s, "画素数", "Size"), static_cast<int>(s.width),
                     static_cast<int>(s.height), static_cast<int>(s.depth))
            : std::string();
  static const char* const kStudy[4][2] = {{"検査 : %s", "Study : %s"},
                                           {"撮像 : %s", "Scan : %s"},
                                           {"登録 : %s", "Recon : %s"},
                                           {"所見 : %s", "Findings : %s"}};
  std::string study[4];
  // Filled texts close up towards the top: with only the first and third present they take rows 0
  // and 1, and the last two rows stay empty.
  int used = 0;
  for (int i = 0; i < 4 && !cleared; ++i)
    if (!s.studyTexts[i].empty())
      study[used++] = FormatText(JaEn(s, kStudy[i][0], kStudy[i][1]), s.studyTexts[i].c_str());
  b.lines = {First(20, 20, 900, 0x80C8C8, folder), First(20, 44, 600, 0x00FFFF, name),
             First(20, 72, 250, 0x64A0C8, size)};
  const uint32_t studyColour[4] = {0xD0D0D0, 0xD0D0D0, 0xD0D0D0, 0xECECEC};
  for (int i = 0; i < 4; ++i) b.lines.push_back(First(20, 100 + 25 * i, 600, studyColour[i], study[i]));
  b.thenQimInfo = true;
}

std::vector<std::string> QimInfoTexts(const InfoSources& s) {
  std::vector<std::string> texts;
  const std::string& t = s.scanTime;
  if (!t.empty()) {
    std::string year, month, day, time;
    // Two layouts are told apart by the third character. "24/05/17 10:20:30" gives 2024, 05, 17
    // and the time as it stands; "240517-102030" gives the same date, with 10:20:30 put together
    // from three pairs. The length test makes t[2] valid, and Piece yields an empty part where the
    // text ends early.
    if (t.size() > 10) {
      year = "20" + Piece(t, 0, 2);
      if (t[2] == '/') {
        month = Piece(t, 3, 2);
        day = Piece(t, 6, 2);
        time = Piece(t, 9);
      } else {
        month = Piece(t, 2, 2);
        day = Piece(t, 4, 2);
        time = FormatText("%s:%s:%s", Piece(t, 7, 2).c_str(), Piece(t, 9, 2).c_str(),
                      Piece(t, 11, 2).c_str());
      }
    }
    texts.push_back(s.languageJa
                        ? FormatText("%s/%s/%s  %s 撮像", year.c_str(), month.c_str(), day.c_str(),
                                 time.c_str())
                        : FormatText("Scan : %s  %s/%s/%s", time.c_str(), month.c_str(),
                                 day.c_str(), year.c_str()));
  }
  // Energy and water temperature are shown only as additions to the wavelength, never on a line of
  // their own.
  if (!s.waveLength.empty()) {
    std::string line = FormatText("λ=%s nm", s.waveLength.c_str());
    if (!s.waveEnergy.empty()) line += FormatText(",  %s mJ", s.waveEnergy.c_str());
    if (!s.waterTemp.empty()) line += FormatText(",  %s℃", s.waterTemp.c_str());
    texts.push_back(line);
  }
  // An empty or reversed range, such as both depths at 0, adds no line.
  if (s.depthTop < s.depthBottom)
    texts.push_back(FormatText("%s : %.1f ～ %.1f mm", JaEn(s, "深度範囲", "Depth"), s.depthTop,
                           s.depthBottom));
  if (!s.sonicSpeed.empty())
    texts.push_back(FormatText("%s : %s m/s", JaEn(s, "音速", "Sonic speed"), s.sonicSpeed.c_str()));
  if (s.voxelSize > 0)
    texts.push_back(FormatText("%s : %.3f mm", JaEn(s, "解像度", "Resolution"), s.voxelSize));
  return texts;
}

void BuildQimInfo(const InfoSources& s, bool shown, InfoBlock& b) {
  std::vector<std::string> texts;
  if (shown) texts = QimInfoTexts(s);
  // QimInfoTexts returns at most five texts, so this only pads and every index below is valid. A
  // sixth text there would be cut off here.
  texts.resize(5);
  b.lines.push_back(First(20, -50, 300, 0xB0B0B0, texts[0]));
  // The negative step stacks the lines upwards from the first, so a missing value leaves no gap
  // near the bottom.
  for (int i = 1; i < 5; ++i) b.lines.push_back(Next(-25, 0xB0B0B0, texts[i]));
}

void BuildMatrix(const InfoSources& s, bool shown, InfoBlock& b) {
  const float* m = s.rotation;
  uint32_t colour = 0xB0B0B0;
  // A view along an axis is coloured by the axis.
  if (m[5] * m[5] > 0.99f || m[7] * m[7] > 0.99f) colour = 0x64A0C8;
  if (m[2] * m[2] > 0.99f || m[6] * m[6] > 0.99f) colour = 0x64A064;
  std::string rows[3];
  if (s.rotMatLampOn && shown)
    for (int r = 0; r < 3; ++r)
      rows[r] = FormatText("%6.3f  %6.3f  %6.3f", m[3 * r], m[3 * r + 1], m[3 * r + 2]);
  b.lines = {First(-20, 420, 160, colour, rows[0], kInfoCentre),
             Next(25, colour, rows[1], kInfoCentre), Next(25, colour, rows[2], kInfoCentre)};
}

// Fills the slice blocks up to five lines, the same number as the location block.
void AddSliceTail(InfoBlock& b) {
  b.lines.push_back(Next(25, 0x64C8FF, ""));
  b.lines.push_back(Next(25, 0xD0D0D0, ""));
  b.lines.push_back(Next(25, 0xD0D0D0, ""));
}

std::string LocationValueLine(const InfoSources& s, int x, int y, int z, double v) {
  std::string line = FormatText("%s%5.0f", JaEn(s, "画素値：", "Value : "), v);
  if (s.colorMode != 4 && s.colorMode != 5) return line;
  // d is the second wavelength's relative difference from the first. With 20 percent, d is 0.2 and
  // a value of 1000 gives 1200 for λ₂. With the laser lamp off and a factor of 0.5, d becomes 1.2
  // * 0.5 - 1 = -0.4, giving 600 and "-40%". Without a difference volume d starts at 0, but the
  // factor still applies.
  double d = s.hasDiffVolume && s.diffPercent ? s.diffPercent(x, y, z) * 0.01 : 0.0;
  if (!s.laserLampOn) d = (d + 1) * s.primaryIntensityFactor - 1;
  line = FormatText("λ₁:%5.0f　λ₂:%5.0f", v, (d + 1) * v);
  // At -1 or less the second value is zero or negative, and no percentage is added.
  if (d > -1) {
    if (s.colorMode == 5) {
      const double saturation = s.diffToSaturation ? s.diffToSaturation(d) : 0.0;
      line += FormatText(" ( %.0f%%)", saturation * 100);
    } else {
      // The sign is chosen before rounding, so 0.004 prints as "+0%" and only an exact zero gets
      // "±".
      const char* sign = d < 0 ? "-" : (d == 0 ? "±" : "+");
      line += FormatText(" (%s%.0f%%)", sign, std::fabs(d * 100));
    }
  }
  return line;
}

// The location lines' column: its box from the right edge, its first line and its rows.
constexpr int kLocationRight = 10, kLocationWidth = 180, kLocationTop = 40, kLocationRows = 5,
              kLocationStep = 25;

void BuildLocation(const InfoSources& s, bool shown, bool cleared, InfoBlock& b) {
  // Returning here leaves the block without lines and does not ask for the main window to be
  // raised.
  if (s.sliceStepping) return;  // the sweep shows its slice in these lines
  std::string lines[5];
  // Cleared, the lines are empty even while a volume is open: a load clears them before it
  // reads the next one, whose pivot is not known yet.
  if (!cleared && (shown || s.width != 0)) {
    if (s.pivot[0] != 0)
      lines[0] = FormatText("%s(%.0f, %.0f, %.0f)", JaEn(s, "中心点：", "Pivot : "), s.pivot[0],
                        s.pivot[1], s.pivot[2]);
    // A negative cursor value means there is nothing to report; 0 is a real value and is shown.
    if (!s.anyButtonHeld && s.cursorValue >= 0) {
      // The position is cut to whole voxels once, so the distance, value and skin depth all refer
      // to the same voxel.
      const int x = static_cast<int>(s.cursor[0]);
      const int y = static_cast<int>(s.cursor[1]);
      const int z = static_cast<int>(s.cursor[2]);
      if (s.userPointCount == 1 && s.altHeld) {
        // The distance is taken in voxels and then scaled: offsets of 3, 4 and 0 at 0.1 mm a voxel
        // give 0.5 mm.
        const double dx = x - s.userPoint[0], dy = y - s.userPoint[1], dz = z - s.userPoint[2];
        lines[1] = FormatText("%s%5.1f mm", JaEn(s, "直線距離：", "Distance："),
                          std::sqrt(dx * dx + dy * dy + dz * dz) * s.voxelSize);
      } else {
        lines[1] = FormatText("%s(%d, %d, %d)", JaEn(s, "カーソル：", "Point : "), x, y, z);
      }
      lines[2] = LocationValueLine(s, x, y, z, s.cursorValue);
      if (s.hasSurfaceMap && s.skinLampEnabled && s.surfaceDepth) {
        // Positive where z is greater than the surface depth: z 120 over a surface at 100 with 0.1
        // mm voxels gives 2.0 mm.
        const double below = (z - s.surfaceDepth(x, y)) * s.voxelSize;
        lines[3] = FormatText(JaEn(s, "皮下深度：%.1f mm", "From skin：%.1f mm"), below);
      }
    }
  }
  b.lines = {First(-kLocationRight, kLocationTop, kLocationWidth, 0x80C8C8, lines[0]),
             Next(kLocationStep, 0x00FFFF, lines[1]), Next(kLocationStep, 0x64C8FF, lines[2]),
             Next(kLocationStep, 0xD0D0D0, lines[3]), Next(kLocationStep, 0xD0D0D0, lines[4])};
  b.raiseMainWindow = true;
}

}  // namespace

void DataInfoNames(const std::string& dataPath, std::string& folderLine, std::string& nameLine) {
  const std::string base = GetPathFileName(dataPath, false);
  const std::string folder = GetPathFolder(dataPath);
  // The acquisition system names its volumes after their folder: show the folder instead.
  if (base == "volume" || base == "signal") {
    folderLine = GetPathFolder(folder);
    // A base name of "volume" in a folder "B" is therefore shown as "B", with B's parent on the
    // folder line.
    nameLine = GetPathFileName(folder, true);
  } else if (CodePoints(base) == 10 && base.compare(0, 7, "volume_") == 0) {
    folderLine = GetPathFolder(folder);
    nameLine = GetPathFileName(folder, true) + " λ=" + LastCodePoints(base, 3);
  } else {
    folderLine = folder;
    nameLine = base;
  }
}

InfoBlock BuildInfoBlock(const std::string& keyIn, const std::string& textIn,
                         const InfoSources& s) {
  bool shown = s.infoLampOn;
  std::string key = keyIn;
  std::string text = textIn;
  // Must be read before the dash is removed, since the builders see only the bare key.
  const bool cleared = !key.empty() && key[0] == '-';
  if (cleared) {
    key.erase(0, 1);
    text.clear();
    shown = false;
  }
  InfoBlock b;
  b.known = true;
  if (key == "DataInfo") {
    BuildDataInfo(s, shown, cleared, b);
  } else if (key == "QimInfo") {
    BuildQimInfo(s, shown, b);
  } else if (key == "Reading") {
    b.lines = {First(-20, 65, 240, 0x8080FF, text, kInfoCentre),
               Next(25, 0xD0D0D0, "", kInfoCentre)};
  } else if (key == "Matrix") {
    BuildMatrix(s, shown, b);
  } else if (key == "Debug") {
    b.lines = {First(-20, -40, 600, 0x0000E6, text, kInfoRight)};
  } else if (key == "Slice") {
    // The info lamp is not consulted here; only the "-" form empties the slice number.
    const std::string slice = keyIn[0] == '-' ? std::string()
                              : s.languageJa  ? FormatText("　　　スライス：%d", s.sliceNumber)
                                              : FormatText("Slice : %d", s.sliceNumber);
    b.lines = {First(-10, 15, 180, 0x80C8C8, ""), Next(25, 0x00FFFF, slice)};
    AddSliceTail(b);
  } else if (key == "SliceOut") {
    std::vector<std::string> parts;
    SplitFields(text, ",", parts, 2);
    b.lines = {First(-10, 15, 180, 0x8080FF, parts[0]), Next(25, 0x8080FF, parts[1], kInfoCentre)};
    AddSliceTail(b);
  } else if (key == "Location") {
    BuildLocation(s, shown, cleared, b);
  } else {
    // Tells an unknown key apart from a known one whose block has no lines, as Location gives
    // during a sweep.
    b.known = false;
  }
  return b;
}

void KeepBesideLocation(InfoBlock& dataInfo, int layerUnits) {
  // With 800 units the column starts at 610 and spans 40 to 165 in height. The name line at x 20,
  // y 44 has room for 610 - 20 - 5 = 585 and is cut from 600, while the folder line at y 20 ends
  // at 40, just above the column, and keeps its 900.
  const int left = layerUnits - kLocationRight - kLocationWidth;
  const int top = kLocationTop, bottom = kLocationTop + kLocationRows * kLocationStep;
  for (InfoLine& l : dataInfo.lines) {
    // Relative lines carry no position to compare, and lines placed from the right edge are left
    // as they are.
    if (l.next || l.x < 0 || l.y + 20 <= top || l.y >= bottom) continue;
    const int room = left - l.x - 5;
    // Widths are only ever reduced, and the floor of 20 keeps them positive when the layer is too
    // narrow to leave any room.
    if (l.width > room) l.width = std::max(20, room);
  }
}

}  // namespace volmira
