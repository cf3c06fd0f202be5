// What the options panel needs of the main dialog, each with the least behaviour it relies
// on. CDlg implements it; tests put in their own.
#pragma once

#include <cstdint>
#include <string>

namespace volmira {

class OptionsHost {
 public:
  virtual ~OptionsHost() = default;
  // The preferences' tooltip mode: 0 none, 1 short texts, 2 detailed texts.
  virtual int ToolTipMode() const { return 2; }
  virtual bool DataOpen() const { return false; }
  // The timer's request word: 0x1 a new projection, 0x2 a tone mapping of the current one.
  virtual void RequestRedraw(uint32_t /*bits*/) {}
  // The main window's options lamp (1004) follows the panel.
  virtual void SetOptionsLamp(bool /*on*/) {}
  // `CDlg::ApplyViewPreset`, after the reference axis turned.
  virtual void ApplyViewPreset(int /*flip*/, int /*direction*/) {}
  // The colour maps built again (the user map reread) and the colour scale redrawn.
  virtual void RebuildColorMaps() {}
  // The viewer's data and settings folder, which holds colormap.csv.
  virtual std::string DataFolder() const { return "."; }
  // The outside text editor on one file.
  virtual void OpenInTextEditor(const std::string& /*path*/) {}
  virtual void ShowHelp() {}
};

}  // namespace volmira
