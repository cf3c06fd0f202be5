// The one-time note over the view when the first checked GPU image comes out all black, which
// on the users' machines meant an outdated graphics driver.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace volmira {

struct DriverNoteLine {
  std::string text;
  uint32_t color;  // 0x00BBGGRR
  int bottom;      // the text is centred in (0, 0) .. (view width, bottom)
};

class GpuDriverNote {
 public:
  // Called after every blit. Nothing once the check has run; nothing, to try again later, on
  // the CPU path, in the segment colour view or while the data's first number entry is 0.
  // Otherwise the check runs once: true when every pixel of the bitmap is 0 (draw the note).
  bool Check(bool cpuPath, bool segmentView, int firstNumberEntry, const uint32_t* bits,
             size_t pixelCount);
  bool done() const { return done_; }

  // The three lines for a view of the given height and the layout margin unit.
  static std::array<DriverNoteLine, 3> Lines(bool japanese, int viewHeight, int margin);

 private:
  bool done_ = false;
};

}  // namespace volmira
