// A load runs with the timer held (BusyFlag), so a box it raised there would hold every later
// hand-over from the viewer until the user answered it. The boxes with OK alone that a load
// raises are kept and shown once the load has ended and the timer runs again; a box that asks
// (Yes/No and the like) is shown at once, as its answer steers the load.
#pragma once

#include <string>
#include <vector>

#include "platform/message_box.h"

namespace volmira::plugin {

class BoxesAfterLoad {
 public:
  BoxesAfterLoad();
  ~BoxesAfterLoad();  // restores the previous way boxes are shown
  BoxesAfterLoad(const BoxesAfterLoad&) = delete;
  BoxesAfterLoad& operator=(const BoxesAfterLoad&) = delete;

  // Shows the kept boxes in their order, the way boxes were shown before; call after the load,
  // with the timer running.
  void Show();

 private:
  struct Box {
    std::string text, caption;
    unsigned style;
  };
  int Take(const std::string& text, const std::string& caption, unsigned style);
  platform::MessageBoxResponder previous_;
  std::vector<Box> kept_;
  bool restored_ = false;
  void Restore();
};

}  // namespace volmira::plugin
