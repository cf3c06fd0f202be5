// Where a program of the system keeps its data and settings, and the process-wide locale
// and language defaults every program starts with (the viewer and each plug-in alike).
#pragma once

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

// The default of [Option] LanguageJa: 1 when the user's locale (LANG) is Japanese.
int DefaultLanguageJa(const char* lang);

// Text follows the user's locale (LC_CTYPE) while numbers keep "." (LC_NUMERIC "C"), so that
// the settings and side files read back the same on every machine.
void SetProcessLocale();

}  // namespace volmira
