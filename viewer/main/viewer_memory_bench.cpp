// Peak memory of the real viewer process with one data set open: the built viewer started as a
// user starts it (its own program folder, HOME and session store, offscreen), a 512 x 512 x 512
// volume opened through the command link as a plug-in opens it, and the process's high-water
// mark (VmHWM) read once the viewer is idle again, nothing drawn. Two data sets: the volume
// alone, and the volume with its partner wavelength (the difference made at the open). The
// ratio is to the volume's own bytes. The first round lists the regions that grew by a MiB or
// more with the open, so that whatever the open makes resident shows where it lies.
//
// "start" mode: the viewer a user starts, as tools/run.sh starts it (tools/start-viewer.sh on an
// X screen of its own with a window manager, its default windows, the data set in place of the
// sample), dragged in its view for a few seconds, its VmHWM read once it is idle again; in each
// round beside the open through the link offscreen, and beside the same start of each further
// program named (another build's viewer).
//
// Usage: viewer_memory_bench [rounds, default 3] [edge, default 512] [xvfb]
//   xvfb runs the viewer on an X screen of its own (Xvfb with a window manager, as under a
//   desktop) instead of the offscreen platform.
//        viewer_memory_bench start [rounds, default 5] [edge, default 512] [other viewer ...]
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "controls/clipboard_text.h"
#include "platform/session_store.h"
#include "tools/sample_data.h"
#include "platform/files_testing.h"
#include "tools/testing/bench_timing.h"
#include "tools/testing/process_testing.h"
#include "tools/testing/viewer_start.h"
#include "tools/testing/virtual_screen.h"

namespace fs = std::filesystem;
using volmira::testing::ListGrowth;
using volmira::testing::ReadAll;
using volmira::testing::ResidentRegions;
using volmira::testing::StatusBytes;
using volmira::testing::WaitForMs;
using volmira::testing::WaitIdle;

