// Window rectangles saved and restored per arrangement of the monitors: the section is the
// virtual screen "(%d,%d)-(%d,%d)" (left, top, right, bottom), the value "%d %d %d %d" (left,
// top, width, height), so a window comes back where it was on the same screens and stays
// reachable on others.
#pragma once

#include <string>

#include "platform/geometry.h"

namespace platform {
class Window;
}

namespace volmira {

// The rectangle of the whole virtual screen (all monitors).
platform::Rect GetVirtualScreenRect();

// The program's main window (SaveMainWindowPlacement saves it under "Dlg").
void SetMainWindow(platform::Window* window);
platform::Window* MainWindow();

void SaveWindowPlacement(platform::Window* window, const std::string& key);
void SaveMainWindowPlacement();
// `defaultText`: up to four integers "left top width height"; with fewer than four the
// window is placed only (it keeps its size).
void RestoreWindowPlacement(platform::Window* window, const std::string& key,
                            const std::string& defaultText);

// The rules, apart from windows and files.
struct Placement {
  int x = 0, y = 0, width = 0, height = 0;
  bool positionOnly = false;
  friend bool operator==(const Placement&, const Placement&) = default;
};
std::string PlacementSection(const platform::Rect& virtualScreen);
// The stored value of a window rectangle (its top pulled onto the virtual screen).
std::string PlacementValue(const platform::Rect& window, const platform::Rect& virtualScreen);
// Where a window goes: `stored` is the text read for the key (the default text when it was
// missing), `currentWidth`/`currentHeight` the window's client size for a position only.
Placement RestoredPlacement(const std::string& stored, const std::string& defaultText,
                            int currentWidth, int currentHeight,
                            const platform::Rect& virtualScreen);

}  // namespace volmira
