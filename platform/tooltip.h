// Tooltips for windows: texts shown while the pointer rests over a tool window.
// The windowing system shows them itself, so nothing has to relay mouse messages.
// Given: the always-tip style (tips also over windows that are not active; without it only
// over the active window and the windows it owns) and the maximum tip width, at which a text
// breaks into lines as the platform breaks it (between words, and between the characters of
// Japanese text); a line break in the text always breaks.
// Left out: tools that are parts of a window, the balloon's look and tracking styles.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/messages.h"

namespace platform {

class Window;

// Tooltip control styles (the platform's values).
inline constexpr unsigned kTtsAlwaysTip = 0x01;
inline constexpr unsigned kTtsBalloon = 0x40;

class ToolTip {
 public:
  ToolTip() = default;
  ~ToolTip();
  ToolTip(const ToolTip&) = delete;
  ToolTip& operator=(const ToolTip&) = delete;

  bool Create(Window* owner, unsigned style = 0);
  bool AddTool(Window* tool, const std::string& text);
  void UpdateTipText(const std::string& text, Window* tool);
  void DelTool(Window* tool);
  std::string GetText(Window* tool) const;
  // While inactive no tip shows.
  void Activate(bool active);
  bool IsActive() const { return active_; }
  // Texts wider than this many pixels wrap (-1: no limit).
  void SetMaxTipWidth(int width) { maxWidth_ = width; Apply(); }
  // Accepted for the system's calls; the windowing system's delays apply.
  void SetDelayTime(unsigned /*which*/, int /*ms*/) {}
  void RelayEvent(const Message& /*message*/) {}

 private:
  void Apply();
  bool created_ = false;
  unsigned style_ = 0;
  bool active_ = true;
  int maxWidth_ = -1;
  std::vector<std::pair<WindowHandle, std::string>> tools_;
};

}  // namespace platform
