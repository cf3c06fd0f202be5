// The main dialog's part of the rotation capture series: the start, and one frame a tick.
#include "controls/time_stamp.h"
#include "platform/files.h"
#include "viewer/main/dlg.h"

namespace volmira {

void CDlg::StartRotationCapture(double stepDegrees) {
  tick.rotationCaptureFrames = captureSeries.Start(stepDegrees, gpuInUse, MakeDateStamp(-3));
}

void CDlg::CaptureRotationFrame() {
  const std::string captureFolder = volmira::DataFolder + "/capture";
  const std::string folder = captureSeries.SeriesFolder(captureFolder);
  if (!platform::PathExists(folder)) {
    platform::CreateFolder(captureFolder);
    platform::CreateFolder(folder);
  }
  const std::string path = captureSeries.FramePath(captureFolder, tick.rotationCaptureFrames);
  if (path.empty()) return;  // the GPU path's first image is still the previous view
  if (gpuInUse) {
    ToneMapMip();
    BlitMipToView();
  }
  CaptureView(path, false);
}

}  // namespace volmira
