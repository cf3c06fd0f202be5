// The volume cutter's main dialog: it shows the data set, its size, the cut box and the
// output name, and cuts the box out of the data set (START) or out of both wavelengths
// (2 Wave data). The cutting itself is cut_source / cut_output; this class only forwards.
#pragma once

#include <array>
#include <string>

#include "controls/c_led.h"
#include "controls/c_sta.h"
#include "platform/native_controls.h"
#include "plugin_shell/plugin_dialog.h"
#include "plugins/cubrio/cut_output.h"
#include "plugins/cubrio/cut_source.h"

namespace volmira::cubrio {

// The base-name edit: every change of its text goes to the dialog.
class BaseNameEdit : public platform::EditWindow {
 protected:
  void OnChange() override;
};

class CDlg : public plugin::PluginDialog {
 public:
  CDlg();

  // Item ids of the template.
  enum : uint32_t {
    kDataLabel = 1003, kSizeLabel = 1004, kBoxLabel = 1005, kAddedLabel = 1007,
    kStartLamp = 1009, kFolderLabel = 1010, kOutSizeLabel = 1011, kHoldBoxLamp = 1012,
    kPathLabel = 1013, kFileLabel = 1014, kBigTitle = 1015, kDescription = 1016,
    kBaseEdit = 1017, kFirstNameLamp = 1018, kSuffixLabel = 1026, kBothLamp = 1027,
    kHoldNameLamp = 1028, kMessageLabel = 1029,
  };

  void ShowDataInfo();
  void RebuildOutputName();
  void Run(bool both);

  CutSource source;
  AddNameType nameType = AddNameType::Number;
  int runMode = 0;
  OutputName output;

  CSta dataLabel, sizeLabel, boxLabel, addedLabel, folderLabel, outSizeLabel, pathLabel,
      fileLabel, bigTitle, description, suffixLabel, messageLabel;
  CLed startLamp, bothLamp, holdBoxLamp, holdNameLamp;
  std::array<CLed, 8> nameLamps;
  BaseNameEdit baseEdit;
  std::array<CSta, 9> captions;  // the static texts 1030 to 1038

 protected:
  void BindProgramControls() override;
  void InitProgram() override;
  void LoadData() override { ShowDataInfo(); }
  void SaveProgramSettings() override;
  void OnProgramNotify(platform::Window* control, platform::LParam code) override;
  void SetCaptions() override;

 private:
  void SetRunLamps(bool start, bool both);
  void Message(const std::string& ja, const std::string& en, bool warn = false);
  void ClearForMissingTrim();
  void ShowDataName(const std::string& name);
};

platform::DialogTemplate CutterTemplate();
plugin::PluginFrame CutterFrame();

}  // namespace volmira::cubrio
