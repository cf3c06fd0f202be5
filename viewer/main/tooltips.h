// The main panel's tooltips, in Japanese only: a short text, a detailed text and an extra
// line per control; the preferences' ToolTip setting 2 chooses the detailed form.
#pragma once

#include <string>
#include <vector>

namespace volmira {

struct MainTip {
  int control;
  const char* shortText;
  const char* detailed;
  const char* extra;
};
const std::vector<MainTip>& MainTips();

// `CDlg::SetTip`'s text: the detailed text (the short one when it is empty) with the extra
// line below it when the setting is 2, else the short text.
std::string TipText(const MainTip& tip, int toolTipSetting);

// What a mouse move over a window of the main dialog does to the tooltip: nothing while the
// interface is English or the tips are off; relayed when it is over one of the panel's tipped
// controls; else the tip shown is hidden.
enum class TipRelay { None, Relay, Hide };
TipRelay DecideTipRelay(int control, bool languageJa, bool tipsOn);

}  // namespace volmira
