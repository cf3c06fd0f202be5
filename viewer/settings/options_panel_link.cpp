#include "viewer/settings/options_panel_link.h"

#include "viewer/settings/c_opt.h"
#include "viewer/settings/c_prf.h"

namespace volmira {

bool OptionsPanelLink::SaveBarPos() const {
  const CLed* lamp = preferences_.Lamp(4424);
  return lamp && preferences_.IsCreated() ? lamp->state != 0 : others_.SaveBarPos();
}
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
void OptionsPanelLink::SetGamma(bool log, double value) { options_.SetGamma(!log, value); }
void OptionsPanelLink::ShowWindowFields(int centre, int width) {
  options_.ShowWindowFields(centre, width);
}

}  // namespace volmira
