#include "platform/screens.h"

#include <gtest/gtest.h>

namespace {

TEST(Screens, VirtualScreenHoldsEveryMonitor) {
  std::vector<platform::Rect> monitors = platform::MonitorRects();
  ASSERT_FALSE(monitors.empty());  // the offscreen platform has one screen as well
  platform::Rect all = platform::VirtualScreenRect();
  EXPECT_FALSE(all.IsEmpty());
  for (const platform::Rect& m : monitors) EXPECT_EQ(all.Intersect(m), m);
}

}  // namespace
