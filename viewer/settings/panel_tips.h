// The floating panels' tooltips: each control has a short text, a detailed text and a third
// text joined below the detail; the preferences' tooltip mode 2 shows the detail.
#pragma once

#include <string>

#include "platform/tooltip.h"

namespace volmira {

struct PanelTip {
  int control;
  const char* shortText;
  const char* detail;
  const char* third;
};

// The detail with the third text on a line below it (the short text when the detail is
// empty) in mode 2, else the short text.
std::string PanelTipText(const std::string& shortText, const std::string& detail,
                         const std::string& third, int toolTipMode);
// Adds the control as a tool, or updates its text when it differs.
void RegisterPanelTip(platform::ToolTip& tip, platform::Window* control, const std::string& text);

}  // namespace volmira
