#include "controls/folders.h"

#include <filesystem>
#include <mutex>
#include <system_error>

#include "controls/message_helpers.h"
#include "controls/paths.h"
#include "platform/files.h"
#include "platform/folder_chooser.h"
#include "platform/known_folders.h"

namespace fs = std::filesystem;

namespace volmira {
namespace {

std::mutex guardedMutex;
std::vector<std::string> guardedFolders;

std::string StripTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// The absolute, lexically normal form ("/a/./b/../c" -> "/a/c"), without trailing "/".
std::string Normal(const std::string& path) {
  std::error_code ec;
  fs::path absolute = fs::absolute(path, ec);
  if (ec) return {};
  return StripTrailingSlashes(absolute.lexically_normal().string());
}

// `inner` is `outer` or lies below it.
bool Holds(const std::string& outer, const std::string& inner) {
  if (outer.empty() || inner.empty()) return false;
  if (outer == "/") return true;
  return inner == outer || (inner.size() > outer.size() && inner.compare(0, outer.size(), outer) == 0 &&
                            inner[outer.size()] == '/');
}

}  // namespace

int ListFolderFiles(const std::string& folder, std::optional<LineArray>& names,
                    const std::string& pattern) {
  if (names) return 0;
  const bool folders = pattern.empty();
  LineArray found;
  for (const platform::FileEntry& entry :
       platform::FindFiles(StripTrailingSlashes(folder), folders ? "*" : pattern)) {
    if (folders ? (entry.isFolder && entry.name != "." && entry.name != "..") : !entry.isFolder)
      found.push_back(entry.name);
  }
  if (found.empty()) return 0;
  names = std::move(found);
  return static_cast<int>(names->size());
}

int DeleteFilesInFolder(const std::string& folder, const std::string& pattern) {
  std::string base = StripTrailingSlashes(folder);
  std::vector<platform::FileEntry> entries = platform::FindFiles(base, pattern);
  for (const platform::FileEntry& entry : entries) platform::DeleteFile(JoinPath(base, entry.name));
  return static_cast<int>(entries.size());
}

void SetGuardedFolders(const std::vector<std::string>& folders) {
  std::lock_guard<std::mutex> guard(guardedMutex);
  guardedFolders = folders;
}

std::vector<std::string> GuardedFolders() {
  std::lock_guard<std::mutex> guard(guardedMutex);
  return guardedFolders;
}

std::vector<std::string> SplitFolderList(const std::string& text) {
  std::vector<std::string> folders;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(';', start);
    if (end == std::string::npos) end = text.size();
    size_t a = start, b = end;
    while (a < b && (text[a] == ' ' || text[a] == '\t')) ++a;
    while (b > a && (text[b - 1] == ' ' || text[b - 1] == '\t')) --b;
    if (b > a) folders.push_back(text.substr(a, b - a));
    start = end + 1;
  }
  return folders;
}

namespace {

bool IsTopLevel(const std::string& normal) {
  return normal.empty() || normal == "/" || normal.find('/', 1) == std::string::npos;  // /usr, /home ...
}

}  // namespace

bool IsGuardedFolder(const std::string& path) {
  const std::string target = Normal(path);
  if (IsTopLevel(target)) return true;
  // The path as it is deleted: ".." after a link leads where the link leads, not back.
  std::error_code ec;
  const fs::path raw = fs::absolute(StripTrailingSlashes(path), ec);
  if (ec) return true;
  // A link itself: the tree it leads to is not the one the path names.
  if (fs::is_symlink(fs::symlink_status(raw, ec))) return true;
  // Folders above it may be links (a data disk mounted elsewhere and linked in): the tree
  // deleted is the one the path names, so it is judged both as named and where it lies.
  const bool dots = raw.filename() == "." || raw.filename() == "..";
  const fs::path parent = fs::canonical(dots ? raw : raw.parent_path(), ec);
  if (ec) return true;
  const std::string real = StripTrailingSlashes((dots ? parent : parent / raw.filename()).string());
  if (IsTopLevel(real)) return true;
  std::vector<std::string> protectedFolders = GuardedFolders();
  protectedFolders.push_back(platform::HomeFolder());
  protectedFolders.push_back(platform::ProgramFolder());
  for (const std::string& folder : protectedFolders) {
    if (folder.empty()) continue;
    const std::string named = Normal(folder);
    if (Holds(target, named) || Holds(real, named)) return true;
    fs::path canonical = fs::canonical(folder, ec);
    if (ec) continue;
    const std::string resolved = StripTrailingSlashes(canonical.string());
    if (Holds(target, resolved) || Holds(real, resolved)) return true;
  }
  return false;
}

bool DeleteFolderGuarded(const std::string& path) {
  if (!FileExists(path)) return false;
  if (IsGuardedFolder(path)) {
    ShowMessageF("このフォルダ[%s]は削除できません", path.c_str());
    return false;
  }
  // Permanent on purpose: slot folders are deleted after every open and would fill a trash.
  std::string target = StripTrailingSlashes(path);
  if (platform::IsFolder(target)) return platform::RemoveFolderTree(target);
  return platform::DeleteFile(target);
}

bool BrowseForFolder(std::string& folder, int newFolderButton, const std::string& root,
                     const std::string& prompt, const std::string& caption) {
  platform::FolderChoice choice;
  choice.title = caption;
  choice.startFolder = folder;
  choice.prompt = prompt;
  choice.newFolderButton = newFolderButton != 0;
  // "computer" and "desktop" show everything; a drive's root is the file system's.
  if (root == "parent") {
    choice.root = GetPathFolder(folder);
  } else if (root == "drive") {
    choice.root = "/";
  } else if (root != "computer" && root != "desktop") {
    choice.root = StripTrailingSlashes(root);
  }
  std::optional<std::string> chosen = platform::ChooseFolder(nullptr, choice);
  if (!chosen) return false;
  folder = *chosen;
  return true;
}

}  // namespace volmira
