// Tooltips: the tool window shows its text while the tooltip is active.
#include "platform/tooltip.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QToolTip>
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

// The tip as the windowing system shows it for the tool: its label's width in the screen's
// pixels.
int ShownTipWidth(Window& tool) {
  QToolTip::showText(tool.Widget()->mapToGlobal(QPoint(2, 2)), tool.Widget()->toolTip(), tool.Widget());
  int width = -1;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->inherits("QTipLabel") && w->isVisible()) width = static_cast<int>(w->width() * w->devicePixelRatioF());
  QToolTip::hideText();
  return width;
}

// A long text breaks at the maximum width, in the screen's pixels also where Qt scales the
// windows (run again at 192 pixels per inch), not at a fraction of it nor at a multiple; a
// short one keeps its own width; line breaks of the text stay.
TEST(ToolTipTest, LongTextsBreakAtTheMaximumWidthInDevicePixels) {
  Window host, lamp;
  ASSERT_TRUE(host.CreateTopLevel(nullptr, {}, Rect{0, 0, 100, 50}, kWsPopup));
  ASSERT_TRUE(lamp.CreateChild(&host, 1, Rect{0, 0, 40, 20}));
  host.ShowWindow(kSwShow);
  const double ratio = lamp.Widget()->devicePixelRatioF();
  ToolTip tip;
  ASSERT_TRUE(tip.Create(&host, kTtsAlwaysTip | kTtsBalloon));
  tip.SetMaxTipWidth(512);
  std::string longText;
  for (int i = 0; i < 12; ++i) longText += "ホイールを回すと追加するトレースの色を変更できます。";
  ASSERT_TRUE(tip.AddTool(&lamp, longText));
  const int wide = ShownTipWidth(lamp);
  EXPECT_GT(wide, 400);
  EXPECT_LE(wide, 512 + static_cast<int>(40 * ratio));  // the label's margins
  tip.UpdateTipText("Wheel", &lamp);
  const int narrow = ShownTipWidth(lamp);
  EXPECT_GT(narrow, 0);
  EXPECT_LT(narrow, 200 * ratio);
  tip.UpdateTipText("first line\nsecond line", &lamp);
  EXPECT_NE(lamp.Widget()->toolTip().indexOf("<br>"), -1);
}

// Always-tip: tips also over a window that is not active; without it, only the active
// window's.
TEST(ToolTipTest, AlwaysTipShowsOverInactiveWindows) {
  Window always, plain, lampA, lampB;
  ASSERT_TRUE(always.CreateTopLevel(nullptr, {}, Rect{0, 0, 100, 50}, kWsPopup));
  ASSERT_TRUE(plain.CreateTopLevel(nullptr, {}, Rect{200, 0, 300, 50}, kWsPopup));
  ASSERT_TRUE(lampA.CreateChild(&always, 1, Rect{0, 0, 40, 20}));
  ASSERT_TRUE(lampB.CreateChild(&plain, 1, Rect{0, 0, 40, 20}));
  ToolTip a, b;
  ASSERT_TRUE(a.Create(&always, kTtsAlwaysTip));
  ASSERT_TRUE(b.Create(&plain));
  ASSERT_TRUE(a.AddTool(&lampA, "a"));
  ASSERT_TRUE(b.AddTool(&lampB, "b"));
  EXPECT_TRUE(always.Widget()->testAttribute(Qt::WA_AlwaysShowToolTips));
  EXPECT_FALSE(plain.Widget()->testAttribute(Qt::WA_AlwaysShowToolTips));
}

}  // namespace
}  // namespace platform
