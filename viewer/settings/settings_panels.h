// The options and preferences panels of the viewer, made together by the main dialog, with
// the options panel's groups and the link through which the loader and the command link
// reach them.
#pragma once

#include "viewer/settings/c_opt.h"
#include "viewer/settings/c_prf.h"
#include "viewer/settings/capture_group.h"
#include "viewer/settings/emphasis_group.h"
#include "viewer/settings/node_segment_group.h"
#include "viewer/settings/options_panel_link.h"

namespace volmira {

struct OptionsGroupHosts {
  EmphasisHost& emphasis;
  NodeSegmentHost& nodes;
  CaptureHost& capture;
};

class SettingsPanels {
 public:
  SettingsPanels(OptionsHost& optionsHost, PreferencesHost& preferencesHost, OptionsLink& others,
                 const OptionsGroupHosts& hosts, platform::Window* owner)
      : options(optionsHost, owner),
        preferences(preferencesHost, owner),
        emphasis(hosts.emphasis),
        nodes(hosts.nodes),
        capture(hosts.capture),
        link(options, preferences, OptionsPanelGroups{emphasis, nodes, capture}, others) {
    options.AddGroup(emphasis, 111, 4);
    options.AddGroup(nodes, 111, 116);
    options.AddGroup(capture, 7, 182);
  }

  COpt options;
  CPrf preferences;
  EmphasisGroup emphasis;
  NodeSegmentGroup nodes;
  CaptureGroup capture;
  OptionsPanelLink link;
};

}  // namespace volmira
