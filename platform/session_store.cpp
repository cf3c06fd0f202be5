/*
 * Picks and checks the user's shared folder once, then gives out exclusive file locks in it with a
 * bounded wait. A SessionLock gets the path from SessionFolder, opens the lock file and passes the
 * descriptor to LockFileUntil, which blocks in flock while a timer signal sent to the calling
 * thread ends the wait. When that signal or timer can't be had, it polls instead.
 */
#include "platform/session_store.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "platform/replace_file.h"

namespace platform {
namespace {

std::mutex folderMutex;
// Unset means not looked for yet. An empty string is a remembered failure, which stays until
// ResetSessionFolder.
std::optional<std::string> cachedFolder;

// A folder we created or found, owned by us, no access for others.
bool EnsurePrivateFolder(const std::string& path) {
  if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
    // A folder named from outside may lack its parents; they are made private too.
    size_t slash = path.find_last_of('/');
    // Only a missing parent leads to the recursion, which climbs until a mkdir succeeds: for
    // /a/b/store with no /a it makes /a, then /a/b, then the folder itself. A path without a
    // further slash ends it.
    if (errno != ENOENT || slash == std::string::npos || slash == 0 ||
        !EnsurePrivateFolder(path.substr(0, slash)) ||
        (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST))
      return false;
  }
  struct stat st {};
  // lstat does not follow a symbolic link, so a link at this path fails the folder test even if it
  // points to a folder.
  if (lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid())
    return false;
  if ((st.st_mode & 077) != 0 && chmod(path.c_str(), 0700) != 0) return false;
  return true;
}

std::string ChooseFolder() {
  // A variable that is set but empty counts as unset, here and below.
  if (const char* dir = std::getenv("VOLMIRA_SESSION_DIR"); dir && *dir) return dir;
  if (const char* run = std::getenv("XDG_RUNTIME_DIR"); run && *run)
    return std::string(run) + "/volmira";
  const char* tmp = std::getenv("TMPDIR");
  std::string base = (tmp && *tmp) ? tmp : "/tmp";
  return base + "/volmira-" + std::to_string(getuid());
}

// The signal that ends a blocking wait for a lock at its deadline: a real-time signal nobody
// else in the process handles, with a handler that does nothing and does not restart the call.
int WakeSignal() {
  static const int signo = [] {
    const int candidate = SIGRTMIN + 5;
    struct sigaction current {};
    // A signal that already has a handler or is ignored is left alone, and 0 reports that there is
    // none to use.
    if (candidate > SIGRTMAX || sigaction(candidate, nullptr, &current) != 0 ||
        current.sa_handler != SIG_DFL)
      return 0;
    struct sigaction wake {};
    // The handler has to exist although it does nothing: the default action of a real-time signal
    // ends the process, and an ignored one would not interrupt flock.
    wake.sa_handler = [](int) {};
    sigemptyset(&wake.sa_mask);
    wake.sa_flags = 0;  // no SA_RESTART: flock returns EINTR
    return sigaction(candidate, &wake, nullptr) == 0 ? candidate : 0;
  }();
  return signo;
}

// Without a wake signal: short polls (no queue, but still bounded).
bool PollLockUntil(int fd, std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
    if (errno != EWOULDBLOCK && errno != EINTR) return false;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
}

}  // namespace

bool LockFileUntil(int fd, std::chrono::steady_clock::time_point deadline) {
  // A free lock is taken here without any timer, even when the deadline has already passed.
  if (flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
  if (errno != EWOULDBLOCK && errno != EINTR) return false;
  const int signo = WakeSignal();
  sigevent event {};
  // The signal must reach this very thread; delivered to another one, it would leave this flock
  // blocked.
  event.sigev_notify = SIGEV_THREAD_ID;
  event.sigev_signo = signo;
  event._sigev_un._tid = gettid();
  timer_t timer {};
  if (signo == 0 || timer_create(CLOCK_MONOTONIC, &event, &timer) != 0)
    return PollLockUntil(fd, deadline);
  sigset_t wake, saved;
  sigemptyset(&wake);
  sigaddset(&wake, signo);
  // The caller may have the signal blocked, and a blocked signal does not interrupt flock.
  pthread_sigmask(SIG_UNBLOCK, &wake, &saved);
  bool held = false;
  const auto left = deadline - std::chrono::steady_clock::now();
  if (left > std::chrono::steady_clock::duration::zero()) {
    // A zero it_value would disarm the timer, hence the floor of 1000 ns. A wait of 2.5 s splits
    // into 2 s and 500000000 ns.
    const long long ns =
        std::max<long long>(1000, std::chrono::duration_cast<std::chrono::nanoseconds>(left).count());
    itimerspec when {};
    when.it_value.tv_sec = time_t(ns / 1000000000);
    when.it_value.tv_nsec = long(ns % 1000000000);
    when.it_interval.tv_nsec = 1000000;  // again each millisecond, should the first come early
    if (timer_settime(timer, 0, &when, nullptr) == 0) {
      for (;;) {
        if (flock(fd, LOCK_EX) == 0) {
          held = true;
          break;
        }
        // EINTR before the deadline came from some other signal or an early tick, so the wait goes
        // on.
        if (errno != EINTR || std::chrono::steady_clock::now() >= deadline) break;
      }
    }
  }
  // The timer goes before the old mask returns, so it can't fire into a thread that blocks the
  // signal again.
  timer_delete(timer);
  pthread_sigmask(SIG_SETMASK, &saved, nullptr);
  return held;
}

// The reference points into the cache and must not be used after ResetSessionFolder.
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
  // An flock lasts while any copy of the descriptor is open, so O_CLOEXEC keeps a program started
  // meanwhile from holding the lock on.
  int fd = open((folder + "/" + name + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return;
  if (LockFileUntil(fd, std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs)))
    fd_ = fd;
  else
    close(fd);
}

SessionLock::~SessionLock() {
  if (fd_ >= 0) close(fd_);  // closing releases the flock
}

bool ReplaceFileAtomically(const std::string& path, const std::string& bytes, int mode,
                           bool durable) {
  ReplaceFile out(path, mode, durable);
  // The first step that fails ends the chain, so Commit is reached only after Write has succeeded.
  return out.Open() && out.Write(bytes.data(), bytes.size()) && out.Commit();
}

}  // namespace platform
