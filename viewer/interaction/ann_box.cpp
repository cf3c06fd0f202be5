/*
 * Runs a small modal edit box that starts with the caller's text and ends on Enter, Escape, a
 * right click or a timeout. The caller fills the public fields first; OnInitDialog then sizes the
 * window, fills the edit and starts the timer. Keys and right clicks are handled in
 * PreTranslateMessage, and only Enter writes back to the text field, so a cancelled box leaves the
 * caller's text as it was.
 */
#include "viewer/interaction/ann_box.h"

#include "controls/process_values.h"
#include "controls/ui_fonts.h"
#include "platform/key_state.h"
#include "platform/messages.h"

namespace volmira {

namespace {
// One observer shared by every box; it stays set until it is replaced, and an empty function turns
// it off.
std::function<void(CAnnBox&)>& Observer() {
  static std::function<void(CAnnBox&)> observer;
  return observer;
}
constexpr uint32_t kBoxColour = 0xE9E9FF;  // RGB(255, 233, 233)
// Posted to itself at the start: the caret goes after the text once the box is shown (showing
// it gives the edit the focus as a tab would, which selects all).
constexpr uint32_t kCaretToEnd = platform::kWmUser + 2;

platform::DialogTemplate AnnBoxTemplate() {
  platform::DialogTemplate t;
  t.style = platform::kWsPopup | platform::kWsVisible;
  t.exStyle = platform::kWsExTopMost;
  t.clientSize = {135, 21};
  t.controls = {{1900, platform::ControlKind::Edit, platform::Rect{0, 0, 135, 21}, {}}};
  return t;
}
}  // namespace

CAnnBox::CAnnBox(platform::Window* parent) : platform::Dialog(AnnBoxTemplate(), parent) {}

void CAnnBox::SetOpenObserver(std::function<void(CAnnBox&)> observer) { Observer() = std::move(observer); }

void CAnnBox::DoDataExchange() { BindControl(1900, edit_); }

bool CAnnBox::OnInitDialog() {
  platform::Dialog::OnInitDialog();
  CreateScaledFont(font_, fontHeight, 45, "Yu Gothic UI Semibold", false);
  SetBackgroundColor(kBoxColour);
  SetWindowPos(platform::ZOrder::Top, box.left, box.top - 2, box.Width() - 1, box.Height() - 1, 0);
  edit_.SetFont(font_);
  edit_.SetColors(0, kBoxColour);
  // The edit overlaps the window's top edge by one pixel: for a 100 x 20 box the window is 99 x 19
  // and the edit covers x 1 to 99 and y -1 to 19.
  edit_.MoveWindow(1, -1, box.Width() - 2, box.Height());
  edit_.SetWindowText(text);
  edit_.SetFocus();
  PostMessage(kCaretToEnd, 0, 0);
  if (tip_.Create(this))
    tip_.AddTool(&edit_, LanguageJa ? "ENTERキーで入力完了。キャンセルは右クリックまたはESCキー"
                                    : "Press ENTER to save text. Press ESC or right-click to cancel");
  SetTimer(1, 100);
  // Runs last, so the observer finds the text, font and timer in place.
  if (Observer()) Observer()(*this);
  return true;
}

void CAnnBox::OnTimer(uint32_t) {
  // Ticks come every 100 ms, so the 101st without a key press cancels.
  if (++idle > 100) OnCancel();
}

platform::LResult CAnnBox::WindowProc(uint32_t message, platform::WParam wParam, platform::LParam lParam) {
  if (message == kCaretToEnd) {
    const int end = edit_.GetTextLength();
    edit_.SetSel(end, end);
    return 0;
  }
  return platform::Dialog::WindowProc(message, wParam, lParam);
}

bool CAnnBox::PreTranslateMessage(platform::Message& message) {
  switch (message.message) {
    // Swallowed so that the press does not reach the edit; the release then cancels.
    case platform::kWmRButtonDown: return true;
    case platform::kWmRButtonUp: OnCancel(); return true;
    case platform::kWmKeyDown:
      idle = 0;
      if (message.wParam == platform::kVkReturn) {
        // Copied before onEnter and OnOK, so both the callback and the caller see the new text.
        text = edit_.GetWindowText();
        if (onEnter) onEnter();
        OnOK();
        return true;
      }
      if (message.wParam == platform::kVkEscape) {
        OnCancel();
        return true;
      }
      break;
    default: break;
  }
  return platform::Dialog::PreTranslateMessage(message);
}

}  // namespace volmira
