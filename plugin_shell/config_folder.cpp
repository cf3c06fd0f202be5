/*
 * Derives a plug-in's settings paths from one folder choice, and the viewer's paths by climbing
 * back up from the result.
 */
#include "plugin_shell/config_folder.h"

#include "controls/paths.h"

namespace volmira::plugin {

std::string ChooseConfigFolder(const std::string& programFolder, const std::string& programName,
                               const std::string& documentsFolder,
                               const FolderWritable& canWrite) {
  const std::string chosen = ChooseDataFolder(programFolder, programName, documentsFolder, canWrite);
  // Any other answer only means the program's own folder was not chosen; its value is dropped and
  // the path built from the documents folder.
  if (chosen == programFolder) return programFolder;
  return JoinPath(JoinPath(DocumentsDataFolder(documentsFolder, "volmira"), "plug-in"), programName);
}

std::string PluginSettingsFile(const std::string& configFolder, const std::string& programName) {
  return JoinPath(configFolder, programName + ".ini");
}

std::string ViewerDataFolder(const std::string& configFolder) {
  // /d/volmira/plug-in/annulo gives /d/volmira.
  return GetPathFolder(GetPathFolder(configFolder));
}

std::string ViewerSettingsFile(const std::string& configFolder) {
  return JoinPath(ViewerDataFolder(configFolder), "volmira.ini");
}

}  // namespace volmira::plugin
