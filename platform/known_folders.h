// Folders the system's code names: the program's own folder and the user's Documents.
#pragma once

#include <string>

namespace platform {

// The folder of the running executable (/proc/self/exe), without a trailing "/".
std::string ProgramFolder();
// The running executable's full path.
std::string ProgramPath();
// The XDG documents folder (`xdg-user-dir DOCUMENTS`), else $HOME/Documents.
std::string DocumentsFolder();
std::string HomeFolder();
std::string TempFolder();

}  // namespace platform
