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
// The stored value of a window: the frame's top-left, pulled onto the virtual screen by the
// frame's height, and the client area's size. Moving to that corner and sizing the client area
// is the same placement whether the window manager has framed the window yet or not, so a
// placement restored at start (before framing) and saved at the close (framed) stays put.
std::string PlacementValue(const platform::Rect& frame, const platform::Rect& virtualScreen,
                           int clientWidth, int clientHeight);
// An unframed window: its frame is its client area.
std::string PlacementValue(const platform::Rect& window, const platform::Rect& virtualScreen);
// Where a window goes: `stored` is the text read for the key (the default text when it was
// missing), `currentWidth`/`currentHeight` the window's client size for a position only.
Placement RestoredPlacement(const std::string& stored, const std::string& defaultText,
                            int currentWidth, int currentHeight,
                            const platform::Rect& virtualScreen);

// The placement pulled into the work area of the screen it lands on, so that the whole window
// can be seen and reached: a window larger than the work area is made as large as it (a
// position-only window keeps its size), then moved in by the edges that stick out. `frame` is
// what the window's frame adds to its client size.
Placement FitIntoWorkArea(const Placement& placement, const platform::Rect& workArea,
                          platform::Size frame);

}  // namespace volmira
