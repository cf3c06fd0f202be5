// The icon of a top-level window (title bar, task bar), from 32-bit pixels.
#pragma once

#include <cstdint>
#include <vector>

namespace platform {

class Window;

// One size of an icon: 0x00RRGGBB pixels, rows top-down; the fourth byte is ignored.
struct IconImage {
  int width = 0;
  int height = 0;
  const uint32_t* pixels = nullptr;
};

// Sets the window's icon from its sizes (big and small); false when the window has no widget
// or no size has pixels.
bool SetWindowIcon(Window& window, const std::vector<IconImage>& sizes);
// The number of sizes of the window's icon (0: none set).
int WindowIconSizeCount(const Window& window);

}  // namespace platform
