/*
 * Finds a plug-in's program from a name and starts it, or builds the texts by which a running one
 * is addressed. The name is checked before it is compared with the folders found, and the path is
 * built from the folder's own spelling.
 */
#include "viewer/settings/plugin_launch.h"

#include <unistd.h>

#include <strings.h>

#include "controls/paths.h"
#include "platform/files.h"
#include "platform/process.h"

namespace volmira {

std::optional<PlugInProgram> FindPlugInProgram(const std::string& plugInFolder,
                                               const std::string& name) {
  // A NUL is refused too, as the comparison below works on C strings and would see only the part
  // before it.
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
      name.find('\0') != std::string::npos)
    return std::nullopt;
  for (const platform::FileEntry& e : platform::FindFiles(plugInFolder, "*")) {
    if (!e.isFolder || strcasecmp(e.name.c_str(), name.c_str()) != 0) continue;
    const std::string program = JoinPath(JoinPath(plugInFolder, e.name), e.name);
    // Access alone would accept a folder, hence the test before it.
    if (platform::PathExists(program) && !platform::IsFolder(program) &&
        access(program.c_str(), X_OK) == 0)
      return PlugInProgram{e.name, program};
  }
  return std::nullopt;
}

std::string LaunchCommandLine(const std::string& viewerId, const std::string& dataPath) {
  return viewerId + "|" + dataPath;
}

std::string PlugInWindowTitle(const std::string& name) { return "<" + name + ">"; }

std::string PlugInAddressedText(const std::string& name, const std::string& viewerId,
                                const std::string& payload) {
  return "@" + name + "|" + viewerId + "|" + payload;
}

bool StartPlugInProgram(const PlugInProgram& plugIn, const std::string& commandLine) {
  return platform::StartDetachedProcess({plugIn.program, commandLine}, GetPathFolder(plugIn.program));
}

}  // namespace volmira
