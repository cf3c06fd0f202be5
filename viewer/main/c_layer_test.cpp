// The layer's text fit: a line wider than its box is drawn in a font that fits the box; its
// lines drawn again as they stand.
#include "viewer/main/c_layer.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "controls/process_values.h"
#include "controls/ui_fonts.h"
#include "platform/device_context.h"
#include "platform/messages.h"
#include "viewer/main/viewer_state.h"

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

// The texts are set again after every render, most of them as they stand: a line is drawn only
// when its box would change, and then exactly as a drawing of its own would leave it.
TEST(LayerLines, ALineDrawnAgainIsWhatADrawingLeaves) {
  platform::Window host;
  ASSERT_TRUE(host.CreateTopLevel(nullptr, {}, platform::Rect{40, 40, 440, 340},
                                  platform::kWsPopup | platform::kWsVisible));
  CLayer layer;
  ASSERT_TRUE(layer.CreateLayer(&host));
  const int savedTick = TimerTick;
  TimerTick = 1;
  layer.PlaceOver(&host);
  const platform::Rect all = layer.GetClientRect();
  const std::string text = "Pivot : (256, 256, 128)";
  const auto draw = [&](const std::string& t, uint32_t colour) {
    layer.DrawTextLine(20, 40, 200, t, colour, platform::kDtLeft | platform::kDtSingleLine);
  };
  struct Case {
    const char* what;
    std::function<void()> between;  // after the line's first drawing
    uint32_t colour;                // of the second
  } cases[] = {
      {"nothing", [] {}, 0xFFFFFF},
      {"the layer cleared", [&] { layer.FillBlack(); }, 0xFFFFFF},
      {"a line drawn over half of it", [&] {
         layer.DrawTextLine(30, 50, 200, "Point : (1, 2, 3)", 0x00FF00, platform::kDtLeft);
       }, 0xFFFFFF},
      {"the text boxes filled", [&] { layer.textRegions = true; }, 0xFFFFFF},
      {"another colour", [] {}, 0xFF0000},
      {"the colour kept from another line", [&] {
         layer.DrawTextLine(20, 200, 200, "Other", 0x0000FF, platform::kDtLeft);
       }, kKeepTextColour},
  };
  for (const Case& c : cases) {
    draw(text, 0xFFFFFF);
    c.between();
    draw(text, c.colour);
    const std::vector<uint32_t> shown = layer.SurfacePixels(all);
    // A line of another text in its place, then this one: drawn afresh.
    draw("", c.colour);
    draw(text, c.colour);
    EXPECT_EQ(shown, layer.SurfacePixels(all)) << c.what;
    EXPECT_FALSE(shown.empty());
    layer.textRegions = false;
    layer.FillBlack();
    platform::ProcessPendingMessages();
  }
  TimerTick = savedTick;
  layer.DestroyWindow();
  host.DestroyWindow();
  platform::ProcessPendingMessages();
}
