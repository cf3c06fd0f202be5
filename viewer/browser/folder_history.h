#pragma once
// The data-folder history behind the browser's folder box and its file dir_list.txt (UTF-8,
// one folder a line, oldest first). At most 512 entries: a push onto a full history drops
// the oldest.

#include <functional>
#include <string>
#include <vector>

namespace volmira {

class FolderHistory {
 public:
  static constexpr size_t kCapacity = 512;
  static constexpr size_t kLoaded = 256;

  // The last 256 lines of the file, without the selected folder, then the selected folder
  // when it exists.
  void Load(const std::string& file, const std::string& selected,
            const std::function<bool(const std::string&)>& exists);
  bool Save(const std::string& file) const;
  // Appends the folder, or moves it to the newest end.
  void Push(const std::string& folder);
  // What the box offers: existing folders, newest first or sorted by name.
  std::vector<std::string> Offered(bool sortByName,
                                   const std::function<bool(const std::string&)>& exists) const;

  std::vector<std::string> entries;  // oldest first
};

}  // namespace volmira
