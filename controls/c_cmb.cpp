#include "controls/c_cmb.h"

#include "controls/ui_fonts.h"
#include "platform/messages.h"

namespace volmira {

void CCmb::Setup(const std::string& section, const std::string& key, int h) {
  rightClick = 0;
  profile.Set(section, key);
  const bool light = IsLightTheme();
  textColor = light ? RgbColor(32, 32, 32) : RgbColor(255, 255, 0);
  backColor = light ? RgbColor(250, 250, 230) : RgbColor(0, 0, 0);
  CreateScaledFont(font, h, 0, "Yu Gothic UI Semibold", true);
  SetFont(font);
  // The list parts' brush is made once, by the first box, and serves every box after it.
  static const ColorRef sharedBack = backColor;
  SetColors(textColor, sharedBack);
}

std::string CCmb::GetItemText(int index) const {
  if (index == -1) index = GetCurSel();
  if (index < 0) return {};
  return GetLBText(index);
}

int CCmb::FindItem(const std::string& text) {
  const int found = FindStringExact(-1, text);
  SetCurSel(found);  // -1 clears the selection
  return found;
}

void CCmb::SaveProfile() const { profile.SaveText(GetItemText(-1)); }

bool CCmb::PreTranslateMessage(platform::Message& m) {
  if (m.window == Handle()) {
    switch (m.message) {
      case platform::kWmLButtonDown:
        rightClick = 0;
        break;
      case platform::kWmRButtonDown:
        rightClick = 1;
        m.message = platform::kWmLButtonDown;  // the list opens as for a left press
        break;
      case platform::kWmRButtonUp:
        m.message = platform::kWmLButtonUp;
        break;
      default:
        break;
    }
  }
  return platform::ComboBoxWindow::PreTranslateMessage(m);
}

}  // namespace volmira
