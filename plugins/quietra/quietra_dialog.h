// quietra's main dialog: the data set's folder, name and size, the fast-mode check lamp and
// the START lamp, which turns into STOP while a median run is under way.
#pragma once

#include <string>

#include "controls/c_led.h"
#include "controls/c_sta.h"
#include "plugin_shell/plugin_dialog.h"
#include "plugins/quietra/median_run.h"

namespace volmira::quietra {

inline constexpr uint32_t kStartLampId = 1006;
inline constexpr uint32_t kMessageLineId = 1013;
inline constexpr uint32_t kHighSpeedLampId = 1014;

class QuietraDialog : public plugin::PluginDialog {
 public:
  QuietraDialog();

  // True when the data set at dataPath can be filtered (raw or kdz, present).
  bool ShowDataInfo();
  void ReadDataHeader();
  // START: a run with the chosen filter; during a run: the request to stop it.
  void OnStartLamp();
  bool running() const { return running_; }
  const MedianRunResult& lastResult() const { return lastResult_; }

  CLed startLamp, highSpeedLamp;
  CSta titleText, folderCaption, folderTop, folderMiddle, folderBottom, nameCaption, nameLine,
      sizeCaption, sizeLine, messageLine, highSpeedCaption;
  uint32_t width = 0, height = 0, depth = 0;
  double voxelSize = 0;
  bool signedValues = false;

 protected:
  void BindProgramControls() override;
  void InitProgram() override;
  void LoadData() override;
  void SaveProgramSettings() override;
  void OnProgramNotify(platform::Window* control, platform::LParam code) override;
  bool PassesWhileBusy(platform::Window* control) const override { return control == &startLamp; }
  void SetCaptions() override;
  platform::LResult OnWidgetNotify(platform::WParam wParam, platform::LParam code) override;

 private:
  void SetMessage(const std::string& english, const std::string& japanese);
  void ShowStartState();
  bool running_ = false;
  bool closeAfterRun_ = false;  // × was clicked during a run
  MedianRunResult lastResult_;
};

}  // namespace volmira::quietra
