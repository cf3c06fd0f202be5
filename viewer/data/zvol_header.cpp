/*
 * Reads the 88-byte header of a volume file and the JSON profile that belongs to it, and merges
 * both into an info record or a data set. A single parser checks the header from front to back and
 * says how far it got; ReadZvolContainerHeader and ReadZvolHeader insist on the end mark, while
 * ReadDataInfo makes do with the two tags. ReadZvolHeader takes the dimensions from its own parse,
 * then calls ReadDataInfo for the rest, which parses the header again.
 */
#include "viewer/data/zvol_header.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "controls/paths.h"
#include "platform/files.h"
#include "viewer/data/format_io.h"
#include "viewer/data/hemoglobin_table.h"
#include "viewer/data/load_reporter.h"
#include "viewer/data/profile_json.h"
#include "viewer/data/volume_data_set.h"

namespace {

// Built byte by byte, lowest first, so neither alignment nor the host's byte order matters. FF FF
// FF FF gives -1, the end mark.
int32_t Int32At(const uint8_t* p) {
  return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
                 uint32_t(p[3]) << 24);
}

// On kNone the caller's header fields are left as they were.
enum class Stage { kNone, kTag1, kComplete };

// Reads the 88 header bytes as far as they check out. kTag1: tags 0 and 1 are good (the
// numbers are in `header`); kComplete: the end mark is good too.
Stage ParseContainer(const std::string& path, ZvolHeader& header, std::string& error) {
  const std::optional<std::string> head = platform::ReadFileHead(path, 88);
  if (!head) {
    error = "Cannot open the file";
    return Stage::kNone;
  }
  uint8_t bytes[88] = {};
  const size_t got = head->size();
  std::memcpy(bytes, head->data(), got);
  if (got < 32) {
    error = "The header is cut off";
    return Stage::kNone;
  }
  if (Int32At(bytes) != 0) {
    error = "Missing tag#0";
    return Stage::kNone;
  }
  if (Int32At(bytes + 4) != 24) {
    error = "Incorrect tag#0 size";
    return Stage::kNone;
  }
  // The identifier is a zero-ended text inside its 24 bytes.
  const void* end = std::memchr(bytes + 8, 0, 24);
  // The order of the two tests matters: strcmp runs only once a terminator is known to lie in
  // bytes 8..31.
  if (!end || std::strcmp(reinterpret_cast<const char*>(bytes + 8), "ZEMBRIKVOL") != 0) {
    error = "Invalid magic number";
    return Stage::kNone;
  }
  if (got < 84) {
    error = "The header is cut off";
    return Stage::kNone;
  }
  if (Int32At(bytes + 32) != 1) {
    error = "Missing tag#1";
    return Stage::kNone;
  }
  if (Int32At(bytes + 36) != 44) {
    error = "incorrect tag#1 size";
    return Stage::kNone;
  }
  // Tag 1 holds the 44 bytes 40..83, which the length check above covers. The numbers are stored
  // as found, so a size may be negative here.
  header.waveCount = Int32At(bytes + 48);
  header.x = Int32At(bytes + 52);
  header.y = Int32At(bytes + 56);
  header.z = Int32At(bytes + 60);
  std::memcpy(&header.voxelSize, bytes + 64, 4);
  if (got < 88 || Int32At(bytes + 84) != -1) {
    error = "Missing the end of tag";
    return Stage::kTag1;
  }
  return Stage::kComplete;
}

// substr throws when start lies past the end, so a text that is too short gives an empty piece; a
// piece running over the end is cut.
std::string Piece(const std::string& text, size_t start, size_t length) {
  return start < text.size() ? text.substr(start, length) : std::string();
}

// Text that is no number becomes 0 and so 797. The result, 250..1000, serves as an index into the
// hemoglobin table.
int WavelengthOrDefault(const std::string& digits) {
  const int nm = std::atoi(digits.c_str());
  return nm < 250 || nm > 1000 ? 797 : nm;
}

}  // namespace

bool ReadZvolContainerHeader(const std::string& path, ZvolHeader& header, std::string& error) {
  return ParseContainer(path, header, error) == Stage::kComplete;
}

std::string ZvolProfilePath(const std::string& zvolPath) {
  static const std::string kName = "volume.zvol";
  // 12 is one more than the name's 11 characters: "a/volume.zvol" gives "a/profile.json", while a
  // bare "volume.zvol" takes the rule below.
  if (zvolPath.size() >= 12 &&
      zvolPath.compare(zvolPath.size() - kName.size(), kName.size(), kName) == 0)
    return zvolPath.substr(0, zvolPath.size() - kName.size()) + "profile.json";
  return volmira::GetPathWithoutExt(zvolPath) + ".json";
}

