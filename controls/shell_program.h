// Starting a program or opening a folder, as the system's programs start each other.
// Programs start from an argument vector, never through a shell, so no text can turn into a
// command. A program name beginning "explorer" (any case) opens the folder of the parameters
// with the desktop's handler, the Explorer switches "/n," "/e," and quotes taken off.
#pragma once

#include <string>
#include <vector>

namespace volmira {

// `parameters` is split into arguments at blanks; double quotes group blanks into one
// argument. An executable starts with them; another file opens with the desktop's handler
// (the verb is not used; the desktop decides). False when the program does not exist or did
// not start.
bool RunShellProgram(const std::string& program, const std::string& parameters,
                     const std::string& verb = "open");
// The arguments of a parameter text (the rules above).
std::vector<std::string> SplitParameters(const std::string& parameters);
// The folder of an Explorer parameter text.
std::string ExplorerFolder(const std::string& parameters);

// The outside text editor: the setting when it names an existing program, else the desktop's
// handler.
std::string ChooseTextEditor(const std::string& setting);
// Opens a text file with the outside editor, or where that does not start, with the desktop's
// handler. False when neither could be started: the user is to be told (TextEditorFailure),
// since nothing else shows that the click was taken.
bool OpenInTextEditor(const std::string& editor, const std::string& path);
std::string TextEditorFailure(const std::string& editor, const std::string& path, bool japanese);

}  // namespace volmira
