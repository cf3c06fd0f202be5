// Start-up and shutdown decisions of the viewer (CApp::InitInstance), kept free of windows so
// that they can be checked one by one: where the data folder lies, the settings file's name,
// the language default, the worker counts, the viewer's identity and the settings backup.
#pragma once

#include <ctime>
#include <functional>
#include <string>

#include "controls/data_folder.h"  // ChooseDataFolder, DefaultLanguageJa, SetProcessLocale
#include "controls/shell_program.h"  // ChooseTextEditor

namespace volmira {

// Why the data set open when the previous run ended abnormally was not opened again, with its
// path, in the user's language.
std::string NotReopenedMessage(const std::string& dataPath, bool japanese);

// <dataFolder>/<programName>.ini
std::string SettingsFilePath(const std::string& dataFolder, const std::string& programName);

// A processor count as the viewer uses it: at least 1, at most 36.
int CapWorkerCount(int count);

// The viewer's 8-character identity: day, hour, minute and second of `localTime`.
std::string MakeViewerId(const std::tm& localTime);

// What Alt and Ctrl held at close do to the settings file: Alt alone moves it to
// <settings>.bak so that the next start takes every default; Alt with Ctrl puts the backup
// back. Files are replaced through a temporary, so that a failed copy leaves the old one.
enum class SettingsBackupAction { None, Restore, MoveAside };
SettingsBackupAction SettingsBackupFor(bool altHeld, bool ctrlHeld);
void ApplySettingsBackup(const std::string& settingsFile, SettingsBackupAction action);

}  // namespace volmira
