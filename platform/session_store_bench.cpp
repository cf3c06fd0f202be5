// The clipboard under load from real processes: N copies of this program each open the
// clipboard 200 times with the callers' default retry (100 ms), set a record of their own and
// read another's, and count the openings made and failed and the longest wait for one.
// A single process doing the same is the baseline printed beside.
//   session_store_bench [processes [folder]]   (default 16, the temporary folder; a session's
//                                              store usually lies on tmpfs: try /dev/shm)
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/clipboard.h"
#include "platform/files_testing.h"
#include "platform/process.h"
#include "platform/session_store.h"

namespace fs = std::filesystem;

namespace {

constexpr int kOpenings = 200;

struct Tally {
  long made = 0;
  long failed = 0;
  double worstMs = 0;
  double totalMs = 0;
  double heldMs = 0;  // time between opening and closing, summed
};

// One worker: waits for the start file, then hammers the store.
int Work(int index, int count, const std::string& folder) {
  const std::string go = folder + "/go";
  while (!fs::exists(go)) std::this_thread::sleep_for(std::chrono::microseconds(200));
  const unsigned mine = platform::RegisterClipboardFormat("Bench" + std::to_string(index));
  const unsigned other =
      platform::RegisterClipboardFormat("Bench" + std::to_string((index + 1) % count));
  Tally t;
  const std::string payload(64, char('a' + index % 26));
  for (int i = 0; i < kOpenings; ++i) {
    const auto start = std::chrono::steady_clock::now();
    platform::Clipboard clipboard;
    const double waited =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    t.worstMs = std::max(t.worstMs, waited);
    t.totalMs += waited;
    if (!clipboard.IsOpen()) {
      ++t.failed;
      continue;
    }
    ++t.made;
    clipboard.SetData(mine, payload);
    (void)clipboard.GetData(other);
    t.heldMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() -
                                                          start).count() - waited;
  }
  std::ofstream(folder + "/result-" + std::to_string(index)) << t.made << ' ' << t.failed << ' '
                                                             << t.worstMs << ' ' << t.totalMs
                                                             << ' ' << t.heldMs << '\n';
  return 0;
}

Tally Run(const std::string& self, int processes, const std::string& folder) {
  fs::remove_all(folder);
  fs::create_directories(folder);
  setenv("VOLMIRA_SESSION_DIR", (folder + "/store").c_str(), 1);
  std::vector<int> pids;
  for (int i = 0; i < processes; ++i)
    if (auto pid = platform::StartProcess(
            {self, "worker", std::to_string(i), std::to_string(processes), folder}))
      pids.push_back(*pid);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // all started and waiting
  std::ofstream(folder + "/go") << "go";
  for (int pid : pids) platform::WaitProcess(pid);
  Tally sum;
  for (int i = 0; i < processes; ++i) {
    Tally t;
    std::ifstream in(folder + "/result-" + std::to_string(i));
    if (!(in >> t.made >> t.failed >> t.worstMs >> t.totalMs >> t.heldMs)) {
      sum.failed += kOpenings;  // a worker that reported nothing counts as failing throughout
      continue;
    }
    sum.made += t.made;
    sum.failed += t.failed;
    sum.worstMs = std::max(sum.worstMs, t.worstMs);
    sum.totalMs += t.totalMs;
    sum.heldMs += t.heldMs;
  }
  fs::remove_all(folder);
  return sum;
}

void Print(const char* label, int processes, const Tally& t) {
  const long all = t.made + t.failed;
  std::printf("%-10s %3d processes: openings made %6ld  failed %6ld  worst wait %8.2f ms  "
              "mean wait %7.3f ms  mean hold %6.3f ms\n",
              label, processes, t.made, t.failed, t.worstMs, all ? t.totalMs / double(all) : 0.0,
              t.made ? t.heldMs / double(t.made) : 0.0);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::string(argv[1]) == "worker")
    return Work(std::atoi(argv[2]), std::atoi(argv[3]), argv[4]);
  const int processes = argc > 1 ? std::max(1, std::atoi(argv[1])) : 16;
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  const fs::path base = argc > 2 ? fs::path(argv[2]) : fs::temp_directory_path();
  const platform::ScopedTempFolder own("bench-store", base.string());
  if (own.path().empty()) return 1;
  const std::string folder = own.path() + "/run";
  const Tally alone = Run(self, 1, folder);
  const Tally loaded = Run(self, processes, folder);
  Print("baseline", 1, alone);
  Print("loaded", processes, loaded);
  if (alone.made > 0 && loaded.made > 0)
    std::printf("mean wait loaded / baseline: %.1f\n",
                (loaded.totalMs / double(loaded.made + loaded.failed)) /
                    std::max(1e-6, alone.totalMs / double(alone.made + alone.failed)));
  return loaded.failed == 0 ? 0 : 1;
}
