// The file-open chooser (a modal dialog), with a responder for tests. Programs started by
// end-to-end tests are answered through the environment: with VOLMIRA_FILE_CHOICE set, no
// dialog is shown and its value is the choice (empty: cancelled).
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace platform {

class Window;

// A filter of the chooser: its name ("QIM DATA") and its patterns ("*.raw;*.kdz").
struct FileFilter {
  std::string name;
  std::string patterns;
};

// Lets the user choose an existing file, starting in `startFolder`; the chosen file's full
// path, or nothing when cancelled or when the choice is empty.
std::optional<std::string> ChooseOpenFile(Window* owner, const std::string& title,
                                          const std::string& startFolder, const FileFilter& filter);

using FileChooserResponder = std::function<std::optional<std::string>(
    const std::string& title, const std::string& startFolder, const FileFilter& filter)>;
// Returns the previous responder; an empty function restores the real dialog.
FileChooserResponder SetFileChooserResponder(FileChooserResponder responder);

// The filter in the dialog's own form: "QIM DATA (*.raw *.kdz)".
std::string FileFilterText(const FileFilter& filter);

}  // namespace platform
