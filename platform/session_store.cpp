#include "platform/session_store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "platform/replace_file.h"

namespace platform {
namespace {

std::mutex folderMutex;
std::optional<std::string> cachedFolder;

// A folder we created or found, owned by us, no access for others.
bool EnsurePrivateFolder(const std::string& path) {
  if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
    // A folder named from outside may lack its parents; they are made private too.
    size_t slash = path.find_last_of('/');
    if (errno != ENOENT || slash == std::string::npos || slash == 0 ||
        !EnsurePrivateFolder(path.substr(0, slash)) ||
        (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST))
      return false;
  }
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid())
    return false;
  if ((st.st_mode & 077) != 0 && chmod(path.c_str(), 0700) != 0) return false;
  return true;
}

std::string ChooseFolder() {
  if (const char* dir = std::getenv("VOLMIRA_SESSION_DIR"); dir && *dir) return dir;
  if (const char* run = std::getenv("XDG_RUNTIME_DIR"); run && *run)
    return std::string(run) + "/volmira";
  const char* tmp = std::getenv("TMPDIR");
  std::string base = (tmp && *tmp) ? tmp : "/tmp";
  return base + "/volmira-" + std::to_string(getuid());
}

}  // namespace

const std::string& SessionFolder() {
  std::lock_guard<std::mutex> guard(folderMutex);
  if (!cachedFolder) {
    std::string folder = ChooseFolder();
    cachedFolder = EnsurePrivateFolder(folder) ? folder : std::string();
  }
  return *cachedFolder;
}

void ResetSessionFolder() {
  std::lock_guard<std::mutex> guard(folderMutex);
  cachedFolder.reset();
}

SessionLock::SessionLock(const std::string& name, int timeoutMs) {
  const std::string& folder = SessionFolder();
  if (folder.empty()) return;
  int fd = open((folder + "/" + name + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
      fd_ = fd;
      return;
    }
    if (errno != EWOULDBLOCK && errno != EINTR) break;
    if (std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  close(fd);
}

SessionLock::~SessionLock() {
  if (fd_ >= 0) close(fd_);  // closing releases the flock
}

bool ReplaceFileAtomically(const std::string& path, const std::string& bytes, int mode) {
  ReplaceFile out(path, mode);
  return out.Open() && out.Write(bytes.data(), bytes.size()) && out.Commit();
}

}  // namespace platform
