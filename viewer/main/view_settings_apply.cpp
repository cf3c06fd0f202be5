// The data set's own view settings on the main window: copied into the controls, the view and
// the render and tone parameters when a data set opens, and taken back from them before the
// file is written.
#include <algorithm>

#include "viewer/main/dlg.h"

namespace volmira {

void CDlg::ViewSettingsApplied() {
  const ViewSettings& s = loader.view;
  if (zoom_.IsCreated()) {
    zoom_.SetValue(s.zoom);  // clamped to the field's range; works out its factor
    view.zoom = zoom_.realValue > 0 ? zoom_.realValue : 1.0;
    bright_.SetValue(s.brightness);
  }
  for (int i = 0; i < 9; ++i) {
    view.current[i] = view.base[i] = static_cast<float>(s.rotation[i]);
    view.cube[i] = view.cubeBase[i] = static_cast<float>(s.diceRotation[i]);
  }
  view.alpha = view.beta = view.gamma = 0;
  view.snapshotInForce = false;
  baseRotation = std::clamp(s.rotBase, 0, 3);
  view.preset = ViewPresetTable[baseRotation];
  optionsLink_.smooth = std::clamp(s.smooth, 0, 2);
  colors.mapChoice = std::clamp(s.colorMap, 0, 2);
  std::copy(s.colorSat, s.colorSat + 3, colors.mapSaturation.begin());

  // Colour windows of every mode; of the limits only those of the depth modes depend on the
  // data set, the others stay as the viewer's settings gave them.
  std::copy(s.barColor, s.barColor + 12, config.colorWindows);
  std::copy(s.colorLimits + 4, s.colorLimits + 8, config.colorLimits + 4);
  config.grayReverse = s.grayReverse;
  config.depthReverse = s.depthReverse;
  config.diffReverse = s.diffReverse;
  colors.mode = -1;  // nothing of the slider is kept for the mode of the previous data set
  config.colorMode = -1;
  SetDisplayMode(ClampColorMode(s.displayMode));

  // The slab of each depth reference; the loader then applies the file's reference.
  const int ref = s.depthReference == 1 ? 1 : 0;
  for (int m = 0; m < 2; ++m)
    depthReference.saved[m] = {s.slab[m][0], s.slab[m][1], s.boostRange[m][0], s.boostRange[m][1]};
  depthReference.mode = ref;
  depthReference.slabTop = s.currentSlab[0];
  depthReference.slabBottom = s.currentSlab[1];
  depthReference.ramp1 = s.currentBoostRange[0];
  depthReference.ramp2 = s.currentBoostRange[1];
  lastBlitF_ = lastBlitE_ = -1;
  PlaceOverlaysAfterViewSettings();  // the bars and the cube where this data set keeps them
  if (settingsPanels) settingsPanels->options.ApplyViewSettings(s);
  if (maskPanels && s.segmentValuesRead >= 7) maskPanels->segInfo.ApplyLowCut(s.lowCut, s.lowCutLamp);
}

void CDlg::ViewSettingsToSave() {
  ViewSettings& s = loader.view;
  if (zoom_.IsCreated()) {
    s.zoom = zoom_.index;
    s.brightness = bright_.index;
  }
  for (int i = 0; i < 9; ++i) {
    s.rotation[i] = view.current[i];
    s.diceRotation[i] = view.cube[i];
  }
  s.rotBase = baseRotation;
  s.nodeLamp = LampOn(1070);  // the "NodeMode" line brings the node display back on
  s.smooth = optionsLink_.smooth;
  s.colorMap = colors.mapChoice;
  std::copy(colors.mapSaturation.begin(), colors.mapSaturation.end(), s.colorSat);
  const int m = config.colorMode;
  if (colorWindow_.IsCreated() && m >= 0 && m <= 5) {
    config.colorWindows[2 * m] = colorWindow_.value[0];
    config.colorWindows[2 * m + 1] = colorWindow_.value[1];
  }
  std::copy(config.colorWindows, config.colorWindows + 12, s.barColor);
  s.displayMode = m;
  s.grayReverse = config.grayReverse;
  s.depthReverse = config.depthReverse;
  s.diffReverse = config.diffReverse;
  // The current reference's slab is the data set's (the loader takes it); the other one's is
  // what it was when the reference last switched.
  s.depthReference = loader.data.surfaceWindow == 1 ? 1 : 0;
  const int other = 1 - s.depthReference;
  s.slab[other][0] = depthReference.saved[other][0];
  s.slab[other][1] = depthReference.saved[other][1];
  if (settingsPanels) settingsPanels->options.TakeViewSettings(s);
  if (maskPanels && maskPanels->segInfo.IsCreated()) {
    s.lowCut = maskPanels->segInfo.LowCut().value;
    s.lowCutLamp = maskPanels->segInfo.Hold().state != 0;
  }
}

}  // namespace volmira
