// Starting a plug-in program of the viewer's plug-in folder: <plug-in folder>/<N>/<N>,
// started with one argument, "<viewer identity>|<data path>"; a plug-in already running is
// addressed instead by the text "@<N>|<viewer identity>|<data path or close>".
#pragma once

#include <optional>
#include <string>

namespace volmira {

struct PlugInProgram {
  std::string name;     // N, spelt as its folder is
  std::string program;  // <plug-in folder>/N/N
};

// The plug-in whose folder name equals `name` ignoring case and holds an executable file of
// the folder's own name. A name is one path component: anything else (a "/", "." or "..",
// an empty name) names no plug-in, so a text from outside cannot choose another program.
std::optional<PlugInProgram> FindPlugInProgram(const std::string& plugInFolder,
                                               const std::string& name);

// `LaunchCommandLine`: "<viewer identity>|<data path>".
std::string LaunchCommandLine(const std::string& viewerId, const std::string& dataPath);
// The title of a plug-in's window, "<N>".
std::string PlugInWindowTitle(const std::string& name);
// The text to a running plug-in: "@N|<viewer identity>|<payload>".
std::string PlugInAddressedText(const std::string& name, const std::string& viewerId,
                                const std::string& payload);
// Starts the program with the launch command line as its one argument, in its own folder.
bool StartPlugInProgram(const PlugInProgram& plugIn, const std::string& commandLine);

}  // namespace volmira
