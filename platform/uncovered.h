// What a closed window of the program leaves bare is shown again before the program goes on
// (for the layer's own use, not for the system's code).
//
// On an X server without a compositing manager the part of the screen a window leaves when it
// closes keeps that window's picture until the windows below it repaint on the exposure, which
// a program only does when it next runs its event loop. The system's code goes on at once after
// a box or a dialog is answered, often with a long step (a search of the data folder after a
// confirmation, a load), and under Windows' desktop composition what lay below is shown at
// once. So the layer puts its own windows' pixels back where a closed window lay before the
// close returns: from the windows' backing stores, which already hold what they show (no
// handler runs, nothing is painted again). Elsewhere (offscreen, Wayland) nothing is done.
#pragma once

class QWidget;

namespace platform::detail {

// `closed`, a top-level widget just hidden: once the window manager has taken its frame away,
// every other shown top-level window of the program shows again what it has where `closed`
// (with its frame) lay.
void ShowUncovered(QWidget* closed);

// From now on every tip the program shows is followed by ShowUncovered when it is taken away
// (Qt takes a tip away itself: on a press, the pointer leaving, its time up), often just as a
// click starts a long step.
void ShowUncoveredAfterEveryTip();

// While it lives, every top-level widget of the program that is hidden (a Qt dialog the layer
// runs: a message box, a file or folder chooser, and whatever they open) is followed by
// ShowUncovered.
class UncoveredOnClose {
 public:
  UncoveredOnClose();
  ~UncoveredOnClose();
  UncoveredOnClose(const UncoveredOnClose&) = delete;
  UncoveredOnClose& operator=(const UncoveredOnClose&) = delete;

 private:
  class Watch;
  Watch* watch_ = nullptr;
};

}  // namespace platform::detail
