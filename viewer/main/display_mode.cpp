// The display modes on the main window: the three colour-mode lamps, their captions and the
// colour-window slider, which shows each mode's own range and keeps each mode's own pair; and
// the tone settings the tone mapping reads.
#include <algorithm>

#include "viewer/main/dlg.h"
#include "viewer/mask/segment_view.h"

namespace volmira {

namespace {
constexpr int kModeLamps[3] = {1053, 1051, 1052};  // modes 1, 2-3, 4-5
}  // namespace

void CDlg::SetDisplayMode(int m) {
  ColorMapper& c = colors;
  for (int i = 0; i < 6; ++i) {
    c.savedSlider[i] = {config.colorWindows[2 * i], config.colorWindows[2 * i + 1]};
    c.savedRange[i] = {config.colorLimits[2 * i], config.colorLimits[2 * i + 1]};
  }
  c.mode = config.colorMode;
  if (c.mode >= 0 && c.mode <= 5 && colorWindow_.IsCreated()) {
    c.sliderFirst = colorWindow_.value[0];
    c.sliderSecond = colorWindow_.value[1];
  }
  c.greyInvert = config.grayReverse != 0;
  c.depthReversed = config.depthReverse != 0;
  c.diffReversed = config.diffReverse != 0;
  const DisplayModeLamps lamps = c.SetDisplayMode(m);
  for (int i = 0; i < 6; ++i) {
    config.colorWindows[2 * i] = c.savedSlider[i][0];
    config.colorWindows[2 * i + 1] = c.savedSlider[i][1];
  }
  config.colorMode = m;
  ShowDisplayMode(lamps);
}

void CDlg::ShowDisplayMode(const DisplayModeLamps& lamps) {
  if (auto captions = CaptionsForMode(config.colorMode, volmira::LanguageJa != 0)) {
    const bool changed = difMode != captions->saturationSwitch;
    difMode = captions->saturationSwitch;
    if (CLed* diff = Lamp(1052)) diff->SetText(captions->thirdModeLamp);
    // The panels that name the difference form follow it.
    if (changed) {
      tracingLink.SetDiffCaptions(difMode == 1);
      if (maskPanels) maskPanels->segInfo.SetCaptions(1);
    }
  }
  for (int i = 0; i < 3; ++i) {
    CLed* lamp = Lamp(kModeLamps[i]);
    if (!lamp || !lamp->IsCreated()) continue;
    lamp->SetColorScheme(lamps.scheme[i], 0);
    SetLedState(kModeLamps[i], lamps.on[i]);
  }
  if (!colorWindow_.IsCreated()) return;
  colorWindow_.SetRange(lamps.rangeLow, lamps.rangeHigh);
  colorWindow_.SetValues(lamps.sliderFirst, lamps.sliderSecond);
}

void CDlg::SwitchDifferenceMode() {
  SetDisplayMode(difMode == 1 ? kModeDifference : kModeSaturation);
  // The difference gain follows the mode: its band is the one kept for the new mode.
  loader.view.diffBoost.difMode = difMode;
  BuildDiffGain();
  RedrawRequests |= kRedrawRender;
}

ToneSettings CDlg::CurrentToneSettings() const {
  const ViewSettings& v = loader.view;
  ToneSettings s;
  s.brightnessDb = bright_.realValue;
  s.brightStep = std::clamp(v.magBright, -2, 2);
  s.contrast = v.contrast;
  s.gamma = v.gamma;
  s.powerCurve = v.gammaCurve;
  s.smoothing = optionsLink_.smooth;
  s.gpuPath = gpuInUse;
  s.despeckleOff = DeveloperSwitchesNow().despeckleOff;
  s.rawDifference = options().LaserLamp();
  s.belowSurface = loader.data.surfaceWindow != 0;
  ApplySegmentView(s);
  return s;
}

}  // namespace volmira
