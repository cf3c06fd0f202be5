// Peak memory of the real viewer process with one data set open: the built viewer started as a
// user starts it (its own program folder, HOME and session store, offscreen), a 512 x 512 x 512
// volume opened through the command link as a plug-in opens it, and the process's high-water
// mark (VmHWM) read once the viewer is idle again, nothing drawn. Two data sets: the volume
// alone, and the volume with its partner wavelength (the difference made at the open). The
// ratio is to the volume's own bytes. The first round lists the regions that grew by a MiB or
// more with the open, so that whatever the open makes resident shows where it lies.
//
// Usage: viewer_memory_bench [rounds, default 3] [edge, default 512] [xvfb]
//   xvfb runs the viewer on an X screen of its own (Xvfb with a window manager, as under a
//   desktop) instead of the offscreen platform.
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
#include "tools/testing/virtual_screen.h"

namespace fs = std::filesystem;
using volmira::testing::ReadAll;
using volmira::testing::WaitForMs;

namespace {

// A field of /proc/<pid>/status in bytes ("VmHWM:   1234 kB").
uint64_t StatusBytes(pid_t pid, const std::string& key) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind(key, 0) == 0) return std::strtoull(line.c_str() + key.size(), nullptr, 10) * 1024;
  return 0;
}

// The process's user and system time in clock ticks.
uint64_t CpuTicks(pid_t pid) {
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

// Waits until the process has used under 3 % of a core for a whole second (its timer ticks
// only); false after `ms`.
bool WaitIdle(pid_t pid, int ms) {
  const long hz = sysconf(_SC_CLK_TCK);
  uint64_t last = CpuTicks(pid);
  for (int waited = 0; waited < ms; waited += 1000) {
    usleep(1000 * 1000);
    const uint64_t now = CpuTicks(pid);
    if ((now - last) * 100 <= uint64_t(3 * hz)) return true;
    last = now;
  }
  return false;
}

// The resident bytes of every mapping of /proc/<pid>/smaps, by its header line.
std::map<std::string, uint64_t> ResidentRegions(pid_t pid) {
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
void ListGrowth(const std::map<std::string, uint64_t>& before, const std::map<std::string, uint64_t>& after,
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
  if (WaitForMs([&] { return ReadAll(ini).find("AbnormalEnd=1") != std::string::npos; }, 60000) &&
      WaitIdle(pid, 30000)) {
    peak.started = StatusBytes(pid, "VmHWM:");
    const auto before = ResidentRegions(pid);
    volmira::SetClipboardText(command);
    peak.ok = WaitForMs([&] { return volmira::GetClipboardText() != command; }, 60000) && WaitIdle(pid, 120000);
    peak.hwm = StatusBytes(pid, "VmHWM:");
    peak.rss = StatusBytes(pid, "VmRSS:");
    if (listRegions) ListGrowth(before, ResidentRegions(pid), uint64_t(1) << 20);
  }
  kill(pid, SIGTERM);
  volmira::testing::WaitForExit(pid, 60);
  unsetenv("VOLMIRA_SESSION_DIR");
  platform::ResetSessionFolder();
  if (!peak.ok) std::fprintf(stderr, "the viewer did not open %s:\n%s\n", volume.c_str(), ReadAll(run / "viewer.log").c_str());
  fs::remove_all(run);
  return peak;
}

uint64_t MedianOf(std::vector<uint64_t> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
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
