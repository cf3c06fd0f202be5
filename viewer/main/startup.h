// Start-up and shutdown decisions of the viewer (CApp::InitInstance), kept free of windows so
// that they can be checked one by one: where the data folder lies, the settings file's name,
// the language default, the worker counts, the viewer's identity and the settings backup.
#pragma once

#include <ctime>
#include <functional>
#include <string>

namespace volmira {

// The folder a program in `programFolder` keeps its data in. A program installed for everyone
// (under /usr or /opt) or in a folder the user cannot write to keeps it in
// <documents>/Zembrik/<programName>; any other program keeps it beside itself.
// `canWrite` answers whether a folder takes a file; the default asks the folder itself.
using FolderWritable = std::function<bool(const std::string& folder)>;
std::string ChooseDataFolder(const std::string& programFolder, const std::string& programName,
                             const std::string& documentsFolder,
                             const FolderWritable& canWrite = {});

// True for /usr, /opt and everything below them.
bool IsSystemProgramFolder(const std::string& programFolder);

// Writes "test" into a new file check.$$$.<unique> of the folder and reports whether it then
// exists; the test file does not remain, and no file that was there is touched.
bool ProbeFolderWritable(const std::string& folder);

// <documents>/Zembrik/<programName>
std::string DocumentsDataFolder(const std::string& documentsFolder,
                                const std::string& programName);

// <dataFolder>/<programName>.ini
std::string SettingsFilePath(const std::string& dataFolder, const std::string& programName);

// The default of [Option] LanguageJa: 1 when the user's locale (LANG) is Japanese.
int DefaultLanguageJa(const char* lang);

// Text follows the user's locale (LC_CTYPE) while numbers keep "." (LC_NUMERIC "C"), so that
// the settings and side files read back the same on every machine.
void SetProcessLocale();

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

// The outside text editor: the setting when it names an existing program, else the desktop's
// handler.
std::string ChooseTextEditor(const std::string& setting);

}  // namespace volmira
