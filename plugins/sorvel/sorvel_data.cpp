/*
 * Works out from a data path what the saturation steps need before they run. The partner comes
 * first: its name follows from the primary's, and its wavelengths pick the extinction values. The
 * header read adds the sizes and the energy ratio, and the white level scan needs those sizes to
 * cut the raw file into slices. The trace and colour scale readers stand apart and need only their
 * own side files. No state is kept between calls.
 */
#include "plugins/sorvel/sorvel_data.h"

#include <algorithm>
#include <cmath>

#include "controls/paths.h"
#include "viewer/data/hemoglobin_table.h"
#include "viewer/data/load_reporter.h"
#include "viewer/data/metaimage_sidecar.h"
#include "viewer/data/raw_volume_file.h"
#include "viewer/data/sampled_level.h"
#include "viewer/data/side_files.h"
#include "viewer/data/trace_file.h"

namespace volmira::sorvel {
namespace {

// The size test comes first because sizes are unsigned: a string shorter than the tail would make
// the start position wrap around.
bool EndsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// The partner candidates of a base name and the wavelengths they stand for, in the order
// they are tried.
struct Candidate {
  std::string base;
  int primaryNm, partnerNm;
};

// The plain name is the fallback, so scan gives scan_2 with 797 as primary and 756 as partner,
// while scan_2 gives scan with the two swapped. The empty stem of a base under four characters
// goes unused, since no four-character suffix can match it.
std::vector<Candidate> PartnerCandidates(const std::string& base) {
  const std::string stem4 = base.size() >= 4 ? base.substr(0, base.size() - 4) : "";
  if (EndsWith(base, "_797")) return {{stem4 + "_756", 797, 756}, {stem4 + "_835", 797, 835}};
  if (EndsWith(base, "_756")) return {{stem4 + "_797", 756, 797}};
  if (EndsWith(base, "_835")) return {{stem4 + "_797", 835, 797}};
  if (EndsWith(base, "_2")) return {{base.substr(0, base.size() - 2), 756, 797}};
  return {{base + "_2", 797, 756}};
}

}  // namespace

PartnerInfo DerivePartner(const std::string& dataPath) {
  PartnerInfo info;
  const std::string base = GetPathWithoutExt(dataPath), ext = GetPathExtLower(dataPath);
  for (const Candidate& c : PartnerCandidates(base)) {
    const std::string path = c.base + "." + ext;
    if (!side_files::SideFileExists(path)) continue;
    const HemoglobinTable& table = SharedHemoglobinTable();
    info.path = path;
    info.primaryNm = c.primaryNm;
    info.partnerNm = c.partnerNm;
    info.extinction = {table[c.primaryNm].deoxy, table[c.primaryNm].oxy, table[c.partnerNm].deoxy,
                       table[c.partnerNm].oxy};
    break;
  }
  return info;
}

bool ReadSorvelHeaders(const std::string& dataPath, const std::string& partnerPath,
                       SorvelHeader& header, std::string& error) {
  header = SorvelHeader{};
  MetaImageSidecar primary;
  if (!primary.Read(MetaImageSidecar::PathFor(dataPath))) return true;
  header.width = primary.width, header.height = primary.height, header.depth = primary.depth;
  header.voxelSize = primary.voxelSize;
  header.signedVoxels = primary.signedVoxels;
  const double e1 = side_files::ParseDouble(primary.waveEnergy);
  MetaImageSidecar partner;
  const bool partnerRead = !partnerPath.empty() && partner.Read(MetaImageSidecar::PathFor(partnerPath));
  // A partner header without dimensions passes, since there is nothing to compare.
  if (partnerRead && partner.HasDimensions() &&
      (partner.width != header.width || partner.height != header.height || partner.depth != header.depth)) {
    error = "The partner volume's size differs from the data's.";
    return false;
  }
  if (e1 != 0 && partnerRead) {
    const double e2 = side_files::ParseDouble(partner.waveEnergy);
    // A positive product means both energies are nonzero and of one sign. Energies 2.0 and 3.0
    // give a ratio of 1.5; otherwise the ratio stays 1.0 and is marked unknown.
    if (e1 * e2 > 0) {
      header.energyRatio = e2 / e1;
      header.energyKnown = true;
    }
  }
  return true;
}

int FindWhiteLevel(const std::string& dataPath, const SorvelHeader& header, LoadReporter& reporter) {
  if (!side_files::SideFileExists(dataPath) || header.voxels() == 0) return -1;
  RawVolumeFile file;
  if (!file.Open(dataPath, header.width, header.height, header.depth, reporter)) return -2;
  const uint64_t sliceSize = uint64_t(header.width) * header.height;
  std::vector<uint16_t> slice(sliceSize);
  SampledLevel level(header.signedVoxels);
  for (uint32_t z = 0; z < header.depth; ++z) {
    reporter.PumpIfDue();
    if (!file.ReadSlice(slice.data(), reporter)) return -2;
    level.AddSlice(slice.data(), sliceSize);
  }
  return level.Level();
}

// Dividing u by the energy ratio first keeps a stronger partner exposure from passing for a
// difference. With t = 100, u = 150 and k = 1.2, u / k is 125 and the relative difference 0.25.
// Both t and k must be nonzero, being divisors.
double SaturationPercent(double t, double u, double k, const Extinction& e) {
  return 100 * DiffToSaturation((u / k - t) / t, e);
}

TraceStatistic ComputeTraceStatistic(const std::vector<int>& nodeValues, const Extinction& e) {
  TraceStatistic s;
  double sum = 0, squares = 0;
  for (int v : nodeValues) {
    // Node values hold the relative difference in hundredths around 128: 128 is 0 and 153 is 0.25.
    const double saturation = 100 * DiffToSaturation((v - 128) * 0.01, e);
    sum += saturation;
    squares += saturation * saturation;
  }
  s.nodes = int(nodeValues.size());
  if (s.nodes == 0) return s;
  s.present = true;
  s.mean = sum / s.nodes;
  // Equal values leave a rounding residue of either sign.
  s.sigma = std::sqrt(std::max(0.0, squares / s.nodes - s.mean * s.mean));
  return s;
}

std::vector<int> ReadFirstTraceValues(const std::string& tracePath) {
  std::vector<int> values;
  if (!side_files::SideFileExists(tracePath)) return values;
  int traces = 0;
  for (const std::string& line : side_files::ReadSideFileLines(tracePath)) {
    if (line.rfind("#T", 0) == 0 && ++traces == 2) break;
    TraceNodeLine node;
    if (ParseTraceNodeLine(line, node) && node.fields >= 6) values.push_back(node.diff);
  }
  return values;
}

bool ReadBarColorScale(const std::string& iniPath, double& low, double& high) {
  if (!side_files::SideFileExists(iniPath)) return false;
  bool found = false;
  for (const std::string& line : side_files::ReadSideFileLines(iniPath)) {
    const std::vector<std::string> f = side_files::SplitBlanks(line, 16);
    // A later BarColor line overrides an earlier one; without a match low and high keep the
    // caller's values.
    if (f.size() >= 4 && f[0] == "BarColor") {
      low = side_files::ParseDouble(f[2]);
      high = side_files::ParseDouble(f[3]);
      found = true;
    }
  }
  return found;
}

}  // namespace volmira::sorvel
