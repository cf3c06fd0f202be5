#include "plugin_shell/plugin_app.h"

#include <QApplication>
#include <algorithm>
#include <cstdlib>

#include "controls/core_count.h"
#include "controls/paths.h"
#include "controls/process_values.h"
#include "controls/profile_access.h"
#include "controls/theme.h"
#include "controls/window_placement.h"
#include "platform/interface_language.h"
#include "platform/clock.h"
#include "platform/key_state.h"
#include "platform/known_folders.h"
#include "platform/profile.h"
#include "platform/terminate_request.h"
#include "platform/window.h"
#include "plugin_shell/config_folder.h"
#include "plugin_shell/plugin_dialog.h"
#include "plugin_shell/plugin_state.h"
#include "viewer/data/kdz_codec.h"

namespace volmira::plugin {
namespace {

constexpr int kMaxWorkers = 36;
constexpr int kButtonWaitMs = 100;
constexpr int kButtonWaitSteps = 30;

}  // namespace

std::string PrepareInstance(const std::string& programFolder, const std::string& programName,
                            const std::string& documentsFolder, const PluginStart& start,
                            const FolderWritable& canWrite) {
  ProgramFolder = programFolder;
  ProgramName = programName;
  ConfigFolder = ChooseConfigFolder(programFolder, programName, documentsFolder, canWrite);
  // The viewer makes its plug-in folder only when it has run from this account; the launcher
  // looks here either way.
  CreateFolderTree(ConfigFolder);
  const std::string settings = PluginSettingsFile(ConfigFolder, programName);
  platform::SetApplicationProfile(settings);
  LanguageJa = LoadProfileInt("DlgConf", "LanguageJa", DefaultLanguageJa(std::getenv("LANG")));
  platform::SetInterfaceLanguage([] { return LanguageJa != 0; });  // Qt's own buttons follow it
  WindowBackgroundColor = start.themeByCtrl && platform::IsKeyDown(platform::kVkControl)
                              ? kLightBackground
                              : kDarkBackground;
  TimerTicks = 0;
  BusyFlag = 0;
  StopFlag = 0;
  int physicalCores = 1;
  CountPhysicalCores(physicalCores);
  PhysicalCoreCount = std::clamp(physicalCores, 1, kMaxWorkers);
  CodecWorkerCount = KdzWorkerCount(PhysicalCoreCount);
  return settings;
}

void WaitForButtonRelease() {
  int steps = 0;
  do platform::Sleep(kButtonWaitMs);
  while (platform::IsKeyDown(platform::kVkLButton) && ++steps < kButtonWaitSteps);
}

bool CApp::InitInstance() {
  PrepareInstance(platform::ProgramFolder(), GetPathFileName(platform::ProgramPath(), false),
                  platform::DocumentsFolder(), start_);
  const platform::Point cursor = platform::GetCursorPos();
  {
    std::unique_ptr<PluginDialog> dialog = makeDialog_();
    SetMainWindow(dialog.get());
    dialog->DoModal();
    SetMainWindow(nullptr);
  }
  if (start_.waitForButtonRelease) {
    // A click that closed the dialog must not land on the window below it.
    WaitForButtonRelease();
    if (start_.restoreCursor) platform::SetCursorPos(cursor.x, cursor.y);
  }
  return false;
}

int RunPlugin(int argc, char** argv, DialogFactory makeDialog, PluginStart start) {
  QApplication application(argc, argv);
  SetProcessLocale();  // after Qt, which sets every category from the environment
  CommandLine = argc > 1 ? argv[1] : "";
  platform::CatchTerminateSignals();  // the dialog's tick ends the program (plugin_dialog.cpp)
  CApp app(std::move(makeDialog), start);
  app.InitInstance();
  return platform::ExitStatus();  // 1 when an end on a request could not save everything
}

}  // namespace volmira::plugin
