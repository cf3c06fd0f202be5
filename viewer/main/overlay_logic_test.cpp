#include "viewer/main/overlay_logic.h"

#include <gtest/gtest.h>

using namespace volmira;

TEST(LayerTextCursor, PlacesFromEdgesInTwentiethsOfALine) {
  LayerTextCursor c;
  c.SetLayerSize(800, 600);
  LayerBox box;
  EXPECT_FALSE(c.PlaceLine(20, 20, 900, box));  // before the first placement nothing is drawn
  c.SetLineHeight(18);

  struct Case {
    int x, y, width;
    LayerBox expected;
  } cases[] = {
      {20, 20, 300, {18, 18, 288, 36}},
      // x = -10: the right edge half a line from the layer's right edge.
      {-10, 40, 180, {800 - 9 - 162, 36, 800 - 9, 54}},
      // y = -50: two and a half lines above the bottom.
      {20, -50, 300, {18, 600 - 45, 288, 600 - 45 + 18}},
      {20, 20, 2000, {18, 18, 799, 36}},  // clipped to the layer
  };
  for (const Case& k : cases) {
    ASSERT_TRUE(c.PlaceLine(k.x, k.y, k.width, box));
    EXPECT_EQ(box.left, k.expected.left) << k.x << "," << k.y;
    EXPECT_EQ(box.top, k.expected.top) << k.x << "," << k.y;
    EXPECT_EQ(box.right, k.expected.right) << k.x << "," << k.y;
    EXPECT_EQ(box.bottom, k.expected.bottom) << k.x << "," << k.y;
  }
}

TEST(LayerTextCursor, NextLinesKeepTheColumn) {
  LayerTextCursor c;
  c.SetLayerSize(800, 600);
  c.SetLineHeight(36);  // 192 dpi
  LayerBox box;
  c.PlaceLine(-10, 40, 180, box);
  const int left = box.left, right = box.right;
  c.PlaceNextLine(25, box);
  EXPECT_EQ(box.top, 72 + 45);
  EXPECT_EQ(box.left, left);
  EXPECT_EQ(box.right, right);
  c.PlaceLine(20, -50, 300, box);
  c.PlaceNextLine(-25, box);
  EXPECT_EQ(box.top, 600 - 90 - 45 - 1);  // upwards; the way back to units rounds down
}

TEST(LinkOptionsState, AtMostOneLampOffAndTheOffsetToggles) {
  LinkOptionsState s;
  s.ClickLamp(0);  // zoom off
  EXPECT_FALSE(s.lamp[0]);
  s.ClickLamp(1);  // move off: zoom comes back on
  EXPECT_TRUE(s.lamp[0]);
  EXPECT_FALSE(s.lamp[1]);
  EXPECT_TRUE(s.lamp[2]);

  EXPECT_TRUE(s.FieldEvent(15, true));  // offset on, all lamps on
  EXPECT_EQ(s.angleOffsetFlag, 1);
  EXPECT_EQ(s.fieldScheme, 5);
  EXPECT_TRUE(s.lamp[1]);
  s.FieldEvent(20, true);  // changed value: stays on
  EXPECT_EQ(s.angleOffsetFlag, 1);
  s.FieldEvent(20, false);  // the same value again: off
  EXPECT_EQ(s.angleOffsetFlag, 0);
  EXPECT_EQ(s.fieldScheme, 0);
}

TEST(ForwardRibbonEvent, TwinsAndTheirEvents) {
  struct Case {
    int lamp, event;
    bool shift;
    int twin;
    std::vector<int> events;
  } cases[] = {
      {8100, 514, true, 1046, {514}},  // left release only
      {8100, 517, false, 1046, {}},
      {8101, 514, true, 1043, {514, 517}},
      {8103, 517, false, 1071, {517}},
      {8102, 514, false, 1070, {514}},
      {8105, 514, false, 1073, {514}},
      {8104, 513, false, 1072, {}},  // a press is not passed on
  };
  for (const Case& c : cases) {
    const RibbonForward f = ForwardRibbonEvent(c.lamp, c.event, c.shift);
    EXPECT_EQ(f.twin, c.twin) << c.lamp;
    EXPECT_EQ(f.events, c.events) << c.lamp << " " << c.event;
  }
}
