/*
 * Gives the viewer's shared flags, counts and folder strings their storage and the values they
 * hold before start-up.
 */
#include "viewer/main/viewer_state.h"

namespace volmira {

int StopRequested = 0;
int TimerTick = 0;
uint32_t RedrawRequests = 0;
uint32_t BusyBits = 0;
int LanguageJa = 0;
int WorkerCount = 1;
int PhysicalCoreCount = 1;
int DpiStep = 0;
std::string ProgramFolder;
std::string ProgramName;
std::string DataFolder;
std::string TextEditorPath;

}  // namespace volmira
