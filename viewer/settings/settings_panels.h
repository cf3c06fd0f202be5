// The options and preferences panels of the viewer, made together by the main dialog, with
// the link through which the loader and the command link reach them.
#pragma once

#include "viewer/settings/c_opt.h"
#include "viewer/settings/options_panel_link.h"

namespace volmira {

class SettingsPanels {
 public:
  SettingsPanels(OptionsHost& optionsHost, OptionsLink& others, platform::Window* owner)
      : options(optionsHost, owner), link(options, others) {}

  COpt options;
  OptionsPanelLink link;
};

}  // namespace volmira
