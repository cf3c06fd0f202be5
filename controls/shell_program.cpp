/*
 * Turns a program name and a parameter text into either a detached process or a call to the
 * desktop's handler. RunShellProgram sorts the cases: a name beginning "explorer" goes through
 * ExplorerFolder, a file that cannot be executed goes to the desktop, and the rest starts with the
 * arguments from SplitParameters. The text editor functions build on it and fall back to the
 * desktop.
 */
#include "controls/shell_program.h"

#include <unistd.h>

#include <cctype>

#include "controls/paths.h"
#include "platform/process.h"

namespace volmira {
namespace {

// The cast to unsigned char is needed because tolower is undefined for negative values, which
// bytes of UTF-8 text can be.
std::string Lower(const std::string& s) {
  std::string out;
  for (char c : s) out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

std::vector<std::string> SplitParameters(const std::string& parameters) {
  std::vector<std::string> args;
  std::string current;
  // any records that an argument has begun even if it holds no characters, so "" in quotes yields
  // an empty argument while a run of blanks yields none.
  bool quoted = false, any = false;
  for (char c : parameters) {
    if (c == '"') {
      quoted = !quoted;
      any = true;
    } else if (c == ' ' && !quoted) {
      if (any) args.push_back(current);
      current.clear();
      any = false;
    } else {
      current += c;
      any = true;
    }
  }
  if (any) args.push_back(current);
  return args;
}

std::string ExplorerFolder(const std::string& parameters) {
  std::string rest = parameters;
  // Repeats until a pass removes no switch, so any number of them in either order is taken off,
  // with blanks between.
  for (bool changed = true; changed;) {
    changed = false;
    while (!rest.empty() && rest.front() == ' ') rest.erase(0, 1);
    std::string head = Lower(rest.substr(0, 3));
    if (head == "/n," || head == "/e,") {
      rest.erase(0, 3);
      changed = true;
    }
  }
  std::string folder;
  for (char c : rest)
    if (c != '"') folder += c;
  while (!folder.empty() && folder.back() == ' ') folder.pop_back();
  return folder;
}

bool RunShellProgram(const std::string& program, const std::string& parameters,
                     const std::string& verb) {
  (void)verb;
  if (Lower(program.substr(0, 8)) == "explorer") {
    // Only a folder that is there: the desktop's handler would open a file or an address too.
    std::string folder = ExplorerFolder(parameters);
    return !folder.empty() && FolderExists(folder) && platform::OpenWithDesktop(folder);
  }
  if (!FileExists(program)) return false;
  // Folders are tested first because they usually carry the execute permission too.
  if (FolderExists(program) || access(program.c_str(), X_OK) != 0)
    return platform::OpenWithDesktop(program);
  // A program in the working folder is named by its path, not looked up on PATH.
  std::vector<std::string> argv{program.find('/') == std::string::npos ? "./" + program : program};
  for (std::string& arg : SplitParameters(parameters)) argv.push_back(std::move(arg));
  return platform::StartDetachedProcess(argv);
}

std::string ChooseTextEditor(const std::string& setting) {
  if (!setting.empty() && ::access(setting.c_str(), X_OK) == 0) return setting;
  return "xdg-open";
}

// The bare "xdg-open" from ChooseTextEditor means a file in the working folder to RunShellProgram;
// where there is none, the last line opens the path.
bool OpenInTextEditor(const std::string& editor, const std::string& path) {
  // Quoted, so that a folder with blanks stays one argument.
  if (!editor.empty() && RunShellProgram(editor, "\"" + path + "\"")) return true;
  return platform::OpenWithDesktop(path);
}

std::string TextEditorFailure(const std::string& editor, const std::string& path, bool japanese) {
  return (japanese ? "テキストエディタを起動できません: " : "The text editor could not be started: ") +
         (editor.empty() ? std::string("xdg-open") : editor) + "\n" + path;
}

}  // namespace volmira
