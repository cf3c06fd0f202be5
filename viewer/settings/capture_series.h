// The capture group's rules, window-free: the step angles of a rotation series, its frame
// count and frame names, the names of single captures, and the capture button's caption
// while a series runs. The main window's timer takes one frame a tick.
#pragma once

#include <string>

namespace volmira {

inline constexpr int kCaptureStepCount = 24;
// The step list's texts ("0.5" .. "90"; every entry divides 360) and the step of an index
// (clamped into the list).
const char* CaptureStepText(int index);
double CaptureStepDegrees(int index);
// Frames of a whole turn: (int)(360 / step).
int SeriesFrameCount(double stepDegrees);

// "<folder>/<stamp>" with ".jpg", ".bmp" or ".csv" by the capture format (0, 1, 2).
std::string SingleCapturePath(const std::string& captureFolder, const std::string& stamp,
                              int format);

class CaptureSeries {
 public:
  // A series of `stepDegrees` starts under the folder name `stamp`; the count the timer
  // counts down: N frames, one more on the GPU path, whose first image is still the
  // previous view's.
  int Start(double stepDegrees, bool gpuPath, const std::string& stamp);
  // The file of the frame taken while `count` frames are left (before the count goes down);
  // empty for the GPU path's first tick.
  std::string FramePath(const std::string& captureFolder, int count) const;
  std::string SeriesFolder(const std::string& captureFolder) const;
  int frames() const { return frames_; }
  double step() const { return step_; }

  // The capture button: "%d / %d" (frames done, N) with scheme 2 while the series runs,
  // "Capture" ("キャプチャ") with scheme 6 once it ended.
  void ShowProgress(int done, int total);
  void ShowIdle(bool japanese);
  std::string caption;
  int scheme = 6;

 private:
  std::string stamp_;
  int frames_ = 0;
  double step_ = 0;
};

}  // namespace volmira
