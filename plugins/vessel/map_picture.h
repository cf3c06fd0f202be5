// A picture control whose contents its dialog draws (a map, a colour bar): whenever the
// window has to be painted again (uncovered, restored, resized), it asks the dialog to draw
// it once more, so what was drawn outside a paint does not get lost.
#pragma once

#include <functional>

#include "platform/window.h"

namespace volmira::vessel {

class MapPicture : public platform::Window {
 public:
  std::function<void()> paint;

 protected:
  void OnPaint() override {
    if (paint) paint();
  }
};

}  // namespace volmira::vessel
