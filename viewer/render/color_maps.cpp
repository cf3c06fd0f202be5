/*
 * Builds the three colour tables and turns an intensity and a value into a packed colour through a
 * window onto one of them. UpdateWindow derives width, low end and depth scale from the slider,
 * the mode and the lamp flags, and Lookup only reads them, so UpdateWindow must run again after a
 * change to any of these. DepthToColor and ValueToColor instead work from savedSlider, which
 * SetDisplayMode fills for the mode being left, so a slider move reaches them only after a mode
 * switch.
 */
#include "viewer/render/color_maps.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <vector>

#include "controls/text_files.h"

namespace volmira {

namespace {

constexpr uint32_t Entry(int i, int red, int green, int blue) {
  return static_cast<uint32_t>(blue & 255) | (static_cast<uint32_t>(green & 255) << 8) |
         (static_cast<uint32_t>(red & 255) << 16) | (static_cast<uint32_t>(i) << 24);
}

// Map 1 runs from blue to yellow in four segments of 64 entries, each channel at an even
// pace; a pace of one half or one and a half alternates its whole steps.
constexpr uint32_t BlueToYellow(int i) {
  // The + 1 before halving makes the larger step come first: in the second segment blue goes 223,
  // 221, 220, 218 for i = 64 to 67.
  if (i < 64) return Entry(i, i, 64 + i, 255 - i / 2);
  if (i < 128) return Entry(i, i, 64 + i, 223 - (3 * (i - 64) + 1) / 2);
  if (i < 192) return Entry(i, 128 + (3 * (i - 128) + 1) / 2, 192 + (i - 128) / 2, 255 - i);
  return Entry(i, 224 + (i - 192) / 2, 224 + (i - 192) / 2, 255 - i);
}

}  // namespace

void BuildColorMaps(ColorMapSet& maps, const std::string& dataFolder) {
  for (int i = 0; i < 256; ++i) {
    // Multiplying before the integer division keeps the ramp fine: at i = 63, 255 * 63 / 64 is
    // 251, which leaves blue at 4.
    if (i < 64)
      maps[0][i] = Entry(i, 0, 2 * i + 128, 255 - 255 * i / 64);
    else if (i < 128)
      maps[0][i] = Entry(i, 255 * (i - 64) / 64, 255, 0);
    else
      maps[0][i] = Entry(i, 255, 255 - 255 * (i - 128) / 128, 0);
    maps[1][i] = BlueToYellow(i);
    if (i < 128)
      maps[2][i] = Entry(i, 255 * i / 128, 255 * i / 128, 255);
    else
      maps[2][i] = Entry(i, 255, 255 - 255 * (i - 128) / 128, 255 - 255 * (i - 128) / 128);
  }
  // A missing file, or one that does not decode, leaves the generated map.
  std::optional<LineArray> lines;
  ReadTextLines(dataFolder + "/colormap.csv", lines, "UTF-8");
  if (!lines) return;
  int next = 0;
  for (const std::string& line : *lines) {
    if (next >= 256) break;
    std::vector<std::string> fields;
    size_t start = 0;
    while (fields.size() < 7) {
      const size_t comma = line.find(',', start);
      if (comma == std::string::npos) break;
      fields.push_back(line.substr(start, comma - start));
      start = comma + 1;
    }
    fields.push_back(line.substr(start));
    // A line with another field count is skipped without advancing next, so the following good
    // line takes the same entry.
    if (fields.size() != 3) continue;
    // strtol gives 0 for a field without a leading number, and Entry keeps only the low 8 bits, so
    // 257 becomes 1 and -1 becomes 255.
    const long blue = std::strtol(fields[0].c_str(), nullptr, 10);
    const long green = std::strtol(fields[1].c_str(), nullptr, 10);
    const long red = std::strtol(fields[2].c_str(), nullptr, 10);
    maps[2][next] = Entry(next, static_cast<int>(red), static_cast<int>(green), static_cast<int>(blue));
    ++next;
  }
}

std::optional<DisplayModeCaptions> CaptionsForMode(int mode, bool ja) {
  if (mode == kModeSaturation)
    return DisplayModeCaptions{1, ja ? "飽和度" : "S-fac", ja ? "飽和度強調" : "SO2 boost",
                               ja ? "飽和度強調" : "Enable", ja ? "飽和度" : "S-fac"};
  if (mode == kModeDifference)
    return DisplayModeCaptions{0, ja ? "差分" : "Diff", ja ? "差分強調" : "Diff boost",
                               ja ? "差分強調" : "Enable", ja ? "差分" : "Diff"};
  return std::nullopt;
}

void ColorMapper::UpdateWindow() {
  double w = sliderFirst - sliderSecond;
  // Lookup divides by the width, so equal slider values must not leave it at zero.
  if (w == 0) w = 0.01;
  if ((mode == kModeDepthFromTop || mode == kModeDepthBelowSurface) && depthReversed) w = -w;
  // The difference modes run the other way: slider values -20 and 20 give -40 here, negated to 40
  // unless reversed.
  if ((mode == kModeDifference || mode == kModeSaturation) && !diffReversed) w = -w;
  width_ = w;
  // This is the value that lands on map entry 0. With a negative width it is the upper end of the
  // window, and positions rise as values fall.
  low_ = (sliderFirst + sliderSecond) / 2 - w / 2;
  scale_ = voxelSize > 0 ? 0.1 / voxelSize : 0.1;
}

uint32_t ColorMapper::Lookup(double a, double v) const {
  // Written as a negated test so that a NaN intensity also gives 0.
  if (!(a > 0)) return 0;
  const int l = static_cast<int>(std::min(a, 255.0));
  if (mode == kModeDepthFromTop) v = v / scale_ + depthTop;
  if (mode == kModeDepthBelowSurface) v = v / scale_;
  double t = (v - low_) / width_;
  t = t > 1 ? 1 : t >= 0 ? t : 0;
  const int choice = std::min(std::max(mapChoice, 0), 2);
  const uint32_t h = maps[choice][static_cast<int>(t * 255)];
  const int g = mapSaturation[choice];
  // A lower saturation setting raises the grey base and weakens the map colour. At l = 255, g = 4
  // turns a zero byte into 85 and a full byte into 85 + 190, cut to 255 below; g = -4 gives a base
  // of 255, so every colour is white.
  const int base = (8 - g) * l / 12;
  uint32_t out = h & 0xFF000000u;
  for (int byte = 0; byte < 3; ++byte) {
    const int c = static_cast<int>((h >> (8 * byte)) & 255);
    out |= static_cast<uint32_t>(std::min(255, base + c * l * (g + 8) / 4096)) << (8 * byte);
  }
  return out;
}

uint32_t ColorMapper::FromMap(double t, bool mapOrder) const {
  t = t > 1 ? 1 : t >= 0 ? t : 0;  // an undefined position takes the first entry
  const uint32_t h = maps[std::min(std::max(mapChoice, 0), 2)][static_cast<int>(t * 255)] & 0xFFFFFF;
  if (mapOrder) return h;
  return ((h & 255) << 16) | (h & 0xFF00) | ((h >> 16) & 255);
}

uint32_t ColorMapper::DepthToColor(double x, bool mapOrder) const {
  const auto& s = savedSlider[surfaceReference ? kModeDepthBelowSurface : kModeDepthFromTop];
  const double centre = (s[0] + s[1]) / 2;
  double half = (s[0] - s[1]) / 2;
  if (depthReversed) half = -half;
  const double lower = centre - half;
  double upper = centre + half;
  if (lower == upper) upper += 0.01;
  // Same conversion as dividing by scale_ in Lookup, but independent of the last UpdateWindow
  // call.
  double value = voxelSize > 0 ? 10 * x * voxelSize : 10 * x;
  if (!surfaceReference) value += depthTop;
  return FromMap((value - lower) / (upper - lower), mapOrder);
}

uint32_t ColorMapper::ValueToColor(double x, bool mapOrder, bool saturationSwitch) const {
  const auto& s = savedSlider[saturationSwitch ? kModeSaturation : kModeDifference];
  const double centre = (s[0] + s[1]) / 2;
  double half = (s[1] - s[0]) / 2;
  if (diffReversed) half = -half;
  // With equal slider values the divisor is zero; FromMap limits the resulting infinity or NaN to
  // the last or first entry.
  return FromMap((x - (centre - half)) / (2 * half), mapOrder);
}

DisplayModeLamps ColorMapper::SetDisplayMode(int m) {
  // The slider must be stored under the old mode before mode changes. The bounds match the six
  // saved entries; a mode outside them leaves the slider as it is.
  if (mode >= 0 && mode <= 5) savedSlider[mode] = {sliderFirst, sliderSecond};
  mode = m;
  DisplayModeLamps out;
  const bool alternate[3] = {greyInvert, depthReversed, diffReversed};
  for (int i = 0; i < 3; ++i) {
    out.scheme[i] = alternate[i] ? 6 : 4;
    // Integer halving pairs the modes with lamps: 1 gives lamp 0, 2 and 3 give lamp 1, 4 and 5
    // give lamp 2.
    out.on[i] = i == m / 2;
  }
  if (m >= 0 && m <= 5) {
    sliderFirst = savedSlider[m][0];
    sliderSecond = savedSlider[m][1];
    out.rangeLow = savedRange[m][0];
    out.rangeHigh = savedRange[m][1];
  }
  out.sliderFirst = sliderFirst;
  out.sliderSecond = sliderSecond;
  return out;
}

}  // namespace volmira
