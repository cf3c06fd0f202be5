// Finding a program's top-level window by its title, across the processes of the session
// (platform/window_registry.h holds the visible, unowned titled windows).
#pragma once

#include <optional>
#include <string>

#include "platform/window_registry.h"

namespace volmira {

// The window whose title equals `title` exactly (case-sensitive); a trailing "*" makes it a
// prefix search. Of several, the last one enumerated. An empty title shows the numbered list
// of all windows in a message box; "*" only gathers the list. Both return none.
std::optional<platform::TopLevelWindow> FindTitledWindow(const std::string& title);
// The list of the last search with an empty title or "*": "%3d : %s\r\n" a window.
std::string TitledWindowList();

}  // namespace volmira
