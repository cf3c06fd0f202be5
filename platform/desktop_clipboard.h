// The desktop's own clipboard, for text the user pastes into other programs (a row of
// statistics, a value). The system's command store (clipboard.h) is a different thing: the
// desktop never sees it, and the programs' commands must not be disturbed by a copy.
// Given: Unicode text set and read. Left out: other formats and change notifications.
#pragma once

#include <optional>
#include <string>

namespace platform {

// False when no application object exists to reach the desktop's clipboard.
bool SetDesktopClipboardText(const std::string& utf8);
std::optional<std::string> DesktopClipboardText();

}  // namespace platform
