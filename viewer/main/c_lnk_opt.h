// CLnkOpt: the floating strip of the view-link options, shown while the link lamp "L" is
// on: lamps 8000 zoom, 8001 move, 8002 turn ([Option] LinkZoom, LinkMove, LinkTurn; at most
// one is off) and number field 8003, the angle offset in degrees ([Option] LinkDiff, -30 to
// 30), which a click switches on (and a second click on the same value off).
#pragma once

#include <array>
#include <functional>

#include "controls/c_led.h"
#include "controls/c_num.h"
#include "platform/dialog.h"
#include "viewer/link/view_link.h"
#include "viewer/main/overlay_logic.h"

namespace volmira {

class CLnkOpt : public platform::Dialog {
 public:
  // `fieldChanged` gets whether the next view-link record is to be taken again.
  CLnkOpt(platform::Window* owner, std::function<bool()> linkLampOn, std::function<void()> takeAgain);

  // What the view link lets through now.
  ViewLinkOptions Options() const;
  // The four settings, when the main window closes.
  void SaveSettings() const;
  // A control's event, by its id (the widget handler's work).
  void ControlEvent(int id, int event);
  // The three lamps' captions in the current language.
  void SetCaptions();

  LinkOptionsState state;

 protected:
  bool OnInitDialog() override;
  void DoDataExchange() override;
  void OnPaint() override;
  platform::LResult OnWidgetNotify(platform::WParam wParam, platform::LParam lParam) override;

 private:
  void ShowState();
  std::array<CLed, 3> lamps_;
  CNum angle_;
  std::function<bool()> linkLampOn_;
  std::function<void()> takeAgain_;
};

}  // namespace volmira
