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
  EXPECT_EQ(controls.size(), 23u);
  ASSERT_TRUE(turn && close);
  EXPECT_EQ(TipText(*turn, 2),
            "クリックするか値を変えると回転を始めます\nボタンまたは画像上をクリックすると停止します");
  EXPECT_EQ(TipText(*turn, 1), "回転ON/OFFと速度変更");
  EXPECT_EQ(TipText(*close, 2), "プログラムを終了します");
  const MainTip noDetail{1, "short", "", ""};
  EXPECT_EQ(TipText(noDetail, 2), "short");
}
