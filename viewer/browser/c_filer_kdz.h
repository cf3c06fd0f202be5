#pragma once
// CFilerKdz: the question a conversion asks before it writes: what it will write, and for a
// kdz output the low-cut level ([Config] BarLowCutLv, a ten-step slider of per-mille levels
// of the volume's 99.9 % level). DoModal gives kIdOk or kIdCancel.
#include <string>

#include "controls/c_bar.h"
#include "controls/c_led.h"
#include "controls/c_sta.h"
#include "platform/dialog.h"

namespace volmira {

class CFilerKdz : public platform::Dialog {
 public:
  CFilerKdz();
  static CFilerKdz* Running();

  std::string japanese, english, name;
  // The slider's level in per mille.
  int Value() const { return slider.intValue; }
  bool SliderShown() const;

  CSta firstLine, secondLine, sliderCaption;
  CBar slider;
  CLed okLamp, cancelLamp;

 protected:
  bool OnInitDialog() override;
  void DoDataExchange() override;
  void OnOK() override {}
  void OnCancel() override { EndDialog(platform::kIdCancel); }
  void OnClose() override;
  void OnPaint() override;
  platform::LResult OnWidgetNotify(platform::WParam wParam, platform::LParam lParam) override;
};

}  // namespace volmira
