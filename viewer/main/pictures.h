// The viewer's own pictures, drawn here by code: the program icon, the logo beside the lamp
// row (480 x 141) and the six faces of the orientation cube (200 x 200 each, in Japanese and
// in English), and the area-averaging reduction the logo is shown with.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace volmira {

// 32-bit pixels, blue in the lowest byte, rows top-down.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;
  uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

inline constexpr int kLogoWidth = 480;
inline constexpr int kLogoHeight = 141;
inline constexpr int kCubeFaceSide = 200;

Picture MakeLogo();
Picture MakeIcon(int side);
// Faces in the cube's table order: 0 front "前"/"A" (grey), 1 left "左"/"L" (blue),
// 2 back "後"/"P" (green), 3 right "右"/"R" (red), 4 up "上"/"U" (yellow), 5 down "下"/"D"
// (brown). No pixel is black, the cube window's transparent colour.
Picture MakeCubeFace(int face, int languageJa);

// Reduces (or enlarges) by averaging each colour byte of the source pixels that fall on a
// target pixel; the fourth byte is 0.
Picture AreaAverage(const Picture& source, int width, int height);

}  // namespace volmira
