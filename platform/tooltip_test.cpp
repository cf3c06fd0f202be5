// Tooltips: the tool window shows its text while the tooltip is active.
#include "platform/tooltip.h"

#include <gtest/gtest.h>

#include <QWidget>

#include "platform/window.h"

namespace platform {
namespace {

TEST(ToolTipTest, TextsFollowTheToolsAndTheActiveState) {
  Window host, lamp, bar;
  ASSERT_TRUE(host.CreateTopLevel(nullptr, {}, Rect{0, 0, 100, 50}, kWsPopup));
  ASSERT_TRUE(lamp.CreateChild(&host, 1, Rect{0, 0, 40, 20}));
  ASSERT_TRUE(bar.CreateChild(&host, 2, Rect{50, 0, 90, 20}));
  ToolTip tip;
  EXPECT_FALSE(tip.AddTool(&lamp, "before create"));
  ASSERT_TRUE(tip.Create(&host));
  ASSERT_TRUE(tip.AddTool(&lamp, "ランプ"));
  ASSERT_TRUE(tip.AddTool(&bar, "bar"));
  EXPECT_EQ(lamp.Widget()->toolTip().toStdString(), "ランプ");
  tip.UpdateTipText("lamp, detailed", &lamp);
  EXPECT_EQ(tip.GetText(&lamp), "lamp, detailed");
  EXPECT_EQ(lamp.Widget()->toolTip().toStdString(), "lamp, detailed");
  tip.Activate(false);
  EXPECT_TRUE(lamp.Widget()->toolTip().isEmpty());
  EXPECT_TRUE(bar.Widget()->toolTip().isEmpty());
  tip.Activate(true);
  EXPECT_EQ(bar.Widget()->toolTip().toStdString(), "bar");
  tip.DelTool(&bar);
  EXPECT_TRUE(bar.Widget()->toolTip().isEmpty());
  EXPECT_EQ(tip.GetText(&bar), "");
}

}  // namespace
}  // namespace platform
