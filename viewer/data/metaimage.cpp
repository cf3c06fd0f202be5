/*
 * Turns the text header beside a volume into fields of a VolumeDataSet, and builds such lines for
 * writing. ReadMhd goes through the lines once, cuts each into words and lets the first word
 * choose the field, so a repeated key overwrites the earlier value. It finishes with
 * ReadPartnerEnergyRatio, which needs data.waveEnergy already taken from the data set's own
 * header. Lines with an unknown key are passed over without a message.
 */
#include "viewer/data/metaimage.h"

#include <cstdlib>

#include "controls/paths.h"
#include "viewer/data/format_io.h"
#include "viewer/data/load_reporter.h"
#include "viewer/data/side_files.h"
#include "viewer/data/volume_data_set.h"

namespace {

// Must stay above 5: the DimSize check recognises a surplus number by the sixth word.
constexpr size_t kMaxWords = 10;
// "qimDescriptionN = " : the text begins after these characters.
constexpr size_t kDescriptionStart = 18;

// strtoll takes the leading digits and ignores the rest, so "12a" gives 12 and a word without
// digits gives 0. A number too long for it saturates and then fails the range test.
uint32_t WholeNumber(const std::string& word) {
  const long long v = std::strtoll(word.c_str(), nullptr, 10);
  // A negative or oversized dimension is no dimension; the loader refuses the empty data.
  if (v < 0 || v > 0xFFFFFFFFll) return 0;
  return uint32_t(v);
}

double Decimal(const std::string& word) { return std::strtod(word.c_str(), nullptr); }

}  // namespace

// Only the space character separates; a tab stays inside its word.
std::vector<std::string> SplitMhdWords(const std::string& line) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < line.size() && words.size() < kMaxWords) {
    while (i < line.size() && line[i] == ' ') ++i;
    // Blanks at the end of the line stop here instead of adding an empty word.
    if (i >= line.size()) break;
    const size_t start = i;
    while (i < line.size() && line[i] != ' ') ++i;
    words.push_back(line.substr(start, i - start));
  }
  return words;
}

bool ReadMhd(VolumeDataSet& data, const std::string& partnerDataPath, LoadReporter& reporter) {
  const std::string headerPath = volmira::GetPathWithoutExt(data.dataPath) + ".mhd";
  const std::vector<std::string> lines = side_files::ReadSideFileLines(headerPath, "UTF-8N");
  if (lines.empty()) {
    reporter.ShowMessage("ERROR in ReadMhd()", "ERROR in ReadMhd()");
    return false;
  }
  struct TextKey {
    const char* key;
    std::string VolumeDataSet::*field;
  };
  static const TextKey kTimes[] = {{"qimStudyTime", &VolumeDataSet::studyTime},
                                   {"qimScanTime", &VolumeDataSet::scanTime},
                                   {"qimReconTime", &VolumeDataSet::reconTime},
                                   {"qimWatchTime", &VolumeDataSet::watchTime}};
  static const TextKey kTexts[] = {{"qimWaveLength", &VolumeDataSet::waveLength},
                                   {"qimWaveEnergy", &VolumeDataSet::waveEnergy},
                                   {"qimWaterTemp", &VolumeDataSet::waterTemp},
                                   {"qimSonicSpeed", &VolumeDataSet::sonicSpeed},
                                   {"qimQualityLv", &VolumeDataSet::qualityLevel}};
  static const char* const kDescriptions[] = {"qimDescription0", "qimDescription1",
                                              "qimDescription2"};
  for (const std::string& line : lines) {
    const std::vector<std::string> words = SplitMhdWords(line);
    if (words.empty()) continue;
    // Stands in an empty string for a word the line lacks, so a bare key cannot index past the
    // vector. The string is static because a reference to it is returned.
    auto word = [&](size_t i) -> const std::string& {
      static const std::string empty;
      return i < words.size() ? words[i] : empty;
    };
    const std::string& key = words[0];
    if (key == "DimSize") {
      // The key, "=" and three numbers make five words; with any other count the sizes stay as
      // they were.
      if (words.size() == 5) {
        data.width = WholeNumber(words[2]);
        data.height = WholeNumber(words[3]);
        data.depth = WholeNumber(words[4]);
      }
      continue;
    }
    if (key == "ElementType") {
      if (word(2) == "MET_USHORT") data.signedVoxels = 0;
      continue;
    }
    if (key == "qimVoxelSize") {
      data.voxelSize = Decimal(word(2));
      continue;
    }
    if (key == "qimDepthRange") {
      data.depthTop = Decimal(word(2));
      data.depthBottom = Decimal(word(3));
      continue;
    }
    bool matched = false;
    for (const TextKey& t : kTimes) {
      if (key == t.key) {
        // A time is two words, rejoined with one blank; "231115 141531 25" is stored as "231115
        // 141531".
        data.*t.field = word(2) + " " + word(3);
        matched = true;
      }
    }
    for (const TextKey& t : kTexts) {
      if (key == t.key) {
        data.*t.field = word(2);
        matched = true;
      }
    }
    if (matched) continue;
    // The text comes from the raw line, not from the words, so runs of blanks inside it survive
    // and the word limit does not cut it.
    for (size_t i = 0; i < 3; ++i) {
      if (key == kDescriptions[i])
        data.description[i] = line.size() > kDescriptionStart ? line.substr(kDescriptionStart) : "";
    }
  }
  ReadPartnerEnergyRatio(data, partnerDataPath);
  return true;
}

void ReadPartnerEnergyRatio(VolumeDataSet& data, const std::string& partnerDataPath) {
  // Set before the checks, so that each early return leaves the neutral ratio 1.
  data.diffGainRatio = 1;
  if (data.waveEnergy.empty() || partnerDataPath.empty()) return;
  const std::string headerPath = volmira::GetPathWithoutExt(partnerDataPath) + ".mhd";
  if (format_io::FileSize(headerPath) < 0) return;
  for (const std::string& line : side_files::ReadSideFileLines(headerPath, "UTF-8N")) {
    const std::vector<std::string> words = SplitMhdWords(line);
    if (words.size() != 3 || words[0] != "qimWaveEnergy") continue;
    const double own = Decimal(data.waveEnergy);
    const double partner = Decimal(words[2]);
    // Own energy 12.5 and partner energy 10.0 give 0.8. An unreadable number parses as 0 and fails
    // the test, which also rules out a division by zero.
    if (own > 0 && partner > 0) data.diffGainRatio = partner / own;
    break;
  }
}

void AppendMhdLine(std::vector<std::string>& lines, int& index, const std::string& key,
                   const std::string& value) {
  // Returning before index moves keeps a skipped key from leaving a gap.
  if (value.empty()) return;
  if (index < 0) index = 0;
  // An index past the end fills the space between with empty lines: one line and index 3 give four
  // lines, of which the second and third are empty.
  if (lines.size() <= size_t(index)) lines.resize(size_t(index) + 1);
  lines[size_t(index)] = key + " = " + value;
  ++index;
}
