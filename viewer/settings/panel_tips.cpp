/*
 * Chooses a control's tooltip text for the current mode and keeps the tooltip window in step with
 * it.
 */
#include "viewer/settings/panel_tips.h"

namespace volmira {

std::string PanelTipText(const std::string& shortText, const std::string& detail,
                         const std::string& third, int toolTipMode) {
  std::string d = third.empty() ? detail : detail + "\n" + third;
  if (d.empty()) d = shortText;
  // The short text stands in for the detail only when both longer texts are empty.
  return toolTipMode == 2 ? d : shortText;
}

void RegisterPanelTip(platform::ToolTip& tip, platform::Window* control, const std::string& text) {
  const std::string held = tip.GetText(control);
  if (held.empty())
    tip.AddTool(control, text);
  else if (held != text)
    tip.UpdateTipText(text, control);
}

}  // namespace volmira
