/*
 * Splits a path at its last "/" and the file name at its last ".", and builds the other string
 * functions on that split. Those work on the text alone, while the existence tests and folder
 * creation ask the platform layer.
 */
#include "controls/paths.h"

#include <cctype>

#include "platform/files.h"

namespace volmira {

void SplitPath(const std::string& path, std::string& folder, std::string& name,
               std::string& extension) {
  size_t slash = path.rfind('/');
  std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
  folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  // Searching only the file part keeps folder dots out: "/data.d/file" has no extension. A leading
  // dot counts as well, so ".abc" gives an empty name and the extension "abc".
  size_t dot = file.rfind('.');
  if (dot == std::string::npos) {
    name = file;
    extension.clear();
  } else {
    name = file.substr(0, dot);
    extension = file.substr(dot + 1);
  }
}

std::string GetPathFolder(const std::string& path) {
  std::string folder, name, extension;
  SplitPath(path, folder, name, extension);
  return folder;
}

std::string GetPathFileName(const std::string& path, bool withExtension) {
  std::string folder, name, extension;
  SplitPath(path, folder, name, extension);
  return withExtension && !extension.empty() ? name + "." + extension : name;
}

std::string GetPathExtLower(const std::string& path) {
  std::string folder, name, extension;
  SplitPath(path, folder, name, extension);
  // The cast to unsigned char matters because tolower is undefined for negative values, which the
  // bytes of UTF-8 text can be.
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return extension;
}

std::string JoinPath(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

std::string GetPathWithoutExt(const std::string& path) {
  std::string folder, name, extension;
  SplitPath(path, folder, name, extension);
  return JoinPath(folder, name);
}

std::string ChangePathExt(const std::string& path, const std::string& extension) {
  return GetPathWithoutExt(path) + "." + extension;
}

bool FileExists(const std::string& path) {
  if (path.empty() || path.back() == ' ') return false;
  if (path.find('*') != std::string::npos) {
    size_t slash = path.rfind('/');
    std::string folder = slash == std::string::npos ? "." : path.substr(0, slash);
    if (slash == 0) folder = "/";
    std::string pattern = slash == std::string::npos ? path : path.substr(slash + 1);
    return !platform::FindFiles(folder, pattern).empty();
  }
  return platform::PathExists(path);
}

bool FolderExists(const std::string& path) {
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  return platform::IsFolder(p);
}

bool CreateFolderTree(const std::string& path) {
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  if (p.empty()) return false;
  for (size_t i = 1; i <= p.size(); ++i) {
    // A prefix ends before a "/" or at the path's end. Starting at 1 skips the leading "/", so
    // "/a/b" tries "/a" and then "/a/b", parent first.
    if (i < p.size() && p[i] != '/') continue;
    std::string prefix = p.substr(0, i);
    // The second test accepts a folder that another process made after the first test.
    if (!FolderExists(prefix) && !platform::CreateFolder(prefix) && !FolderExists(prefix))
      return false;
  }
  return true;
}

}  // namespace volmira
