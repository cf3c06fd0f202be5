/*
 * Checks a data path against the MetaImage header beside it and words the refusals in Japanese or
 * English by LanguageJa. ReadPluginVolumeHeader parses the header lines itself and shows its
 * messages, while NotDataSetText and DataFileHoldsHeaderVolume go through MetaImageSidecar and
 * leave the telling to the caller or the reporter. DataFileHoldsHeaderVolume answers true when the
 * header cannot be read, so that case has to be caught with NotDataSetText.
 */
#include "plugin_shell/volume_header.h"

#include "controls/message_helpers.h"
#include "controls/paths.h"
#include "controls/process_values.h"
#include "controls/volume_count.h"
#include "plugin_shell/line_fit.h"
#include "viewer/data/format_io.h"
#include "viewer/data/metaimage_sidecar.h"
#include "viewer/data/raw_volume_file.h"
#include "viewer/data/side_files.h"

namespace volmira::plugin {
namespace {

std::string NoHeaderText() {
  return LanguageJa ? "ERROR : mhdヘッダファイルが見つかりません." : "ERROR : The mhd header file is not found.";
}

}  // namespace

bool ReadPluginVolumeHeader(const std::string& dataPath, PluginVolumeHeader& header) {
  header = PluginVolumeHeader{};
  const std::string mhd = GetPathWithoutExt(dataPath) + ".mhd";
  if (!FileExists(mhd)) {
    ShowMessage(NoHeaderText());
    return false;
  }
  for (const std::string& line : side_files::ReadSideFileLines(mhd)) {
    const auto f = side_files::SplitBlanks(line, 10);
    // The equals sign is a field of its own: "DimSize = 512 512 300" gives five fields, with the
    // sizes at 2 to 4.
    if (f.size() == 5 && f[0] == "DimSize") {
      header.x = uint32_t(side_files::ParseLong(f[2]));
      header.y = uint32_t(side_files::ParseLong(f[3]));
      header.z = uint32_t(side_files::ParseLong(f[4]));
    } else if (f.size() >= 3 && f[0] == "ElementType") {
      if (f[2] == "MET_SHORT") header.type = 1;
      if (f[2] == "MET_USHORT") header.type = 2;
    }
  }
  const std::string raw = GetPathWithoutExt(dataPath) + ".raw";
  const uint64_t voxels = VolumeVoxelCount(header.x, header.y, header.z);
  // For 512 x 512 x 300 the raw file must hold 157286400 bytes. Zero voxels are refused
  // separately, since an empty file would otherwise match them.
  if (GetPathExtLower(dataPath) == "raw" && FileExists(raw) &&
      (voxels == 0 || format_io::FileSize(raw) != int64_t(2 * voxels))) {
    ShowMessage(LanguageJa ? "ERROR : RAWデータのサイズが一致しません." : "ERROR : The RAW data size does not match.");
    return false;
  }
  return true;
}

std::string NotDataSetText(const std::string& dataPath, VolumeExtensions extensions) {
  const std::string ext = GetPathExtLower(dataPath);
  if (extensions == VolumeExtensions::RawOrKdz && ext != "raw" && ext != "kdz")
    return LanguageJa ? "RAWまたはKDZ以外には対応していません." : "Only RAW and KDZ are acceptable.";
  MetaImageSidecar header;
  if (!header.Read(MetaImageSidecar::PathFor(dataPath)))
    return NoHeaderText();
  if (!header.HasDimensions())
    return LanguageJa ? "ERROR : ヘッダファイルに \"DimSize\" がありません." : "ERROR : No \"DimSize\" in the header file.";
  return "";
}

bool DataFileHoldsHeaderVolume(const std::string& dataPath, LoadReporter& reporter) {
  MetaImageSidecar header;
  if (!header.Read(MetaImageSidecar::PathFor(dataPath)) || !header.HasDimensions()) return true;
  return RawVolumeFile::HoldsVolume(dataPath, header.width, header.height, header.depth, reporter);
}

void SplitFolderLines(const std::string& folder, size_t limit, std::string& first,
                      std::string& second) {
  first = folder;
  second.clear();
  // With limit 10, "/data/ct/x_1" (12 characters) becomes "/data/ct" and "/x_1"; neither part is
  // measured again.
  if (CharacterCount(folder) <= limit) return;
  first = GetPathFolder(folder);
  second = "/" + GetPathFileName(folder, true);
}

}  // namespace volmira::plugin
