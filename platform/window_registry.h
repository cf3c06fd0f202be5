// Registry of top-level window titles, shared by every process of the user's session.
//
// The system's programs find each other by window title. Each process records the titles of
// its visible, unowned top-level windows in the session store (see session_store.h); an entry
// carries the process id and is dropped at exit, and entries of processes that are gone are
// ignored (and swept), so lookup works alike on X11, Wayland and headless runs.
// The window class publishes and withdraws; callers look titles up.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform {

struct TopLevelWindow {
  uint64_t windowKey = 0;  // the publishing process's own identity of the window
  int processId = 0;
  std::string title;
};

// Records (or renames) a window of this process. An empty title withdraws it.
void PublishTopLevelWindow(uint64_t windowKey, const std::string& title);
void WithdrawTopLevelWindow(uint64_t windowKey);
// Withdraws every window of this process (also run at normal exit).
void WithdrawAllTopLevelWindows();

// All live entries in publishing order (oldest first), titles non-empty.
std::vector<TopLevelWindow> EnumerateTopLevelWindows();

// The last entry (in the order above) whose title equals `title`; a trailing "*" (one or
// more) makes it a prefix match. The comparison is exact and case-sensitive.
std::optional<TopLevelWindow> FindTopLevelWindow(const std::string& title);

}  // namespace platform
