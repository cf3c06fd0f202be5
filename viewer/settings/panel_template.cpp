/*
 * Turns dialog units into pixels at the interface step for the floating panels: their templates,
 * group frames and later-made controls all go through the same two conversions, so they line up at
 * any scale. The painting helpers and the lamp selection serve panels that already exist.
 */
#include "viewer/settings/panel_template.h"

#include "controls/dpi_scaling.h"
#include "controls/process_values.h"
#include "controls/theme.h"
#include "platform/device_context.h"

namespace volmira {

int PanelDuX(int units) { return DialogUnitsX(units, DpiStep); }
int PanelDuY(int units) { return DialogUnitsY(units, DpiStep); }

platform::DialogTemplate PanelTemplate(const std::string& title, int x, int y, int w, int h,
                                       std::span<const PanelPlace> places) {
  platform::DialogTemplate t;
  t.title = title;
  t.position = {x, y};
  t.clientSize = {PanelDuX(w), PanelDuY(h)};
  t.style = platform::kWsPopup;  // shown by its lamp
  t.exStyle = platform::kWsExToolWindow;
  for (const PanelPlace& p : places) {
    platform::DialogControl c;
    c.id = uint32_t(p.id);
    // The far edges are converted from x + w and y + h, not from w and h alone, so two controls
    // that meet in units also meet in pixels despite rounding.
    c.rect = platform::Rect{PanelDuX(p.x), PanelDuY(p.y), PanelDuX(p.x + p.w), PanelDuY(p.y + p.h)};
    t.controls.push_back(c);
  }
  return t;
}

namespace {
constexpr ColorRef kFrameGrey = 0x8C8C8C;
}  // namespace

void PaintGroupFrame(platform::DeviceContext& dc, const platform::Rect& f) {
  // The top edge is drawn 4 units below the given one.
  dc.FrameRect(platform::Rect{PanelDuX(f.left), PanelDuY(f.top) + PanelDuY(4), PanelDuX(f.right),
                              PanelDuY(f.bottom)},
               kFrameGrey);
}

void PaintPanelBackground(platform::Window& panel, std::span<const platform::Rect> frames) {
  platform::DeviceContext dc(&panel);
  const platform::Rect r = panel.GetClientRect();
  // The fill comes first, since it would cover the frames.
  dc.FillRect(r, WindowBackgroundColor);
  dc.FrameRect(platform::Rect{r.left + 2, r.top + 2, r.right - 2, r.bottom - 2}, kFrameGrey);
  for (const platform::Rect& f : frames) PaintGroupFrame(dc, f);
}

void PlaceGroupControl(platform::Window& panel, platform::Window& control, int id, int x, int y,
                       int w, int h) {
  // A second call changes nothing, not even the position.
  if (control.IsCreated()) return;
  control.CreateChild(&panel, uint32_t(id),
                      platform::Rect{PanelDuX(x), PanelDuY(y), PanelDuX(x + w), PanelDuY(y + h)});
}

void SelectRadioLamps(CLed* lamps, int count, int selected) {
  for (int k = 0; k < count; ++k) {
    // The state is set even before a lamp's window exists; only the drawing needs the window.
    lamps[k].state = k == selected ? 1 : 0;
    if (lamps[k].IsCreated()) lamps[k].Draw();
  }
}

}  // namespace volmira
