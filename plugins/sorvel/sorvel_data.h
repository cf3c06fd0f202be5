// What sorvel knows of its data set before any step runs: the partner volume at the other
// wavelength (sorvel's own rule, not the viewer loader's), the sizes and energies of both
// headers, the white level of the primary volume, the saturation statistic of the first
// vessel trace and the red-zone scale of the viewer's view settings.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "viewer/data/saturation.h"

class LoadReporter;

namespace volmira::sorvel {

struct PartnerInfo {
  std::string path;  // empty: no partner
  int primaryNm = 0, partnerNm = 0;
  Extinction extinction;  // a, c at the primary wavelength; b, d at the partner's
};

// The partner of the data path: scan_797 pairs with scan_756, else scan_835; scan_756 and
// scan_835 with scan_797; scan with scan_2 and scan_2 with scan. Only an existing file counts.
PartnerInfo DerivePartner(const std::string& dataPath);

struct SorvelHeader {
  uint32_t width = 0, height = 0, depth = 0;
  double voxelSize = 0;
  bool signedVoxels = true;  // unless the header says MET_USHORT
  double energyRatio = 1.0;  // partner energy / primary energy
  bool energyKnown = false;
  uint64_t voxels() const { return uint64_t(width) * height * depth; }
};

// Both headers. The size is 0 × 0 × 0 without a primary header. A partner whose header names
// another size is refused (false, `error` set): its voxels would be read with the wrong rows.
bool ReadSorvelHeaders(const std::string& dataPath, const std::string& partnerPath,
                       SorvelHeader& header, std::string& error);

// The 99.99th percentile of the sampled primary voxels; with fewer than 10,000 samples the
// largest sampled value. -1 silently when the file or its size is missing, -2 when it cannot
// be opened or a read comes up short (shown through the reporter).
int FindWhiteLevel(const std::string& dataPath, const SorvelHeader& header, LoadReporter& reporter);

// Saturation in percent of a primary signal t and a partner signal u, energy ratio k.
double SaturationPercent(double t, double u, double k, const Extinction& e);

// Mean and spread of the saturation of the first trace's nodes of <data>.trace.
struct TraceStatistic {
  bool present = false;  // false: "---"
  int nodes = 0;
  double mean = 0, sigma = 0;
};
TraceStatistic ComputeTraceStatistic(const std::vector<int>& nodeValues, const Extinction& e);
// The sixth field of each node line of the first trace; empty when there is no file.
std::vector<int> ReadFirstTraceValues(const std::string& tracePath);

// The "BarColor" scale of the view settings (<data>.ini): false when there is none.
bool ReadBarColorScale(const std::string& iniPath, double& low, double& high);

}  // namespace volmira::sorvel
