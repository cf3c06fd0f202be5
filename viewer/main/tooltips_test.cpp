/*
 * Checks the table of tips, the text built from one tip for a given setting, and the decision
 * whether a mouse move relays or hides a tip. Both tests also walk the whole table, so a new entry
 * is covered by them.
 */
#include "viewer/main/tooltips.h"

#include <gtest/gtest.h>
#include <set>

using namespace volmira;

TEST(MainTips, DetailedWithExtraLineOrShort) {
  const MainTip* turn = nullptr;
  const MainTip* close = nullptr;
  std::set<int> controls;
  for (const MainTip& t : MainTips()) {
    controls.insert(t.control);
    if (t.control == 1060) turn = &t;
    if (t.control == 1003) close = &t;
  }
  EXPECT_EQ(controls.size(), MainTips().size());  // one tip a control
  // The number is fixed here, so adding or removing a tip means changing it too.
  EXPECT_EQ(controls.size(), 23u);
  ASSERT_TRUE(turn && close);
  EXPECT_EQ(TipText(*turn, 2),
            "クリックするか値を変えると回転を始めます\nボタンまたは画像上をクリックすると停止します");
  EXPECT_EQ(TipText(*turn, 1), "回転ON/OFFと速度変更");
  EXPECT_EQ(TipText(*close, 2), "プログラムを終了します");
  // An empty extra line must add no line break after the short text.
  const MainTip noDetail{1, "short", "", ""};
  EXPECT_EQ(TipText(noDetail, 2), "short");
}

TEST(MainTips, MouseMovesRelayOverTippedControlsOnlyInJapanese) {
  // Language and the tips switch outrank the control: 1010 hides the tip in Japanese but does
  // nothing in English.
  struct Case {
    int control;
    bool ja, tipsOn;
    TipRelay expected;
  } cases[] = {
      {1060, true, true, TipRelay::Relay},   {1031, true, true, TipRelay::Relay},
      {1010, true, true, TipRelay::Hide},    // the view
      {1073, true, true, TipRelay::Hide},    // the link lamp has no tip
      {0, true, true, TipRelay::Hide},       // the dialog itself
      {1060, false, true, TipRelay::None},   {1010, false, true, TipRelay::None},
      {1060, true, false, TipRelay::None},
  };
  for (const Case& c : cases)
    EXPECT_EQ(DecideTipRelay(c.control, c.ja, c.tipsOn), c.expected) << c.control;
  for (const MainTip& t : MainTips())  // every control with a tip has it relayed
    EXPECT_EQ(DecideTipRelay(t.control, true, true), TipRelay::Relay) << t.control;
}
