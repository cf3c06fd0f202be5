#include "plugins/sorvel/extraction.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "controls/paths.h"
#include "plugin_shell/plugin_state.h"
#include "viewer/data/kdz_codec.h"
#include "viewer/data/load_reporter.h"
#include "viewer/data/raw_volume_file.h"
#include "viewer/data/zero_run_coding.h"

namespace volmira::sorvel {

int ParseLowCut(const std::string& text) {
  return int(std::strtol(text.c_str(), nullptr, 10));
}

uint8_t SaturationByte(double percent) {
  if (!(percent == percent)) return 0;
  return uint8_t(std::clamp(std::trunc(percent), 0.0, 255.0));
}

namespace {
constexpr uint64_t kBlock = 16;
}  // namespace

bool RunExtraction(const ExtractionInput& in, std::vector<uint8_t>& flags,
                   std::vector<uint8_t>& saturation, LoadReporter& reporter,
                   const std::function<void(int)>& progress) {
  const SorvelHeader& h = in.header;
  const int workers = KdzWorkerCount(plugin::PhysicalCoreCount);
  RawVolumeFile primary(workers), partner(workers);
  if (!primary.Open(in.dataPath, h.width, h.height, h.depth, reporter) ||
      !partner.Open(in.partner.path, h.width, h.height, h.depth, reporter))
    return false;
  const uint64_t sliceSize = uint64_t(h.width) * h.height;
  // Every flag byte is cleared slice by slice below, while the slice is in the cache.
  flags.resize(h.voxels());
  saturation.resize(h.voxels(), 0);

  const double lower = in.zone.lower(), upper = in.zone.upper(), k = in.header.energyRatio;
  const Extinction& e = in.partner.extinction;
  const int lowCut = in.lowCut;
  const uint32_t signedLimit = h.signedVoxels ? 32768 : 65536;
  std::vector<uint16_t> t(sliceSize), u(sliceSize);
  for (uint32_t z = 0; z < h.depth; ++z) {
    reporter.PumpIfDue();
    if (progress) progress(int(100ull * z / h.depth));
    if (!primary.ReadSlice(t.data(), reporter) || !partner.ReadSlice(u.data(), reporter)) {
      flags.assign(h.voxels(), 0);
      return false;
    }
    uint8_t* f = flags.data() + z * sliceSize;
    std::memset(f, 0, sliceSize);
    uint8_t* s = saturation.data() + z * sliceSize;
    auto value = [&](const uint16_t* v, uint64_t i) { return int(v[i] < signedLimit ? v[i] : 0); };
    for (uint64_t block = 0; block < sliceSize; block += kBlock) {
      const uint64_t end = std::min(block + kBlock, sliceSize);
      // Most blocks hold no vessel voxel: one test of the whole block, which vectorises.
      int any = 0;
      for (uint64_t i = block; i < end; ++i) any |= int(value(t.data(), i) > lowCut);
      if (!any) continue;
      for (uint64_t i = block; i < end; ++i) {
        const int ti = value(t.data(), i);
        if (ti <= lowCut) continue;
        const double percent = SaturationPercent(ti, value(u.data(), i), k, e);
        s[i] = SaturationByte(percent);
        f[i] = (lower <= percent && percent <= upper) ? kFlagVesselInZone : kFlagVesselOutZone;
      }
    }
  }
  primary.Close();
  partner.Close();
  if (progress) progress(100);
  return WriteLabelFile(ChangePathExt(in.dataPath, "seg"), flags.data(), flags.size(), reporter);
}

}  // namespace volmira::sorvel
