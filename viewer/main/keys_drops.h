// The main window's keyboard shortcuts and the acceptance of a file dropped on it.
#pragma once

#include <string>
#include <vector>

namespace volmira {

// What a key pressed in the main window does. Every key of the table is swallowed, so that
// the focused control never sees it; Escape in particular never closes the viewer.
enum class KeyAction {
  PassOn,           // not a shortcut
  Swallow,          // Escape
  RepeatSliderPopup,  // Shift or Ctrl: the remembered slider opens its number popup again
  ViewAxial,        // A: viewing direction 0
  ViewSagittal,     // S: viewing direction 1
  ViewCoronal,      // D: viewing direction 2
  CenterPivot,      // C
  RotateStepOneWay,    // E: CDlg::RotateStep(0)
  RotateStepOtherWay,  // R: CDlg::RotateStep(1)
  ToggleBrowser,    // F
};

// `virtualKey` is the platform's key code (the letters are their upper-case characters).
KeyAction KeyDownAction(int virtualKey);

// What a drop of files on the main window does.
enum class DropKind {
  Ignore,           // not exactly one file, or the data set already open
  WrongExtension,   // shown to the user with `message`
  Open,             // open `path`
};
struct DropDecision {
  DropKind kind = DropKind::Ignore;
  std::string path;
  std::string message;
};
DropDecision DecideDrop(const std::vector<std::string>& files, const std::string& openDataPath,
                        int languageJa);

// The manual F1 opens from the program folder: the viewer's, or with Shift or Ctrl held the
// plug-ins', in the interface's language.
std::string ManualFileName(int languageJa, bool plugInManual);

}  // namespace volmira
