/*
 * Finds the plug-in programs, gives each its caption, colour and time from its settings file, and
 * sorts them newest first. Discovery fills each entry with defaults before the settings are read,
 * so a missing file or key leaves something to show. PlanPlugInPage then maps a stretch of the
 * sorted list to the buttons by index alone.
 */
#include "viewer/settings/plugin_list.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>

#include "controls/paths.h"
#include "controls/text_files.h"
#include "platform/files.h"

namespace volmira {

std::string PlugInProgramPath(const std::string& programFolder, const std::string& name) {
  return JoinPath(JoinPath(JoinPath(programFolder, "plug-in"), name), name);
}

std::string PlugInSettingsPath(const std::string& dataFolder, const std::string& name) {
  return JoinPath(JoinPath(JoinPath(dataFolder, "plug-in"), name), name + ".ini");
}

int64_t MissingPlugInIniTime() {
  std::tm t{};
  // Years count from 1900 and months from 0; the -1 below lets mktime work out daylight saving.
  t.tm_year = 100;
  t.tm_mon = 0;
  t.tm_mday = 1;
  t.tm_isdst = -1;
  return int64_t(std::mktime(&t));
}

void ReadPlugInIni(const std::string& path, PlugInEntry& entry) {
  const std::optional<platform::FileTimes> times = platform::GetFileTimes(path);
  if (!times || platform::IsFolder(path)) {
    entry.iniTime = MissingPlugInIniTime();
    return;
  }
  entry.iniTime = times->modified;
  std::vector<std::string> lines;
  int count = 100000;
  if (!ReadTextFile(path, lines, count, "")) return;
  bool inSection = false;
  for (int i = 0; i < count && i < int(lines.size()); ++i) {
    const std::string& line = lines[size_t(i)];
    if (!line.empty() && line[0] == '[') {
      // The whole line must match, so "[PlugIn] " with a trailing blank opens no section and its
      // keys are skipped.
      inSection = line == "[PlugIn]";
      continue;
    }
    if (!inSection) continue;
    // The key must begin the line and touch its "=", since 9 is the length of "CaptionE=". A later
    // duplicate replaces an earlier one.
    if (line.rfind("CaptionE=", 0) == 0) entry.captionE = line.substr(9);
    if (line.rfind("CaptionJ=", 0) == 0) entry.captionJ = line.substr(9);
    if (line.rfind("CaptionC=", 0) == 0) {
      // A scheme outside the ten the lamps have leaves the button grey.
      const long c = std::strtol(line.c_str() + 9, nullptr, 10);
      if (c >= 0 && c <= 9) entry.colorIndex = int(c);
    }
  }
}

void SortPlugInsByTime(std::vector<PlugInEntry>& entries) {
  // Entries with equal times, such as those without a settings file, keep the order they were
  // found in.
  std::stable_sort(entries.begin(), entries.end(),
                   [](const PlugInEntry& a, const PlugInEntry& b) { return a.iniTime > b.iniTime; });
}

std::vector<PlugInEntry> DiscoverPlugIns(const std::string& programFolder,
                                         const std::string& dataFolder) {
  std::vector<PlugInEntry> list;
  for (const platform::FileEntry& f : platform::FindFiles(JoinPath(programFolder, "plug-in"), "*")) {
    if (!f.isFolder || f.name == "." || f.name == "..") continue;
    const std::string program = PlugInProgramPath(programFolder, f.name);
    if (!platform::PathExists(program) || platform::IsFolder(program) ||
        access(program.c_str(), X_OK) != 0)
      continue;
    // The limit counts programs in the order found, before the sort by time.
    if (int(list.size()) >= kMaxPlugIns) break;
    PlugInEntry e;
    e.name = e.captionE = e.captionJ = f.name;
    ReadPlugInIni(PlugInSettingsPath(dataFolder, f.name), e);
    list.push_back(std::move(e));
  }
  SortPlugInsByTime(list);
  return list;
}

PlugInPage PlanPlugInPage(int first, int count) {
  PlugInPage page;
  // With first = 5 and count = 7, buttons 0 and 1 get entries 5 and 6 and the rest stay -1; 10 < 7
  // fails, so only the previous lamp is lit.
  for (int b = 0; b < kPlugInButtons; ++b)
    if (first + b < count) page.entry[b] = first + b;
  page.nextLit = first + kPlugInButtons < count;
  page.previousLit = first > 0;
  return page;
}

}  // namespace volmira
