// Deep and difference boost as gain options, and the rules of their controls.
#include "viewer/settings/emphasis_gains.h"

#include <algorithm>
#include <cmath>

namespace volmira {

// Rounding comes before the clamp: -3.3 doubles to -6.6, rounds to -7 and gives -3.5, while 25
// ends at 20.
double SnapBoostGain(double db) {
  return std::clamp(std::round(db * 2.0) / 2.0, -20.0, 20.0);
}

BandLimits DiffBandLimits(int difMode) {
  return difMode == 1 ? BandLimits{0, 150} : BandLimits{-100, 100};
}

int* DiffBand(DiffBoostSettings& b, bool cutoff, int difMode) {
  if (cutoff) return difMode == 1 ? b.cutoffBandB : b.cutoffBandA;
  return difMode == 1 ? b.bandB : b.bandA;
}

const int* DiffBand(const DiffBoostSettings& b, bool cutoff, int difMode) {
  // The cast only reuses the choice above; nothing is written and the result is const again.
  return DiffBand(const_cast<DiffBoostSettings&>(b), cutoff, difMode);
}

DepthGainOptions DepthGainOptionsOf(const ViewSettings& v, const DepthReference& reference) {
  DepthGainOptions o;
  o.enabled = v.depthBoost;
  o.gain1Db = v.shallowGain;
  o.gain2Db = v.deepGain;
  // The ramp ends may be stored in either order; the options get the smaller depth first.
  o.depth1Mm = std::min(reference.ramp1, reference.ramp2);
  o.depth2Mm = std::max(reference.ramp1, reference.ramp2);
  o.surfaceReference = reference.mode == 1;
  return o;
}

DiffGainOptions DiffGainOptionsOf(const DiffBoostSettings& b) {
  DiffGainOptions o;
  // Any mode but 1 counts as 0, so the limits, the band and the saturation flag below agree.
  const int mode = b.difMode == 1 ? 1 : 0;
  const BandLimits limits = DiffBandLimits(mode);
  const int* band = DiffBand(b, b.cutoff, mode);
  o.enabled = b.enabled;
  o.gainADb = b.boostA;
  o.gainBDb = b.boostB;
  // Each end is clamped on its own: a stored 150 in mode 0 becomes 100.
  o.threshold1 = std::clamp(band[0], limits.low, limits.high);
  o.threshold2 = std::clamp(band[1], limits.low, limits.high);
  o.threshold1Min = limits.low;
  o.threshold2Max = limits.high;
  o.cutoff = b.cutoff;
  o.saturationMode = mode == 1;
  return o;
}

void SwapLeftDiffGain(DiffBoostSettings& b) {
  // Exact comparison works because 0 and -10 are exact doubles; (-10, 0) and (3, 5) both take the
  // else branch.
  if (b.boostA == 0.0 && b.boostB == -10.0) {
    b.boostA = -10.0, b.boostB = 0.0;
  } else {
    b.boostA = 0.0, b.boostB = -10.0;
  }
}

void SwapRightDiffGain(DiffBoostSettings& b) {
  if (b.boostB == 0.0 && b.boostA == -10.0) {
    b.boostA = 0.0, b.boostB = -10.0;
  } else {
    b.boostA = -10.0, b.boostB = 0.0;
  }
}

void ToggleDiffCutoff(DiffBoostSettings& b, const int shownBand[2]) {
  // The band must be stored before the flag flips, since the flag picks the array.
  int* kept = DiffBand(b, b.cutoff, b.difMode);
  kept[0] = shownBand[0], kept[1] = shownBand[1];
  b.cutoff = !b.cutoff;
}

void SwitchDiffMode(DiffBoostSettings& b) { b.difMode = b.difMode == 1 ? 0 : 1; }

}  // namespace volmira
