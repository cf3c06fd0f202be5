// The session store: a folder private to the user (mode 0700) that every process of the
// user's session shares, holding the clipboard's formats and the registry of window titles.
//   $VOLMIRA_SESSION_DIR        when set (each test run gives its own), else
//   $XDG_RUNTIME_DIR/volmira    else
//   <temp folder>/volmira-<uid>
// Files in it are replaced atomically (write a temporary, then rename), so readers need no
// lock; writers that read-modify-write hold a flock on a lock file of the store.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "platform/files.h"

namespace platform {

// The store's folder, created on first use. Empty when it cannot be created or is not
// private to the user (then nothing is shared).
const std::string& SessionFolder();
// Forget the cached folder (tests change VOLMIRA_SESSION_DIR).
void ResetSessionFolder();

// Takes an exclusive flock on an open file, waiting in the kernel's queue of waiters until the
// deadline (polling instead would let busy processes overtake a waiter for ever). False when
// the deadline passed first. The thread may be woken by a timer signal meanwhile.
bool LockFileUntil(int fd, std::chrono::steady_clock::time_point deadline);

// An exclusive flock on <store>/<name>.lock, released on destruction, waited for at most
// timeoutMs while another process holds it.
class SessionLock {
 public:
  SessionLock(const std::string& name, int timeoutMs);
  ~SessionLock();
  SessionLock(const SessionLock&) = delete;
  SessionLock& operator=(const SessionLock&) = delete;
  bool Held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// Whole-file reads of the store go through platform/files.h's ReadFileBytes.
// Writes a temporary beside the file, then renames it over; false when anything fails (nothing
// replaced). The store's own files are not flushed to the disk (they live for a session);
// files of the user's pass `durable`.
bool ReplaceFileAtomically(const std::string& path, const std::string& bytes, int mode = 0600,
                           bool durable = false);

}  // namespace platform
