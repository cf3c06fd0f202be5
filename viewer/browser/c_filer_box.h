#pragma once
// CFilerBox: the item box of a right click on a data row: six command lamps (Rename, Delete,
// the conversion, .mhd, .ini, Memo) and a close lamp, which turn into a one-line editor for
// the memo or a new data name. It leaves one command for the browser to carry out,
// remembers it ([Filer] LedPushed) for the next opening with the pointer on its lamp, and
// closes by itself after a few seconds without input.
#include <array>
#include <string>

#include "controls/c_led.h"
#include "controls/c_sta.h"
#include "controls/panel_handlers.h"
#include "platform/dialog.h"
#include "platform/tooltip.h"

namespace volmira {

class CFilerBox : public platform::Dialog {
 public:
  explicit CFilerBox(platform::Window* browser);
  ~CFilerBox() override;

  // The box of the modal run in progress (tests drive it), or nothing.
  static CFilerBox* Running();

  // Inputs.
  std::string memo;
  std::string dataName;   // also the result of a rename
  std::string extension;  // lower case
  std::string folder;
  bool startInMemo = false;
  std::array<bool, 6> usable{true, true, true, true, true, true};
  // Results.
  int command = -1;
  bool sliceExport = false;

  std::array<CLed, 6> lamps;
  CLed closeLamp;
  CEdt edit;
  int idleTicks = 0;
  bool closed = false;  // the box has ended (its window goes when the modal run returns)
  bool Editing() const;

 protected:
  bool OnInitDialog() override;
  void DoDataExchange() override;
  void OnOK() override {}
  void OnCancel() override { Close(-1); }
  bool PreTranslateMessage(platform::Message& message) override;
  platform::LResult OnWidgetNotify(platform::WParam wParam, platform::LParam lParam) override;
  void OnTimer(uint32_t id) override;
  void OnPaint() override;
  void OnLButtonDown(unsigned flags, platform::Point point) override;
  void OnLButtonUp(unsigned flags, platform::Point point) override;
  void OnMouseMove(unsigned flags, platform::Point point) override;

 private:
  void SetupButtons();
  void StartEdit();
  void Close(int code);
  void LampEvent(int index, int event);
  void Enter();

  platform::Rect browserRect_;
  platform::Point openPointer_;
  PanelDrag drag_;
  platform::ToolTip toolTip_;
  bool toolTipCreated_ = false;
};

}  // namespace volmira
