// filvane's main dialog: the data set's folder, name, size, processing box and 100 % level,
// the threshold and debris settings, the two segment rows and START, which runs the thinning
// (thin_run.h) and tells the viewer to open the result or refresh its data browser.
#pragma once

#include <array>
#include <string>

#include "controls/c_bar.h"
#include "controls/c_led.h"
#include "controls/c_sta.h"
#include "plugin_shell/plugin_dialog.h"
#include "plugins/filvane/thin_data.h"
#include "plugins/filvane/thin_run.h"

namespace volmira::filvane {

class CDlg : public plugin::PluginDialog {
 public:
  CDlg();

  // The data check of the current data path: true when START may run.
  bool ShowDataInfo();
  // What START runs.
  void RunThinning();

  const ThinDataInfo& info() const { return info_; }
  ThinRunSettings Settings() const;

  CSta folderLines[3], dataName, sizeLine, boxLine, boxSizeLine, levelLine, messageLine;
  CSta captions[11], extraCaptions[3];
  CBar threshold, isolationSize;
  CLed isolatedArea, showByViewer, startLamp;
  std::array<CLed, 8> outSeg, delSeg;
  int ledOutSeg = 4, ledDelSeg = 2;
  ThinRunResult lastRun;

 protected:
  void BindProgramControls() override;
  void InitProgram() override;
  void LoadData() override { ShowDataInfo(); }
  void SaveProgramSettings() override;
  void OnProgramNotify(platform::Window* control, platform::LParam code) override;
  void SetCaptions() override;

 private:
  void Say(const std::string& text);
  void SetStart(bool on);
  void ShowRow(std::array<CLed, 8>& row, int index);
  ThinDataInfo info_;
};

}  // namespace volmira::filvane