namespace {

struct Peak {
  uint64_t started = 0, hwm = 0, rss = 0;
  bool ok = false;
};

Peak OpenInViewer(const fs::path& root, const std::string& volume, const std::vector<std::string>& platformEnv,
                  bool listRegions) {
  Peak peak;
  const fs::path run = root / "run";
  fs::remove_all(run);
  fs::create_directories(run / "program");
  fs::create_directories(run / "home");
  fs::create_directories(run / "session");
  fs::permissions(run / "session", fs::perms::owner_all, fs::perm_options::replace);
  fs::copy_file(fs::path(VOLMIRA_PROGRAM_DIR) / "volmira", run / "program" / "volmira");
  setenv("VOLMIRA_SESSION_DIR", (run / "session").c_str(), 1);
  platform::ResetSessionFolder();
  const std::vector<std::string> env = {
      "HOME=" + (run / "home").string(), "XDG_CONFIG_HOME=" + (run / "config").string(),
      "VOLMIRA_SESSION_DIR=" + (run / "session").string(), "LANG=C.UTF-8", "VOLMIRA_MESSAGE_BOX_ANSWER=1"};
  std::vector<std::string> all = env;
  all.insert(all.end(), platformEnv.begin(), platformEnv.end());
  const pid_t pid = volmira::testing::Spawn({(run / "program" / "volmira").string()}, all, run / "viewer.log");
  if (pid <= 0) return peak;
  const fs::path ini = run / "program" / "volmira.ini";
  const std::string command = "@volmira|99999999|load data," + volume;
  const int deadline = volmira::testing::kStateDeadlineMs;
  const char* failed = nullptr;  // the step the viewer did not come to
  if (!WaitForMs([&] { return ReadAll(ini).find("AbnormalEnd=1") != std::string::npos; }, deadline)) {
    failed = "did not start";
  } else if (!WaitIdle(pid, deadline)) {
    failed = "did not become idle after its start";
  } else {
    peak.started = StatusBytes(pid, "VmHWM:");
    const auto before = ResidentRegions(pid);
    volmira::SetClipboardText(command);
    if (!WaitForMs([&] { return volmira::GetClipboardText() != command; }, deadline))
      failed = "did not take the command";
    else if (!WaitIdle(pid, deadline))
      failed = "did not become idle after the open";
    peak.ok = failed == nullptr;
    peak.hwm = StatusBytes(pid, "VmHWM:");
    peak.rss = StatusBytes(pid, "VmRSS:");
    if (listRegions) ListGrowth(before, ResidentRegions(pid), uint64_t(1) << 20);
  }
  kill(pid, SIGTERM);
  volmira::testing::WaitForExit(pid, volmira::testing::kStateDeadlineMs / 1000);
  unsetenv("VOLMIRA_SESSION_DIR");
  platform::ResetSessionFolder();
  if (!peak.ok)
    std::fprintf(stderr, "the viewer did not open %s (it %s):\n%s\n", volume.c_str(), failed,
                 ReadAll(run / "viewer.log").c_str());
  fs::remove_all(run);
  return peak;
}

uint64_t MedianOf(std::vector<uint64_t> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

// The viewer a user starts, against the link's open offscreen, in alternate rounds; `programs`
// (this build's viewer first) each started the same way in every round.
int MeasureStarts(const fs::path& root, int rounds, uint32_t edge, const std::vector<fs::path>& programs) {
  volmira::testing::VirtualScreen screen;
  std::string error;
  if (!volmira::testing::PrepareStarts(screen, root, edge, &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  const fs::path pair = root / "pair", alone = root / "alone", recon = sample_data::AcquisitionReconFolder();
  const double volumeBytes = double(edge) * edge * edge * 2;
  std::printf("volume %ux%ux%u (%.0f MiB), %d rounds, the viewer started by tools/start-viewer.sh on Xvfb and "
              "dragged | load %s\n",
              edge, edge, edge, volumeBytes / 1048576.0, rounds, volmira::bench::LoadAverage().c_str());
  struct Case {
    const char* name;
    fs::path sample;
    double goal;
    std::vector<uint64_t> offscreen;
    std::vector<std::vector<uint64_t>> shown, started;
  } cases[2] = {{"one volume      ", alone, 1.3, {}, {}, {}}, {"with its partner", pair, 2.3, {}, {}, {}}};
  for (Case& c : cases) c.shown.resize(programs.size()), c.started.resize(programs.size());
  for (int round = 1; round <= rounds; ++round)
    for (Case& c : cases) {
      const Peak link = OpenInViewer(root, (c.sample / recon / "volume_797.raw").string(),
                                     {"QT_QPA_PLATFORM=offscreen"}, false);
      if (!link.ok) return 1;
      c.offscreen.push_back(link.hwm);
      std::printf("round %d, %s: offscreen, opened through the link: %.2fx", round, c.name, link.hwm / volumeBytes);
      for (size_t p = 0; p < programs.size(); ++p) {
        volmira::testing::StartedViewer viewer(screen, root / "viewer", c.sample,
                                               fs::path(VOLMIRA_SOURCE_DIR) / "tools",
                                               fs::path(VOLMIRA_TOOLS_DIR) / "make_sample_data");
        const volmira::testing::StartedRun run = viewer.Run(programs[p], uint64_t(volumeBytes), false);
        if (!run.ok) {
          std::fprintf(stderr, "\n%s: %s\n", programs[p].c_str(), run.error.c_str());
          return 1;
        }
        c.shown[p].push_back(run.shown);
        c.started[p].push_back(run.hwm);
        std::printf("; started, %s: %.2fx shown, %.2fx dragged", programs[p].c_str(), run.shown / volumeBytes,
                    run.hwm / volumeBytes);
        if (round == 1) {
          // Where each start holds its memory: the mappings of 2 MiB or more.
          std::printf("\n");
          ListGrowth({}, run.regions, uint64_t(2) << 20);
        }
      }
      std::printf(" | load %s\n", volmira::bench::LoadAverage().c_str());
    }
  std::printf("\nmedians of %d rounds, VmHWM against the volume's bytes | load %s\n", rounds,
              volmira::bench::LoadAverage().c_str());
  for (const Case& c : cases) {
    std::printf("  %s: offscreen through the link %.2fx\n", c.name, MedianOf(c.offscreen) / volumeBytes);
    for (size_t p = 0; p < programs.size(); ++p) {
      const double r = MedianOf(c.started[p]) / volumeBytes;
      std::printf("    started, %s: VmHWM %.1f MiB = %.2fx once shown; dragged %.1f MiB = %.2fx (goal <= %.1fx: %s)\n",
                  programs[p].c_str(), MedianOf(c.shown[p]) / 1048576.0, MedianOf(c.shown[p]) / volumeBytes,
                  MedianOf(c.started[p]) / 1048576.0, r, c.goal, r <= c.goal ? "met" : "NOT met");
    }
  }
  return 0;
}

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);  // each line as it is measured
  if (argc > 1 && std::string(argv[1]) == "start") {
    const platform::ScopedTempFolder folder("memory-bench");
    if (folder.path().empty()) return 1;
    // Deep inside the folder, so that the data browser's walk up from a data set stays in it.
    const fs::path root = fs::path(folder.path()) / "bench" / "run" / "here";
    fs::create_directories(root);
    std::vector<fs::path> programs = {fs::path(VOLMIRA_PROGRAM_DIR) / "volmira"};
    for (int i = 4; i < argc; ++i) programs.push_back(fs::absolute(argv[i]));
    return MeasureStarts(root, std::max(1, argc > 2 ? std::atoi(argv[2]) : 5),
                         uint32_t(std::clamp(argc > 3 ? std::atoi(argv[3]) : 512, 16, 2048)), programs);
  }
  const bool quick = volmira::bench::Quick();  // a quick run: one round on a 32^3 volume
  const int rounds = std::max(1, argc > 1 ? std::atoi(argv[1]) : quick ? 1 : 3);
  const uint32_t edge = uint32_t(std::clamp(argc > 2 ? std::atoi(argv[2]) : quick ? 32 : 512, 16, 2048));
  const bool onX = argc > 3 && std::string(argv[3]) == "xvfb";
  const platform::ScopedTempFolder folder("memory-bench");
  if (folder.path().empty()) return 1;
  const fs::path root = folder.path();
  volmira::testing::VirtualScreen screen;
  std::string screenError;
  if (onX && !screen.Start(root / "screen", &screenError)) {
    std::fprintf(stderr, "no X screen: %s\n", screenError.c_str());
    return 1;
  }
  const std::vector<std::string> platformEnv =
      onX ? screen.Environment() : std::vector<std::string>{"QT_QPA_PLATFORM=offscreen"};
  sample_data::Options options;
  options.width = options.height = options.depth = edge;
  options.writeKdz = false;
  options.writeAcquisition = false;
  std::string error;
  const fs::path pair = root / "pair", alone = root / "alone";
  if (!sample_data::WriteSampleData(pair.string(), options, &error)) {
    std::fprintf(stderr, "cannot write the data set: %s\n", error.c_str());
    return 1;
  }
  // The volume alone: the same file without its partner beside it.
  fs::create_directories(alone);
  for (const char* name : {"scan_797.raw", "scan_797.mhd"}) fs::create_hard_link(pair / name, alone / name);
  const double volumeBytes = double(edge) * edge * edge * 2;
  std::printf("volume %ux%ux%u (%.0f MiB), %d rounds, %s | load %s\n", edge, edge, edge, volumeBytes / 1048576.0,
              rounds, onX ? "on Xvfb" : "offscreen", volmira::bench::LoadAverage().c_str());

  struct Case {
    const char* name;
    fs::path volume;
    double goal;
    std::vector<uint64_t> started, hwm, rss;
  } cases[2] = {{"one volume      ", alone / "scan_797.raw", 1.3, {}, {}, {}},
                {"with its partner", pair / "scan_797.raw", 2.3, {}, {}, {}}};
  bool ok = true;
  for (int round = 0; round < rounds; ++round)
    for (Case& c : cases) {
      if (round == 0) std::printf("  %s, round 1:\n", c.name);
      const Peak p = OpenInViewer(root, c.volume.string(), platformEnv, round == 0);
      ok = ok && p.ok;
      c.started.push_back(p.started), c.hwm.push_back(p.hwm), c.rss.push_back(p.rss);
    }
  for (const Case& c : cases) {
    const double hwm = double(MedianOf(c.hwm));
    std::printf("%s: VmHWM %6.1f MiB = %.2fx the volume (goal <= %.1fx: %s); after the open VmRSS %6.1f MiB, "
                "before it VmHWM %5.1f MiB | load %s\n",
                c.name, hwm / 1048576.0, hwm / volumeBytes, c.goal, hwm / volumeBytes <= c.goal ? "met" : "NOT met",
                double(MedianOf(c.rss)) / 1048576.0, double(MedianOf(c.started)) / 1048576.0,
                volmira::bench::LoadAverage().c_str());
  }
  return ok ? 0 : 1;
}
