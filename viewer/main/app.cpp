#include "viewer/main/app.h"

#include <cstdlib>

#include "controls/paths.h"
#include "controls/profile_access.h"
#include "controls/core_count.h"
#include "controls/folders.h"
#include "platform/interface_language.h"
#include "platform/key_state.h"
#include "platform/known_folders.h"
#include "platform/profile.h"
#include "viewer/main/dlg.h"
#include "viewer/main/settings_notice.h"
#include "viewer/main/startup.h"
#include "viewer/main/viewer_state.h"

namespace volmira {

std::string CommandLine;

bool CApp::InitInstance() {
  const std::string settings =
      PrepareInstance(platform::ProgramFolder(), GetPathFileName(platform::ProgramPath(), false),
                      platform::DocumentsFolder());
  RunMainDialog(settings);
  return false;
}

std::string PrepareInstance(const std::string& programFolder, const std::string& programName,
                            const std::string& documentsFolder) {
  ProgramFolder = programFolder;
  ProgramName = programName;
  DataFolder = ChooseDataFolder(ProgramFolder, ProgramName, documentsFolder);
  const std::string settings = SettingsFilePath(DataFolder, ProgramName);
  platform::SetApplicationProfile(settings);
  WatchSettingsWrites();
  CreateFolderTree(JoinPath(DataFolder, "capture"));  // also makes the data folder
  CreateFolderTree(JoinPath(DataFolder, "plug-in"));
  // No folder deletion of the viewer may take its data folder, its captures or its plug-ins,
  // nor the folders the user lists in [Option] GuardedFolders (separated by ";").
  std::vector<std::string> guarded = {DataFolder, JoinPath(DataFolder, "capture"),
                                      JoinPath(DataFolder, "plug-in")};
  for (const std::string& folder : SplitFolderList(LoadProfileText("Option", "GuardedFolders", "")))
    guarded.push_back(folder);
  SetGuardedFolders(guarded);
  LanguageJa = LoadProfileInt("Option", "LanguageJa", DefaultLanguageJa(std::getenv("LANG")));
  // The plug-ins take the viewer's language from this line of its settings file; on a first
  // start it would appear only at the close, and a plug-in started before would speak
  // Japanese to an English user.
  SaveProfileInt("Option", "LanguageJa", LanguageJa);
  platform::SetInterfaceLanguage([] { return LanguageJa != 0; });  // Qt's own buttons follow it
  StopRequested = 0;
  TimerTick = 0;
  int physicalCores = 1;
  WorkerCount = CapWorkerCount(CountPhysicalCores(physicalCores));
  PhysicalCoreCount = CapWorkerCount(physicalCores);
  RedrawRequests = 0;
  BusyBits = 0;
  TextEditorPath = ChooseTextEditor(LoadProfileText("Option", "TextEditor", ""));
  return settings;
}

void RunMainDialog(const std::string& settingsFile) {
  CDlg dialog;
  dialog.DoModal();
  SaveProfileInt("Option", "LanguageJa", LanguageJa);
  // Alt held as the dialog ends: the settings go aside (next start: every default); with Ctrl
  // too the backup comes back.
  ApplySettingsBackup(settingsFile, SettingsBackupFor(platform::IsKeyDown(platform::kVkMenu),
                                                      platform::IsKeyDown(platform::kVkControl)));
}

}  // namespace volmira
