/*
 * Checks the light or dark rule, the byte order of colours, the colours given to controls, and the
 * dpi steps with the fonts scaled by them. WindowBackgroundColor and DpiStep are shared by the
 * whole process, so tests that change them put a value back at the end. ThemeCtlColor also keeps
 * its first decision for the process, which makes its test depend on being the first to call it.
 */
#include "controls/theme.h"

#include <gtest/gtest.h>

#include "controls/dpi_scaling.h"
#include "controls/process_values.h"
#include "controls/ui_fonts.h"
#include "platform/font.h"

namespace volmira {
namespace {

// 127 in all three components is still dark, while 128 in a single one is enough for light.
TEST(Theme, LightWhenAnyComponentReaches128) {
  struct Case {
    ColorRef background;
    bool light;
  } cases[] = {
      {RgbColor(128, 0, 0), true},      {RgbColor(0, 128, 0), true},
      {RgbColor(0, 0, 128), true},      {RgbColor(127, 127, 127), false},
      {RgbColor(30, 40, 50), false},    {RgbColor(255, 255, 255), true},
  };
  for (const Case& c : cases) EXPECT_EQ(IsLightBackground(c.background), c.light) << c.background;
}

TEST(Theme, ColorRefHoldsRedInTheLowestByte) {
  EXPECT_EQ(RgbColor(1, 2, 3), 0x030201u);
  EXPECT_EQ(RedOf(0x030201u), 1);
  EXPECT_EQ(BlueOf(0x030201u), 3);
}

TEST(Theme, DarkViewerAnswersControlColourRequests) {
  // The viewer's background is dark; the brushes are fixed by this first call.
  WindowBackgroundColor = RgbColor(30, 40, 50);
  // This must be the first ThemeCtlColor call in the process: an earlier one under a light
  // background would have fixed the light colours, and the dark values expected below would fail.
  const CtlColors s = ThemeCtlColor(CtlColorType::Static);
  EXPECT_EQ(s.textColor, RgbColor(236, 236, 236));
  EXPECT_TRUE(s.transparentBackground);
  EXPECT_EQ(s.brushColor, RgbColor(30, 40, 50));
  const CtlColors e = ThemeCtlColor(CtlColorType::Edit);
  EXPECT_EQ(e.textColor, RgbColor(255, 255, 0));
  EXPECT_EQ(e.backColor, RgbColor(60, 60, 60));
  EXPECT_EQ(e.brushColor, RgbColor(60, 60, 60));
  EXPECT_EQ(ThemeCtlColor(CtlColorType::Button).textColor, RgbColor(208, 208, 208));
  EXPECT_FALSE(ThemeCtlColor(CtlColorType::Other).setTextColor);
  // A later change of the background does not recolour.
  WindowBackgroundColor = RgbColor(255, 255, 255);
  // The background is white by now, yet the dark text colour must still come back.
  EXPECT_EQ(ThemeCtlColor(CtlColorType::Static).textColor, RgbColor(236, 236, 236));
  WindowBackgroundColor = RgbColor(30, 40, 50);
}

TEST(DpiScaling, StepsAndScaledSizes) {
  struct Case {
    int dpi, step, controlStep;
  } cases[] = {{72, 0, 0}, {96, 0, 0}, {119, 0, 0}, {120, 1, 1}, {144, 2, 2}, {500, 16, 8}};
  // The expected steps fit one step per full 24 dpi above 96: 119 stays at 0, 120 reaches 1, and
  // 500 gives 404 / 24 = 16. The control step for 500 is held at 8.
  for (const Case& c : cases) {
    EXPECT_EQ(DpiStepFromDpi(c.dpi), c.step) << c.dpi;
    EXPECT_EQ(ControlDpiStep(c.dpi), c.controlStep) << c.dpi;
  }
  // 10 * (1 + 4) / 4 is 12.5, cut to 12.
  EXPECT_EQ(ScaleByDpiStep(10, 1), 12);
}

TEST(DpiScaling, ControlFontsFollowTheStepUnlessPixelExact) {
  const int saved = DpiStep;
  DpiStep = DpiStepFromDpi(144);  // 2
  platform::Font scaled, exact;
  CreateScaledFont(scaled, 18, 0, "Yu Gothic UI Semibold", false);
  CreateScaledFont(exact, -18, 0, "Yu Gothic UI Semibold", false);
  // Put back right after creation; the fonts keep the size they were created with.
  DpiStep = saved;
  // The positive height scales to 18 * (2 + 4) / 4 = 27, while the negative one is taken as exact
  // pixels.
  EXPECT_EQ(scaled.CellHeight(), 27);
  EXPECT_EQ(exact.CellHeight(), 18);
}

}  // namespace
}  // namespace volmira