bool ReadDataInfo(const std::string& path, VolumeInfo& info) {
  ProfileInfo profile;
  if (!ReadProfileJson(ZvolProfilePath(path), profile)) return false;
  info.voxelSize = std::atof(profile.voxelSize.c_str());
  info.lateralWidth = std::atof(profile.xySizeWidth.c_str());
  info.lateralHeight = std::atof(profile.xySizeHeight.c_str());
  info.depthLower = std::atof(profile.zRangeLower.c_str());
  info.depthUpper = std::atof(profile.zRangeUpper.c_str());
  info.laserWavelength = profile.laserWavelength;
  info.soundSpeed = std::atof(profile.soundSpeed.c_str());
  info.imageQuality = std::atoi(profile.imageQuality.c_str());
  info.mean1 = std::atof(profile.mean[0].c_str());
  info.mean2 = std::atof(profile.mean[1].c_str());
  info.waterTemperature = std::atof(profile.waterTemperature.c_str());
  info.studyDescription = profile.studyDescription;
  info.seriesDescription = profile.seriesDescription;
  info.reconDescription = profile.reconDescription;
  info.operatorName = profile.operatorName;
  info.patientId = profile.patientId;
  info.patientName = profile.patientName;
  info.studyId = profile.studyId;
  info.times[0] = Piece(profile.studyTime, 2, 14);
  info.times[1] = Piece(profile.seriesTime, 2, 14);
  const size_t recon = path.find("recon(");
  if (recon != std::string::npos) {
    // Two characters after the parenthesis and the one at recon + 20 are skipped:
    // "recon(AABBCCDDEEFFGG.HHH" gives "BBCCDD EEFFGG HHH".
    info.times[2] = Piece(path, recon + 8, 6) + " " + Piece(path, recon + 14, 6) + " " +
                    Piece(path, recon + 21, 3);
  } else {
    info.times[2] = info.times[1];
  }
  info.times[3].clear();
  if (info.laserWavelength.size() == 3)
    info.waveCount = 1;
  else if (info.laserWavelength.size() == 7)
    info.waveCount = 2;

  ZvolHeader header;
  std::string error;
  // The header overrides the profile, even without its end mark. If it fails earlier, the
  // profile's voxel size and the count taken from the wavelength text stay, and the call still
  // succeeds.
  if (ParseContainer(path, header, error) != Stage::kNone) {
    info.x = header.x;
    info.y = header.y;
    info.z = header.z;
    info.voxelSize = header.voxelSize;
    info.waveCount = header.waveCount;
  }
  // Replaces the widths read from the profile in either case.
  info.lateralWidth = info.x * info.voxelSize;
  info.lateralHeight = info.y * info.voxelSize;
  return true;
}

bool ReadZvolHeader(VolumeDataSet& data, LoadReporter& reporter) {
  ZvolHeader header;
  std::string error;
  const Stage stage = ParseContainer(data.dataPath, header, error);
  if (stage != Stage::kNone) {
    // Checked before the casts, which would turn -1 into 4294967295.
    if (header.x < 0 || header.y < 0 || header.z < 0) {
      error = "Invalid volume size";
    } else {
      data.width = uint32_t(header.x);
      data.height = uint32_t(header.y);
      data.depth = uint32_t(header.z);
      data.voxelSize = header.voxelSize;
      data.hasPartner = header.waveCount == 2 ? 1 : 0;
    }
  }
  // A negative size leaves the stage at kComplete, so the error text has to be tested too.
  if (stage != Stage::kComplete || !error.empty()) {
    const std::string text = "Error in zvol-reading : " + error;
    reporter.ShowMessage(text, text);
    return false;
  }
  VolumeInfo info;
  if (!ReadDataInfo(data.dataPath, info)) {
    reporter.ShowMessage("Error in json-reading", "Error in json-reading");
    return false;
  }
  data.studyTime = info.times[0];
  data.scanTime = info.times[1];
  data.reconTime = info.times[2];
  data.voxelSize = info.voxelSize;
  data.waveLength = info.laserWavelength;
  char speed[64];
  std::snprintf(speed, sizeof speed, "%.1f", info.soundSpeed);
  data.sonicSpeed = speed;
  data.depthTop = info.depthLower;
  data.depthBottom = info.depthUpper;
  data.description[0] = info.studyDescription;
  data.description[1] = info.seriesDescription;
  data.description[2] = info.reconDescription;
  // A positive product means that neither mean is zero, so the division is defined: means 2 and 3
  // give 1.5.
  data.diffGainRatio = info.mean1 * info.mean2 > 0 ? info.mean2 / info.mean1 : 1;
  data.userDescription.clear();
  if (data.hasPartner) {
    const std::string& w = data.waveLength;
    const int own = WavelengthOrDefault(w.substr(0, 3));
    // The size test keeps the unsigned subtraction from wrapping. "756/797" gives 756 and 797; a
    // three-character text gives the same wavelength twice.
    const int partner = WavelengthOrDefault(w.size() >= 3 ? w.substr(w.size() - 3) : w);
    const HemoglobinTable& table = SharedHemoglobinTable();
    data.extinction = {table[size_t(own)].deoxy, table[size_t(own)].oxy,
                       table[size_t(partner)].deoxy, table[size_t(partner)].oxy};
  }
  return true;
}
