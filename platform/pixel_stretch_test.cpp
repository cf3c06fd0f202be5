// A stretch drawn in parts, on threads of their own, lands on the same pixels as the whole
// stretch drawn at once.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/device_context.h"
#include "platform/pixel_stretch.h"

namespace platform {
namespace {

TEST(PixelStretchTest, PartsOnThreadsDrawTheWholeStretch) {
  constexpr int kW = 7, kH = 5, kTargetW = 13, kTargetH = 11;
  std::vector<uint32_t> source(kW * kH);
  for (size_t i = 0; i < source.size(); ++i) source[i] = 0x00102030u * uint32_t(i + 1) ^ 0x00A5A5A5u;
  struct Case {
    const char* name;
    Rect destination, sourceRect;
    bool sourceBottomUp, targetBottomUp;
    Rect clip;  // empty: none
  } cases[] = {
      {"enlarged", Rect{0, 0, 13, 11}, Rect{0, 0, 7, 5}, false, false, {}},
      {"bottom-up source", Rect{1, 2, 12, 10}, Rect{0, 0, 7, 5}, true, false, {}},
      {"bottom-up target with a drawing pending", Rect{0, 0, 13, 11}, Rect{1, 1, 6, 4}, true, true, {}},
      {"mirrored", Rect{13, 11, 0, 0}, Rect{0, 0, 7, 5}, false, false, {}},
      {"clipped, the source beyond the image", Rect{-2, -1, 15, 12}, Rect{-1, -1, 8, 6}, true, false,
       Rect{2, 3, 10, 9}},
      {"shrunk", Rect{0, 0, 3, 2}, Rect{0, 0, 7, 5}, false, false, {}},
  };
  for (const Case& c : cases) {
    std::vector<uint32_t> whole(kTargetW * kTargetH, 0x00FFFFFFu), parts = whole;
    const auto draw = [&](std::vector<uint32_t>& target, bool inParts) {
      DeviceContext dc(target.data(), kTargetW, kTargetH, c.targetBottomUp);
      dc.Ellipse(Rect{0, 0, 6, 5});  // through the painter
      if (!c.clip.IsEmpty()) dc.SetClipRect(c.clip);
      if (!inParts) {
        dc.StretchPixels32(c.destination, source.data(), kW, kH, c.sourceRect, c.sourceBottomUp);
        return;
      }
      const PixelStretch stretch(dc, c.destination, source.data(), kW, kH, c.sourceRect, c.sourceBottomUp);
      // Bands of source rows, with rows above and below the image among them.
      const int bands[][2] = {{3, 100}, {-100, 1}, {1, 3}};
      std::vector<std::thread> threads;
      for (const auto& b : bands) threads.emplace_back([&stretch, b] { stretch.DrawSourceRows(b[0], b[1]); });
      for (std::thread& t : threads) t.join();
    };
    draw(whole, false);
    draw(parts, true);
    EXPECT_EQ(parts, whole) << c.name;
  }
}

}  // namespace
}  // namespace platform
