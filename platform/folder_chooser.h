// The folder chooser (a modal dialog), with a responder for tests. Programs started by
// end-to-end tests are answered through the environment: with VOLMIRA_FOLDER_CHOICE set, no
// dialog is shown and its value is the choice (empty: cancelled).
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace platform {

class Window;

// Lets the user choose a folder, starting at `startFolder`; the chosen folder without a
// trailing "/", or nothing when cancelled.
std::optional<std::string> ChooseFolder(Window* owner, const std::string& title,
                                        const std::string& startFolder);

using FolderChooserResponder = std::function<std::optional<std::string>(
    const std::string& title, const std::string& startFolder)>;
// Returns the previous responder; an empty function restores the real dialog.
FolderChooserResponder SetFolderChooserResponder(FolderChooserResponder responder);

}  // namespace platform
