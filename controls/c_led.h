// CLed: the system's button, a rounded lamp with a caption whose fill shows an on/off state.
// The lamp never changes its own state: it reports presses, releases, wheel turns and (with
// style 0x100000) movements to its parent, which sets `state` and calls Draw.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "controls/c_led_colors.h"
#include "controls/profile_key.h"
#include "controls/theme.h"
#include "platform/font.h"
#include "platform/window.h"

namespace volmira {

// Style bits of CLed::Create (the low four bits choose the colour scheme).
inline constexpr unsigned kLedPill = 0x10000;         // push-button look
inline constexpr unsigned kLedAnyRelease = 0x20000;   // a left release always reports 514
inline constexpr unsigned kLedSync = 0x80000;         // notifications are sent, not posted
inline constexpr unsigned kLedReportMove = 0x100000;  // pointer movement reports 512

// The check-box caption: a lamp showing only it is drawn empty while off.
inline constexpr const char* kCheckMark = "\u2713";

class CLed : public platform::Window {
 public:
  CLed();

  void Create(const std::string& section, const std::string& key, int defaultState,
              const std::string& caption, unsigned style, int fontHeight = 0, int yOffset = 0);
  void SetText(const std::string& caption);
  void Draw();
  // Draw, unless the lamp shows already what it would draw: for a lamp set again after every
  // render, mostly as it stands.
  void DrawUnlessShown();
  void SetColorScheme(int scheme, int redraw);
  void SetColorFromRgb(int r, int g, int b);
  void SaveProfile() const;

  ColorRef offColor = 0;
  ColorRef onColor = 0;
  ColorRef frameColor = 0;
  std::string caption;
  int width = 0;
  int height = 0;
  platform::Rect captionRect;
  int state = 0;
  platform::Font font;
  int pressed = 0;
  unsigned style = 0;
  int disabled = 0;
  int dpiStep = 0;
  int fontHeight = 0;
  int fontWidthPercent = 0;
  std::string faceName;
  ProfileKey profile;
  platform::Point pressPoint;     // in device pixels
  platform::Point releaseOffset;  // device pixels from the press to the release

 protected:
  void OnPaint() override { Draw(); }
  void OnLButtonDown(unsigned flags, platform::Point point) override;
  void OnLButtonUp(unsigned flags, platform::Point point) override;
  void OnLButtonDblClk(unsigned flags, platform::Point point) override {
    OnLButtonDown(flags, point);
  }
  void OnRButtonDown(unsigned flags, platform::Point point) override;
  void OnRButtonUp(unsigned flags, platform::Point point) override;
  void OnRButtonDblClk(unsigned flags, platform::Point point) override {
    OnRButtonDown(flags, point);
  }
  void OnMButtonDown(unsigned flags, platform::Point point) override;
  void OnMButtonUp(unsigned flags, platform::Point point) override;
  bool OnMouseWheel(unsigned flags, int delta, platform::Point screenPoint) override;
  void OnMouseMove(unsigned flags, platform::Point point) override;
  bool OnSetCursor(platform::Window* window, unsigned hitTest, unsigned message) override;

 private:
  void Report(platform::LParam code);
  std::string DrawingKey() const;
  std::string drawnKey_;                // what decided the pixels DrawUnlessShown last drew
  std::vector<uint32_t> drawnPixels_;
  void PressRight();
  void ReleaseRight();
};

}  // namespace volmira
