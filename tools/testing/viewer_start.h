// For benchmarks of the viewer a user starts: a built viewer laid out as tools/run.sh's build
// (program/volmira, tools/make_sample_data) in a folder of the benchmark's own, with a data set
// in place of the sample, started through tools/start-viewer.sh on a virtual screen with its
// default windows (a fresh settings file each start), then dragged in its view as a hand drags.
//
// The folder lies deep inside the benchmark's own, so that the data browser's walk up from the
// data set stays there. The benchmark needs the viewer and the sample tool built.
#pragma once

#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tools/sample_data.h"
#include "tools/testing/process_testing.h"
#include "tools/testing/virtual_screen.h"

namespace volmira::testing {

// A field of /proc/<pid>/status in bytes ("VmHWM:   1234 kB").
inline uint64_t StatusBytes(pid_t pid, const std::string& key) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind(key, 0) == 0) return std::strtoull(line.c_str() + key.size(), nullptr, 10) * 1024;
  return 0;
}

// The process's user and system time in clock ticks.
inline uint64_t CpuTicks(pid_t pid) {
  const std::string stat = ReadAll("/proc/" + std::to_string(pid) + "/stat");
  const size_t close = stat.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream in(stat.substr(close + 2));
  std::string field;
  uint64_t utime = 0, stime = 0;
  for (int i = 3; i <= 15 && in >> field; ++i) {
    if (i == 14) utime = std::strtoull(field.c_str(), nullptr, 10);
    if (i == 15) stime = std::strtoull(field.c_str(), nullptr, 10);
  }
  return utime + stime;
}

// Waits until the process has used under 10 % of a core for a whole second (its timer ticks
// only); false after `ms`. The sanitized viewer's ticks take 1 to 2 % of a quiet core, and
// twice that on a core that a busy machine shares out: a tighter bound is never met there.
inline bool WaitIdle(pid_t pid, int ms) {
  const long hz = sysconf(_SC_CLK_TCK);
  uint64_t last = CpuTicks(pid);
  for (int waited = 0; waited < ms; waited += 1000) {
    usleep(1000 * 1000);
    const uint64_t now = CpuTicks(pid);
    if ((now - last) * 100 <= uint64_t(10 * hz)) return true;
    last = now;
  }
  return false;
}

// The resident bytes of every mapping of /proc/<pid>/smaps, by its start and header line.
inline std::map<std::string, uint64_t> ResidentRegions(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/smaps");
  std::map<std::string, uint64_t> regions;
  std::string header;
  for (std::string line; std::getline(in, line);) {
    // A region keeps its start as it grows (the heap, a merged mapping): its key.
    if (!line.empty() && std::isxdigit(static_cast<unsigned char>(line[0])) && line.find(':') > line.find('-'))
      header = line.substr(0, line.find('-')) + line.substr(line.find(' '));
    else if (line.rfind("Rss:", 0) == 0)
      regions[header] = std::strtoull(line.c_str() + 4, nullptr, 10) * 1024;
  }
  return regions;
}

// The mappings that grew by `minimum` bytes or more from `before` to `after`, largest first.
inline void ListGrowth(const std::map<std::string, uint64_t>& before, const std::map<std::string, uint64_t>& after,
                       uint64_t minimum) {
  std::vector<std::pair<uint64_t, std::string>> grown;
  for (const auto& [header, rss] : after) {
    const auto was = before.find(header);
    const uint64_t old = was == before.end() ? 0 : was->second;
    if (rss >= old + minimum) grown.emplace_back(rss - old, header);
  }
  std::sort(grown.rbegin(), grown.rend());
  for (const auto& [bytes, header] : grown) std::printf("    +%6.1f MiB  %s\n", bytes / 1048576.0, header.c_str());
}

// The path of a drag, as offsets from where it starts: a figure of eight 240 pixels wide and
// 120 high, twice round in 600 moves, so that the views turn well away from the first one.
inline std::vector<std::pair<int, int>> DragPath() {
  std::vector<std::pair<int, int>> path;
  for (int i = 1; i <= 600; ++i) {
    const double t = 6.283185307179586 * i / 300;
    path.emplace_back(int(std::lround(120 * std::sin(t))), int(std::lround(60 * std::sin(2 * t))));
  }
  return path;
}

