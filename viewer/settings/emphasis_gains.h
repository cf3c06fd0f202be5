// The emphasis of the projection, window-free: deep boost (a gain that ramps with depth) and
// difference boost (a gain chosen by the second-wavelength difference, or by the saturation
// derived from it, or a cut outside a band), as the data set's view settings hold them, turned
// into the render driver's gain options; and the rules of the emphasis controls (the gain
// pairs a right click swaps, the band kept per cut-off state and mode).
#pragma once

#include "viewer/data/view_settings.h"
#include "viewer/render/gain_tables.h"
#include "viewer/render/view_state.h"

namespace volmira {

// The deep-boost gains in force: -20..+20 dB in steps of 0.5.
double SnapBoostGain(double db);

// The band limits of a difference mode: percent (-100..100) or saturation percent (0..150).
struct BandLimits {
  int low, high;
};
BandLimits DiffBandLimits(int difMode);
// The band kept for a cut-off state and a mode.
int* DiffBand(DiffBoostSettings& b, bool cutoff, int difMode);
const int* DiffBand(const DiffBoostSettings& b, bool cutoff, int difMode);

DepthGainOptions DepthGainOptionsOf(const ViewSettings& v, const DepthReference& reference);
DiffGainOptions DiffGainOptionsOf(const DiffBoostSettings& b);

// A right click on the left (below the band) or the right (above it) difference gain: the
// pair (0, -10) and (-10, 0) change places; any other pair becomes the one of that side.
void SwapLeftDiffGain(DiffBoostSettings& b);
void SwapRightDiffGain(DiffBoostSettings& b);
// The cut-off check box: the band shown is kept for the state it leaves; the band stays.
void ToggleDiffCutoff(DiffBoostSettings& b, const int shownBand[2]);
// The colour-mode switch between difference and saturation boost; the band of the new
// (cut-off, mode) pair is what the slider shows next.
void SwitchDiffMode(DiffBoostSettings& b);

}  // namespace volmira
