/*
 * Runs a modal popup that offers lamps for the commands on one data row and then, for Rename and
 * Memo, swaps them for a one-line editor. The caller fills the input fields before the modal run,
 * because OnInitDialog reads them once to set up and place the window. Lamp clicks arrive in
 * OnWidgetNotify, keys in PreTranslateMessage and idle time in OnTimer. Each route that ends the
 * box goes through Close, which leaves the outcome in command. That field also carries the
 * remembered lamp at the start and tells the editor which text it is editing.
 */
#include "viewer/browser/c_filer_box.h"

#include "controls/dpi_scaling.h"
#include "controls/message_helpers.h"
#include "controls/profile_access.h"
#include "controls/theme.h"
#include "controls/ui_fonts.h"
#include "platform/device_context.h"
#include "platform/key_state.h"
#include "platform/message_box.h"
#include "platform/pointer_placement.h"
#include "viewer/browser/item_commands.h"

namespace volmira {

namespace {

// Set in OnInitDialog; the destructor clears it only while it still points to the box being
// destroyed, so a newer box is not lost.
CFilerBox* running = nullptr;
constexpr int kEditId = 3300, kCloseId = 3109;

struct LampText {
  const char *english, *japanese;
  int scheme;
};
// The index is at once the lamp's place, its control id less 3100 and the command code, so
// reordering the rows changes what stored commands mean.
constexpr LampText kLampTexts[6] = {{"Rename", "リネーム", 3}, {"Delete", "削除", 2}, {"⇒KDZ", "圧縮", 5},
                                    {".mhd", ".mhd", 7},     {".ini", ".ini", 7},   {"Memo", "メモ", 4}};

platform::DialogTemplate BoxTemplate() {
  platform::DialogTemplate t;
  const int s = DpiStep;
  // Scales both corners instead of the width, so edges that meet in design units still meet after
  // scaling.
  auto r = [s](int x, int y, int w, int h) {
    return platform::Rect{ScaleByDpiStep(x, s), ScaleByDpiStep(y, s), ScaleByDpiStep(x + w, s),
                          ScaleByDpiStep(y + h, s)};
  };
  const platform::Rect box = r(0, 0, 430, 30);
  t.clientSize = {box.Width(), box.Height()};
  t.style = platform::kWsPopup;
  t.controls.push_back({kEditId, platform::ControlKind::Edit, r(3, 3, 424, 24), {}});
  // Lamps start every 66 units and are 64 wide: the last runs from 333 to 397 and clears the close
  // lamp at 402. The editor covers the same strip, so one of the two sets has to be hidden.
  for (int i = 0; i < 6; ++i)
    t.controls.push_back({static_cast<uint32_t>(3100 + i), platform::ControlKind::Static, r(3 + 66 * i, 3, 64, 24), {}});
  t.controls.push_back({kCloseId, platform::ControlKind::Static, r(402, 3, 24, 24), {}});
  return t;
}

}  // namespace

CFilerBox::CFilerBox(platform::Window* browser) : platform::Dialog(BoxTemplate(), browser) {
  command = LoadProfileInt("Filer", "LedPushed", -1);
  // The stored number later indexes lamps, so anything outside -1 to 5 falls back to "none".
  if (command < -1 || command > 5) command = -1;
  if (browser) browserRect_ = browser->GetWindowRect();
  // Taken before OnInitDialog moves the pointer onto a lamp; it places the box and is where the
  // destructor puts the pointer back.
  openPointer_ = platform::GetCursorPos();
}

CFilerBox::~CFilerBox() {
  if (running == this) running = nullptr;
  // Stores the final command, so a cancelled box writes -1 and the next one opens with the pointer
  // on the close lamp.
  SaveProfileInt("Filer", "LedPushed", command);
  platform::SetCursorPos(openPointer_.x, openPointer_.y);
}

CFilerBox* CFilerBox::Running() { return running; }

// The editor's visibility is the only record of the mode, so showing or hiding it switches how
// Enter and the right button behave.
bool CFilerBox::Editing() const { return edit.IsCreated() && edit.IsWindowVisible(); }

void CFilerBox::DoDataExchange() {
  BindControl(kEditId, edit);
  for (int i = 0; i < 6; ++i) BindControl(3100 + i, lamps[i]);
  BindControl(kCloseId, closeLamp);
}

void CFilerBox::SetupButtons() {
  const bool kdz = extension == "kdz";
  for (int i = 0; i < 6; ++i) {
    std::string en = kLampTexts[i].english, jp = kLampTexts[i].japanese;
    int scheme = kLampTexts[i].scheme;
    // For a kdz item the lamp shows the opposite conversion, but its command code stays 2; the
    // caller tells the direction from the extension.
    if (i == 2 && kdz) en = "⇒RAW", jp = "伸長", scheme = 6;
    lamps[i].SetText(LanguageJa ? jp : en);
    lamps[i].SetColorScheme(scheme, 0);
    lamps[i].Draw();
  }
}

bool CFilerBox::OnInitDialog() {
  platform::Dialog::OnInitDialog();
  running = this;
  for (int i = 0; i < 6; ++i) lamps[i].Create("", "", usable[i] ? 1 : 0, "", 0x10004);
  closeLamp.Create("", "", 1, "\u00d7", 2, 22, -2);
  SetupButtons();
  if (!toolTipCreated_) toolTipCreated_ = toolTip_.Create(this);
  toolTip_.AddTool(&edit, LanguageJa ? "ENTERキーで入力完了。右クリックまたはESCキーでキャンセル"
                                     : "Press ENTER to save text. Press ESC or right-click to cancel");
  edit.ShowWindow(platform::kSwHide);

  const int L = LoadProfileInt("Filer", "FlsFontSize", 0), s = DpiStep;
  const platform::Rect w = GetWindowRect();
  // With font size 0 and DpiStep 0 the box opens 50 * 32 / 100 = 16 pixels below the pointer;
  // DpiStep 4 doubles that to 32.
  int x = openPointer_.x, y = openPointer_.y + ((L + 50) * 32 / 100) * (s + 4) / 4;
  // An empty rectangle means no browser window was given, and the box then stays where the pointer
  // put it.
  if (!browserRect_.IsEmpty() && y + w.Height() > browserRect_.bottom)
    y = browserRect_.bottom - ((L + 50) * 128 / 100) * (s + 4) / 4;
  // Up to 30 pixels may stick out on the right; beyond that the box moves back until its right
  // edge is 30 pixels inside.
  if (!browserRect_.IsEmpty() && openPointer_.x + w.Width() > browserRect_.right + 30)
    x = browserRect_.right - w.Width() - 30;
  MoveWindow(x, y, w.Width(), w.Height());

  platform::Window& target = command >= 0 && command <= 5 ? static_cast<platform::Window&>(lamps[command])
                                                          : static_cast<platform::Window&>(closeLamp);
  // Must follow MoveWindow, since the lamp's place on the screen depends on it. A plain click then
  // repeats the last command.
  platform::PlacePointerOnMiddle(&target);
  // Only hides the lamps; startInMemo stays set until the first timer tick opens the editor.
  if (startInMemo) {
    for (CLed& l : lamps) l.ShowWindow(platform::kSwHide);
    closeLamp.ShowWindow(platform::kSwHide);
  }
  SetTimer(1, 100);
  return true;
}

void CFilerBox::Close(int code) {
  command = code;
  closed = true;
  // Stopped before the dialog ends, so that no later tick can call Close again.
  KillTimer(1);
  EndDialog(code == -1 ? platform::kIdCancel : platform::kIdOk);
}

// The caller sets command first: 5 loads the memo, any other value the data name.
void CFilerBox::StartEdit() {
  idleTicks = 0;
  for (CLed& l : lamps) l.ShowWindow(platform::kSwHide);
  closeLamp.ShowWindow(platform::kSwHide);
  edit.SetWindowText(command == 5 ? memo : dataName);
  edit.ShowWindow(platform::kSwShow);
  edit.SetFocus();
  const int n = static_cast<int>(edit.GetWindowText().size());
  // An empty selection at the end puts the caret behind the text, so typing extends it and does
  // not replace it.
  edit.SetSel(n, n);
}

void CFilerBox::LampEvent(int i, int event) {
  // Any event on a lamp drops the remembered command, even on an unlit lamp. Enter passes command
  // as i, which is a copy and survives this reset.
  command = -1;
  sliceExport = false;
  const bool lit = lamps[i].state != 0;
  if (!lit) return;
  // 514 and 517 are the values of WM_LBUTTONUP and WM_RBUTTONUP.
  const bool left = event == 514, right = event == 517;
  switch (i) {
    case 5:
      if (!left) return;
      command = 5;
      StartEdit();
      return;
    case 0:
      if (!left) return;
      command = 0;
      StartEdit();
      return;
    case 2:
      if (left || right) {
        // Both buttons give command 2; the right one only adds sliceExport for the caller.
        sliceExport = right;
        Close(2);
      }
      return;
    case 4:
      if (left || right) Close(4);
      return;
    default:
      if (left) Close(i);
      return;
  }
}

platform::LResult CFilerBox::OnWidgetNotify(platform::WParam wParam, platform::LParam lParam) {
  auto* control = reinterpret_cast<platform::Window*>(wParam);
  const int event = static_cast<int>(lParam);
  idleTicks = 0;
  if (control == &edit) {  // the edit reports Enter as 514 and Escape as 517
    if (event == 514) Enter();
    if (event == 517) Close(-1);
    return 0;
  }
  if (control == &closeLamp) {
    // The lamp's state is not tested, because OnTimer switches it off and on while it blinks.
    if (event == 514) Close(-1);
    return 0;
  }
  for (int i = 0; i < 6; ++i)
    if (control == &lamps[i]) LampEvent(i, event);
  return 0;
}

void CFilerBox::Enter() {
  if (!Editing()) {
    // Enter in the menu works as a click on the remembered lamp (where the pointer was put):
    // Memo and Rename open their editor instead of storing an empty text.
    if (command >= 0 && command <= 5 && lamps[command].state) {
      LampEvent(command, 514);
    } else {
      Close(-1);
    }
    return;
  }
  const std::string text = edit.GetWindowText();
  if (command == 5) {
    memo = text;
  } else if (command == 0) {
    // The unchanged name is let through first, as the item's own data would make it count as in
    // use. After the message the box still ends with command 0, and dataName keeps the old name.
    if (text != dataName && DataNameInUse(folder, text))
      platform::MessageBox(this, LanguageJa ? "その名前のデータは既に存在しています." : "Data with the same name already exists.",
                           ApplicationTitle(), platform::kMbOk);
    else
      dataName = text;
  }
  Close(command);
}

bool CFilerBox::PreTranslateMessage(platform::Message& message) {
  using namespace platform;
  // Movement over the lamps and the editor goes to those child windows and not to OnMouseMove, so
  // idle time is reset here too.
  if (message.message == kWmMouseMove) {
    idleTicks = 0;
    if (toolTipCreated_ && message.window == edit.Handle()) toolTip_.RelayEvent(message);
  }
  // The press is swallowed so the editor never acts on it; the release then cancels.
  if (Editing() && message.message == kWmRButtonDown) return true;
  if (Editing() && message.message == kWmRButtonUp) {
    Close(-1);
    return true;
  }
  if (message.message == kWmKeyDown) {
    idleTicks = 0;
    if (message.wParam == kVkReturn) {
      Enter();
      return true;
    }
    if (message.wParam == kVkEscape) {
      Close(-1);
      return true;
    }
  }
  return Dialog::PreTranslateMessage(message);
}

void CFilerBox::OnPaint() {
  // The browser's dark background around the lamps, as the browser's other boxes have it.
  platform::DeviceContext dc(this);
  dc.FillRect(GetClientRect(), WindowBackgroundColor);
}

// Blinks the close lamp as a warning and then cancels. With b = 20 it stays lit for 20 idle ticks,
// first toggles at idleTicks 22 (42 is divisible by 6), then every 6 ticks, and the box closes on
// the tick that brings the count to 71. Rename and Memo get 20 ticks more.
void CFilerBox::OnTimer(uint32_t) {
  const int b = (command == 0 || command == 5) ? 40 : 20;
  if (idleTicks < b) {
    if (!closeLamp.state) {
      closeLamp.state = 1;
      closeLamp.Draw();
    }
  } else if ((b + idleTicks) % 6 == 0) {
    closeLamp.state = !closeLamp.state;
    closeLamp.Draw();
  }
  if (++idleTicks > b + 50) {
    Close(-1);
    return;
  }
  if (startInMemo) {
    // Cleared before the editor opens, or each later tick would reload the text over what was
    // typed.
    startInMemo = false;
    command = 5;
    StartEdit();
  }
}

void CFilerBox::OnLButtonDown(unsigned, platform::Point at) { PanelBeginDrag(*this, drag_, at); }
void CFilerBox::OnLButtonUp(unsigned, platform::Point) { PanelEndDrag(drag_); }
void CFilerBox::OnMouseMove(unsigned, platform::Point) {
  idleTicks = 0;
  PanelDragMove(*this, drag_);
}

}  // namespace volmira
