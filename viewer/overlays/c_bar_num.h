#pragma once
// CBarNum: the popup in which the user types a slider's value (one-value slider) or its low
// and high values (two-value slider) instead of dragging. It shows the allowed range around
// the entry fields, marks invalid entries red shortly after each change, writes the values
// into the slider on Enter, and cancels on Escape or after about ten seconds without typing.

#include <functional>
#include <string>

#include "controls/c_bar.h"
#include "controls/c_sta.h"
#include "platform/dialog.h"
#include "platform/font.h"
#include "platform/native_controls.h"

namespace volmira {

// An entry field that reports its changes.
class BarNumEdit : public platform::EditWindow {
 public:
  std::function<void()> onChange;

 protected:
  void OnChange() override {
    if (onChange) onChange();
  }
};

// The entry rules without a window.
struct BarNumEntry {
  bool twoValues = false;
  int kind = 2;  // 1 integer, 3 and 4 logarithmic, others real
  double lower = 0, upper = 0;  // in the logarithmic kinds already 10 to their power
  std::string format = "%.1f";
  bool invalid[2] = {false, false};
  int idle = 0;

  // Kind, format and limits from the slider (its mode, decimals and range).
  static BarNumEntry For(const _CBar_& bar, bool twoValues);
  // The edits changed: sets the invalid flags, the idle count to 0.
  void Validate(const std::string& first, const std::string& second);
  bool Acceptable() const { return !invalid[0] && !invalid[1]; }
  std::string Format(double v) const;
  // A limit as its label reads.
  double Shown(double limit) const;
  // One 100 ms tick: false when the popup is to cancel (more than 100 idle ticks).
  bool Tick() { return ++idle <= 101; }
};
// The number an entry reads as (no number: 0).
double ParseBarNumber(const std::string& text);

class CBar;
// The popup for a panel's slider, modal: true when it ended with OK and the value was taken,
// false when it was cancelled (the slider unchanged).
bool EnterBarNumber(CBar& bar);

class CBarNum : public platform::Dialog {
 public:
  explicit CBarNum(CBar& bar);
  explicit CBarNum(CBar2& bar);
  ~CBarNum() override;

  // Called from the popup's start, so that tests can type into it.
  static void SetOpenObserver(std::function<void(CBarNum&)> observer);
  // The process's busy word, whose bit 0x20000 is set while a popup is open.
  static void SetBusyWord(uint32_t* busy);

  BarNumEntry entry;
  BarNumEdit& Edit(int i) { return edits_[i]; }
  CSta& Label(int i) { return labels_[i]; }
  // Enter: the values go into the slider when they are acceptable.
  void Accept();
  void Changed();

 protected:
  bool OnInitDialog() override;
  void DoDataExchange() override;
  void OnTimer(uint32_t id) override;
  void OnPaint() override;
  void OnOK() override { Accept(); }
  void OnCancel() override;
  bool PreTranslateMessage(platform::Message& message) override;

 private:
  void FocusEdit(int i);  // focus on edit i with its whole text selected
  CBar* one_ = nullptr;
  CBar2* two_ = nullptr;
  platform::Window* owner_ = nullptr;  // the slider's top-level window
  platform::Rect sliderRect_{};
  BarNumEdit edits_[2];
  platform::Font editFont_;
  CSta labels_[2];
  bool blink_ = false;
};

}  // namespace volmira
