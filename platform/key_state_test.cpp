// Key and button state, read from a worker thread while the user-interface thread holds on.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>
#include <atomic>
#include <thread>

#include "platform/key_state.h"
#include "platform/window.h"

namespace platform {
namespace {

// Asks on a new thread and joins it, so the calling thread delivers no events meanwhile, like an
// interface thread that is busy. Both queries have to say held for a true result; false means at
// least one of them said up.
bool AskFromWorker(unsigned vk) {
  std::atomic<bool> down{false};
  std::thread t([&] { down = IsKeyDown(vk) && (GetAsyncKeyState(vk) & 0x8000); });
  t.join();
  return down;
}

// Relies on the window's creation to install the input watch. sendEvent passes through the
// application's filters before it returns, so the state can be asked for straight afterwards.
TEST(KeyStateTest, KeysAndButtonsOfTheApplicationAreSeenFromWorkers) {
  Window w;
  ASSERT_TRUE(w.CreateTopLevel(nullptr, {}, Rect{0, 0, 20, 20}, kWsPopup | kWsVisible));
  struct Case {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    unsigned vk;
  } cases[] = {
      {Qt::Key_Shift, Qt::ShiftModifier, kVkShift},
      {Qt::Key_Control, Qt::ControlModifier, kVkControl},
      {Qt::Key_Alt, Qt::AltModifier, kVkMenu},
      {Qt::Key_Space, Qt::NoModifier, kVkSpace},
      {Qt::Key_A, Qt::NoModifier, 'A'},
  };
  for (const Case& c : cases) {
    QKeyEvent press(QEvent::KeyPress, c.key, c.modifiers);
    QApplication::sendEvent(w.Widget(), &press);
    EXPECT_TRUE(AskFromWorker(c.vk)) << c.vk;
    // For Shift, Ctrl and Alt it is the key's own release that clears the entry, since the watch
    // does not sync from the flags of a modifier's event.
    QKeyEvent release(QEvent::KeyRelease, c.key, Qt::NoModifier);
    QApplication::sendEvent(w.Widget(), &release);
    EXPECT_FALSE(AskFromWorker(c.vk)) << c.vk;
  }
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), QPointF(2, 2), Qt::RightButton,
                    Qt::RightButton, Qt::NoModifier);
  QApplication::sendEvent(w.Widget(), &press);
  EXPECT_TRUE(AskFromWorker(kVkRButton));
  EXPECT_FALSE(AskFromWorker(kVkLButton));
  // The watch goes by the set of buttons still held, not by the button that changed; the empty set
  // here is what clears the right button.
  QMouseEvent release(QEvent::MouseButtonRelease, QPointF(2, 2), QPointF(2, 2), Qt::RightButton,
                      Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(w.Widget(), &release);
  EXPECT_FALSE(AskFromWorker(kVkRButton));
  w.DestroyWindow();
  ProcessPendingMessages();
  // The table is shared by the whole process, so it is emptied for whatever test runs next.
  ClearKeyState();
}

// Key_7 is asked with and without the keypad flag to check that the flag picks the code, and
// Key_unknown checks that a key in no range or table gives 0.
TEST(KeyStateTest, QtKeysMapToThePlatformsCodes) {
  struct Case {
    int qtKey;
    bool keypad;
    unsigned vk;
  } cases[] = {
      {Qt::Key_Return, false, kVkReturn}, {Qt::Key_Enter, true, kVkReturn},
      {Qt::Key_Escape, false, kVkEscape}, {Qt::Key_Tab, false, kVkTab},
      {Qt::Key_PageUp, false, kVkPrior},  {Qt::Key_PageDown, false, kVkNext},
      {Qt::Key_End, false, kVkEnd},       {Qt::Key_Home, false, kVkHome},
      {Qt::Key_Insert, false, kVkInsert}, {Qt::Key_Delete, false, kVkDelete},
      {Qt::Key_Left, false, kVkLeft},     {Qt::Key_Down, false, kVkDown},
      {Qt::Key_F1, false, kVkF1},         {Qt::Key_F12, false, kVkF1 + 11},
      {Qt::Key_7, false, '7'},            {Qt::Key_7, true, kVkNumpad0 + 7},
      {Qt::Key_Z, false, 'Z'},            {Qt::Key_Plus, true, kVkAdd},
      {Qt::Key_Minus, false, kVkOemMinus}, {Qt::Key_Exclam, false, '1'},
      {Qt::Key_unknown, false, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(VirtualKeyFromQtKey(c.qtKey, c.keypad), c.vk) << c.qtKey;
}

}  // namespace
}  // namespace platform
