// 24-bit BMP output of 32-bit pixel buffers (blue, green, red, fourth byte; top row first).
#pragma once

#include <cstdint>
#include <string>

namespace volmira {

// Writes a bottom-up 24-bit BMP; false when the file cannot be written (an existing file is
// then left as it was).
bool WriteBmp24(const std::string& path, int width, int height, const std::uint8_t* pixels);

}  // namespace volmira
