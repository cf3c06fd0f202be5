// The held key and button as the X server tells them, while the program runs no event loop (a
// worker asks so while the user-interface thread is busy): another client presses and lets go
// of Space and the left button in turn, and after each step the program asks for both, one
// straight after the other, until both are as the step left them. Prints what it found; exits 0 when
// every step was seen, 1 when one was not, 2 when a step could not be made.
#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/key_state.h"
#include "tools/testing/wait_until.h"

using namespace platform;

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  struct Step {
    const char* xdotool;
    bool space, left;
  } steps[] = {{"keydown space", true, false},
               {"mousedown 1", true, true},
               {"keyup space", false, true},
               {"mouseup 1", false, false}};
  for (const Step& s : steps) {
    if (std::system(("timeout 120 xdotool " + std::string(s.xdotool) + " >/dev/null 2>&1").c_str()) != 0) {
      std::printf("%s: xdotool failed\n", s.xdotool);
      return 2;
    }
    bool space = !s.space, left = !s.left;
    volmira::testing::WaitUntil(
        [&] {
          // Straight after each other: the button's answer is not the one the key's question
          // just brought.
          space = IsKeyDown(kVkSpace);
          left = IsKeyDown(kVkLButton);
          return space == s.space && left == s.left;
        },
        volmira::testing::kStateDeadlineMs, {}, 3);
    std::printf("%s: Space %s, left button %s\n", s.xdotool, space ? "held" : "up", left ? "held" : "up");
    if (space != s.space || left != s.left) return 1;
  }
  return 0;
}
