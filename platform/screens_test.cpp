#include "platform/screens.h"

#include <gtest/gtest.h>

namespace {

TEST(Screens, VirtualScreenHoldsEveryMonitor) {
  std::vector<platform::Rect> monitors = platform::MonitorRects();
  ASSERT_FALSE(monitors.empty());  // the offscreen platform has one screen as well
  platform::Rect all = platform::VirtualScreenRect();
  EXPECT_FALSE(all.IsEmpty());
  for (const platform::Rect& m : monitors) EXPECT_EQ(all.Intersect(m), m);
  // Each work area lies on its monitor.
  const std::vector<platform::Rect> work = platform::WorkAreaRects();
  ASSERT_EQ(work.size(), monitors.size());
  for (size_t i = 0; i < work.size(); ++i) {
    EXPECT_FALSE(work[i].IsEmpty());
    EXPECT_EQ(monitors[i].Intersect(work[i]), work[i]);
  }
}

}  // namespace
