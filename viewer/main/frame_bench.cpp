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
// "screen" mode: the real viewer as a user starts it (tools/start-viewer.sh on an X screen of
// its own with a window manager, its default windows, the two-wavelength sample set of the
// given edge in place of the sample, the low-resolution step set off in its preferences), dragged in its view for three seconds; its frames timed
// by their flushes to the screen (Qt's painting log). In each round, alternately, the offscreen
// figures over the same data set: the spin above, and the same drag through the dialog's mouse
// messages with the projection alone at each view it reaches, against which the real frame is
// set. Each further program named is measured the same way in every round, for a
// figure of another build beside this one.
//
// "alone" in place of the pair: the 797 nm volume without its partner. "stride2": every frame of
// the drag at the low resolution of an interactive render (the preferences' threshold at 0, as
// a slow or loaded machine meets it), against the projection at that stride.
//
// Usage: frame_bench [WxHxD ...]
//        frame_bench screen [rounds, default 5] [edge, default 512] [alone] [stride2] [other viewer program ...]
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
#include "tools/testing/viewer_start.h"
#include "viewer/main/dlg.h"
#include "viewer/main/viewer_state.h"

namespace fs = std::filesystem;
using namespace volmira;
using volmira::bench::MedianMs;

namespace {

const int kFrames = volmira::bench::Quick() ? 2 : 40;  // a quick run: two

struct Offscreen {
  double projection = 0, frame = 0;  // medians, ms
  uint32_t mipSize = 0;
  platform::Rect view;
};

bool g_stride2 = false;  // the drag at the interactive stride

// The main window made, the data set at `volume` opened and shown, every frame to come at full
// resolution on the processor; its timer stopped, so that the messages sent are the only ticks.
void Open(CDlg& dlg, const std::string& volume) {
  if (!dlg.Create()) std::exit(1);
  for (int i = 0; i < 3; ++i) platform::SendMessage(&dlg, platform::kWmTimer, 1, 0);
  dlg.OpenDataPath(volume);
  platform::ProcessPendingMessages();
  dlg.gpuInUse = false;
  dlg.prefs.loResoTimeMs = 1e9;
  dlg.driver.RequestRender(false);
  platform::ProcessPendingMessages();
  dlg.KillTimer(1);
}

// The frame of the spin and the projection alone, offscreen, over the data set at `volume`;
// `breakdown` prints where the frame goes.
Offscreen MeasureOffscreen(const std::string& volume, bool breakdown) {
  CDlg dlg;
  Open(dlg, volume);

  // The projection alone over the spin's views: a step of the spin, then the projection.
  dlg.tick.continuousRotation = 1;
  const Matrix3 start = dlg.view.current;
  const float beta = dlg.view.beta;
  Offscreen o;
  o.projection = MedianMs(kFrames, [&] {
    dlg.PrepareRender();
    dlg.ProjectOnCpu();
  });
  // The frame over the same views: the tick that steps the spin and renders once, then the
  // window's paint with its layers composited.
  dlg.view.current = start;
  dlg.view.beta = beta;
  o.frame = MedianMs(kFrames, [&] {
    platform::SendMessage(&dlg, platform::kWmTimer, 1, 0);
    platform::ProcessPendingMessages();
  });
  dlg.tick.continuousRotation = 0;
  if (breakdown) {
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
  }
  o.mipSize = dlg.loader.data.mipSize;
  o.view = dlg.View()->GetClientRect();
  dlg.CloseOnce();
  dlg.DestroyWindow();
  return o;
}

// The drag of the screen mode offscreen: the same path through the dialog's mouse messages,
// every tenth move's handling timed (the turn, the render, the paint of the window and its
// layers), and the projection alone at each view it reached.
Offscreen MeasureDragOffscreen(const std::string& volume) {
  CDlg dlg;
  Open(dlg, volume);
  if (g_stride2) dlg.prefs.loResoTimeMs = 0;
  const platform::Rect client = dlg.GetClientRect();
  const auto [x, y] = volmira::testing::DragStart(client.Width(), client.Height());
  const auto send = [&](uint32_t message, unsigned flags, int at, int to) {
    platform::SendMessage(&dlg, message, flags, platform::MakeLParam(at, to));
  };
  send(platform::kWmLButtonDown, platform::kMkLButton, x, y);
  platform::ProcessPendingMessages();
  std::vector<double> frames, projections;
  const auto path = volmira::testing::DragPath();
  for (size_t i = 9; i < path.size(); i += 10) {
    frames.push_back(volmira::bench::TimeMs([&] {
      send(platform::kWmMouseMove, platform::kMkLButton, x + path[i].first, y + path[i].second);
      platform::ProcessPendingMessages();
    }));
    const int32_t state = dlg.loader.data.renderState;
    if (g_stride2) dlg.loader.data.renderState = 2;
    projections.push_back(volmira::bench::TimeMs([&] {
      dlg.PrepareRender();
      dlg.ProjectOnCpu();
    }));
    dlg.loader.data.renderState = state;
  }
  send(platform::kWmLButtonUp, 0, x + path.back().first, y + path.back().second);
  platform::ProcessPendingMessages();
  Offscreen o;
  o.frame = volmira::bench::Median(frames);
  o.projection = volmira::bench::Median(projections);
  o.mipSize = dlg.loader.data.mipSize;
  o.view = dlg.View()->GetClientRect();
  dlg.CloseOnce();
  dlg.DestroyWindow();
  return o;
}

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
  const Offscreen o = MeasureOffscreen((folder / "scan_797.raw").string(), true);
  char line[256];
  std::snprintf(line, sizeof line,
                "%ux%ux%u  N %u  view %dx%d: %.1f frames/s (frame %.2f ms, the projection alone %.2f ms, "
                "frame / projection %.2f) | %d workers, load %s\n",
                w, h, d, o.mipSize, o.view.Width(), o.view.Height(), 1000.0 / o.frame, o.frame, o.projection,
                o.frame / o.projection, WorkerCount, volmira::bench::LoadAverage().c_str());
  std::printf("%s", line);
  fs::remove_all(folder);
  return line;
}

