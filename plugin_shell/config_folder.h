// Where a plug-in keeps its settings, found by the viewer's own rule so that the viewer's
// launcher reads the captions at <viewer data folder>/plug-in/<name>/<name>.ini: beside a
// writable program outside /usr and /opt, else under the user's Documents next to the
// viewer's data.
#pragma once

#include <string>

#include "controls/data_folder.h"

namespace volmira::plugin {

// `programFolder` is <viewer program folder>/plug-in/<name>. The folder is the program's own,
// or <documents>/Zembrik/volmira/plug-in/<name>; it is not created here.
std::string ChooseConfigFolder(const std::string& programFolder, const std::string& programName,
                               const std::string& documentsFolder,
                               const FolderWritable& canWrite = {});

// <configFolder>/<programName>.ini
std::string PluginSettingsFile(const std::string& configFolder, const std::string& programName);

// The viewer's data folder: two levels above the configuration folder (volmira.ini,
// colormap.csv and the captures lie there).
std::string ViewerDataFolder(const std::string& configFolder);
// <viewer data folder>/volmira.ini
std::string ViewerSettingsFile(const std::string& configFolder);

}  // namespace volmira::plugin
