// The options and preferences panels of the viewer, made together by the main dialog, with
// the link through which the loader and the command link reach them.
#pragma once

#include "viewer/settings/c_opt.h"
#include "viewer/settings/c_prf.h"
#include "viewer/settings/options_panel_link.h"

namespace volmira {

class SettingsPanels {
 public:
  SettingsPanels(OptionsHost& optionsHost, PreferencesHost& preferencesHost, OptionsLink& others,
                 platform::Window* owner)
      : options(optionsHost, owner), preferences(preferencesHost, owner), link(options, preferences, others) {}

  COpt options;
  CPrf preferences;
  OptionsPanelLink link;
};

}  // namespace volmira
