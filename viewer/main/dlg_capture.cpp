// The main dialog's part of the rotation capture series: the start, and one frame a tick.
#include <cerrno>

#include "controls/time_stamp.h"
#include "platform/files.h"
#include "viewer/render/capture.h"
#include "viewer/main/dlg.h"
#include "platform/key_state.h"
#include "platform/message_box.h"
#include "platform/process.h"

namespace volmira {

// Start answers how many ticks the series will take, and the periodic tick counts that number
// down. On the GPU path it is one more than the frames: a step of 90 degrees gives 4 frames but 5
// ticks, because the first tick has nothing new to write.
void CDlg::StartRotationCapture(double stepDegrees) {
  tick.rotationCaptureFrames = captureSeries.Start(stepDegrees, gpuInUse, MakeDateStamp(-3));
}

void CDlg::CaptureRotationFrame() {
  const std::string captureFolder = volmira::DataFolder + "/capture";
  const std::string folder = captureSeries.SeriesFolder(captureFolder);
  // Looked up again for every frame, so a folder removed during a series is made again. The parent
  // comes first because the series folder lies inside it.
  if (!platform::PathExists(folder)) {
    platform::CreateFolder(captureFolder);
    platform::CreateFolder(folder);
  }
  const std::string path = captureSeries.FramePath(captureFolder, tick.rotationCaptureFrames);
  if (path.empty()) return;  // the GPU path's first image is still the previous view
  // On the GPU path the finished image has to be tone mapped and brought to the view before
  // CaptureView can save it.
  if (gpuInUse) {
    ToneMapMip();
    BlitMipToView();
  }
  if (!CaptureView(path, false)) {
    // One message, and the series ends: every further frame would fail alike.
    const std::string text = CaptureFailureText(path, errno);
    tick.rotationCaptureFrames = 1;  // the tick counts this frame down: the series' end
    platform::MessageBox(this, text, ProgramName, platform::kMbOk);
  }
  if (settingsPanels) settingsPanels->capture.captureButton.state = 1;
}

void CDlg::ShowCaptureButton() {
  if (settingsPanels) settingsPanels->capture.ShowButton(captureSeries.caption, captureSeries.scheme);
}

// An empty result means nothing was written; DlgCaptureHost::CapturePlane turns that into false.
std::string CDlg::CaptureThreePlanes(const std::string& basePath, int plane, int format) {
  VolumeDataSet& d = loader.data;
  if (d.voxelCount == 0) return {};
  PlaneCaptureInput in;
  in.width = int(d.width), in.height = int(d.height), in.depth = int(d.depth);
  in.mipSize = int(d.mipSize);
  // Borrowed pointers: the data set keeps ownership, so it must stay loaded until the call
  // returns.
  in.filteredImage = d.filteredImage.get();
  in.displayBits = d.displayBits[0].get();
  in.greyMode = config.colorMode == 1;
  in.format = format;
  in.baseRotation = baseRotation;
  return volmira::CaptureThreePlanes(basePath, plane, in);
}

}  // namespace volmira

// ---- DlgCaptureHost ----

namespace volmira {

std::string DlgCaptureHost::CaptureFolder() const { return volmira::DataFolder + "/capture"; }
std::string DlgCaptureHost::Stamp() const { return MakeDateStamp(-3); }
bool DlgCaptureHost::ShiftHeld() const { return platform::IsKeyDown(platform::kVkShift); }
int DlgCaptureHost::FramesLeft() const { return dlg_.tick.rotationCaptureFrames; }
void DlgCaptureHost::StartSeries(double stepDegrees) { dlg_.StartRotationCapture(stepDegrees); }
// Zero, not the 1 used after a failed frame, since no countdown follows here.
void DlgCaptureHost::StopSeries() { dlg_.tick.rotationCaptureFrames = 0; }
bool DlgCaptureHost::CaptureView(const std::string& path) { return dlg_.CaptureView(path, false); }
// Lamp 1044 must be lit before any plane counts. The scan runs down from 1042, so with 1040 and
// 1042 both lit the answer is 2; -1 means no plane.
int DlgCaptureHost::CapturePlane() const {
  if (!dlg_.LampOn(1044)) return -1;
  for (int plane = 2; plane >= 0; --plane)
    if (dlg_.LampOn(1040 + plane)) return plane;
  return -1;
}
bool DlgCaptureHost::CapturePlane(const std::string& basePath, int plane, int format) {
  return !dlg_.CaptureThreePlanes(basePath, plane, format).empty();
}
void DlgCaptureHost::OpenFolder(const std::string& folder) { platform::OpenWithDesktop(folder); }
void DlgCaptureHost::ShowMessage(const std::string& japanese, const std::string& english) {
  platform::MessageBox(&dlg_, volmira::LanguageJa ? japanese : english, ProgramName, platform::kMbOk);
}

}  // namespace volmira
