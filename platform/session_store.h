// The session store: a folder private to the user (mode 0700) that every process of the
// user's session shares, holding the clipboard's formats and the registry of window titles.
//   $VOLMIRA_SESSION_DIR        when set (each test run gives its own), else
//   $XDG_RUNTIME_DIR/volmira    else
//   <temp folder>/volmira-<uid>
// Files in it are replaced atomically (write a temporary, then rename), so readers need no
// lock; writers that read-modify-write hold a flock on a lock file of the store.
#pragma once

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

// An exclusive flock on <store>/<name>.lock, released on destruction. With a timeout it
// tries again every few milliseconds while another process holds it.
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
// Writes a temporary beside the file, then renames it over; false when anything fails (nothing replaced).
bool ReplaceFileAtomically(const std::string& path, const std::string& bytes, int mode = 0600);

}  // namespace platform
