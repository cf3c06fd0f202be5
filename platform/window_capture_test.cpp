#include "platform/window_capture.h"

#include <gtest/gtest.h>

#include "platform/device_context.h"
#include "platform/window.h"

namespace platform {
namespace {

class Filled : public Window {
 public:
  explicit Filled(Color c) : colour(c) {}
  Color colour;

 protected:
  void OnPaint() override {
    DeviceContext dc(this);
    dc.FillRect(GetClientRect(), colour);
  }
};

TEST(CaptureWindowPixels, TheDialogWithItsChildControlsInsideTheArea) {
  Filled dialog(Rgb(0, 0, 200)), child(Rgb(200, 0, 0));
  ASSERT_TRUE(dialog.CreateTopLevel(nullptr, {}, Rect{0, 0, 80, 60}, kWsPopup));
  ASSERT_TRUE(child.CreateChild(&dialog, 1035, Rect{20, 10, 40, 30}));
  std::vector<uint32_t> pixels;
  int w = 0, h = 0;
  ASSERT_TRUE(CaptureWindowPixels(dialog, Rect{6, 6, 74, 54}, pixels, &w, &h));
  ASSERT_EQ(w, 68);
  ASSERT_EQ(h, 48);
  ASSERT_EQ(pixels.size(), size_t(68 * 48));
  auto at = [&](int x, int y) { return pixels[size_t(y - 6) * 68 + size_t(x - 6)] & 0xFFFFFF; };
  EXPECT_EQ(at(6, 6), PixelOf(Rgb(0, 0, 200)) & 0xFFFFFF);
  EXPECT_EQ(at(20, 10), PixelOf(Rgb(200, 0, 0)) & 0xFFFFFF);
  EXPECT_EQ(at(39, 29), PixelOf(Rgb(200, 0, 0)) & 0xFFFFFF);
  EXPECT_EQ(at(40, 30), PixelOf(Rgb(0, 0, 200)) & 0xFFFFFF);
  // Cut to the client area; nothing for an empty area or a window never created.
  ASSERT_TRUE(CaptureWindowPixels(dialog, Rect{70, 50, 200, 200}, pixels, &w, &h));
  EXPECT_EQ(w * h, 10 * 10);
  EXPECT_FALSE(CaptureWindowPixels(dialog, Rect{50, 50, 50, 60}, pixels, &w, &h));
  EXPECT_TRUE(pixels.empty());
  Filled never(0);
  EXPECT_FALSE(CaptureWindowPixels(never, Rect{0, 0, 5, 5}, pixels, &w, &h));
}

}  // namespace
}  // namespace platform
