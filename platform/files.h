// Files and folders over the C library and std::filesystem, in the forms the system's code
// uses: directory search with wildcards, copy, move, delete, the desktop trash, folder
// creation, sizes and times. Paths are UTF-8 with "/".
// Wildcards: "*" and "?" in the last component; matching ignores ASCII case, as the users'
// Windows folders do, so "*.raw" also finds "A.RAW". "." and ".." are listed when matched.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform {

struct FileEntry {
  std::string name;  // without the folder
  bool isFolder = false;
  bool isSymlink = false;
  uint64_t size = 0;
};

// Entries of `folder` whose names match `pattern`, in directory order.
std::vector<FileEntry> FindFiles(const std::string& folder, const std::string& pattern);
bool HasWildcards(const std::string& text);

struct FileTimes {
  int64_t created = 0;   // seconds since 1970; the modification time where births are unknown
  int64_t modified = 0;
};
// Status of what the path names (a symbolic link is followed).
std::optional<FileTimes> GetFileTimes(const std::string& path);
// -1 when nothing is there; 0 for a folder.
int64_t GetFileSize(const std::string& path);
bool PathExists(const std::string& path);      // follows links
bool IsFolder(const std::string& path);        // follows links
bool IsSymbolicLink(const std::string& path);  // the last component itself

bool CreateFolder(const std::string& path);  // one level
bool CopyFile(const std::string& from, const std::string& to, bool failIfExists);
bool MoveFile(const std::string& from, const std::string& to);  // also across file systems
bool DeleteFile(const std::string& path);                        // not a folder
// Removes a folder and everything below it, permanently; links are removed, not followed.
bool RemoveFolderTree(const std::string& path);
// Moves a file or folder to the desktop's trash (freedesktop layout: the home trash, or the
// trash folder of the file's own mount); false when there is none.
bool MoveToTrash(const std::string& path);

}  // namespace platform
