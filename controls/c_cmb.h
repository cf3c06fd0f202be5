// CCmb: the drop-down list with the program's font and theme colours. A right click works as
// a left click and is remembered (rightClick), so an owner can tell the two apart in its
// selection handler. It reports through the standard combo-box notifications.
#pragma once

#include <string>

#include "controls/profile_key.h"
#include "controls/theme.h"
#include "platform/font.h"
#include "platform/native_controls.h"

namespace volmira {

class CCmb : public platform::ComboBoxWindow {
 public:
  void Setup(const std::string& section, const std::string& key, int fontHeight);
  std::string GetItemText(int index) const;  // -1: the selection
  int FindItem(const std::string& text);
  void SaveProfile() const;

  bool PreTranslateMessage(platform::Message& message) override;

  ProfileKey profile;
  platform::Font font;
  ColorRef textColor = 0;
  ColorRef backColor = 0;
  int rightClick = 0;
};

}  // namespace volmira
