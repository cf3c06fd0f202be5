/*
 * Lays out and runs the strip's four controls. Stored settings go from the controls into `state`
 * once, at initialisation; from then on `state` decides and ShowState copies it back to the
 * controls after each handled event. Options turns `state` and the field's number into what the
 * link uses. SaveSettings writes the controls, so it relies on that copying to keep them level
 * with `state`.
 */
#include "viewer/main/c_lnk_opt.h"

#include "controls/dpi_scaling.h"
#include "controls/message_helpers.h"
#include "controls/process_values.h"
#include "platform/device_context.h"

namespace volmira {
namespace {

constexpr int kFirstId = 8000;
constexpr int kLampWidth = 30, kFieldWidth = 36, kHeight = 20, kGap = 2;  // at 96 per inch

// The sizes are scaled one by one and then added, so the window fits its controls at each DPI
// step. At 96 per inch it is 138 x 26: the lamps start at x = 3, 35 and 67 and the field takes 99
// to 135, which leaves 3 pixels at both ends.
platform::DialogTemplate LinkOptionsTemplate() {
  platform::DialogTemplate t;
  const int w = ScaleByDpiStep(kLampWidth, DpiStep), f = ScaleByDpiStep(kFieldWidth, DpiStep);
  const int h = ScaleByDpiStep(kHeight, DpiStep), g = ScaleByDpiStep(kGap, DpiStep);
  t.clientSize = {3 * (w + g) + f + 2 * g + 2, h + 2 * g + 2};
  t.style = platform::kWsPopup;  // shown by the main window while the link lamp is on
  t.exStyle = platform::kWsExLayered | platform::kWsExToolWindow | platform::kWsExNoActivate;
  for (int i = 0; i < 4; ++i) {
    platform::DialogControl c;
    c.id = static_cast<uint32_t>(kFirstId + i);
    const int x = g + 1 + i * (w + g);
    c.rect = platform::Rect{x, g + 1, x + (i == 3 ? f : w), g + 1 + h};
    t.controls.push_back(c);
  }
  return t;
}

}  // namespace

CLnkOpt::CLnkOpt(platform::Window* owner, std::function<bool()> linkLampOn,
                 std::function<void()> takeAgain)
    : platform::Dialog(LinkOptionsTemplate(), owner),
      linkLampOn_(std::move(linkLampOn)),
      takeAgain_(std::move(takeAgain)) {}

void CLnkOpt::DoDataExchange() {
  for (int i = 0; i < 3; ++i) BindControl(static_cast<uint32_t>(kFirstId + i), lamps_[static_cast<size_t>(i)]);
  BindControl(kFirstId + 3, angle_);
}

bool CLnkOpt::OnInitDialog() {
  platform::Dialog::OnInitDialog();
  SetBackgroundColor(0);  // black: the layer's transparent colour
  static const char* const kKeys[3] = {"LinkZoom", "LinkMove", "LinkTurn"};
  static const unsigned kStyles[3] = {4, 4, 5};
  // Each lamp is created first and its state taken over then; otherwise ShowState below would
  // replace the stored lamps with those of a fresh `state`.
  for (size_t i = 0; i < 3; ++i) {
    lamps_[i].Create("Option", kKeys[i], 1, "", kStyles[i], 0);
    state.lamp[i] = lamps_[i].state != 0;
  }
  SetCaptions();
  angle_.Create("Option", "LinkDiff", 15, -30, 30, 0x1800000);
  ShowState();
  return true;
}

void CLnkOpt::SetCaptions() {
  static const char* const kJa[3] = {"拡大", "移動", "回転"};
  static const char* const kEn[3] = {"zoom", "move", "turn"};
  for (size_t i = 0; i < 3; ++i)
    if (lamps_[i].IsCreated()) SetLedTextJpEn(lamps_[i], kEn[i], kJa[i]);
}

void CLnkOpt::OnPaint() {
  platform::DeviceContext dc(this);
  const platform::Rect r = GetClientRect();
  dc.FillRect(r, 0);
  dc.FrameRect(r.Inflated(-1, -1), 0x8C8C8C);
}

void CLnkOpt::ShowState() {
  for (size_t i = 0; i < 3; ++i) {
    lamps_[i].state = state.lamp[i] ? 1 : 0;
    if (lamps_[i].IsCreated()) lamps_[i].Draw();
  }
  angle_.colorIndex = state.fieldScheme;
  if (angle_.IsCreated()) angle_.Draw();
}

// A lamp answers event 514 alone, while the field hands on each event with its present number.
// Other ids are dropped without a redraw.
void CLnkOpt::ControlEvent(int id, int event) {
  if (id >= kFirstId && id < kFirstId + 3) {
    if (event != 514) return;
    state.ClickLamp(id - kFirstId);
  } else if (id == kFirstId + 3) {
    // FieldEvent stands first in the condition so that it runs even without a takeAgain_; an empty
    // linkLampOn_ counts as lamp off.
    if (state.FieldEvent(angle_.index, linkLampOn_ && linkLampOn_()) && takeAgain_) takeAgain_();
  } else {
    return;
  }
  ShowState();
}

platform::LResult CLnkOpt::OnWidgetNotify(platform::WParam wParam, platform::LParam lParam) {
  auto* control = reinterpret_cast<platform::Window*>(wParam);
  if (control) ControlEvent(static_cast<int>(control->Id()), static_cast<int>(lParam));
  return 0;
}

ViewLinkOptions CLnkOpt::Options() const {
  ViewLinkOptions o;
  o.zoom = state.lamp[0];
  o.move = state.lamp[1];
  o.turn = state.lamp[2];
  // The field keeps its number while the offset is off: 15 gives 15 with the flag set and 0
  // without.
  o.angleDegrees = state.angleOffsetFlag ? angle_.index : 0;
  return o;
}

void CLnkOpt::SaveSettings() const {
  // OnInitDialog creates the field last, so once it exists the lamps do too, and a strip that was
  // never initialised writes nothing.
  if (!angle_.IsCreated()) return;
  for (const CLed& l : lamps_) l.SaveProfile();
  angle_.SaveProfile();
}

}  // namespace volmira
