/*
 * Builds a strip of six lamps that name no setting of their own. State flows in through Mirror,
 * which copies a main lamp onto its twin, and clicks flow out through `forward_` under the twin's
 * id, so the main lamp stays the one that decides. One index from 0 to 5 ties together a lamp's
 * id, its entry in kTwins, its caption and its style; a change of order has to be made in all of
 * them.
 */
#include "viewer/main/c_ribbon.h"

#include "controls/dpi_scaling.h"
#include "platform/device_context.h"
#include "platform/key_state.h"
#include "viewer/main/overlay_logic.h"
#include "viewer/main/panel_layout.h"
#include "viewer/main/viewer_state.h"

namespace volmira {

namespace {

constexpr int kLampSide = 24;  // pixels at 96 per inch
constexpr int kGap = 2;

platform::DialogTemplate RibbonTemplate() {
  platform::DialogTemplate t;
  const int side = ScaleByDpiStep(kLampSide, DpiStep), gap = ScaleByDpiStep(kGap, DpiStep);
  // At 96 per inch the window is 162 x 30 and lamp i starts at 3 + 26 * i, so the last one covers
  // 133 to 157.
  t.clientSize = {6 * (side + gap) + 2 * gap + 2, side + 2 * gap + 2};
  t.style = platform::kWsPopup;  // shown by the main window's arrangement
  t.exStyle = platform::kWsExLayered | platform::kWsExToolWindow | platform::kWsExNoActivate;
  for (int i = 0; i < 6; ++i) {
    platform::DialogControl c;
    c.id = static_cast<uint32_t>(CRibbon::kFirstLamp + i);
    const int x = gap + 1 + i * (side + gap);
    c.rect = platform::Rect{x, gap + 1, x + side, gap + 1 + side};
    t.controls.push_back(c);
  }
  return t;
}

}  // namespace

CRibbon::CRibbon(platform::Window* owner, std::function<void(int, int)> forward)
    : platform::Dialog(RibbonTemplate(), owner), forward_(std::move(forward)) {}

void CRibbon::DoDataExchange() {
  for (int i = 0; i < 6; ++i) BindControl(static_cast<uint32_t>(kFirstLamp + i), lamps_[i]);
}

bool CRibbon::OnInitDialog() {
  platform::Dialog::OnInitDialog();
  SetBackgroundColor(0);  // black: the layer's transparent colour
  static const char* const kCaptions[6] = {"\u0539", "0", "N", "T", "A", "L"};
  static const unsigned kStyles[6] = {6, 6, 5, 6, 7, 2};
  for (int i = 0; i < 6; ++i) lamps_[i].Create("", "", 0, kCaptions[i], kStyles[i], 0);
  return true;
}

void CRibbon::OnPaint() {
  platform::DeviceContext dc(this);
  const platform::Rect r = GetClientRect();
  dc.FillRect(r, 0);
  dc.FrameRect(r.Inflated(-1, -1), 0x8C8C8C);
}

CLed* CRibbon::TwinOf(int mainLamp) {
  for (int i = 0; i < 6; ++i)
    if (kTwins[i] == mainLamp) return &lamps_[i];
  return nullptr;
}

void CRibbon::Mirror(int mainLamp, const CLed& main) {
  CLed* twin = TwinOf(mainLamp);
  // A main lamp without a twin is passed over, so the caller need not know which lamps have one;
  // so is a twin not yet created.
  if (!twin || !twin->IsCreated()) return;
  twin->state = main.state;
  twin->disabled = main.disabled;
  twin->offColor = main.offColor;
  twin->onColor = main.onColor;
  twin->frameColor = main.frameColor;
  // An empty main caption leaves the ribbon lamp the character it was created with.
  if (!main.caption.empty()) twin->caption = main.caption;
  twin->Draw();
}

void CRibbon::ShowForFoldLevel(int level) {
  for (int i = 0; i < 6; ++i)
    lamps_[i].ShowWindow(RibbonLampShown(kFirstLamp + i, level) ? platform::kSwShow
                                                                 : platform::kSwHide);
}

platform::LResult CRibbon::OnWidgetNotify(platform::WParam wParam, platform::LParam lParam) {
  auto* control = reinterpret_cast<platform::Window*>(wParam);
  if (!control || !forward_) return 0;
  // Shift is read while the message is handled. The result is a list, so one ribbon event can
  // reach the twin as several, forwarded in list order.
  const RibbonForward f = ForwardRibbonEvent(static_cast<int>(control->Id()),
                                             static_cast<int>(lParam),
                                             platform::IsKeyDown(platform::kVkShift));
  for (int event : f.events) forward_(f.twin, event);
  return 0;
}

}  // namespace volmira
