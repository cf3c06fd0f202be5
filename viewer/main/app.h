// CApp: the viewer's application object. InitInstance does all of its work: the data folder,
// the settings file, the counts, then the main dialog, modally; afterwards the language flag
// and the settings backup. It always returns false, so the program ends with the dialog.
#pragma once

#include <string>

namespace volmira {

class CApp {
 public:
  bool InitInstance();
};

// InitInstance's work before the dialog, for a program `programName` in `programFolder`: the
// data folder (beside the program or under `documentsFolder`), the settings file, the capture
// and plug-in folders and their guard, the language, the counts. Returns the settings file.
std::string PrepareInstance(const std::string& programFolder, const std::string& programName,
                            const std::string& documentsFolder);

// The modal run of the main dialog and the shutdown after it: the language flag, then the
// settings file's backup by the Alt and Ctrl keys held at that moment. The process-wide values
// and the application profile (`settingsFile`) are set before.
void RunMainDialog(const std::string& settingsFile);

// The viewer's command line after the program name ("link_pos_l", "link_pos_r" or empty).
extern std::string CommandLine;

}  // namespace volmira
