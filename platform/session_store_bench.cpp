// The clipboard under load from real processes. Each of N processes opens the clipboard 200
// times, sets a record of its own and reads another's, and counts the openings made and given
// up and the longest wait for one. Half of them are this project's senders (the opening a
// command or record is sent with, kClipboardSendMs); the other half are other programs of the
// session that take the store's lock as any client may, without the project's turn-taking.
// The same mix is run again with the default opening of a reader that polls (100 ms, tried
// again at its next tick), and a single sender alone is the baseline printed beside.
//   session_store_bench [processes [folder]]   (default 16, the temporary folder; a session's
//                                              store usually lies on tmpfs: try /dev/shm)
// Exits 1 when a sender gave up an opening. VOLMIRA_BENCH_QUICK: 4 processes, 20 openings.
#include <fcntl.h>
#include <sys/file.h>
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
#include "platform/replace_file.h"
#include "platform/session_store.h"
#include "tools/testing/bench_timing.h"

namespace fs = std::filesystem;

namespace {

int Openings() { return volmira::bench::Quick() ? 20 : 200; }

struct Tally {
  long made = 0;
  long failed = 0;
  double worstMs = 0;
  double totalMs = 0;
  double heldMs = 0;  // time between opening and closing, summed
};

double MsSince(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count();
}

// One worker: waits for the start file, then opens the store Openings() times. `kind` is
// "sender" or "reader" (this project's openings with their deadline) or "other" (the lock
// taken directly, as another client of the store takes it).
int Work(const std::string& kind, int index, int count, const std::string& folder) {
  const std::string go = folder + "/go";
  while (!fs::exists(go)) std::this_thread::sleep_for(std::chrono::microseconds(200));
  const unsigned mine = platform::RegisterClipboardFormat("Bench" + std::to_string(index));
  const unsigned other =
      platform::RegisterClipboardFormat("Bench" + std::to_string((index + 1) % count));
  Tally t;
  const std::string payload(64, char('a' + index % 26));
  const std::string lockPath = platform::SessionFolder() + "/clipboard.lock";
  for (int i = 0; i < Openings(); ++i) {
    const auto start = std::chrono::steady_clock::now();
    if (kind == "other") {
      const int fd = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
      const bool held = fd >= 0 && flock(fd, LOCK_EX) == 0;
      const double waited = MsSince(start);
      t.worstMs = std::max(t.worstMs, waited);
      t.totalMs += waited;
      if (held) {
        ++t.made;
        platform::ReplaceFileAtomically(platform::SessionFolder() + "/clip-" + std::to_string(mine), payload);
        (void)platform::ReadFileBytes(platform::SessionFolder() + "/clip-" + std::to_string(other));
        t.heldMs += MsSince(start) - waited;
      } else {
        ++t.failed;
      }
      if (fd >= 0) close(fd);
      continue;
    }
    platform::Clipboard clipboard(kind == "sender" ? platform::kClipboardSendMs : 100);
    const double waited = MsSince(start);
    t.worstMs = std::max(t.worstMs, waited);
    t.totalMs += waited;
    if (!clipboard.IsOpen()) {
      ++t.failed;
      continue;
    }
    ++t.made;
    clipboard.SetData(mine, payload);
    (void)clipboard.GetData(other);
    t.heldMs += MsSince(start) - waited;
  }
  std::ofstream(folder + "/result-" + std::to_string(index)) << t.made << ' ' << t.failed << ' '
                                                             << t.worstMs << ' ' << t.totalMs
                                                             << ' ' << t.heldMs << '\n';
  return 0;
}

// `ours` processes of `kind` and `others` other clients at once; the tally of ours.
Tally Run(const std::string& self, const std::string& kind, int ours, int others, const std::string& folder) {
  fs::remove_all(folder);
  fs::create_directories(folder);
  setenv("VOLMIRA_SESSION_DIR", (folder + "/store").c_str(), 1);
  platform::ResetSessionFolder();
  const int count = ours + others;
  std::vector<int> pids;
  for (int i = 0; i < count; ++i)
    if (auto pid = platform::StartProcess({self, "worker", i < ours ? kind : "other", std::to_string(i),
                                           std::to_string(count), folder}))
      pids.push_back(*pid);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // all started and waiting
  std::ofstream(folder + "/go") << "go";
  for (int pid : pids) platform::WaitProcess(pid);
  Tally sum;
  for (int i = 0; i < ours; ++i) {
    Tally t;
    std::ifstream in(folder + "/result-" + std::to_string(i));
    if (!(in >> t.made >> t.failed >> t.worstMs >> t.totalMs >> t.heldMs)) {
      sum.failed += Openings();  // a worker that reported nothing counts as failing throughout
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

double MeanWait(const Tally& t) { return t.totalMs / double(std::max(1L, t.made + t.failed)); }

void Print(const char* label, int ours, int others, const Tally& t) {
  std::printf("%-28s %2d + %2d others: openings made %6ld  given up %5ld  worst wait %8.2f ms  "
              "mean wait %7.3f ms  mean hold %6.3f ms\n",
              label, ours, others, t.made, t.failed, t.worstMs, MeanWait(t),
              t.made ? t.heldMs / double(t.made) : 0.0);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 6 && std::string(argv[1]) == "worker")
    return Work(argv[2], std::atoi(argv[3]), std::atoi(argv[4]), argv[5]);
  const int processes = std::max(2, argc > 1 ? std::atoi(argv[1]) : volmira::bench::Quick() ? 4 : 16);
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  const platform::ScopedTempFolder own("bench-store", argc > 2 ? argv[2] : "");
  if (own.path().empty()) return 1;
  const std::string folder = own.path() + "/run";
  const int ours = processes / 2, others = processes - ours;
  const Tally alone = Run(self, "sender", 1, 0, folder);
  const Tally senders = Run(self, "sender", ours, others, folder);
  const Tally readers = Run(self, "reader", ours, others, folder);
  std::printf("%d openings a process, load %s\n", Openings(), volmira::bench::LoadAverage().c_str());
  Print("baseline: one sender", 1, 0, alone);
  const std::string sent = "senders (" + std::to_string(platform::kClipboardSendMs) + " ms deadline)";
  Print(sent.c_str(), ours, others, senders);
  Print("readers (100 ms, polled)", ours, others, readers);
  std::printf("mean wait of a sender under load / alone: %.1f\n", MeanWait(senders) / std::max(1e-6, MeanWait(alone)));
  return senders.failed == 0 && alone.failed == 0 ? 0 : 1;
}