// The real viewer dragged on a screen of its own, against the offscreen figures of each round.
int MeasureOnScreen(const fs::path& root, int rounds, uint32_t edge, bool alone,
                    const std::vector<fs::path>& programs) {
  volmira::testing::VirtualScreen screen;
  std::string error;
  if (!volmira::testing::PrepareStarts(screen, root, edge, &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  const fs::path data = root / (alone ? "alone" : "pair");
  const fs::path volume = data / sample_data::AcquisitionReconFolder() / "volume_797.raw";
  const uint64_t volumeBytes = uint64_t(edge) * edge * edge * 2;
  volmira::testing::StartedViewer viewer(screen, root / "viewer", data, fs::path(VOLMIRA_SOURCE_DIR) / "tools",
                                         fs::path(VOLMIRA_TOOLS_DIR) / "make_sample_data");
  std::printf("%ux%ux%u %s%s, %d rounds, %d workers | load %s\n", edge, edge, edge, alone ? "alone" : "with its partner",
              g_stride2 ? ", the drag at stride 2" : "", rounds, WorkerCount, volmira::bench::LoadAverage().c_str());
  std::vector<double> spin, dragProjection, dragOffscreen;
  std::vector<std::vector<double>> fps(programs.size()), ratio(programs.size());
  for (int round = 1; round <= rounds; ++round) {
    const Offscreen o = MeasureOffscreen(volume.string(), false);
    const Offscreen d = MeasureDragOffscreen(volume.string());
    spin.push_back(o.frame / o.projection);
    dragProjection.push_back(d.projection);
    dragOffscreen.push_back(d.frame / d.projection);
    std::printf("round %d, offscreen: the spin's frame %.2f ms = %.2fx its projection; the drag's frame %.2f ms = "
                "%.2fx its projection %.2f ms | load %s\n",
                round, o.frame, o.frame / o.projection, d.frame, d.frame / d.projection, d.projection,
                volmira::bench::LoadAverage().c_str());
    for (size_t p = 0; p < programs.size(); ++p) {
      // Every frame at full resolution (or at the stride), as the preferences set it.
      const volmira::testing::StartedRun run = viewer.Run(
          programs[p], volumeBytes, true, g_stride2 ? "[Prf]\r\nLoResoTime=0\r\n" : "[Prf]\r\nLoResoTime=1000000000\r\n");
      if (!run.ok) {
        std::fprintf(stderr, "%s: %s\n", programs[p].c_str(), run.error.c_str());
        return 1;
      }
      // The first frames of a drag and its last one wait for the hand; the rest follow each other.
      const std::vector<double>& t = run.frameSeconds;
      const size_t first = 3, last = t.size() - 2;
      const double period = 1000.0 * (t[last] - t[first]) / double(last - first);
      fps[p].push_back(1000.0 / period);
      ratio[p].push_back(period / d.projection);
      std::printf("  on screen, %s: %.1f frames/s over %zu frames, frame %.2f ms = %.2fx the drag's projection | "
                  "load %s\n",
                  programs[p].c_str(), 1000.0 / period, last - first, period, period / d.projection,
                  volmira::bench::LoadAverage().c_str());
    }
  }
  std::printf("\nmedians of %d rounds, %d workers | load %s\n", rounds, WorkerCount, volmira::bench::LoadAverage().c_str());
  std::printf("  offscreen: the spin's frame / projection %.2f (frame_bench's figure); the drag's %.2f, its projection "
              "%.2f ms\n",
              volmira::bench::Median(spin), volmira::bench::Median(dragOffscreen), volmira::bench::Median(dragProjection));
  for (size_t p = 0; p < programs.size(); ++p) {
    const double f = volmira::bench::Median(fps[p]), r = volmira::bench::Median(ratio[p]);
    // A frame cheaper than the projection it holds was not one at full resolution (the viewer
    // turns to low resolution while a frame takes longer than its preferences allow) or met
    // another load than the projection measured beside it.
    std::printf("  on screen, %s: %.1f frames/s (goal >= 60: %s), frame / the drag's projection %.2f (goal <= 1.15: "
                "%s)\n",
                programs[p].c_str(), f, f >= 60 ? "met" : "NOT met", r,
                r < 1 ? "no figure: below 1, not frames at full resolution or not the same load"
                      : r <= 1.15 ? "met" : "NOT met");
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);  // each line as it is measured
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  std::setlocale(LC_NUMERIC, "C");
  const bool onScreen = argc > 1 && std::string(argv[1]) == "screen";
  std::vector<std::array<uint32_t, 3>> sizes;
  for (int i = 1; i < argc && !onScreen; ++i) {
    unsigned w, h, d;
    if (std::sscanf(argv[i], "%ux%ux%u", &w, &h, &d) == 3 && w > 0 && h > 0 && d > 0) sizes.push_back({w, h, d});
  }
  if (sizes.empty() && volmira::bench::Quick()) sizes = {{64, 64, 32}};
  if (sizes.empty()) sizes = {{512, 512, 256}, {512, 512, 512}, {768, 768, 768}};
  // Everything the viewer finds (its settings, the data, the browser's folder) lies in a folder
  // of this run's own, never in the shared temporary folder itself, deep enough that the data
  // browser's walk up from a data set stays inside it.
  const platform::ScopedTempFolder folder("frame-bench");
  if (folder.path().empty()) return 1;
  const fs::path root = fs::path(folder.path()) / "bench" / "run" / "here";
  fs::create_directories(root);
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
  if (onScreen) {
    const int rounds = std::max(1, argc > 2 ? std::atoi(argv[2]) : 5);
    const uint32_t edge = uint32_t(std::clamp(argc > 3 ? std::atoi(argv[3]) : 512, 64, 1024));
    bool alone = false;
    int i = 4;
    for (; i < argc; ++i) {
      const std::string word = argv[i];
      if (word == "alone")
        alone = true;
      else if (word == "stride2")
        g_stride2 = true;
      else
        break;
    }
    std::vector<fs::path> programs = {fs::path(VOLMIRA_PROGRAM_DIR) / "volmira"};
    for (; i < argc; ++i) programs.push_back(fs::absolute(argv[i]));
    return MeasureOnScreen(root, rounds, edge, alone, programs);
  }
  std::string summary;
  for (const auto& s : sizes) summary += Measure(root, s[0], s[1], s[2]);
  std::printf("\n%s", summary.c_str());
  return 0;
}
