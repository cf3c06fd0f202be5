// Colour-keyed layered windows: pop-up windows over a view whose key colour (black unless
// set otherwise) is transparent. The layer composites them itself over whatever lies below
// inside the owner's top-level window, so no compositing window manager is needed and a
// capture of the owner (Window::Capture) reads exactly what is shown. Clearing a layer means
// filling it with black. Left out: per-pixel alpha and constant alpha.
#pragma once

#include "platform/window.h"

namespace platform {

class LayeredWindow : public Window {
 public:
  // A layer at `screenRect`, above `owner`; mouse-transparent layers pass input below.
  bool Create(Window* owner, const Rect& screenRect, bool mouseTransparent = true,
              Color colorKey = 0);
  // Fills the whole layer with the key colour and presents it.
  void Clear();
};

}  // namespace platform
