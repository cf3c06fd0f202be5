#include "platform/window_capture.h"

#include <gtest/gtest.h>

#include <QImage>
#include <vector>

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

// In the screen's device pixels: on a doubled screen (the 192-dpi run) the area is twice as
// wide and high, pixel for pixel what the window's own grab shows there.
TEST(CaptureWindowPixels, TheDialogWithItsChildControlsInsideTheArea) {
  Filled dialog(Rgb(0, 0, 200)), child(Rgb(200, 0, 0));
  ASSERT_TRUE(dialog.CreateTopLevel(nullptr, {}, Rect{0, 0, 80, 60}, kWsPopup));
  ASSERT_TRUE(child.CreateChild(&dialog, 1035, Rect{20, 10, 40, 30}));
  const QImage grab = dialog.Capture().convertToFormat(QImage::Format_RGB32);
  const int k = grab.width() / 80;  // device pixels a client unit
  ASSERT_GE(k, 1);
  ASSERT_EQ(k, int(DevicePixelRatio(dialog) + 0.5));
  std::vector<uint32_t> pixels;
  int w = 0, h = 0;
  ASSERT_TRUE(CaptureWindowPixels(dialog, Rect{6, 6, 74, 54}, pixels, &w, &h));
  ASSERT_EQ(w, 68 * k);
  ASSERT_EQ(h, 48 * k);
  ASSERT_EQ(pixels.size(), size_t(w) * h);
  // Device pixel (x, y) of the client area.
  auto at = [&](int x, int y) { return pixels[size_t(y - 6 * k) * w + size_t(x - 6 * k)] & 0xFFFFFF; };
  EXPECT_EQ(at(6 * k, 6 * k), PixelOf(Rgb(0, 0, 200)) & 0xFFFFFF);
  EXPECT_EQ(at(20 * k, 10 * k), PixelOf(Rgb(200, 0, 0)) & 0xFFFFFF);
  EXPECT_EQ(at(40 * k - 1, 30 * k - 1), PixelOf(Rgb(200, 0, 0)) & 0xFFFFFF);
  EXPECT_EQ(at(40 * k, 30 * k), PixelOf(Rgb(0, 0, 200)) & 0xFFFFFF);
  EXPECT_EQ(at(74 * k - 1, 54 * k - 1), PixelOf(Rgb(0, 0, 200)) & 0xFFFFFF);
  for (int y = 6 * k; y < 54 * k; ++y)
    for (int x = 6 * k; x < 74 * k; ++x)
      ASSERT_EQ(at(x, y), grab.pixel(x, y) & 0xFFFFFF) << x << "," << y;
  // Cut to the client area; nothing for an empty area or a window never created.
  ASSERT_TRUE(CaptureWindowPixels(dialog, Rect{70, 50, 200, 200}, pixels, &w, &h));
  EXPECT_EQ(w * h, 10 * 10 * k * k);
  EXPECT_FALSE(CaptureWindowPixels(dialog, Rect{50, 50, 50, 60}, pixels, &w, &h));
  EXPECT_TRUE(pixels.empty());
  Filled never(0);
  EXPECT_FALSE(CaptureWindowPixels(never, Rect{0, 0, 5, 5}, pixels, &w, &h));
}

class Patterned : public Window {
 protected:
  void OnPaint() override {
    DeviceContext dc(this);
    std::vector<uint32_t> marks(60 * 40);
    for (size_t i = 0; i < marks.size(); ++i) marks[i] = 0xFF000000u | uint32_t(i * 2654435761u) >> 8;
    dc.StretchPixels32(Rect{0, 0, 60, 40}, marks.data(), 60, 40, Rect{0, 0, 60, 40}, false);
    dc.SetTextColor(Rgb(250, 250, 0));
    dc.SetBkMode(kTransparent);
    dc.DrawText("12.5 mm", Rect{4, 20, 60, 40}, 0);
  }
};

// A window's own surface in device pixels is what its grab shows, pixel for pixel.
TEST(ShownSurfaceImage, IsTheWindowAsTheScreenShowsIt) {
  Patterned window;
  ASSERT_TRUE(window.CreateTopLevel(nullptr, {}, Rect{0, 0, 60, 40}, kWsPopup | kWsVisible));
  const QImage grab = window.Capture().convertToFormat(QImage::Format_RGB32);
  const QImage shown = ShownSurfaceImage(window).convertToFormat(QImage::Format_RGB32);
  const int k = int(DevicePixelRatio(window) + 0.5);
  ASSERT_EQ(shown.width(), 60 * k);
  ASSERT_EQ(shown.height(), 40 * k);
  ASSERT_EQ(grab.size(), shown.size());
  for (int y = 0; y < shown.height(); ++y)
    for (int x = 0; x < shown.width(); ++x)
      ASSERT_EQ(shown.pixel(x, y) & 0xFFFFFF, grab.pixel(x, y) & 0xFFFFFF) << x << "," << y;
}

}  // namespace
}  // namespace platform
