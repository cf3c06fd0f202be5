/*
 * Keeps a window of two labels whose places and fonts follow its size. The constructor registers
 * the window in a file-wide pointer, through which the free ShowSeqMessage reaches it without
 * being handed the object. OnInitDialog gives the labels their colours and empty texts; the first
 * Layout comes from the owner, and from then on OnSize repeats it. The mouse handlers share one
 * drag state, drag_.
 */
#include "plugins/cadenzo/c_msg.h"

#include <algorithm>

#include "controls/panel_handlers.h"
#include "controls/process_values.h"
#include "controls/ui_fonts.h"

namespace volmira::cadenzo {
namespace {

constexpr uint32_t kTitleId = 1010;
constexpr uint32_t kBodyId = 1011;
CMsg* messageWindow = nullptr;

platform::DialogTemplate MessageTemplate() {
  platform::DialogTemplate t;
  t.position = {500, 500};
  t.clientSize = {174, 112};
  t.style = platform::kWsPopup | platform::kWsThickFrame;
  for (uint32_t id : {kTitleId, kBodyId}) {
    platform::DialogControl c;
    c.id = id;
    c.rect = id == kTitleId ? platform::Rect{17, 0, 156, 67} : platform::Rect{5, 67, 169, 92};
    t.controls.push_back(c);
  }
  return t;
}

// `height` in the window's pixels: where the program scales itself those are the screen's, which
// CreateScaledFont would scale once more.
void SetFontHeight(CSta& label, int pixels) {
  // Undoes the scaling in advance: with DpiStep 2, 60 pixels become 60 * 4 / 6 = 40. The division
  // rounds down, so a very low window can reach 0.
  const int height = pixels * 4 / (DpiStep + 4);
  if (height <= 0) return;  // too low a window keeps the fonts it had
  label.fontHeight = height;
  CreateScaledFont(label.font, height, label.fontWidthPercent, "Yu Gothic UI Semibold", false);
}

}  // namespace

CMsg::CMsg() : platform::Dialog(MessageTemplate()) { messageWindow = this; }

CMsg::~CMsg() {
  // Only the registered window clears the pointer, so destroying an older one leaves a newer one
  // reachable.
  if (messageWindow == this) messageWindow = nullptr;
}

void CMsg::DoDataExchange() {
  BindControl(kTitleId, titleLabel);
  BindControl(kBodyId, bodyLabel);
}

bool CMsg::OnInitDialog() {
  platform::Dialog::OnInitDialog();
  // What shows between and around the labels: the theme's background, as the labels' own.
  SetBackgroundColor(PanelCtlColor(CtlColorType::Static).brushColor);
  Invalidate();
  drag_ = PanelDrag{};
  titleLabel.fontHeight = bodyLabel.fontHeight = 44;
  titleLabel.Setup(RgbColor(0xFF, 0xFF, 0x00), "");
  bodyLabel.Setup(RgbColor(0xC8, 0xC8, 0x64), "");
  return true;
}

void CMsg::Layout() {
  const platform::Rect r = GetWindowRect();
  const int w = r.Width(), h = r.Height();
  titleLabel.MoveWindow(platform::Rect{w * 10 / 100, 0, w * 10 / 100 + w * 80 / 100, h * 60 / 100});
  // At 1500 x 500 the title spans 150 to 1350 across and 0 to 300 down, the body 45 to 1455 and
  // 300 to 480; the last 20 pixels stay free.
  bodyLabel.MoveWindow(platform::Rect{w * 3 / 100, h * 60 / 100, w * 3 / 100 + w * 94 / 100,
                                      h * 60 / 100 + h * 40 / 100 - 20});
  SetFontHeight(titleLabel, h * 40 / 100);
  SetFontHeight(bodyLabel, h * 20 / 100);
  titleLabel.Draw();
  bodyLabel.Draw();
  laidOut_ = true;
}

void CMsg::OnSize(unsigned, int width, int height) {
  // Sizes that arrive before the first Layout are ignored, as is the zero size of a minimised
  // window.
  if (laidOut_ && width > 0 && height > 0) Layout();
}

void CMsg::OnLButtonDown(unsigned, platform::Point at) { PanelBeginDrag(*this, drag_, at); }

void CMsg::OnMouseMove(unsigned, platform::Point) { PanelDragMove(*this, drag_); }

void CMsg::OnLButtonUp(unsigned, platform::Point) {
  PanelEndDrag(drag_);
  titleLabel.Draw();
  bodyLabel.Draw();
}

bool CMsg::PreTranslateMessage(platform::Message& message) {
  if (PanelPreTranslateMessage(message)) return true;
  return platform::Dialog::PreTranslateMessage(message);
}

void ShowSeqMessage(const std::string& title, const std::string& body) {
  if (!messageWindow) return;
  messageWindow->titleLabel.SetText(title);
  messageWindow->bodyLabel.SetText(body);
}

}  // namespace volmira::cadenzo
