// The folder chooser (a modal dialog), with a responder for tests.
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
