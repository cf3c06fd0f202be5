/*
 * Walks a folder tree depth-first and collects the paths that pass the rules for their file kind.
 * FindDataSets resets the caller's DataSearch, works out the period cut-off and starts a Walk,
 * whose recursive Folder shares that one DataSearch, so the counters and the stop flag span the
 * whole tree. A limit ends the walk by returning false through every level; a stop request sets
 * search.stopped, which each level checks after a sub-folder returns. Either way the paths found
 * so far stay in search.found.
 */
#include "viewer/browser/data_search.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>

#include "platform/files.h"
#include "viewer/data/dicom_header.h"

namespace volmira {

namespace {

// 4 MiB. A file of exactly this size passes, since only smaller ones are refused.
constexpr uint64_t kDicomMinimumBytes = 4194304;
constexpr uint64_t kHeaderHeadBytes = 1 << 20;

bool EndsWith(const std::string& s, const char* tail) {
  const size_t n = std::char_traits<char>::length(tail);
  // The length test comes first, as s.size() - n would wrap around for a string shorter than the
  // tail.
  return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

bool StartsWith(const std::string& s, const char* head) {
  const size_t n = std::char_traits<char>::length(head);
  return s.size() >= n && s.compare(0, n, head) == 0;
}

std::string Lower(std::string s) {
  // std::tolower is undefined for negative values, which the bytes of a UTF-8 name can be where
  // char is signed; hence the cast.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool IsRegularFile(const std::string& path, uint64_t* size = nullptr) {
  struct stat st{};
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  if (size) *size = static_cast<uint64_t>(st.st_size);
  return true;
}

// The header's first line beginning with "NDims" ends in "3". Only the header's start is
// read (through the checked reader: a FIFO or a device named *.mhd is no header): the key
// comes before the product block.
bool HeaderHasThreeDims(const std::string& header) {
  const std::optional<std::string> head = platform::ReadFileHead(header, kHeaderHeadBytes);
  if (!head) return false;
  for (size_t at = 0; at < head->size();) {
    size_t end = head->find('\n', at);
    if (end == std::string::npos) end = head->size();
    std::string text = head->substr(at, end - at);
    // A last line without a newline has end at size(), so this goes past the end and finishes the
    // loop.
    at = end + 1;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    // The first such line decides, whatever follows it. "NDims = 3\r" has lost its carriage return
    // by now, so its last character is the 3.
    if (StartsWith(text, "NDims")) return !text.empty() && text.back() == '3';
  }
  return false;
}

struct Walk {
  DataSearch& search;
  const SearchSettings& settings;
  const SearchHooks& hooks;

  // Hooks may be left empty; calling an empty std::function would throw.
  bool Stop() const { return hooks.stopRequested && hooks.stopRequested(); }
  void Message(const char* japanese, const char* english) const {
    if (hooks.message) hooks.message(settings.languageJa ? japanese : english);
  }

  // False when the whole search must end (a limit).
  bool Folder(const std::string& folder, bool top) {
    // Closes the folder on every way out. It stays open while sub-folders are walked, so each
    // level of depth holds one descriptor.
    std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(folder.c_str()), closedir);
    // An unreadable sub-folder is passed over; only the searched folder itself ends it.
    if (!dir) return !top;
    while (dirent* e = readdir(dir.get())) {
      if (Stop()) {
        search.stopped = true;
        return true;
      }
      const std::string name = e->d_name;
      if (name == "." || name == "..") continue;
      const std::string path = folder + "/" + name;
      bool isFolder = e->d_type == DT_DIR;
      // Some file systems report no type, and a link has to be followed to learn whether it leads
      // to a folder. A broken link fails stat and goes on to the file rules.
      if (e->d_type == DT_UNKNOWN || e->d_type == DT_LNK) {
        struct stat st{};
        isFolder = stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
      }
      if (isFolder) {
        if (EndsWith(name, "_movie)")) continue;
        // "study(20260101100000)" gives 20260101, compared as a number with the cut-off; the
        // cut-off day itself is kept. A name without digits there reads as 0 and is skipped while
        // a period is set.
        if (search.cutOff != 0 && StartsWith(name, "study(") &&
            std::atoi(name.substr(6, 8).c_str()) < search.cutOff)
          continue;
        if (!settings.recursive) continue;  // sub-folders are not entered; the rest is listed
        // Counted before it is entered: 4095 sub-folders are walked and the 4096th ends the
        // search.
        if (++search.folderCount >= kSearchFolderLimit) {
          Message("フォルダ検索数が上限に達したので検索を中断しました\nここまでに見つかったデータのみ表示します",
                  "The number of folders in search exceeds the limit.");
          return false;
        }
        if (!Folder(path, false)) return false;
        // Folder also returns true after a stop, so the flag has to be checked separately.
        if (search.stopped) return true;
        continue;
      }
      bool counted = false;
      const bool isData = IsDataSetFile(folder, name, &counted);
      if (!counted) continue;
      // The limit is tested before the path is stored, so the candidate that reaches it is not
      // listed.
      if (++search.fileCount >= kSearchFileLimit) {
        Message("ファイル検索数が上限に達したので検索を中断しました\nここまでに見つかったデータのみ表示します",
                "The number of files in search exceeds the limit.");
        return false;
      }
      if (isData) {
        search.found.push_back(path);
        if (hooks.found) hooks.found(static_cast<int>(search.found.size()));
      }
    }
    return true;
  }
};

}  // namespace

int PeriodCutOff(int hideOldData, std::time_t now) {
  int days;
  switch (hideOldData) {
    case 0: days = 31; break;
    case 1: days = 7; break;
    case 2: days = 0; break;
    default: return 0;
  }
  const std::time_t t = now - static_cast<std::time_t>(days) * 86400;
  std::tm local{};
  if (!localtime_r(&t, &local)) return 0;
  // tm_year counts from 1900 and tm_mon from 0: 3 March 2026 is 126, 2 and 3, giving 20260303.
  return (local.tm_year + 1900) * 10000 + (local.tm_mon + 1) * 100 + local.tm_mday;
}

bool IsDataSetFile(const std::string& folder, const std::string& name, bool* counted) {
  *counted = false;
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos) return false;
  const std::string ext = Lower(name.substr(dot + 1));
  const std::string base = name.substr(0, dot);
  const std::string stem = folder + "/" + base;
  if (ext == "zvol") {
    *counted = true;
    return true;
  }
  if (ext == "kdz") {
    *counted = true;
    return IsRegularFile(stem + ".mhd");
  }
  if (ext == "dcm") {
    *counted = true;
    uint64_t size = 0;
    // These names are matched with their case, unlike the extension. Name and size are tested
    // before the costlier parse.
    if (name == "prescan.dcm" || StartsWith(name, "volume_sfac")) return false;
    if (!IsRegularFile(folder + "/" + name, &size) || size < kDicomMinimumBytes) return false;
    DicomInfo info;
    return info.Parse(folder + "/" + name) && info.rows > 0 && info.columns > 0;
  }
  if (ext == "raw") {
    // Returns before `counted` is set, so these files do not use up the file limit.
    if (EndsWith(base, "_pa_xy") || EndsWith(base, "_pa_yz") || EndsWith(base, "_pa_xz")) return false;
    *counted = true;
    return HeaderHasThreeDims(stem + ".mhd");
  }
  return false;
}

int FindDataSets(DataSearch& search, const std::string& folder, const SearchSettings& settings,
                 const SearchHooks& hooks) {
  search.found.clear();
  search.fileCount = search.folderCount = 0;
  search.stopped = false;
  search.cutOff = PeriodCutOff(settings.hideOldData, settings.now);
  std::string start = folder;
  while (start.size() > 1 && start.back() == '/') start.pop_back();
  Walk walk{search, settings, hooks};
  walk.Folder(start, true);
  return static_cast<int>(search.found.size());
}

}  // namespace volmira
