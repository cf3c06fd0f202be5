// For tests: a session store of the test's own (VOLMIRA_SESSION_DIR), so that runs never see
// each other; helper processes started meanwhile inherit it.
#pragma once

#include <stdlib.h>

#include <string>

#include "platform/files_testing.h"
#include "platform/session_store.h"
#include "platform/window_registry.h"

namespace platform {

class ScopedSessionStore {
 public:
  ScopedSessionStore() : folder_("session") {
    setenv("VOLMIRA_SESSION_DIR", (folder_.path() + "/store").c_str(), 1);
    ResetSessionFolder();
  }
  ~ScopedSessionStore() {
    WithdrawAllTopLevelWindows();
    unsetenv("VOLMIRA_SESSION_DIR");
    ResetSessionFolder();
  }
  // A folder beside the store for the test's own files.
  const std::string& folder() const { return folder_.path(); }

 private:
  ScopedTempFolder folder_;
};

}  // namespace platform
