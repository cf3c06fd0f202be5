#include "viewer/overlays/c_bar_num.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "controls/dpi_scaling.h"
#include "controls/process_values.h"
#include "controls/text_format.h"
#include "controls/theme.h"
#include "controls/ui_fonts.h"
#include "platform/device_context.h"
#include "platform/messages.h"
#include "platform/window.h"

namespace volmira {

namespace {
std::function<void(CBarNum&)>& Observer() {
  static std::function<void(CBarNum&)> observer;
  return observer;
}
uint32_t* busyWord = nullptr;
constexpr uint32_t kPopupBusy = 0x20000;
constexpr uint32_t kValid = 0x00B4B4, kInvalid = 0x6464FF, kGrey = 0x6C6C6C;

// Label 8202, edit 8200, edit 8201, label 8203 from left to right.
platform::DialogTemplate BarNumTemplate() {
  platform::DialogTemplate t;
  t.style = platform::kWsPopup | platform::kWsVisible;
  // 13 dialog units high; wider than the template's 93 units, whose fields could not show a
  // value such as "100.0" whole in the desktop's fonts. The range labels take a little more
  // than the entries, as "≦1000.0" is longer than what is typed.
  const int w = DialogUnitsX(112, DpiStep), h = DialogUnitsY(13, DpiStep);
  t.clientSize = {w, h};
  const int a = DialogUnitsX(30, DpiStep), b = a + DialogUnitsX(26, DpiStep), c = b + DialogUnitsX(26, DpiStep);
  t.controls = {
      {8202, platform::ControlKind::Static, platform::Rect{2, 2, a, h - 2}, {}},
      {8200, platform::ControlKind::Edit, platform::Rect{a, 2, b, h - 2}, {}},
      {8201, platform::ControlKind::Edit, platform::Rect{b, 2, c, h - 2}, {}},
      {8203, platform::ControlKind::Static, platform::Rect{c, 2, w - 2, h - 2}, {}},
  };
  return t;
}
}  // namespace

double ParseBarNumber(const std::string& text) { return std::atof(text.c_str()); }

namespace {
// Whether `v` written with `decimals` decimals reads back as itself (to a part in a million).
bool ShowsExactly(double v, int decimals) {
  const double scaled = v * std::pow(10.0, decimals);
  return std::fabs(scaled - std::round(scaled)) <= 1e-6 * std::max(1.0, std::fabs(scaled));
}
}  // namespace

bool EnterBarNumber(CBar& bar) {
  CBarNum popup(bar);
  return popup.DoModal() == platform::kIdOk;
}

BarNumEntry BarNumEntry::For(const _CBar_& bar, bool twoValues) {
  BarNumEntry e;
  e.twoValues = twoValues;
  e.kind = bar.mode;
  e.lower = bar.rangeLow;
  e.upper = bar.rangeHigh;
  if (e.kind == 3 || e.kind == 4) {
    e.lower = std::pow(10.0, e.lower);
    e.upper = std::pow(10.0, e.upper);
  }
  static const char* const kFormats[4] = {"%.0f", "%.1f", "%.2f", "%.3f"};
  int decimals = bar.decimals >= 0 && bar.decimals <= 3 ? bar.decimals : (e.kind == 1 ? 0 : 1);
  // A limit the format would round (0.25 shown "0.2") reads as a value the popup then refuses:
  // the format takes the decimals the limits need, up to three.
  if (e.kind != 1)
    while (decimals < 3 && !(ShowsExactly(e.lower, decimals) && ShowsExactly(e.upper, decimals))) ++decimals;
  e.format = kFormats[decimals];
  return e;
}

std::string BarNumEntry::Format(double v) const { return FormatText(format.c_str(), v); }

double BarNumEntry::Shown(double limit) const { return ParseBarNumber(Format(limit)); }

void BarNumEntry::Validate(const std::string& first, const std::string& second) {
  const double a = ParseBarNumber(first), b = ParseBarNumber(second);
  // The limits as their labels show them: a depth range of 17.9 - 2.0 is a hair below 15.9, and
  // the untouched value, written "15.9", would be refused.
  const double lower = Shown(this->lower), upper = Shown(this->upper);
  invalid[0] = invalid[1] = false;
  auto blank = [](const std::string& t) { return t.empty() || t == "-"; };
  if (twoValues) {
    if (a >= b) invalid[0] = invalid[1] = true;
    if (blank(first)) invalid[0] = true;
    if (blank(second)) invalid[1] = true;
    if (a < lower) invalid[0] = true;
    if (b > upper) invalid[1] = true;
  } else {
    if (blank(first)) invalid[0] = true;
    if (a < lower) invalid[0] = true;
    if (a > upper) invalid[1] = true;
  }
  idle = 0;
}

void CBarNum::SetOpenObserver(std::function<void(CBarNum&)> observer) { Observer() = std::move(observer); }
void CBarNum::SetBusyWord(uint32_t* busy) { busyWord = busy; }

CBarNum::CBarNum(CBar& bar) : platform::Dialog(BarNumTemplate(), bar.TopLevel()), one_(&bar), owner_(bar.TopLevel()) {
  entry = BarNumEntry::For(bar, false);
  sliderRect_ = bar.GetWindowRect();
}

CBarNum::CBarNum(CBar2& bar) : platform::Dialog(BarNumTemplate(), bar.TopLevel()), two_(&bar), owner_(bar.TopLevel()) {
  entry = BarNumEntry::For(bar, true);
  sliderRect_ = bar.GetWindowRect();
}

CBarNum::~CBarNum() {
  platform::SetCursorPos((sliderRect_.left + sliderRect_.right) / 2, (sliderRect_.top + sliderRect_.bottom) / 2);
  // The keys go back to the slider's own window, whose Shift or Ctrl opens the entry again;
  // left to the window manager they would go to whichever window it focuses next. (Brought to
  // the top: the main dialog runs modal, and the foreground call keeps the keys with it.)
  if (owner_ && owner_->IsCreated() && owner_->IsWindowVisible()) owner_->BringWindowToTop();
  if (busyWord) *busyWord &= ~kPopupBusy;
}

void CBarNum::DoDataExchange() {
  BindControl(8202, labels_[0]);
  BindControl(8200, edits_[0]);
  BindControl(8201, edits_[1]);
  BindControl(8203, labels_[1]);
}

bool CBarNum::OnInitDialog() {
  platform::Dialog::OnInitDialog();
  if (busyWord) *busyWord |= kPopupBusy;
  auto text = [this](int i) -> std::string {
    if (one_) return entry.kind == 1 ? std::to_string(one_->intValue) : entry.Format(one_->value);
    return entry.kind == 1 ? std::to_string(two_->intValue[i]) : entry.Format(two_->value[i]);
  };
  edits_[0].SetWindowText(text(0));
  if (two_) edits_[1].SetWindowText(text(1));
  // The labels' face, a little narrow, so that a value such as "1000.0" shows whole.
  CreateScaledFont(editFont_, 17, 40, "Yu Gothic UI Semibold", false);
  for (int i = 0; i < 2; ++i) {
    edits_[i].SetFont(editFont_);
    edits_[i].SetColors(0xFFFFFF, WindowBackgroundColor);
    edits_[i].onChange = [this] { Changed(); };
    labels_[i].fontHeight = 17;
    labels_[i].fontWidthPercent = 44;
    labels_[i].fitWidthPercent = 44;  // a long limit narrows to its box
  }
  labels_[0].Setup(kValid, entry.Format(entry.lower) + "\u2266");
  labels_[0].SetText(entry.Format(entry.lower) + "\u2266");
  labels_[1].Setup(kValid, "\u2266" + entry.Format(entry.upper));
  labels_[1].SetText("\u2266" + entry.Format(entry.upper));
  const platform::Rect me = GetWindowRect();
  int width = me.Width();
  if (one_) {
    const platform::Rect e1 = edits_[1].GetWindowRect(), l1 = labels_[1].GetWindowRect();
    edits_[1].ShowWindow(platform::kSwHide);
    const platform::Rect at = ScreenToClient(e1);
    labels_[1].MoveWindow(at.left, at.top, l1.Width(), l1.Height());
    width -= e1.Width();
  }
  const int x = sliderRect_.left + sliderRect_.Width() / 2 - width / 2;
  const int y = sliderRect_.bottom + me.Height() / 5;
  SetWindowPos(platform::ZOrder::Top, x, y, width, me.Height(), platform::kSwpNoZOrder);
  SetTimer(1, 100);
  // A two-value slider whose last entry ended in its second field opens there again.
  FocusEdit(two_ && two_->entryInSecond ? 1 : 0);
  if (Observer()) Observer()(*this);
  return true;
}

void CBarNum::FocusEdit(int i) {
  edits_[i].SetFocus();
  edits_[i].SetSel(0, -1);
}

void CBarNum::Changed() { entry.Validate(edits_[0].GetWindowText(), two_ ? edits_[1].GetWindowText() : ""); }

void CBarNum::Accept() {
  Changed();
  if (!entry.Acceptable()) return;
  // A value taken at a limit as shown stays within the slider's own.
  const double a = std::clamp(ParseBarNumber(edits_[0].GetWindowText()), entry.lower, entry.upper);
  const double b = two_ ? std::clamp(ParseBarNumber(edits_[1].GetWindowText()), entry.lower, entry.upper) : 0;
  if (one_) {
    if (entry.kind == 1) {
      one_->intValue = static_cast<int>(std::trunc(a));
      one_->value = one_->intValue;
    } else {
      one_->value = a;
    }
    one_->Refresh();
  } else {
    if (entry.kind == 1) {
      two_->intValue[0] = static_cast<int>(std::trunc(a));
      two_->intValue[1] = static_cast<int>(std::trunc(b));
      two_->value[0] = two_->intValue[0];
      two_->value[1] = two_->intValue[1];
    } else {
      two_->value[0] = a;
      two_->value[1] = b;
    }
    two_->entryInSecond = edits_[1].HasFocus();
    two_->Refresh();
  }
  if (busyWord) *busyWord &= ~kPopupBusy;
  EndDialog(platform::kIdOk);
}

void CBarNum::OnCancel() {
  if (busyWord) *busyWord &= ~kPopupBusy;
  EndDialog(platform::kIdCancel);
}

void CBarNum::OnTimer(uint32_t) {
  const int n = entry.idle;
  if (n == 1) {
    for (int i = 0; i < 2; ++i) {
      labels_[i].SetColor(1, entry.invalid[i] ? kInvalid : kValid);
      labels_[i].Draw();
    }
  }
  if (n > 50 && n % 5 == 0) {
    blink_ = !blink_;
    labels_[0].SetColor(1, blink_ ? kGrey : (entry.invalid[0] ? kInvalid : kValid));
    labels_[1].SetColor(1, blink_ ? (entry.invalid[1] ? kInvalid : kValid) : kGrey);
    labels_[0].Draw();
    labels_[1].Draw();
  }
  if (n > 100) {
    OnCancel();
    return;
  }
  entry.idle = n + 1;
}

void CBarNum::OnPaint() {
  platform::DeviceContext dc(this);
  const platform::Rect r = GetClientRect();
  dc.FillRect(r, WindowBackgroundColor);
  dc.FrameRect(platform::Rect{r.left + 2, r.top + 2, r.right - 2, r.bottom - 2}, 0x8C8C8C);
}

bool CBarNum::PreTranslateMessage(platform::Message& message) {
  if (message.message == platform::kWmKeyDown) {
    entry.idle = 0;
    if (message.wParam == 0x0D) {  // Enter
      Accept();
      return true;
    }
    if (message.wParam == 0x1B) {  // Escape
      OnCancel();
      return true;
    }
  }
  if (message.message == platform::kWmMouseMove) return true;
  return platform::Dialog::PreTranslateMessage(message);
}

}  // namespace volmira
