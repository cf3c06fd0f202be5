// What the options and preferences panels share: their templates in dialog units, their
// background with its group frames, and radio groups of lamps.
#pragma once

#include <span>
#include <string>

#include "controls/c_led.h"
#include "platform/dialog.h"

namespace platform {
class DeviceContext;
}

namespace volmira {

struct PanelPlace {
  int id, x, y, w, h;  // dialog units
};

// Template dialog units to panel pixels, across and down (DialogUnitsX and DialogUnitsY at the
// interface step).
int PanelDuX(int units);
int PanelDuY(int units);
// A hidden tool-window template of w x h units at the screen point (x, y).
platform::DialogTemplate PanelTemplate(const std::string& title, int x, int y, int w, int h,
                                       std::span<const PanelPlace> places);
// The background, the grey frame inside the client area and the group frames (in units).
void PaintPanelBackground(platform::Window& panel, std::span<const platform::Rect> frames);
// A control of a group made after the panel: created as the panel's child at (x, y) size
// w x h dialog units of the panel's template.
void PlaceGroupControl(platform::Window& panel, platform::Window& control, int id, int x, int y,
                       int w, int h);
// A group's frame drawn as the panel's own frames are (units: left, top, right, bottom).
void PaintGroupFrame(platform::DeviceContext& dc, const platform::Rect& frame);
// Only the lamp `selected` on (none when it is out of range), each redrawn.
void SelectRadioLamps(CLed* lamps, int count, int selected);

}  // namespace volmira
