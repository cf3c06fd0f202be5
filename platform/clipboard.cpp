#include "platform/clipboard.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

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
std::string SequencePath() { return SessionFolder() + "/clip-sequence"; }

}  // namespace

unsigned RegisterClipboardFormat(const std::string& name) {
  if (name.empty() || name.find('\n') != std::string::npos) return 0;
  std::lock_guard<std::mutex> guard(formatMutex);
  if (SessionFolder().empty()) return 0;
  const auto cacheKey = std::make_pair(SessionFolder(), name);
  if (auto it = formatCache.find(cacheKey); it != formatCache.end()) return it->second;
  SessionLock lock("formats", 2000);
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
  std::string text = ReadFileBytes(SequencePath()).value_or("0");
  return static_cast<uint32_t>(std::strtoul(text.c_str(), nullptr, 10));
}

Clipboard::Clipboard(int retryMs) {
  if (SessionFolder().empty()) return;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(retryMs);
  if (!AcquireOpening(deadline)) return;
  int fd = open((SessionFolder() + "/clipboard.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC,
                0600);
  while (fd >= 0) {
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
      lockFd_ = fd;
      open_ = true;
      return;
    }
    if ((errno != EWOULDBLOCK && errno != EINTR) || std::chrono::steady_clock::now() >= deadline)
      break;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (fd >= 0) close(fd);
  ReleaseOpening();
}

Clipboard::~Clipboard() {
  if (!open_) return;
  close(lockFd_);
  ReleaseOpening();
}

void Clipboard::Bump() {
  uint32_t next = GetClipboardSequenceNumber() + 1;
  ReplaceFileAtomically(SequencePath(), std::to_string(next));
}

bool Clipboard::Empty() {
  if (!open_) return false;
  DIR* dir = opendir(SessionFolder().c_str());
  if (!dir) return false;
  std::vector<std::string> victims;
  while (dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (name.rfind(kDataPrefix, 0) == 0 && name != "clip-sequence" &&
        name.find(".tmp.") == std::string::npos)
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
