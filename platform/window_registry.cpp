#include "platform/window_registry.h"

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <set>
#include <sstream>

#include "platform/replace_file.h"
#include "platform/session_store.h"

namespace platform {
namespace {

// An entry file "w-<pid>-<key>" holds the process's start time (so that a reused process id
// does not revive a dead entry), the publishing time (the enumeration order) and the title.
struct Published {
  std::mutex mutex;
  std::set<uint64_t> keys;
};

Published& Mine() {
  static Published published;
  static bool registered = [] { return std::atexit([] { WithdrawAllTopLevelWindows(); }) == 0; }();
  (void)registered;
  return published;
}

std::string RegistryFolder() {
  const std::string& store = SessionFolder();
  if (store.empty()) return {};
  std::string folder = store + "/windows";
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return {};
  return folder;
}

std::string EntryName(int pid, uint64_t key) {
  char name[64];
  std::snprintf(name, sizeof name, "w-%d-%llx", pid, static_cast<unsigned long long>(key));
  return name;
}

// Field 22 of /proc/<pid>/stat (the start time), "" when the process is gone.
std::string ProcessStartTime(int pid) {
  std::optional<std::string> stat = ReadFileBytes("/proc/" + std::to_string(pid) + "/stat");
  if (!stat) return {};
  size_t pos = stat->rfind(')');
  if (pos == std::string::npos) return {};
  // After ")" come the fields from 3 (state) on, one space apart.
  std::istringstream fields(stat->substr(pos + 1));
  std::string field;
  for (int n = 3; n <= 22; ++n) {
    if (!(fields >> field)) return {};
    if (n == 3 && (field == "Z" || field == "X")) return {};  // ended, not yet reaped
  }
  return field;
}

bool ProcessAlive(int pid, const std::string& startTime) {
  if (pid <= 0 || (kill(pid, 0) != 0 && errno != EPERM)) return false;
  std::string now = ProcessStartTime(pid);
  return !now.empty() && now == startTime;
}

}  // namespace

void PublishTopLevelWindow(uint64_t windowKey, const std::string& title) {
  if (title.empty()) {
    WithdrawTopLevelWindow(windowKey);
    return;
  }
  std::string folder = RegistryFolder();
  if (folder.empty()) return;
  Published& mine = Mine();
  std::lock_guard<std::mutex> guard(mine.mutex);
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  char order[48];
  std::snprintf(order, sizeof order, "%lld.%09ld", static_cast<long long>(ts.tv_sec), ts.tv_nsec);
  int pid = getpid();
  std::string path = folder + "/" + EntryName(pid, windowKey);
  // A renamed window keeps its place in the order.
  std::string keep = order;
  if (std::optional<std::string> old = ReadFileBytes(path)) {
    size_t a = old->find('\n');
    size_t b = a == std::string::npos ? a : old->find('\n', a + 1);
    if (b != std::string::npos) keep = old->substr(a + 1, b - a - 1);
  }
  const std::string entry = ProcessStartTime(pid) + "\n" + keep + "\n" + title;
  // Not while another process lists the folder: a folder read meeting a rename may see the
  // entry twice or not at all, depending on the file system.
  SessionLock listing("windows", 200);
  if (ReplaceFileAtomically(path, entry)) mine.keys.insert(windowKey);
}

void WithdrawTopLevelWindow(uint64_t windowKey) {
  std::string folder = RegistryFolder();
  if (folder.empty()) return;
  Published& mine = Mine();
  std::lock_guard<std::mutex> guard(mine.mutex);
  unlink((folder + "/" + EntryName(getpid(), windowKey)).c_str());
  mine.keys.erase(windowKey);
}

void WithdrawAllTopLevelWindows() {
  std::string folder = RegistryFolder();
  Published& mine = Mine();
  std::lock_guard<std::mutex> guard(mine.mutex);
  if (!folder.empty())
    for (uint64_t key : mine.keys) unlink((folder + "/" + EntryName(getpid(), key)).c_str());
  mine.keys.clear();
}

std::vector<TopLevelWindow> EnumerateTopLevelWindows() {
  std::vector<TopLevelWindow> windows;
  std::string folder = RegistryFolder();
  if (folder.empty()) return windows;
  std::vector<std::pair<std::string, TopLevelWindow>> ordered;
  std::vector<std::string> names;
  {
    SessionLock listing("windows", 200);  // a rename waits (see PublishTopLevelWindow)
    DIR* dir = opendir(folder.c_str());
    if (!dir) return windows;
    while (dirent* entry = readdir(dir)) names.push_back(entry->d_name);
    closedir(dir);
  }
  for (const std::string& name : names) {
    int pid = 0;
    unsigned long long key = 0;
    int used = 0;
    // Only whole entry names: a writer's temporary beside an entry is not a second window.
    if (IsReplaceTemporary(name) ||
        std::sscanf(name.c_str(), "w-%d-%llx%n", &pid, &key, &used) != 2 ||
        size_t(used) != name.size())
      continue;
    std::string path = folder + "/" + name;
    std::optional<std::string> text = ReadFileBytes(path);
    if (!text) continue;
    size_t a = text->find('\n');
    size_t b = a == std::string::npos ? a : text->find('\n', a + 1);
    if (b == std::string::npos) continue;
    if (!ProcessAlive(pid, text->substr(0, a))) {
      unlink(path.c_str());  // left behind by a process that ended abnormally
      continue;
    }
    TopLevelWindow window{key, pid, text->substr(b + 1)};
    if (!window.title.empty()) ordered.emplace_back(text->substr(a + 1, b - a - 1), window);
  }
  // Publishing times have the same width until the year 2286, so text order is time order.
  std::stable_sort(ordered.begin(), ordered.end(), [](const auto& x, const auto& y) {
    return x.first != y.first ? x.first < y.first : x.second.windowKey < y.second.windowKey;
  });
  for (auto& entry : ordered) windows.push_back(std::move(entry.second));
  return windows;
}

std::optional<TopLevelWindow> FindTopLevelWindow(const std::string& title) {
  std::string wanted = title;
  bool prefix = false;
  while (!wanted.empty() && wanted.back() == '*') {
    wanted.pop_back();
    prefix = true;
  }
  std::optional<TopLevelWindow> found;
  for (TopLevelWindow& window : EnumerateTopLevelWindows()) {
    bool match = prefix ? window.title.compare(0, wanted.size(), wanted) == 0 &&
                              window.title.size() >= wanted.size()
                        : window.title == wanted;
    if (match) found = std::move(window);
  }
  return found;
}

}  // namespace platform