// Where a drag in the main window's view starts, in its client area of `width` x `height`:
// low on the view's left, where the windows open at start leave it bare.
inline std::pair<int, int> DragStart(int /*width*/, int height) { return {140, height - 80}; }

// The screen the starts show on, and the sample set of `edge`^3 they start on, written into
// `root`: both wavelengths as the acquisition system lays them out (that tree and nothing
// beside it) in root/pair, the 797 nm volume alone in a tree of its own in root/alone. False
// with the reason in *error.
inline bool PrepareStarts(VirtualScreen& screen, const std::filesystem::path& root, uint32_t edge,
                          std::string* error) {
  namespace fs = std::filesystem;
  const std::string missing = VirtualScreen::Missing();
  if (!missing.empty()) {
    *error = "missing: " + missing + " (tools/install-deps.sh installs them)";
    return false;
  }
  if (!screen.Start(root / "screen", error)) {
    *error = "no X screen: " + *error;
    return false;
  }
  sample_data::Options options;
  options.width = options.height = options.depth = edge;
  options.writeKdz = false;
  const fs::path pair = root / "pair", alone = root / "alone";
  if (!sample_data::WriteSampleData(pair.string(), options, error)) {
    *error = "cannot write the data set: " + *error;
    return false;
  }
  for (const auto& e : fs::directory_iterator(pair))
    if (e.is_regular_file()) fs::remove(e.path());
  const fs::path recon = sample_data::AcquisitionReconFolder();
  fs::create_directories(alone / recon);
  for (const char* name : {"volume_797.raw", "volume_797.mhd", "profile.json"})
    if (fs::exists(pair / recon / name)) fs::create_hard_link(pair / recon / name, alone / recon / name);
  return true;
}

struct StartedRun {
  bool ok = false;
  std::string error;
  uint64_t shown = 0;                // VmHWM once the data set is shown, before the drag
  uint64_t hwm = 0, rss = 0;         // VmHWM and VmRSS after the drag
  std::map<std::string, uint64_t> regions;  // the resident bytes of its mappings then
  std::vector<double> frameSeconds;  // when each frame of the drag was flushed to the screen
};

class StartedViewer {
 public:
  // `sample`: the data set's folder tree as tools/start-viewer.sh finds it (a volume_797.raw
  // somewhere below), linked into each start's sample folder; `scripts`: the source tree's
  // tools folder; `sampleTool`: the built make_sample_data.
  StartedViewer(const VirtualScreen& screen, std::filesystem::path folder, std::filesystem::path sample,
                std::filesystem::path scripts, std::filesystem::path sampleTool)
      : screen_(screen), folder_(std::move(folder)), sample_(std::move(sample)), scripts_(std::move(scripts)),
        sampleTool_(std::move(sampleTool)) {}

