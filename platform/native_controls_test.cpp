// The standard controls: notifications to the parent and pre-translation of their input.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>
#include <string>
#include <vector>

#include "platform/key_state.h"
#include "platform/native_controls.h"

namespace platform {
namespace {

// Keeps each command as "id:code", so "1200:768" is control 1200 reporting a text change.
class Parent : public Window {
 public:
  std::vector<std::string> commands;

 protected:
  bool OnCommand(unsigned id, unsigned code, WindowHandle) override {
    commands.push_back(std::to_string(id) + ":" + std::to_string(code));
    return true;
  }
};

class EnterEdit : public EditWindow {
 public:
  int enters = 0;
  // Returning true uses the key up, so the edit itself never handles Enter; other messages pass on
  // unchanged.
  bool PreTranslateMessage(Message& m) override {
    if (m.message == kWmKeyDown && m.wParam == kVkReturn) {
      ++enters;
      return true;
    }
    return false;
  }
};

class RightClickCombo : public ComboBoxWindow {
 public:
  // Stays -1 until a press is seen, then 0 for left and 1 for right.
  int rightClick = -1;
  bool PreTranslateMessage(Message& m) override {
    if (m.message == kWmLButtonDown) rightClick = 0;
    if (m.message == kWmRButtonDown) {
      rightClick = 1;
      m.message = kWmLButtonDown;
    }
    // The release is rewritten along with the press, so the box sees a matching left pair.
    // Returning false lets the altered message go on to the control.
    if (m.message == kWmRButtonUp) m.message = kWmLButtonUp;
    return false;
  }
};

// sendEvent delivers at once, so the effects can be checked on return. The release matters too: a
// button clicks when Space is let go.
void SendKey(Window& w, Qt::Key key, const QString& text = {}) {
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
  QApplication::sendEvent(w.Widget(), &press);
  QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
  QApplication::sendEvent(w.Widget(), &release);
}

class NativeControlsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(parent.CreateTopLevel(nullptr, {}, Rect{0, 0, 300, 200}, kWsPopup | kWsVisible));
  }
  void TearDown() override {
    parent.DestroyWindow();
    ProcessPendingMessages();
    // The keys sent by one test must not count as held in the next.
    ClearKeyState();
  }
  Parent parent;
};

TEST_F(NativeControlsTest, AnEditReportsChangesAndItsPreTranslationTakesEnter) {
  EnterEdit edit;
  ASSERT_TRUE(edit.CreateChild(&parent, 1200, Rect{5, 5, 105, 25}, kWsVisible, 0, "start"));
  // Drops whatever creating the edit with its start text may have reported, so the counts below
  // begin at zero.
  parent.commands.clear();
  edit.SetWindowText("next");
  EXPECT_EQ(edit.GetWindowText(), "next");
  EXPECT_EQ(parent.commands, (std::vector<std::string>{"1200:768"}));
  SendKey(edit, Qt::Key_Return);
  EXPECT_EQ(edit.enters, 1);
  SendKey(edit, Qt::Key_X, "x");
  EXPECT_EQ(edit.GetWindowText(), "nextx");
  // The program's change and the typed "x" make two reports; Enter was taken beforehand and added
  // none.
  EXPECT_EQ(parent.commands.size(), 2u);
}

TEST_F(NativeControlsTest, AComboBoxSelectsNothingUntilToldAndReportsTheUsersChoice) {
  RightClickCombo combo;
  ASSERT_TRUE(combo.CreateChild(&parent, 1300, Rect{5, 40, 155, 64}));
  for (const char* s : {"/data/a", "/data/B", "/data/b"}) combo.AddString(s);
  EXPECT_EQ(combo.GetCount(), 3);
  EXPECT_EQ(combo.GetCurSel(), -1);
  EXPECT_EQ(combo.FindStringExact(-1, "/data/b"), 2);  // letter case counts
  EXPECT_EQ(combo.FindStringExact(-1, "/data/c"), -1);
  EXPECT_EQ(combo.SetCurSel(0), 0);
  EXPECT_EQ(combo.GetLBText(combo.GetCurSel()), "/data/a");
  EXPECT_TRUE(parent.commands.empty());  // the program's own choice is not reported
  // Down moves the choice from 0 to 1 without opening the list, so only the selection is reported,
  // with no close-up before it.
  SendKey(combo, Qt::Key_Down);
  EXPECT_EQ(combo.GetCurSel(), 1);
  EXPECT_EQ(parent.commands, (std::vector<std::string>{"1300:1"}));
  EXPECT_EQ(combo.SetCurSel(-1), -1);
  EXPECT_EQ(combo.GetLBText(combo.GetCurSel()), "");
}

TEST_F(NativeControlsTest, APreTranslationTurnsARightPressIntoALeftOne) {
  RightClickCombo combo;
  ASSERT_TRUE(combo.CreateChild(&parent, 1300, Rect{5, 40, 155, 64}));
  combo.AddString("one");
  QPoint at(10, 10);
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), QPointF(combo.Widget()->mapToGlobal(at)),
                    Qt::RightButton, Qt::RightButton, Qt::NoModifier);
  QApplication::sendEvent(combo.Widget(), &press);
  EXPECT_EQ(combo.rightClick, 1);
  EXPECT_TRUE(combo.GetDroppedState());  // opened as a left press would
  combo.ShowDropDown(false);
  EXPECT_FALSE(combo.GetDroppedState());
  // Only the drop-down has been reported: the close-up waits for a zero timer, and no event loop
  // has run since the list was hidden.
  EXPECT_EQ(parent.commands, (std::vector<std::string>{"1300:7"}));
}

TEST_F(NativeControlsTest, AButtonReportsItsClick) {
  ButtonWindow button;
  ASSERT_TRUE(button.CreateChild(&parent, 1400, Rect{5, 80, 85, 104}, kWsVisible, 0, "OK"));
  // Space pressed and released counts as a click, and the click code is 0, hence "1400:0".
  SendKey(button, Qt::Key_Space);
  EXPECT_EQ(parent.commands, (std::vector<std::string>{"1400:0"}));
}

}  // namespace
}  // namespace platform
