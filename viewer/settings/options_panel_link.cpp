/*
 * Passes calls from the rest of the viewer on to the options panel, its emphasis, node and capture
 * groups, and the preferences dialog. Setters go straight to the control's owner, which updates
 * both the display and the setting behind it where it has one. The smoothing and brightness
 * getters read the panel's current members, so no copy is kept here that could fall out of step.
 * Two lamp queries choose their source at each call.
 */
#include "viewer/settings/options_panel_link.h"

#include "viewer/settings/c_opt.h"
#include "viewer/settings/c_prf.h"
#include "viewer/settings/capture_group.h"
#include "viewer/settings/emphasis_group.h"
#include "viewer/settings/node_segment_group.h"

namespace volmira {

// The lamp counts only once the preferences dialog has been created; until then, or if the lamp is
// not found, the answer comes from `others_`.
bool OptionsPanelLink::SaveBarPos() const {
  const CLed* lamp = preferences_.Lamp(4424);
  return lamp && preferences_.IsCreated() ? lamp->state != 0 : others_.SaveBarPos();
}
// Same choice of source as `SaveBarPos`, for another lamp.
bool OptionsPanelLink::LaserLamp() const {
  const CLed* lamp = preferences_.Lamp(4149);
  return lamp && preferences_.IsCreated() ? lamp->state != 0 : others_.LaserLamp();
}
int OptionsPanelLink::Smooth() const { return options_.smoothMode; }
void OptionsPanelLink::SetColorMap(int index) { options_.SelectColorMap(index); }
void OptionsPanelLink::SetColorSaturation(int value) { options_.SetSaturation(value); }
int OptionsPanelLink::MagBright() const { return options_.brightnessStep; }
void OptionsPanelLink::SetMagBright(int value) { options_.SetBrightnessStep(value); }
void OptionsPanelLink::SetContrast(double value) { options_.SetContrast(value); }
// The panel's flag has the opposite sense, so `log` is inverted on the way; passing it unchanged
// would swap the two corrections.
void OptionsPanelLink::SetGamma(bool log, double value) { options_.SetGamma(!log, value); }
void OptionsPanelLink::ShowWindowFields(int centre, int width) {
  options_.ShowWindowFields(centre, width);
}

void OptionsPanelLink::ShowPointCount(int list, int count) { groups_.nodes.ShowPointCount(list, count); }
void OptionsPanelLink::ShowExportProgress(const std::string& caption) {
  groups_.emphasis.ShowExportProgress(caption);
}
void OptionsPanelLink::SetSegmentUnit(int unit, bool on) { groups_.nodes.SetSegmentUnit(unit, on); }
void OptionsPanelLink::SetSegmentSaturation(int value) { groups_.nodes.SetSegmentSaturation(value); }
void OptionsPanelLink::SetSegmentWhiteLevel(int value) { groups_.nodes.SetSegmentWhiteLevel(value); }
void OptionsPanelLink::SetSegmentDisplay(bool on) { groups_.nodes.SetSegmentDisplay(on); }
// Goes to `ShowInfoLamp` and not to `SetSegmentInfo`, so only the lamp changes when the segment
// panel closes itself.
void OptionsPanelLink::SetSegmentInfoLamp(bool on) { groups_.nodes.ShowInfoLamp(on); }
void OptionsPanelLink::SetDepthBoost(bool on) { groups_.emphasis.SetDepthBoost(on); }
void OptionsPanelLink::SetDepthBoostGain(double a, double b) { groups_.emphasis.SetDepthGains(a, b); }
void OptionsPanelLink::SetDepthBoostRange(double low, double high) {
  groups_.emphasis.SetDepthRange(low, high);
}
void OptionsPanelLink::SetDiffBoost(bool on) { groups_.emphasis.SetDiffBoost(on); }
void OptionsPanelLink::SetDiffBoostGain(double a, double b) { groups_.emphasis.SetDiffGains(a, b); }
void OptionsPanelLink::SetDiffBand(int low, int high) { groups_.emphasis.SetDiffBand(low, high); }
void OptionsPanelLink::SetDiffCutoff(bool on) { groups_.emphasis.SetDiffCutoff(on); }
void OptionsPanelLink::SetCaptureShow(int which) { groups_.capture.SetShow(which); }
void OptionsPanelLink::SetCaptureFormat(int format) { groups_.capture.SetFormat(format); }

}  // namespace volmira
