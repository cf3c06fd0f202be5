#include "viewer/link/data_paths.h"

#include "controls/paths.h"
#include "platform/files.h"

namespace volmira {

bool IsDataFile(const std::string& path) {
  const std::string ext = GetPathExtLower(path);
  if (ext != "raw" && ext != "kdz" && ext != "zvol" && ext != "dcm") return false;
  return platform::PathExists(path) && !platform::IsFolder(path);
}

bool CheckDataFile(LinkHost& host, const std::string& path) {
  if (IsDataFile(path)) return true;
  // Refused before the path becomes current: a failed open must not rename the open data.
  if (platform::PathExists(path) && !platform::IsFolder(path))
    host.ShowMessage((host.LanguageJa() ? "データファイルの拡張子は raw, kdz, zvol, dcm のいずれかです\n"
                                        : "The data file must be a raw, kdz, zvol or dcm file.\n") + path);
  else
    host.ShowMessage((host.LanguageJa() ? "指定されたファイルがありません\n" : "The data file does not exist.\n") + path);
  return false;
}

std::optional<std::string> FreeCapturePath(const std::string& folder, const std::string& name) {
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) return std::nullopt;
  const std::string base = JoinPath(folder, name);
  std::string path = base;
  for (int k = 1; platform::PathExists(path + ".jpg"); ++k) path = base + "_" + std::to_string(k);
  return path;
}

}  // namespace volmira