  // Starts `program`, waits until it holds `loadedBytes` (its data set read) and is idle, drags
  // in its view along DragPath, a move every 5 ms, waits until it is idle again and ends it.
  // With `timeFrames` the frames are timed through Qt's own painting log (a line for each
  // flush to the screen). `settings` are lines of the settings file the start finds (as the
  // preferences' panel writes them), "" for none.
  StartedRun Run(const std::filesystem::path& program, uint64_t loadedBytes, bool timeFrames,
                 const std::string& settings = "") {
    namespace fs = std::filesystem;
    StartedRun run;
    const fs::path build = folder_ / "user" / "start" / "build";
    fs::remove_all(folder_ / "user");
    fs::create_directories(build / "program");
    fs::create_directories(build / "tools");
    fs::create_directories(folder_ / "user" / "home");
    fs::create_directories(folder_ / "user" / "session");
    fs::permissions(folder_ / "user" / "session", fs::perms::owner_all, fs::perm_options::replace);
    fs::copy_file(program, build / "program" / "volmira");
    fs::copy_file(sampleTool_, build / "tools" / "make_sample_data");
    if (!settings.empty()) std::ofstream(build / "program" / "volmira.ini", std::ios::binary) << settings;
    // The data set in place of the sample, linked: the start reads it as its own.
    for (const auto& e : fs::recursive_directory_iterator(sample_)) {
      const fs::path to = build / "program" / "sample" / fs::relative(e.path(), sample_);
      if (e.is_directory()) fs::create_directories(to);
      else fs::create_hard_link(e.path(), to);
    }
    std::vector<std::string> env = {"HOME=" + (folder_ / "user" / "home").string(),
                                    "XDG_CONFIG_HOME=" + (folder_ / "user" / "config").string(),
                                    "XDG_RUNTIME_DIR=" + (folder_ / "user" / "home").string(),
                                    "VOLMIRA_SESSION_DIR=" + (folder_ / "user" / "session").string(),
                                    "LANG=C.UTF-8"};
    for (const std::string& e : screen_.Environment()) env.push_back(e);
    if (timeFrames) {
      env.push_back("QT_LOGGING_RULES=qt.widgets.painting.info=true");
      env.push_back("QT_MESSAGE_PATTERN=%{time process} %{message}");
    }
    const fs::path log = folder_ / "user" / "viewer.log";
    // start-viewer.sh ends in exec: the process it starts is the viewer.
    const pid_t pid = Spawn({"/bin/bash", (scripts_ / "start-viewer.sh").string(), build.string()}, env, log);
    if (pid <= 0) {
      run.error = "cannot start tools/start-viewer.sh";
      return run;
    }
    std::optional<ScreenArea> main;
    WaitForMs([&] { return (main = screen_.FindClientArea("volmira", pid)).has_value(); }, 120000);
    if (!main) {
      run.error = "the viewer showed no window:\n" + ReadAll(log);
    } else if (!WaitForMs([&] { return StatusBytes(pid, "VmRSS:") >= loadedBytes; }, 180000) ||
               !WaitIdle(pid, 180000)) {
      run.error = "the viewer did not open its data set and become idle:\n" + ReadAll(log);
    } else {
      run.shown = StatusBytes(pid, "VmHWM:");
      const auto [x, y] = DragStart(main->width, main->height);
      const bool dragged = screen_.DragThrough(main->x + x, main->y + y, DragPath(), 5) && WaitIdle(pid, kStateDeadlineMs);
      run.hwm = StatusBytes(pid, "VmHWM:");
      run.rss = StatusBytes(pid, "VmRSS:");
      run.regions = ResidentRegions(pid);
      run.ok = dragged && run.hwm > 0;
      if (!dragged) run.error = "the drag did not end";
    }
    EndAndWait(pid, 60);
    if (timeFrames && run.ok) {
      run.frameSeconds = DragFrames(ReadAll(log));
      if (run.frameSeconds.size() < 10) {
        run.ok = false;
        run.error = "the drag showed too few frames (" + std::to_string(run.frameSeconds.size()) + ")";
      }
    }
    fs::remove_all(folder_ / "user");
    return run;
  }

 private:
  // The times of the main window's flushes in the longest run of them less than half a
  // second apart: the frames of the drag.
  static std::vector<double> DragFrames(const std::string& log) {
    std::vector<std::pair<double, std::string>> flushes;  // time, window
    std::map<std::string, int> count;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);) {
      const size_t at = line.find(" Flushing QRegion(");
      const size_t of = line.rfind(" of ");
      if (at == std::string::npos || of == std::string::npos) continue;
      const std::string window = line.substr(of + 4);
      flushes.emplace_back(std::atof(line.c_str()), window);
      ++count[window];
    }
    std::string mainWindow;
    int most = 0;
    for (const auto& [window, n] : count)
      if (n > most) most = n, mainWindow = window;
    std::vector<double> best, current;
    for (const auto& [t, window] : flushes) {
      if (window != mainWindow) continue;
      if (!current.empty() && t - current.back() > 0.5) current.clear();
      current.push_back(t);
      if (current.size() > best.size()) best = current;
    }
    return best;
  }

  const VirtualScreen& screen_;
  std::filesystem::path folder_, sample_, scripts_, sampleTool_;
};

}  // namespace volmira::testing
