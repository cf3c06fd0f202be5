#pragma once
// Slices of the CT series tests and benchmark, built element by element.

#include <cstdint>
#include <string>
#include <vector>

namespace volmira::tomsel {

// An uncompressed CT slice of n x n 16-bit samples as explicit VR little endian: noise from
// the seed, so that its JPEG form stays above the 16 KiB a slice file needs. A phantom slice
// is more like a scan: a disc of soft tissue in air, with a little noise. `rows` other than 0
// makes the slice n columns wide and that many rows high.
inline std::vector<uint8_t> CtSlice(int n, int seed, double location, bool withSpacing = false,
                                    const std::string& syntax = "1.2.840.10008.1.2.1",
                                    bool phantom = false, int rows = 0) {
  const int columns = n;
  if (rows <= 0) rows = n;
  std::vector<uint8_t> b(128, 0);
  b.reserve(1024 + size_t(columns) * size_t(rows) * 2);
  auto raw = [&](const void* p, size_t k) {
    b.insert(b.end(), static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + k);
  };
  auto el = [&](uint16_t g, uint16_t e, const char* vr, std::string v) {
    if (v.size() % 2) v += (vr[0] == 'U' && vr[1] == 'I') ? '\0' : ' ';
    const uint16_t head[2] = {g, e};
    raw(head, 4);
    raw(vr, 2);
    const uint16_t len = uint16_t(v.size());
    raw(&len, 2);
    raw(v.data(), v.size());
  };
  auto us = [&](uint16_t g, uint16_t e, uint16_t v) {
    el(g, e, "US", std::string(reinterpret_cast<const char*>(&v), 2));
  };
  raw("DICM", 4);
  el(0x0002, 0x0010, "UI", syntax);
  el(0x0008, 0x0016, "UI", "1.2.840.10008.5.1.4.1.1.2");
  el(0x0008, 0x0018, "UI", "1.2.3.4." + std::to_string(seed));
  el(0x0008, 0x0020, "DA", "20241101");
  el(0x0008, 0x0060, "CS", "CT");
  el(0x0018, 0x0050, "DS", "1.25");
  if (withSpacing) el(0x0018, 0x0088, "DS", "2.5");
  el(0x0020, 0x1041, "DS", std::to_string(location));
  us(0x0028, 0x0002, 1);
  el(0x0028, 0x0004, "CS", "MONOCHROME2");
  us(0x0028, 0x0010, uint16_t(rows));
  us(0x0028, 0x0011, uint16_t(columns));
  el(0x0028, 0x0030, "DS", "0.5\\0.5");
  us(0x0028, 0x0100, 16);
  us(0x0028, 0x0101, 16);
  us(0x0028, 0x0102, 15);
  us(0x0028, 0x0103, 1);
  const uint16_t pixelHead[2] = {0x7FE0, 0x0010};
  raw(pixelHead, 4);
  raw("OW\0\0", 4);
  const uint32_t length = uint32_t(columns * rows * 2);
  raw(&length, 4);
  uint32_t state = uint32_t(seed) * 2654435761u + 1;
  for (int i = 0; i < columns * rows; ++i) {
    state = state * 1664525u + 1013904223u;
    const int dx = i % columns - columns / 2, dy = i / columns - rows / 2;
    const bool inside = dx * dx + dy * dy < columns * rows / 6;
    const int16_t v = !phantom ? int16_t(int(state >> 20) - 1024)
                      : inside ? int16_t(40 + int(state >> 27))
                               : int16_t(-1000 + int(state >> 29));
    raw(&v, 2);
  }
  return b;
}

}  // namespace volmira::tomsel
