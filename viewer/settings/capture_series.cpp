// The capture group's step list, series frames and file names.
#include "viewer/settings/capture_series.h"

#include <algorithm>
#include <array>
#include <cstdlib>

#include "controls/text_format.h"

namespace volmira {

namespace {
// The position in this list is what CapDegree stores, so inserting or reordering entries would
// change the meaning of saved settings.
constexpr std::array<const char*, kCaptureStepCount> kSteps = {
    "0.5", "1",  "1.5", "2",  "3",  "4",  "5",  "6",  "7.5", "8",  "9",  "10",
    "12",  "15", "18",  "20", "24", "30", "36", "40", "45",  "60", "72", "90"};
}  // namespace

const char* CaptureStepText(int index) {
  return kSteps[std::clamp(index, 0, kCaptureStepCount - 1)];
}

double CaptureStepDegrees(int index) { return std::atof(CaptureStepText(index)); }

// The quotient is truncated: 7.5 gives 48. A zero or negative step yields 0 frames instead of a
// division by zero.
int SeriesFrameCount(double stepDegrees) {
  return stepDegrees > 0 ? static_cast<int>(360.0 / stepDegrees) : 0;
}

std::string SingleCapturePath(const std::string& captureFolder, const std::string& stamp,
                              int format) {
  static const char* const kExt[] = {".jpg", ".bmp", ".csv"};
  return FormatText("%s/%s", captureFolder.c_str(), stamp.c_str()) + kExt[std::clamp(format, 0, 2)];
}

// The extra GPU tick is added to the returned count only; frames_ keeps the number of pictures.
// Without frames the result is 0, even on the GPU path.
int CaptureSeries::Start(double stepDegrees, bool gpuPath, const std::string& stamp) {
  step_ = stepDegrees;
  frames_ = SeriesFrameCount(stepDegrees);
  stamp_ = stamp;
  return frames_ > 0 ? frames_ + (gpuPath ? 1 : 0) : 0;
}

std::string CaptureSeries::SeriesFolder(const std::string& captureFolder) const {
  return captureFolder + "/" + stamp_;
}

std::string CaptureSeries::FramePath(const std::string& captureFolder, int count) const {
  // Turns the countdown into a number from 1. With 48 frames, count 49 gives 0 and thus no file,
  // 48 gives 001 and 1 gives 048.
  const int i = frames_ + 1 - count;
  if (i <= 0 || i > frames_) return {};
  return FormatText("%s/%03d", SeriesFolder(captureFolder).c_str(), i) + ".jpg";
}

void CaptureSeries::ShowProgress(int done, int total) {
  caption = FormatText("%d / %d", done, total);
  scheme = 2;
}

void CaptureSeries::ShowIdle(bool japanese) {
  caption = japanese ? "キャプチャ" : "Capture";
  scheme = 6;
}

}  // namespace volmira
