/*
 * Answers a control's colour request from a light or dark choice derived from one global
 * background colour. The first request fixes that choice and both brushes in function statics, so
 * the background has to be set before then. Later requests combine these fixed values with the
 * colours of the control type.
 */
#include "controls/theme.h"

namespace volmira {

ColorRef WindowBackgroundColor = RgbColor(30, 40, 50);

// Evaluated anew on each call, so it follows a later background change that ThemeCtlColor ignores.
bool IsLightTheme() { return IsLightBackground(WindowBackgroundColor); }

CtlColors ThemeCtlColor(CtlColorType type) {
  // Decided once, like brushes created at the first request and kept for the process.
  static const bool light = IsLightTheme();
  static const ColorRef backgroundBrush = WindowBackgroundColor;
  static const ColorRef editBrush = light ? RgbColor(255, 255, 255) : RgbColor(60, 60, 60);

  CtlColors c;
  c.brushColor = backgroundBrush;
  switch (type) {
    case CtlColorType::Static:
      c.setTextColor = true;
      c.textColor = light ? RgbColor(0, 0, 0) : RgbColor(236, 236, 236);
      c.transparentBackground = true;
      break;
    case CtlColorType::Edit:
      c.setTextColor = true;
      c.textColor = light ? RgbColor(0, 0, 160) : RgbColor(255, 255, 0);
      c.setBackColor = true;
      // Same colour as editBrush, so the area behind the characters matches the rest of the field.
      c.backColor = light ? RgbColor(255, 255, 255) : RgbColor(60, 60, 60);
      c.brushColor = editBrush;
      break;
    case CtlColorType::Button:
      c.setTextColor = true;
      c.textColor = light ? RgbColor(60, 60, 60) : RgbColor(208, 208, 208);
      break;
    case CtlColorType::Other:
      break;
  }
  return c;
}

}  // namespace volmira
