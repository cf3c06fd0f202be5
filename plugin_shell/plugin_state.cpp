/*
 * Gives the plug-in process's shared globals their storage and starting values.
 */
#include "plugin_shell/plugin_state.h"

namespace volmira::plugin {

std::string ProgramFolder;
std::string ProgramName;
std::string ConfigFolder;
std::string CommandLine;
int TimerTicks = 0;
int BusyFlag = 0;
// Both counts start at 1, the bottom of their ranges.
int PhysicalCoreCount = 1;
int CodecWorkerCount = 1;
std::atomic<int> StopFlag{0};

}  // namespace volmira::plugin
