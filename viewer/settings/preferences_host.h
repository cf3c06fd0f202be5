// What the preferences panel and its plug-in launcher need of the main dialog and of the
// other panels, each with the least behaviour they rely on. CDlg implements it; tests put in
// their own.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "viewer/settings/plugin_launch.h"

namespace volmira {

struct DeveloperSwitches {
  bool rotationMatrix = false;  // "RotMat"
  bool textRegions = false;     // "TextRg"
  bool despeckleOff = false;    // "No Fill"
  std::array<bool, 3> forcedAxis{};  // "0", "1", "2"
};

class PreferencesHost {
 public:
  virtual ~PreferencesHost() = default;
  // Devices the GPU library reports (0 without library or device).
  virtual int GpuDeviceCount() { return 0; }
  // The rendering switched between GPU (true) and CPU.
  virtual void ApplyGpuOption(bool /*useGpu*/) {}
  virtual void SetPreferencesLamp(bool /*on*/) {}
  // After `LanguageJa` changed: every other window's captions in the new language.
  virtual void LanguageChanged() {}
  // After the tooltip mode changed: every other window's tooltips.
  virtual void ToolTipModeChanged(int /*mode*/) {}
  // The CPU renderer's low-resolution threshold in milliseconds.
  virtual void SetLoResoTime(double /*ms*/) {}
  // The render-time labels of the panel (time, GPU, CPU), as the render driver last wrote them.
  virtual std::string TimingText(int /*label*/) const { return ""; }
  // Their text colours (COLORREF): dimmed, or bright for the one that set the pace.
  virtual uint32_t TimingColor(int /*label*/) const { return 0xFFFF; }
  // The data browser: the list font, a re-layout of its columns, the list laid out again,
  // the folder history in its order, the list filled again with the open data set selected.
  virtual void ApplyListFont() {}
  virtual void RequestListRelayout() {}
  virtual void LayoutList() {}
  virtual void ValidateFolderHistory() {}
  virtual void RefillList() {}
  // The view rendered again (the laser column changes the readings).
  virtual void RequestRender() {}
  // The projection shown again (its despeckling changed).
  virtual void RequestToneMap() {}
  // A developer switch changed: the information panel's blocks of `keys` drawn again, with
  // their text boxes shown or not.
  virtual void RedrawInfoTexts(const std::vector<std::string>& /*keys*/, bool /*textRegions*/) {}
  // The scale bar and the colour bar drawn again, or placed again in the view.
  virtual void RedrawScaleBar(bool /*place*/) {}
  virtual void RedrawColorBar(bool /*place*/) {}
  // The automatic rotation: its axis (0 left and right, 1 up and down), swing in degrees
  // (0 continuous) and smooth turn 0..3; the swing starts again at the current angle.
  virtual void RestartSwing(int /*axis*/, double /*degrees*/, int /*slowTurn*/) {}
  virtual void ShowHelp() {}

  // --- The plug-in launcher ---
  virtual std::string ViewerId() const { return "00000000"; }
  virtual std::string DataPath() const { return ""; }
  virtual std::string ProgramFolder() const { return "."; }
  virtual std::string DataFolder() const { return "."; }
  // The open data set's view settings written, so that a plug-in reads the current state;
  // a running sequencer command forgotten.
  virtual void SaveViewSettings() {}
  virtual void ClearSeqCommandRunning() {}
  virtual bool FindTitledWindow(const std::string& /*title*/) { return false; }
  virtual void SetClipboardText(const std::string& /*text*/) {}
  virtual bool StartPlugIn(const PlugInProgram& plugIn, const std::string& commandLine) {
    return StartPlugInProgram(plugIn, commandLine);
  }
  virtual void ShowMessage(const std::string& /*text*/) {}
  virtual void SleepMs(int /*ms*/) {}
  virtual int64_t NowSeconds();
};

}  // namespace volmira
