#include "viewer/main/app.h"

#include <cstdlib>

#include "controls/paths.h"
#include "controls/profile_access.h"
#include "platform/cores.h"
#include "platform/key_state.h"
#include "platform/known_folders.h"
#include "platform/profile.h"
#include "viewer/main/dlg.h"
#include "viewer/main/startup.h"
#include "viewer/main/viewer_state.h"

namespace volmira {

std::string CommandLine;

bool CApp::InitInstance() {
  ProgramFolder = platform::ProgramFolder();
  ProgramName = GetPathFileName(platform::ProgramPath(), false);
  const std::string documents = platform::DocumentsFolder();
  DataFolder = ChooseDataFolder(ProgramFolder, ProgramName, documents);
  const std::string settings = SettingsFilePath(DataFolder, ProgramName);
  platform::SetApplicationProfile(settings);
  CreateFolderTree(JoinPath(DataFolder, "capture"));  // also makes the data folder
  CreateFolderTree(JoinPath(DataFolder, "plug-in"));
  LanguageJa = LoadProfileInt("Option", "LanguageJa", DefaultLanguageJa(std::getenv("LANG")));
  StopRequested = 0;
  TimerTick = 0;
  const platform::CoreCounts cores = platform::CountCores();
  WorkerCount = CapWorkerCount(cores.logical);
  PhysicalCoreCount = CapWorkerCount(cores.physical);
  RedrawRequests = 0;
  BusyBits = 0;
  TextEditorPath = ChooseTextEditor(LoadProfileText("Option", "TextEditor", ""));

  {
    CDlg dialog;
    dialog.DoModal();
    SaveProfileInt("Option", "LanguageJa", LanguageJa);
    ApplySettingsBackup(settings, SettingsBackupFor(platform::IsKeyDown(platform::kVkMenu),
                                                    platform::IsKeyDown(platform::kVkControl)));
  }
  return false;
}

}  // namespace volmira
