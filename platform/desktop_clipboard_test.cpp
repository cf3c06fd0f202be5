// The desktop's clipboard takes the text and leaves the command store alone.
#include "platform/desktop_clipboard.h"

#include <gtest/gtest.h>

#include "platform/clipboard.h"
#include "platform/session_store_testing.h"

TEST(DesktopClipboard, TextGoesToTheDesktopNotToTheCommandStore) {
  platform::ScopedSessionStore store;
  {
    platform::Clipboard c;
    ASSERT_TRUE(c.IsOpen());
    c.SetText("@volmira|99999999|create mip");
  }
  ASSERT_TRUE(platform::SetDesktopClipboardText("Seg_2    25.0"));
  EXPECT_EQ(platform::DesktopClipboardText(), "Seg_2    25.0");
  platform::Clipboard c;
  EXPECT_EQ(c.GetText(), "@volmira|99999999|create mip");
}
