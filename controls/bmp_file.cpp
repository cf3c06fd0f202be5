/*
 * Turns a 32-bit pixel buffer into a complete 24-bit BMP in memory, 54 header bytes and then the
 * rows, and writes both through ReplaceFile. Each early return comes before Commit, so a failed
 * write leaves an existing file as it was.
 */
#include "controls/bmp_file.h"

#include <cstring>
#include <vector>

#include "controls/replace_file.h"

namespace volmira {

namespace {

// Stores the low 16 bits, low byte first, and drops the rest; Put32 relies on that when it passes
// its whole value for the lower half.
void Put16(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}
void Put32(std::uint8_t* p, std::uint32_t v) {
  Put16(p, v);
  Put16(p + 2, v >> 16);
}

}  // namespace

bool WriteBmp24(const std::string& path, int width, int height, const std::uint8_t* pixels) {
  if (width <= 0 || height <= 0 || !pixels) return false;
  // BMP rows fill whole groups of four bytes: width 2 needs 6 bytes and takes (6 + 3) / 4 * 4 = 8.
  const std::size_t stride = (3 * static_cast<std::size_t>(width) + 3) / 4 * 4;
  const std::size_t imageSize = stride * static_cast<std::size_t>(height);
  // The header's size fields hold 32 bits.
  if (imageSize + 54 > 0xFFFFFFFFu) return false;

  std::uint8_t header[54] = {};
  header[0] = 'B';
  header[1] = 'M';
  Put32(header + 2, static_cast<std::uint32_t>(54 + imageSize));
  Put32(header + 10, 54);
  Put32(header + 14, 40);
  Put32(header + 18, static_cast<std::uint32_t>(width));
  Put32(header + 22, static_cast<std::uint32_t>(height));
  Put16(header + 26, 1);
  Put16(header + 28, 24);
  Put32(header + 34, static_cast<std::uint32_t>(imageSize));

  // The file's first row is the image's bottom row.
  std::vector<std::uint8_t> data(imageSize, 0);
  for (int i = 0; i < height; ++i) {
    const std::uint8_t* src = pixels + static_cast<std::size_t>(i) * width * 4;
    std::uint8_t* dst = data.data() + static_cast<std::size_t>(height - 1 - i) * stride;
    for (int x = 0; x < width; ++x) {
      dst[3 * x] = src[4 * x];
      dst[3 * x + 1] = src[4 * x + 1];
      dst[3 * x + 2] = src[4 * x + 2];
    }
  }

  ReplaceFile out(path);
  std::FILE* f = out.Open();
  if (!f) return false;
  if (std::fwrite(header, 1, sizeof header, f) != sizeof header ||
      std::fwrite(data.data(), 1, data.size(), f) != data.size())
    return false;
  return out.Commit();
}

}  // namespace volmira
