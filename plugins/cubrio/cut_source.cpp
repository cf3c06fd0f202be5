/*
 * Works out what a cut is made from: which file, which partner, how many voxels, and which box of
 * them. SetDataPath takes the name apart, ReadVolumeInfo reads the sizes by dataPath and
 * extension, and LoadCutRegion sizes the mask by voxelCount() and draws the box around the labels
 * that reach the trim level. They share the fields of CutSource, so the calls belong in that
 * order; the text methods only read those fields.
 */
#include "plugins/cubrio/cut_source.h"

#include <cstdlib>

#include "controls/paths.h"
#include "controls/text_format.h"
#include "viewer/data/dicom_slice_header.h"
#include "viewer/data/format_io.h"
#include "viewer/data/load_reporter.h"
#include "viewer/data/raw_volume_file.h"
#include "viewer/data/side_files.h"
#include "viewer/data/zero_run_coding.h"

namespace volmira::cubrio {

// The maxima are inclusive, hence the strict comparison: in a width of 6 a maxX of 5 fits and 6
// does not. The signs are tested before the casts, so no negative value reaches uint32_t.
bool CutBox::FitsIn(uint32_t w, uint32_t h, uint32_t d) const {
  return !Empty() && minX >= 0 && minY >= 0 && minZ >= 0 && uint32_t(maxX) < w &&
         uint32_t(maxY) < h && uint32_t(maxZ) < d;
}

bool CutSource::SetDataPath(const std::string& path, std::string& baseName, bool holdBaseName) {
  dataPath.clear();
  partnerPath.clear();
  suffix.clear();
  if (!FileExists(path)) return false;
  dataPath = path;
  extension = GetPathExtLower(path);
  const std::string s = GetPathWithoutExt(path);
  int n = 0;
  // A tail such as _756 gives 756; one without leading digits gives 0, which lies outside the
  // band.
  if (s.size() >= 4 && s[s.size() - 4] == '_') n = std::atoi(s.c_str() + s.size() - 3);

  std::string base;
  std::string partner;
  if (s.size() >= 2 && s.compare(s.size() - 2, 2, "_2") == 0) {
    const std::string plain = s.substr(0, s.size() - 2);
    partner = plain + "." + extension;
    suffix = "_2";
    base = GetPathFileName(plain, false);
  } else if (n >= 750 && n <= 850) {
    suffix = s.substr(s.size() - 4);
    const std::string stem = s.substr(0, s.size() - 4);
    base = GetPathFileName(stem, false);
    // The lowest other wavelength of the band wins.
    for (int k = 750; k <= 850; ++k) {
      if (k == n) continue;
      const std::string candidate = FormatText("%s_%03d.%s", stem.c_str(), k, extension.c_str());
      if (FileExists(candidate)) {
        partner = candidate;
        break;
      }
    }
  } else {
    base = GetPathFileName(s, false);
    partner = s + "_2." + extension;
  }
  if (!partner.empty() && FileExists(partner)) partnerPath = partner;
  // A path without a file has returned before this, so a failed call leaves the caller's base name
  // alone.
  if (baseName.empty() || !holdBaseName) baseName = base;
  return true;
}

bool CutSource::ReadVolumeInfo(LoadReporter* reporter) {
  width = height = depth = 0;
  if (extension == "dcm") {
    DicomSliceHeader info;
    ReadDicomFile(info, dataPath);
    // The voxels are read as they lie, 16-bit little endian: any other encoding is refused.
    std::string refusal = info.refusal;
    if (refusal.empty() && (info.compressed || info.bigEndian))
      refusal = FormatText("the pixel data are %s (transfer syntax %s), which is not read",
                           info.compressed ? "compressed" : "big-endian", info.transferSyntax.c_str());
    if (!refusal.empty()) {
      if (reporter) {
        const std::string text = "ERROR : " + refusal + "\n" + dataPath;
        reporter->ShowMessage(text, text);
      }
      return false;
    }
    if (uint64_t(std::max(info.columns, 0)) * uint64_t(std::max(info.rows, 0)) == 0) return false;
    width = uint32_t(info.columns);
    height = uint32_t(info.rows);
    // The slice count follows from the file size: 16-bit pixels at the end of the file.
    const int64_t size = format_io::FileSize(dataPath);
    // The division drops the remainder, so header bytes totalling less than one slice do not
    // count: 64 x 64 pixels take 8192 bytes, and a file of 41167 bytes gives 5 slices.
    depth = size > 0 ? uint32_t(uint64_t(size) / width / height / 2) : 0;
    voxelSize = info.pixelSpacing[0];
  } else {
    const std::string mhd = GetPathWithoutExt(dataPath) + ".mhd";
    for (const std::string& line : side_files::ReadSideFileLines(mhd, "UTF-8N")) {
      const auto f = side_files::SplitBlanks(line, 10);
      // The equals sign is a field of its own: "DimSize = 6 5 4" splits into five, with the sizes
      // in f[2] to f[4].
      if (f.size() == 5 && f[0] == "DimSize") {
        width = uint32_t(std::max(0L, side_files::ParseLong(f[2])));
        height = uint32_t(std::max(0L, side_files::ParseLong(f[3])));
        depth = uint32_t(std::max(0L, side_files::ParseLong(f[4])));
      } else if (f.size() >= 3 && f[0] == "qimVoxelSize") {
        voxelSize = side_files::ParseDouble(f[2]);
      }
    }
    // The header alone sizes nothing: the mask and the cut are made for these sizes only once
    // the data file is known to hold them.
    SilentReporter silent;
    if (voxelCount() != 0 && !RawVolumeFile::HoldsVolume(dataPath, width, height, depth, reporter ? *reporter : silent)) {
      width = height = depth = 0;
      return false;
    }
  }
  return voxelCount() != 0;
}

int ReadTrimParamLevel(const std::string& iniPath) {
  for (const std::string& line : side_files::ReadSideFileLines(iniPath)) {
    const auto f = side_files::SplitBlanks(line, 8);
    // The first TrimParam line decides: "TrimParam = 0 1 0 0" has 1 in f[3], so the level is 1.
    if (!f.empty() && f[0] == "TrimParam") return f.size() >= 4 ? int(side_files::ParseLong(f[3])) : 0;
  }
  return 0;
}

bool CutSource::HasTrimFile() const {
  return side_files::SideFileExists(GetPathWithoutExt(dataPath) + ".trim");
}

bool CutSource::LoadCutRegion(bool hold, LoadReporter& reporter) {
  // Returns before the .trim is looked for, so mask, level and box stay even after dataPath has
  // moved to another data set.
  if (hold) return true;
  const std::string data = GetPathWithoutExt(dataPath);
  const std::string trim = data + ".trim";
  if (!HasTrimFile()) return false;
  const uint64_t n = voxelCount();
  mask.assign(n, 0);
  if (!ReadLabelFile(trim, mask.data(), n, reporter)) return false;

  trimLevel = ReadTrimParamLevel(data + ".ini");
  // With no level from the .ini the highest label present is taken: labels 1 and 2 give 2.
  if (trimLevel == 0) {
    for (uint8_t v : mask) trimLevel = std::max<int>(trimLevel, v);
  }
  // The box starts inverted, so the first voxel found sets both ends. If none reaches the level,
  // Empty() holds: in a width of 6, sx() is 0 - 6 + 1 = -5.
  box.minX = int(width);
  box.maxX = 0;
  box.minY = int(height);
  box.maxY = 0;
  box.minZ = int(depth);
  box.maxZ = 0;
  const int level = trimLevel;
  const uint8_t* m = mask.data();
  for (uint32_t z = 0; z < depth; ++z) {
    for (uint32_t y = 0; y < height; ++y) {
      for (uint32_t x = 0; x < width; ++x, ++m) {
        if (*m < level) continue;
        box.minX = std::min(box.minX, int(x));
        box.maxX = std::max(box.maxX, int(x));
        box.minY = std::min(box.minY, int(y));
        box.maxY = std::max(box.maxY, int(y));
        box.minZ = std::min(box.minZ, int(z));
        box.maxZ = std::max(box.maxZ, int(z));
      }
    }
  }
  return true;
}

std::string CutSource::SizeText() const {
  return FormatText("%u  %u  %u   ( %.3fmm )", width, height, depth, voxelSize);
}

std::string CutSource::BoxText() const {
  return FormatText("( %d  %d  %d ) - ( %d  %d  %d )", box.minX, box.minY, box.minZ, box.maxX,
                    box.maxY, box.maxZ);
}

std::string CutSource::OutSizeText() const {
  if (box.Empty() || voxelCount() == 0) return {};
  const int64_t sx = box.sx(), sy = box.sy(), sz = box.sz();
  // The test above keeps the divisors from being 0; each division truncates, so the share is
  // rounded down.
  const int64_t share = sz * (sx * sy * 100 / width) / height / depth;
  return FormatText("%d  %d  %d  ( %d%% )", int(sx), int(sy), int(sz), int(share));
}

}  // namespace volmira::cubrio
