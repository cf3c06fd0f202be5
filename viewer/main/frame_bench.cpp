// Speed of the whole frame of the spin, as the timer runs it on the offscreen platform: one
// rotation step, the projection, tone mapping, the blit, the overlay layers composited and the
// window presented; against the projection alone, measured in the same run.
//
// Two data sets: the sample's size (192 x 160 x 128) and 512 x 512 x 256, written as the sample
// generator writes them. Full resolution throughout (the low-resolution step is off), at the
// main window's default size.
#include <QApplication>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <algorithm>

#include "controls/process_values.h"
#include "platform/messages.h"
#include "platform/profile.h"
#include "tools/sample_data.h"
#include "tools/testing/bench_timing.h"
#include "viewer/main/dlg.h"
#include "viewer/main/viewer_state.h"

namespace fs = std::filesystem;
using namespace volmira;
using volmira::bench::MedianMs;

namespace {

constexpr int kFrames = 40;

void Measure(const fs::path& root, uint32_t w, uint32_t h, uint32_t d) {
  const fs::path folder = root / (std::to_string(w) + "x" + std::to_string(h) + "x" + std::to_string(d));
  sample_data::Options options;
  options.width = w;
  options.height = h;
  options.depth = d;
  options.writeKdz = false;
  std::string error;
  if (!sample_data::WriteSampleData(folder.string(), options, &error)) {
    std::fprintf(stderr, "cannot write the data set: %s\n", error.c_str());
    std::exit(1);
  }
  const std::string volume =
      (folder / sample_data::AcquisitionReconFolder() / "volume_797.raw").string();
  CDlg dlg;
  if (!dlg.Create()) std::exit(1);
  for (int i = 0; i < 3; ++i) platform::SendMessage(&dlg, platform::kWmTimer, 1, 0);
  dlg.OpenDataPath(volume);
  platform::ProcessPendingMessages();
  dlg.gpuInUse = false;
  dlg.prefs.loResoTimeMs = 1e9;  // every frame at full resolution
  dlg.driver.RequestRender(false);
  platform::ProcessPendingMessages();

  // The projection alone over the spin's views: a step of the spin, then the projection.
  dlg.tick.continuousRotation = 1;
  const Matrix3 start = dlg.view.current;
  const float beta = dlg.view.beta;
  const double projection = MedianMs(kFrames, [&] {
    dlg.PrepareRender();
    dlg.ProjectOnCpu();
  });
  // The frame over the same views: the spin's step, render, tone mapping, blit and
  // information texts, then the window's paint with its layers composited.
  dlg.view.current = start;
  dlg.view.beta = beta;
  const double frame = MedianMs(kFrames, [&] {
    dlg.driver.RequestRender(true);
    platform::ProcessPendingMessages();
  });
  dlg.tick.continuousRotation = 0;
  // Where the frame goes, at the view the spin left.
  const double turned = MedianMs(kFrames / 2, [&] { dlg.ProjectOnCpu(); });
  const double tone = MedianMs(kFrames / 2, [&] { dlg.ToneMapMip(); });
  const double blit = MedianMs(kFrames / 2, [&] { dlg.BlitMipToView(); });
  const double present = MedianMs(kFrames / 2, [&] {
    dlg.SetInfoText("DataInfo", "");
    dlg.BlitMipToView();
    platform::ProcessPendingMessages();
  });
  std::printf("  at the spun view: projection %.2f ms, tone mapping %.2f ms, blit %.2f ms, "
              "texts + blit + present %.2f ms\n",
              turned, tone, blit, present);
  const platform::Rect view = dlg.View()->GetClientRect();
  std::printf("%ux%ux%u  N %u  view %dx%d  projection %.2f ms  frame %.2f ms  (%.1f frames/s)  "
              "ratio %.2f\n",
              w, h, d, dlg.loader.data.mipSize, view.Width(), view.Height(), projection, frame,
              1000.0 / frame, frame / projection);
  dlg.CloseOnce();
  dlg.DestroyWindow();
}

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  std::setlocale(LC_NUMERIC, "C");
  const fs::path root = fs::temp_directory_path() / ("volmira_frame_bench_" + std::to_string(getpid()));
  fs::remove_all(root);
  fs::create_directories(root);
  ProgramFolder = root.string();
  ProgramName = "volmira";
  DataFolder = root.string();
  platform::SetApplicationProfile((root / "volmira.ini").string());
  // As the start-up counts them: the logical processors, at most 36.
  WorkerCount = std::min(36, std::max(1, static_cast<int>(std::thread::hardware_concurrency())));
  std::printf("%d workers\n", WorkerCount);
  Measure(root, 192, 160, 128);
  Measure(root, 512, 512, 256);
  fs::remove_all(root);
  return 0;
}
