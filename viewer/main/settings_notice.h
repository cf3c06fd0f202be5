// The viewer's own settings file that cannot be written (a full disk, a read-only data folder)
// is said once a run, at the first write that fails; later failures, the crash marker's
// included, stay silent, and the viewer goes on with the values it holds.
#pragma once

#include <string>

namespace volmira {

// From now on a failed write of the application profile shows the message once.
void WatchSettingsWrites();

// The message for the settings file `file` in the current language.
std::string SettingsWriteMessage(const std::string& file);

}  // namespace volmira
