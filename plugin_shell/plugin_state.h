// plugin_shell/: the frame every plug-in program is built from. A plug-in's main() hands its
// main dialog to RunPlugin (plugin_app.h), which fixes the folders, the settings file and the
// language and runs the dialog; the dialog derives from PluginDialog (plugin_dialog.h), the
// frameless frame with the title row, the settings kept on close, the busy guard and the
// timer that polls the viewer link (viewer_link.h). plugin_helpers.h, kdz_helpers.h and
// plugin_reporter.h are the helpers the programs call. The shell uses controls/ and
// viewer/data only; the programs live in plugins/<name>.
//
// This header: the process-wide state of one plug-in process. The shared controls read the
// language, theme and scale of the process from controls' own globals (LanguageJa,
// WindowBackgroundColor, DpiStep), which the start-up and the dialog set.
#pragma once

#include <atomic>
#include <string>

namespace volmira::plugin {

extern std::string ProgramFolder;  // folder of the program file
extern std::string ProgramName;    // its file name: the plug-in's name everywhere
extern std::string ConfigFolder;   // folder of <ProgramName>.ini
extern std::string CommandLine;    // the first argument: "<viewer identity>|<data path>"
extern int TimerTicks;             // ticks the main dialog's timer has handled
extern int BusyFlag;               // non-zero: a run is under way (see BusyScope)
extern int PhysicalCoreCount;      // workers of bulk passes, 1 to 36
extern int CodecWorkerCount;       // workers of kdz coding, 1 to 16
extern std::atomic<int> StopFlag;  // set by STOP (and by closing during a run)

// Marks a run: while it lives the timer neither polls nor loads, and only the controls the
// program lets through a run reach it (PluginDialog::PassesWhileBusy). Nests.
class BusyScope {
 public:
  BusyScope() { ++BusyFlag; }
  ~BusyScope() { --BusyFlag; }
  BusyScope(const BusyScope&) = delete;
  BusyScope& operator=(const BusyScope&) = delete;
};

}  // namespace volmira::plugin
