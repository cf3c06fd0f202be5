#include "platform/clipboard.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/futex.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <mutex>
#include <vector>

#include "platform/replace_file.h"
#include "platform/session_store.h"

namespace platform {
namespace {

constexpr unsigned kFirstRegistered = 0xC000;
const char kDataPrefix[] = "clip-";

// One opening a process at a time, as a thread of Win32 holds the clipboard. Not a mutex:
// an opening may be closed on another thread than the one that opened it.
std::mutex openMutex;
std::condition_variable openReleased;
bool openHeld = false;

bool AcquireOpening(std::chrono::steady_clock::time_point deadline) {
  std::unique_lock<std::mutex> lock(openMutex);
  if (!openReleased.wait_until(lock, deadline, [] { return !openHeld; })) return false;
  openHeld = true;
  return true;
}

void ReleaseOpening() {
  {
    std::lock_guard<std::mutex> lock(openMutex);
    openHeld = false;
  }
  openReleased.notify_one();
}

std::mutex formatMutex;
std::map<std::pair<std::string, std::string>, unsigned> formatCache;  // (store, name)

std::string DataPath(unsigned format) {
  return SessionFolder() + "/" + kDataPrefix + std::to_string(format);
}
std::string LockPath() { return SessionFolder() + "/clipboard.lock"; }

// The first page of clipboard.lock, shared by every process of the session. The flock on the
// file is what excludes (the kernel drops it when a holder dies); these counts only make the
// openings take turns: a process that lets go while others wait lets one of them in before it
// asks again, instead of overtaking them at once. A count left high by a process killed while
// waiting costs the next releasers a short pause, nothing more.
struct Turns {
  std::atomic<uint32_t> waiting;   // processes queued for the lock
  std::atomic<uint32_t> taken;     // openings so far
  std::atomic<uint32_t> sequence;  // the clipboard's change counter
};
static_assert(std::atomic<uint32_t>::is_always_lock_free);
constexpr size_t kTurnsSize = 4096;

Turns* MapTurns(int fd) {
  struct stat st {};
  if (fstat(fd, &st) != 0) return nullptr;
  if (st.st_size < off_t(kTurnsSize) && ftruncate(fd, kTurnsSize) != 0) return nullptr;
  void* page = mmap(nullptr, kTurnsSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  return page == MAP_FAILED ? nullptr : static_cast<Turns*>(page);
}

void UnmapTurns(void* turns) {
  if (turns) munmap(turns, kTurnsSize);
}

// Waits while *word still holds `value`, at most `ms` milliseconds.
void WaitWhile(std::atomic<uint32_t>& word, uint32_t value, long ms) {
  timespec wait{ms / 1000, (ms % 1000) * 1000000};
  syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAIT, value, &wait, nullptr, 0);
}

void WakeAll(std::atomic<uint32_t>& word) {
  syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAKE, INT_MAX, nullptr, nullptr, 0);
}

// This process's last letting go: the openings count then, and whether others were waiting.
std::atomic<uint32_t> takenAtRelease{0};
std::atomic<bool> othersWaitedAtRelease{false};

}  // namespace

unsigned RegisterClipboardFormat(const std::string& name) {
  if (name.empty() || name.find('\n') != std::string::npos) return 0;
  std::lock_guard<std::mutex> guard(formatMutex);
  if (SessionFolder().empty()) return 0;
  const auto cacheKey = std::make_pair(SessionFolder(), name);
  if (auto it = formatCache.find(cacheKey); it != formatCache.end()) return it->second;
  SessionLock lock("formats", kClipboardSendMs);
  if (!lock.Held()) return 0;
  std::string path = SessionFolder() + "/formats";
  std::string names = ReadFileBytes(path).value_or("");
  unsigned index = 0;
  size_t start = 0;
  while (start < names.size()) {
    size_t end = names.find('\n', start);
    if (end == std::string::npos) end = names.size();
    if (names.compare(start, end - start, name) == 0) {
      formatCache[cacheKey] = kFirstRegistered + index;
      return kFirstRegistered + index;
    }
    ++index;
    start = end + 1;
  }
  if (!ReplaceFileAtomically(path, names + name + "\n")) return 0;
  formatCache[cacheKey] = kFirstRegistered + index;
  return kFirstRegistered + index;
}

bool IsClipboardFormatAvailable(unsigned format) {
  if (SessionFolder().empty()) return false;
  return access(DataPath(format).c_str(), F_OK) == 0;
}

uint32_t GetClipboardSequenceNumber() {
  if (SessionFolder().empty()) return 0;
  int fd = open(LockPath().c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return 0;
  Turns* turns = MapTurns(fd);
  close(fd);
  const uint32_t sequence = turns ? turns->sequence.load() : 0;
  UnmapTurns(turns);
  return sequence;
}

Clipboard::Clipboard(int retryMs) {
  if (SessionFolder().empty()) return;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(retryMs);
  if (!AcquireOpening(deadline)) return;
  const int fd = open(LockPath().c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  Turns* turns = fd >= 0 ? MapTurns(fd) : nullptr;
  if (turns && othersWaitedAtRelease.load() && turns->taken.load() == takenAtRelease.load()) {
    // Others queued when this process let go: one of them goes first (briefly waited for).
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    WaitWhile(turns->taken, takenAtRelease.load(), std::clamp<long>(long(left.count()), 0, 2));
  }
  if (turns) turns->waiting.fetch_add(1);
  const bool held = fd >= 0 && LockFileUntil(fd, deadline);
  if (turns) turns->waiting.fetch_sub(1);
  if (held) {
    lockFd_ = fd;
    turns_ = turns;
    open_ = true;
    if (turns) {
      turns->taken.fetch_add(1);
      WakeAll(turns->taken);
    }
    return;
  }
  UnmapTurns(turns);
  if (fd >= 0) close(fd);
  ReleaseOpening();
}

Clipboard::~Clipboard() {
  if (!open_) return;
  if (auto* turns = static_cast<Turns*>(turns_)) {
    takenAtRelease = turns->taken.load();
    othersWaitedAtRelease = turns->waiting.load() > 0;
  }
  close(lockFd_);
  UnmapTurns(turns_);
  ReleaseOpening();
}

void Clipboard::Bump() {
  if (auto* turns = static_cast<Turns*>(turns_)) turns->sequence.fetch_add(1);
}

bool Clipboard::Empty() {
  if (!open_) return false;
  DIR* dir = opendir(SessionFolder().c_str());
  if (!dir) return false;
  std::vector<std::string> victims;
  while (dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (name.rfind(kDataPrefix, 0) == 0 && !IsReplaceTemporary(name))
      victims.push_back(name);
  }
  closedir(dir);
  bool ok = true;
  for (const std::string& name : victims)
    if (unlink((SessionFolder() + "/" + name).c_str()) != 0 && errno != ENOENT) ok = false;
  Bump();
  return ok;
}

std::optional<std::string> Clipboard::GetData(unsigned format) const {
  if (!open_) return std::nullopt;
  return ReadFileBytes(DataPath(format));
}

bool Clipboard::SetData(unsigned format, const std::string& bytes) {
  if (!open_ || format == 0) return false;
  if (!ReplaceFileAtomically(DataPath(format), bytes)) return false;
  Bump();
  return true;
}

bool Clipboard::RemoveDataIf(unsigned format, const std::string& expected) {
  if (!open_) return false;
  std::optional<std::string> current = ReadFileBytes(DataPath(format));
  if (!current || *current != expected) return false;
  if (unlink(DataPath(format).c_str()) != 0) return false;
  Bump();
  return true;
}

}  // namespace platform
