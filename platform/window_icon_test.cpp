/*
 * Checks that setting an icon fails without a widget or pixels, and that the count follows the
 * entries accepted.
 */
#include "platform/window_icon.h"

#include <gtest/gtest.h>

#include "platform/window.h"

using namespace platform;

TEST(WindowIcon, SetsTheSizesThatHavePixels) {
  Window window;
  EXPECT_FALSE(SetWindowIcon(window, {}));  // no widget yet
  ASSERT_TRUE(window.CreateTopLevel(nullptr, "icon", Rect{0, 0, 100, 80}));
  EXPECT_EQ(WindowIconSizeCount(window), 0);
  std::vector<uint32_t> big(32 * 32, 0x00FF8000u), small(16 * 16, 0x000080FFu);
  EXPECT_FALSE(SetWindowIcon(window, {IconImage{16, 16, nullptr}}));
  // The 0 by 0 entry is skipped without failing the call, so three entries leave two sizes.
  EXPECT_TRUE(SetWindowIcon(window, {IconImage{32, 32, big.data()}, IconImage{16, 16, small.data()},
                                     IconImage{0, 0, nullptr}}));
  EXPECT_EQ(WindowIconSizeCount(window), 2);
  window.DestroyWindow();
}
