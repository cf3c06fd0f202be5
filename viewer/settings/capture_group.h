// The options panel's Capture group: what a capture includes (information text, bars, dice),
// its format, single captures of the view, actual-size captures of one slice plane, the
// rotation series (one frame a timer tick) and the capture folder opened in the file manager.
#pragma once

#include <array>
#include <string>

#include "controls/c_led.h"
#include "controls/c_num.h"
#include "controls/c_sta.h"
#include "viewer/settings/options_group.h"

namespace volmira {

// [Option] CapShow<k> (0 the information text, 1 the bars, 2 the cube) as the Show lamps keep
// it: on until a lamp is switched off.
inline constexpr int kCaptureShowDefault = 1;
bool CaptureShowSwitch(int k);

// What the group needs of the main window.
class CaptureHost {
 public:
  virtual ~CaptureHost() = default;
  // "<data folder>/capture".
  virtual std::string CaptureFolder() const { return "capture"; }
  virtual std::string Stamp() const { return "000000-000000"; }
  virtual bool ShiftHeld() const { return false; }
  virtual bool UseGpu() const { return false; }
  // The series' frames still to take; 0 when none runs.
  virtual int FramesLeft() const { return 0; }
  virtual void StartSeries(double /*stepDegrees*/) {}
  virtual void StopSeries() {}
  // The view with the overlays the CapShow switches include.
  virtual bool CaptureView(const std::string& /*path*/) { return false; }
  // The plane of the main window's slice lamps for an actual-size capture: 0 axial, 1
  // sagittal, 2 coronal (the last lit wins); -1 while C is off or no plane is lit.
  virtual int CapturePlane() const { return -1; }
  virtual bool CapturePlane(const std::string& /*basePath*/, int /*plane*/, int /*format*/) { return false; }
  virtual void OpenFolder(const std::string& /*folder*/) {}
  virtual void ShowMessage(const std::string& /*japanese*/, const std::string& /*english*/) {}
};

class CaptureGroup : public OptionsGroup {
 public:
  explicit CaptureGroup(CaptureHost& host) : host_(host) {}

  void Create(COpt& panel, platform::Point origin) override;
  void Recaption() override;
  void SetToolTips(COpt& panel) override;
  bool OnWidgetNotify(int id, int event) override;
  void Paint(platform::DeviceContext& dc) override;
  void SaveSettings() override;

  // The capture button during a series ("%d / %d", scheme 2) and after it ("Capture", 6).
  void ShowButton(const std::string& caption, int scheme);
  // The command link: only switch `which` on (-1 none); the format lamp (-1 none) with the
  // series check box off.
  void SetShow(int which);
  void SetFormat(int format);
  // The step of a series in degrees, from the step field.
  double StepDegrees() const;

  std::array<CLed, 3> showLamps;    // 2220..2222, [Option] CapShow0..2
  std::array<CLed, 3> formatLamps;  // 2211..2213
  int format = 0;                   // [Option] CapFormat: 0 JPEG, 1 BMP, 2 CSV
  CLed rotationLamp;                // 2214, [Option] CapRotation (read, not written back)
  CNum stepNum;                     // 2522, [Option] CapDegree: an index into the step list
  CLed captureButton;               // 2215
  CLed folderButton;                // 2216

 private:
  void OnCapture(int event);
  void CapturePlane();
  void StoreSwitches();

  CaptureHost& host_;
  COpt* panel_ = nullptr;
  std::array<CSta, 4> labels_;  // 2200 title, 2201, 2203, 2202
};

}  // namespace volmira
