// CApp: a plug-in's start-up. InitInstance fixes the program's folder and name, chooses the
// configuration folder by the viewer's rule, points the settings at <name>.ini there, takes
// the first language and the theme, counts the cores, runs the main dialog modally and
// returns false, so that the process ends with the dialog. A plug-in's main() is one call:
//   return volmira::plugin::RunPlugin(argc, argv, [] { return std::make_unique<CDlg>(); }, {});
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "controls/data_folder.h"

namespace volmira::plugin {

class PluginDialog;

// What the programs' start-ups differ in.
struct PluginStart {
  bool themeByCtrl = true;             // Ctrl held at start gives the light theme
  bool waitForButtonRelease = false;   // after the dialog: wait (up to 3 s) for the left button
  bool restoreCursor = false;          // then put the pointer back where it was at start
};

using DialogFactory = std::function<std::unique_ptr<PluginDialog>()>;

inline constexpr unsigned kDarkBackground = 0x32281E;    // RGB(30, 40, 50)
inline constexpr unsigned kLightBackground = 0xF0F0F0;   // the desktop's button face

class CApp {
 public:
  CApp(DialogFactory makeDialog, PluginStart start)
      : makeDialog_(std::move(makeDialog)), start_(start) {}
  bool InitInstance();

 private:
  DialogFactory makeDialog_;
  PluginStart start_;
};

// InitInstance's work before the dialog, for a program `programName` in `programFolder`:
// the process-wide state, the configuration folder (made with its parents), the application
// profile, LanguageJa from [DlgConf] (default by the locale), the theme. Returns the
// settings file.
std::string PrepareInstance(const std::string& programFolder, const std::string& programName,
                            const std::string& documentsFolder, const PluginStart& start,
                            const FolderWritable& canWrite = {});

// Sleeps 100 ms, again while the left button is held, at most 3 s in all.
void WaitForButtonRelease();

// The whole program: the application, the C locale for numbers, the command line, the
// desktop's close request, then CApp.
int RunPlugin(int argc, char** argv, DialogFactory makeDialog, PluginStart start);

}  // namespace volmira::plugin
