// The screen check: what a user sees of a window, checked control by control on the window as
// shown (its grab) and through mouse input routed as the window system routes it.
//
// For every visible child control of a created top-level window:
//   inside     it lies within the window's client area;
//   overlap    it shares no pixel with another control, unless one of the two is declared as
//              lying behind the others (a frame, a group box, a picture) or the pair is declared;
//   drawn      a control that shows a text has pixels in its grab that differ from its fill;
//   fits       its text, in the font the control paints with, is within its width (and its
//              lines within its height), unless the control narrows its text to fit;
//   reachable  a control that takes clicks is visible, and a mouse press at its centre sent
//              to the top-level window reaches it (not a control over it, not the window);
//   present    a control the window's test requires is there and shown;
//   blank      no control is an item of the window's template that the program never took
//              (a box with nothing in it);
//   framed     each group the test names is enclosed by one frame drawn on the background
//              around its controls, a frame no control crosses;
//   colour     a control the test gives colours for shows them: its fill as the colour most
//              of its pixels have, its text in pixels of the text colour; and where the test
//              gives the window's background, the window shows it wherever no control lies.
// The check is window-agnostic: a window's test names what its template places behind on
// purpose. Presses are taken before the control sees them, so checking clicks nothing.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

class QWidget;

namespace platform {
class Window;
}

namespace volmira::testing {

struct ScreenCheckOptions {
  std::string window;                                  // the window's name in failures
  std::set<uint32_t> behind;                           // controls others may lie on
  std::set<std::pair<uint32_t, uint32_t>> overlaps;    // pairs that may overlap (either order)
  std::set<uint32_t> silent;                           // text kept but not shown on purpose
  std::set<uint32_t> skip;                             // controls the check leaves alone
  std::set<uint32_t> required;                         // controls the window must show
  std::vector<std::vector<uint32_t>> groups;           // controls a frame must enclose
  struct Colours {
    uint32_t fill;  // 0x00BBGGRR, as the controls take their colours
    uint32_t text = kNoText;
  };
  static constexpr uint32_t kNoText = 0xFFFFFFFFu;  // a picture's: its fill only
  std::map<uint32_t, Colours> colours;                 // colours a control must show
  std::optional<uint32_t> background;                  // 0x00BBGGRR between the controls
  std::optional<uint32_t> frameLines;                  // also allowed there: a panel's frames
  std::set<uint32_t> clippedData;                      // data a control may clip (a path):
                                                       // drawn and placed, not measured
};

struct ScreenFailure {
  std::string window;
  uint32_t id = 0;
  std::string text;
  std::string rule;    // inside, overlap, drawn, fits, reachable, present, blank, framed, colour
  std::string detail;  // the numbers that broke it
};

// Checks a created, shown top-level window (pending paints are run first).
std::vector<ScreenFailure> CheckWindow(platform::Window& window,
                                       const ScreenCheckOptions& options = {});

// One failure a line: "<window> @<dpi>dpi id <id> "<text>": <rule> (<detail>)".
std::string FormatFailures(const std::vector<ScreenFailure>& failures);

// The screen's pixels per inch as the user's display has them: Qt's logical dots per inch
// times its device pixel ratio (96, or 192 on the doubled screen).
int ScreenCheckDpi();

// The rules a list of failures broke, each once, sorted ("drawn", "fits", ...).
std::set<std::string> BrokenRules(const std::vector<ScreenFailure>& failures);

}  // namespace volmira::testing
