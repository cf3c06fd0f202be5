// Theme of the owner-drawn controls: one process-wide background colour decides between the
// light and the dark look. Controls read the rule when they are built or set up, so changing
// the colour later leaves existing controls as they are.
#pragma once

#include "platform/geometry.h"

namespace volmira {

// A colour as the system stores it: 0x00BBGGRR (red in the lowest byte).
using ColorRef = platform::Color;
using platform::BlueOf;
using platform::GreenOf;
using platform::RedOf;
constexpr ColorRef RgbColor(int r, int g, int b) { return platform::Rgb(r, g, b); }

// The dialogs' background. The viewer keeps RGB(30, 40, 50); a plug-in sets its own
// background here at start-up (after mapping a palette index to its colour).
extern ColorRef WindowBackgroundColor;

// Light when any of red, green and blue is 128 or more.
constexpr bool IsLightBackground(ColorRef background) {
  return RedOf(background) >= 128 || GreenOf(background) >= 128 || BlueOf(background) >= 128;
}
bool IsLightTheme();  // the rule applied to WindowBackgroundColor now

// What a dialog answers when a plain child control asks for its colours.
enum class CtlColorType { Static, Edit, Button, Other };

struct CtlColors {
  bool setTextColor = false;
  ColorRef textColor = 0;
  bool transparentBackground = false;
  bool setBackColor = false;
  ColorRef backColor = 0;
  ColorRef brushColor = 0;  // the brush returned
};

// The two brushes are fixed at the first call: the background brush in the background of that
// moment, the edit brush white (light) or RGB(60, 60, 60) (dark).
CtlColors ThemeCtlColor(CtlColorType type);

}  // namespace volmira
