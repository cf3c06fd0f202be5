// Taking paths apart and putting them together again, and the tests for files and folders.
// Paths are UTF-8 with "/" as the only separator; a path is absolute when it begins with "/";
// there are no drives. The folder part keeps "/" alone for a file in the root, and joining
// adds no second "/" after it.
#pragma once

#include <string>

namespace volmira {

// folder: everything before the last "/", trailing "/" removed ("/" for the root);
// name: the file name without extension; extension: after the name's last ".", without it
// (empty when there is none or the name ends in a bare ".").
void SplitPath(const std::string& path, std::string& folder, std::string& name,
               std::string& extension);
std::string GetPathFolder(const std::string& path);
std::string GetPathFileName(const std::string& path, bool withExtension);
std::string GetPathExtLower(const std::string& path);
std::string GetPathWithoutExt(const std::string& path);
std::string ChangePathExt(const std::string& path, const std::string& extension);
// folder + "/" + name, without doubling a "/" at the folder's end.
std::string JoinPath(const std::string& folder, const std::string& name);

// Something exists at the path: not for an empty path or one ending in a blank; a path
// holding "*" exists when a file or folder matches it (wildcards in the last component).
bool FileExists(const std::string& path);
bool FolderExists(const std::string& path);
// Creates every missing folder of the path from the root down; true when it exists after.
bool CreateFolderTree(const std::string& path);

}  // namespace volmira
