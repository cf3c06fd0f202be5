/*
 * Creates fonts at several interface steps and compares the size requested with the size obtained.
 * DpiStep is global, so it is saved before the loop and restored after it.
 */
#include "controls/ui_fonts.h"

#include <gtest/gtest.h>

#include "controls/process_values.h"

namespace volmira {
namespace {

TEST(CreateScaledFont, HeightFollowsTheStepWidthIsAPercentOfIt) {
  struct Case {
    int step, height, widthPercent;
    int cell, width;  // what is asked of the font
  } cases[] = {
      {0, 16, 0, 16, 0},   {2, 16, 0, 24, 0},  {1, 20, 50, 25, 12},
      {3, -12, 40, 12, 4}, {3, 0, 50, 0, 0},   {0, 16, -5, 16, 0},
  };
  const int saved = DpiStep;
  for (const Case& c : cases) {
    DpiStep = c.step;
    platform::Font font;
    // Widths are cut to whole pixels: 50 percent of 25 gives 12, and 40 percent of 12 gives 4.
    CreateScaledFont(font, c.height, c.widthPercent, "Yu Gothic UI Semibold", true);
    ASSERT_FALSE(font.IsNull());
    EXPECT_EQ(font.RequestedHeight(), c.cell) << c.height << " at step " << c.step;
    EXPECT_EQ(font.RequestedWidth(), c.width) << c.height << " at step " << c.step;
    EXPECT_EQ(font.Weight(), platform::kFwBold);
    // A cell of 0 asks for the default height, so there is no fixed number to compare with.
    if (c.cell > 0) {
      EXPECT_EQ(font.CellHeight(), c.cell);
    }
    if (c.width > 0) {
      // The real average depends on the face's glyphs, so one pixel either way is accepted.
      EXPECT_NEAR(font.AverageCharWidth(), c.width, 1);
    }
  }
  DpiStep = saved;
  platform::Font font;
  CreateScaledFont(font, 14, 0, "Yu Gothic UI", false);
  CreateScaledFont(font, 18, 0, "Yu Gothic UI", false);  // the old font goes
  EXPECT_EQ(font.CellHeight(), 18);
  EXPECT_EQ(font.Weight(), platform::kFwNormal);
}

}  // namespace
}  // namespace volmira
