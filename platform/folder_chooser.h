// The folder chooser (a modal dialog), with a responder for tests. Programs started by
// end-to-end tests are answered through the environment: with VOLMIRA_FOLDER_CHOICE set, no
// dialog is shown and its value is the choice (empty: cancelled).
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace platform {

class Window;

// What the chooser shows: its window title, the folder selected at first, the folder whose
// tree alone may be walked (empty: the whole file system), the prompt shown above the
// folders, and whether new folders may be made in it.
struct FolderChoice {
  std::string title;
  std::string startFolder;
  std::string root;
  std::string prompt;
  bool newFolderButton = true;
};

// Lets the user choose a folder; the chosen folder without a trailing "/", or nothing when
// cancelled.
std::optional<std::string> ChooseFolder(Window* owner, const FolderChoice& choice);
inline std::optional<std::string> ChooseFolder(Window* owner, const std::string& title,
                                               const std::string& startFolder) {
  return ChooseFolder(owner, FolderChoice{title, startFolder, "", "", true});
}

using FolderChooserResponder = std::function<std::optional<std::string>(const FolderChoice&)>;
// Returns the previous responder; an empty function restores the real dialog.
FolderChooserResponder SetFolderChooserResponder(FolderChooserResponder responder);

}  // namespace platform
