// The layer's text fit: a line wider than its box is drawn in a font that fits the box.
#include "viewer/main/c_layer.h"

#include <gtest/gtest.h>

#include "controls/process_values.h"
#include "controls/ui_fonts.h"

using namespace volmira;

TEST(LayerFont, ALineWiderThanItsBoxIsNarrowedUntilItFits) {
  for (int dpi : {96, 192}) {
    const int dpiStep = (dpi - 96) / 24;
    const int savedStep = DpiStep;
    DpiStep = dpiStep;
    const int e = dpi * 18 / 96;  // the layer's line height
    platform::Font layerFont;
    CreateScaledFont(layerFont, e * 4 / (dpiStep + 4), 0, "Yu Gothic UI Semibold", false);
    const int box = 180 * e / 20;  // the "Location" block
    for (const char* text : {"Pivot : (256, 256, 128)", "Point : (1023, 1023, 1023)",
                             "Value : 65535  Depth 1023.9 mm and more"}) {
      ASSERT_GT(layerFont.MeasureText(text).cx, box) << dpi << " " << text;
      platform::Font used;
      FitLayerFont(text, box, e, dpiStep, layerFont, used);
      EXPECT_LE(used.MeasureText(text).cx, box) << dpi << " " << text;
      EXPECT_GT(used.MeasureText(text).cx, box / 2) << dpi << " " << text;  // not needlessly thin
    }
    platform::Font used;
    FitLayerFont("Pivot", box, e, dpiStep, layerFont, used);  // fits: the layer font
    EXPECT_EQ(used.MeasureText("Pivot").cx, layerFont.MeasureText("Pivot").cx);
    DpiStep = savedStep;
  }
}
