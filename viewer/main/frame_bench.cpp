// Speed of the whole frame of the spin, as the viewer runs it on the offscreen platform: one
// timer tick with the rotation running (a rotation step and one render: the projection, tone
// mapping, the blit) and the window's paint with its overlay layers composited; against the
// projection alone over the same views, measured in the same run. The viewer's own timer is
// stopped while frames are timed, so that each frame is one tick and one render, as on screen.
//
// Three data sets, written as the sample generator writes them into a folder of the
// benchmark's own: 512 x 512 x 256, 512^3 and 768^3 (or the sizes given). Full resolution
// throughout (the low-resolution step is off), at the main window's default size.
//
// Usage: frame_bench [WxHxD ...]
#include <QApplication>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <algorithm>
#include <array>
#include <vector>

#include "controls/process_values.h"
#include "platform/files_testing.h"
#include "platform/messages.h"
#include "platform/profile.h"
#include "platform/session_store.h"
#include "tools/sample_data.h"
#include "tools/testing/bench_timing.h"
#include "viewer/main/dlg.h"
#include "viewer/main/viewer_state.h"

namespace fs = std::filesystem;
using namespace volmira;
using volmira::bench::MedianMs;

namespace {

const int kFrames = volmira::bench::Quick() ? 2 : 40;  // a quick run: two

// One line of the summary: frames a second and the frame's cost against the projection.
std::string Measure(const fs::path& root, uint32_t w, uint32_t h, uint32_t d) {
  const fs::path folder = root / (std::to_string(w) + "x" + std::to_string(h) + "x" + std::to_string(d));
  sample_data::Options options;
  options.width = w;
  options.height = h;
  options.depth = d;
  options.writeKdz = false;
  options.writeAcquisition = false;
  std::string error;
  if (!sample_data::WriteSampleData(folder.string(), options, &error)) {
    std::fprintf(stderr, "cannot write the data set: %s\n", error.c_str());
    std::exit(1);
  }
  const std::string volume = (folder / "scan_797.raw").string();
  CDlg dlg;
  if (!dlg.Create()) std::exit(1);
  for (int i = 0; i < 3; ++i) platform::SendMessage(&dlg, platform::kWmTimer, 1, 0);
  dlg.OpenDataPath(volume);
  platform::ProcessPendingMessages();
  dlg.gpuInUse = false;
  dlg.prefs.loResoTimeMs = 1e9;  // every frame at full resolution
  dlg.driver.RequestRender(false);
  platform::ProcessPendingMessages();
  dlg.KillTimer(1);  // the ticks below are the only ones

  // The projection alone over the spin's views: a step of the spin, then the projection.
  dlg.tick.continuousRotation = 1;
  const Matrix3 start = dlg.view.current;
  const float beta = dlg.view.beta;
  const double projection = MedianMs(kFrames, [&] {
    dlg.PrepareRender();
    dlg.ProjectOnCpu();
  });
  // The frame over the same views: the tick that steps the spin and renders once, then the
  // window's paint with its layers composited.
  dlg.view.current = start;
  dlg.view.beta = beta;
  const double frame = MedianMs(kFrames, [&] {
    platform::SendMessage(&dlg, platform::kWmTimer, 1, 0);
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
  char line[256];
  std::snprintf(line, sizeof line,
                "%ux%ux%u  N %u  view %dx%d: %.1f frames/s (frame %.2f ms, the projection alone %.2f ms, "
                "frame / projection %.2f) | %d workers, load %s\n",
                w, h, d, dlg.loader.data.mipSize, view.Width(), view.Height(), 1000.0 / frame, frame, projection,
                frame / projection, WorkerCount, volmira::bench::LoadAverage().c_str());
  std::printf("%s", line);
  dlg.CloseOnce();
  dlg.DestroyWindow();
  fs::remove_all(folder);
  return line;
}

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  std::setlocale(LC_NUMERIC, "C");
  std::vector<std::array<uint32_t, 3>> sizes;
  for (int i = 1; i < argc; ++i) {
    unsigned w, h, d;
    if (std::sscanf(argv[i], "%ux%ux%u", &w, &h, &d) == 3 && w > 0 && h > 0 && d > 0) sizes.push_back({w, h, d});
  }
  if (sizes.empty() && volmira::bench::Quick()) sizes = {{64, 64, 32}};
  if (sizes.empty()) sizes = {{512, 512, 256}, {512, 512, 512}, {768, 768, 768}};
  // Everything the viewer finds (its settings, the data, the browser's folder) lies in a folder
  // of this run's own, never in the shared temporary folder itself.
  const platform::ScopedTempFolder folder("frame-bench");
  if (folder.path().empty()) return 1;
  const fs::path root = folder.path();
  // Its windows are registered in a session store of its own, not the user's, where plug-ins
  // would find a viewer.
  setenv("VOLMIRA_SESSION_DIR", (root / "session").c_str(), 1);
  platform::ResetSessionFolder();
  ProgramFolder = root.string();
  ProgramName = "volmira";
  DataFolder = root.string();
  platform::SetApplicationProfile((root / "volmira.ini").string());
  // As the start-up counts them: the logical processors, at most 36.
  WorkerCount = std::min(36, std::max(1, static_cast<int>(std::thread::hardware_concurrency())));
  std::printf("%d workers\n", WorkerCount);
  std::string summary;
  for (const auto& s : sizes) summary += Measure(root, s[0], s[1], s[2]);
  std::printf("\n%s", summary.c_str());
  return 0;
}
