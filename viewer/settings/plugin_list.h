// The plug-in programs the preferences panel offers: found in the program's plug-in folder,
// captioned and coloured from the [PlugIn] section of each plug-in's settings file, newest
// settings first, five on a page.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace volmira {

struct PlugInEntry {
  int button = -1;         // the button (0..4) that last showed the entry
  std::string name;        // its folder, program and settings file, and its window "<name>"
  int64_t iniTime = 0;     // seconds since 1970: the settings file's time or the last hand-over
  int colorIndex = 8;      // the lamp colour scheme of its button
  std::string captionE, captionJ;
};

inline constexpr int kMaxPlugIns = 20;
inline constexpr int kPlugInButtons = 5;

// <program folder>/plug-in/N/N and <data folder>/plug-in/N/N.ini.
std::string PlugInProgramPath(const std::string& programFolder, const std::string& name);
std::string PlugInSettingsPath(const std::string& dataFolder, const std::string& name);
// 2000-01-01 00:00:00 local time: the time of a plug-in whose settings file is missing.
int64_t MissingPlugInIniTime();

// `iniTime` and, where the keys are present, the captions and the colour scheme.
void ReadPlugInIni(const std::string& path, PlugInEntry& entry);
// Newest time first.
void SortPlugInsByTime(std::vector<PlugInEntry>& entries);
// Every sub-folder N of the plug-in folder holding the program N, at most 20, sorted.
std::vector<PlugInEntry> DiscoverPlugIns(const std::string& programFolder,
                                         const std::string& dataFolder);

// What the five buttons and the two page lamps show from `first` on.
struct PlugInPage {
  int entry[kPlugInButtons] = {-1, -1, -1, -1, -1};  // the entry on each button, -1 none
  bool previousLit = false, nextLit = false;         // "≪" and "≫"
};
PlugInPage PlanPlugInPage(int first, int count);

}  // namespace volmira
