// Files and folders over the C library and std::filesystem, in the forms the system's code
// uses: directory search with wildcards, copy, move, delete, the desktop trash, folder
// creation, sizes and times. Paths are UTF-8 with "/".
// Wildcards: "*" and "?" in the last component; matching ignores ASCII case, as the users'
// Windows folders do, so "*.raw" also finds "A.RAW". "." and ".." are listed when matched.
#pragma once

#include <cstdint>
#include <cstdio>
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
// A regular file stands at the path (links followed): what a program may open as data. Tested
// by its status, so that a FIFO is never opened.
bool IsRegularFile(const std::string& path);

// Reading. Only regular files are read, tested on the file once it is open, so that a FIFO
// never makes a reader wait and a link to a device (/dev/zero) never makes it read without
// end; the open itself does not wait on a FIFO.
// A whole-file read takes at most `limit` bytes: a larger file is not read at all. The
// default is the cap of text files (settings, headers, side files, the session store).
inline constexpr uint64_t kTextFileLimit = 64ull << 20;
// A descriptor opened read-only (close-on-exec) on a regular file; -1 for anything else.
int OpenRegularFile(const std::string& path);
// The same as a stream for reading ("rb"); null for anything but a regular file.
std::FILE* OpenRegularStream(const std::string& path);
// Whether a regular file that can be read stands at the path (checked on the open file).
bool CanReadRegularFile(const std::string& path);
// The whole file; nothing when it is missing, no regular file, unreadable or over `limit`.
std::optional<std::string> ReadFileBytes(const std::string& path, uint64_t limit = kTextFileLimit);
// The first `count` bytes, fewer when the file is shorter; nothing as above.
std::optional<std::string> ReadFileHead(const std::string& path, uint64_t count);
// Bytes read from `offset` into `out` (fewer than `size` at the end of the file or on an
// error); retries interrupted reads.
uint64_t ReadFileAt(int fd, uint64_t offset, void* out, uint64_t size);

bool CreateFolder(const std::string& path);  // one level
// Copies a regular file (read through the checked open) to `to` through a temporary renamed
// over it, so that a failed copy leaves `to` as it was and a link at `to` is replaced, not
// followed. A new copy has the source's permission bits. False on any failure (errno tells).
bool CopyFile(const std::string& from, const std::string& to, bool failIfExists);
bool MoveFile(const std::string& from, const std::string& to);  // also across file systems
bool DeleteFile(const std::string& path);                        // not a folder
// Removes a folder and everything below it, permanently; links are removed, not followed.
bool RemoveFolderTree(const std::string& path);
// Moves a file or folder to the desktop's trash (freedesktop layout: the home trash, or the
// trash folder of the file's own mount); false when there is none.
bool MoveToTrash(const std::string& path);

}  // namespace platform
