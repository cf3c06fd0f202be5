#pragma once
// The search of a data folder for data sets: which files count (by kind), the walk through
// the folder tree with its limits, and the period filter on study folders. No window: the
// browser hands in its settings and hears of progress, stops and limits through hooks.

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

namespace volmira {

inline constexpr uint32_t kSearchFolderLimit = 4096;
inline constexpr uint32_t kSearchFileLimit = 65536;

struct SearchSettings {
  bool recursive = true;     // [Filer] FlsRecursive
  int hideOldData = -1;      // -1 none, 0 month, 1 week, 2 day
  std::time_t now = 0;       // the current time (the period's cut-off counts back from it)
  bool languageJa = false;
};

struct SearchHooks {
  std::function<bool()> stopRequested;                // the stop request of a running search
  std::function<void(const std::string&)> message;    // a limit was reached
  std::function<void(int)> found;                     // the count found so far
};

struct DataSearch {
  std::vector<std::string> found;  // full paths, in the order met
  uint32_t fileCount = 0;          // candidate files met
  uint32_t folderCount = 0;        // sub-folders entered
  int cutOff = 0;                  // yyyymmdd; 0 = no period filter
  bool stopped = false;            // a stop request ended the walk
};

// yyyymmdd of (now - days) in local time for the period index (31, 7 or 0 days), 0 for none.
int PeriodCutOff(int hideOldData, std::time_t now);

// Whether the file `name` of `folder` is a data set (the kind rules); `counted` tells whether
// it was a candidate the file counter counts.
bool IsDataSetFile(const std::string& folder, const std::string& name, bool* counted);

// Searches `folder` (trailing "/" ignored). Returns the count found; the paths are in
// search.found. A folder that cannot be read finds nothing; an unreadable sub-folder is
// skipped and the walk goes on.
int FindDataSets(DataSearch& search, const std::string& folder, const SearchSettings& settings,
                 const SearchHooks& hooks);

}  // namespace volmira
