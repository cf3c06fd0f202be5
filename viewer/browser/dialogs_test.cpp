// The item box and the low-cut dialog run modally on the offscreen platform; a timer of the
// test drives them while they run.
#include <QTimer>
#include <functional>

#include "controls/control_test_support.h"
#include "controls/process_values.h"
#include "controls/profile_access.h"
#include "platform/message_box.h"
#include "platform/profile.h"
#include "viewer/browser/browser_test_support.h"
#include "viewer/browser/c_filer_box.h"
#include "viewer/browser/c_filer_kdz.h"

namespace volmira {
namespace {

using volmira::testing::Click;
using volmira::testing::Key;

// Checks how the item box closes, refuses a name and reports its command, and when the low-cut
// dialog shows and saves its slider. SetUp points the profile at a file in the temporary tree,
// selects English and answers message boxes with OK while recording their text; TearDown restores
// the previous responder. Run starts a dialog and acts on it from inside its modal loop. The
// profile lasts for a whole test, so a later dialog starts from what an earlier one saved, and the
// order of the blocks matters.
class DialogsTest : public testing::TempTree {
 protected:
  void SetUp() override {
    TempTree::SetUp();
    platform::SetApplicationProfile(P("volmira.ini"));
    LanguageJa = 0;
    previous = platform::SetMessageBoxResponder([this](const std::string& text, const std::string&, unsigned) {
      messages.push_back(text);
      return platform::kIdOk;
    });
  }
  void TearDown() override {
    platform::SetMessageBoxResponder(previous);
    TempTree::TearDown();
  }
  // Runs `drive` once the dialog of `running` is up, from inside its modal run.
  template <class D>
  int Run(D& dialog, const std::function<void()>& drive) {
    // DoModal does not return until the dialog closes, so the actions have to come from a timer
    // that its event loop serves.
    QTimer poll;
    poll.setInterval(5);
    bool done = false;
    QObject::connect(&poll, &QTimer::timeout, [&] {
      if (done || !D::Running()) return;
      // Set before drive(), so that a tick arriving while drive() itself handles events cannot
      // start it again.
      done = true;
      drive();
    });
    poll.start();
    const int code = dialog.DoModal();
    // Fails if the dialog ended without ever being driven.
    EXPECT_TRUE(done);
    return code;
  }
  static platform::Point Middle(platform::Window& w) {
    const platform::Rect r = w.GetClientRect();
    return {r.Width() / 2, r.Height() / 2};
  }
  // Sends the timer messages directly instead of waiting for real time, and returns the number of
  // the tick that closed the box, or -1 if 200 were not enough.
  int TicksUntilClosed(CFilerBox& box) {
    for (int n = 1; n <= 200; ++n) {
      platform::SendMessage(&box, platform::kWmTimer, 1, 0);
      if (box.closed) return n;
    }
    return -1;
  }
  std::vector<std::string> messages;
  platform::MessageBoxResponder previous;
};

TEST_F(DialogsTest, TheBoxClosesItselfWhenIdle) {
  int ticks = 0;
  {
    CFilerBox box(nullptr);
    Run(box, [&] { ticks = TicksUntilClosed(box); });
    EXPECT_EQ(box.command, -1);
  }
  EXPECT_EQ(ticks, 71);
  // Has to be saved before the box is built, as the constructor already takes up the command.
  SaveProfileInt("Filer", "LedPushed", 5);  // Memo remembered: the longer limit
  CFilerBox box(nullptr);
  EXPECT_EQ(box.command, 5);
  Run(box, [&] { ticks = TicksUntilClosed(box); });
  EXPECT_EQ(ticks, 91);
  EXPECT_EQ(box.command, -1);
}

TEST_F(DialogsTest, TheBoxRefusesANameInUseAndReportsItsCommands) {
  // Occupies the name that x is about to be given, in the same folder and with the same extension.
  testing::WriteFile(root / "y.raw", "y");
  CFilerBox box(nullptr);
  box.dataName = "x";
  box.folder = root.string();
  box.extension = "raw";
  Run(box, [&] {
    Click(box.lamps[0], Middle(box.lamps[0]));  // Rename
    ASSERT_TRUE(box.Editing());
    EXPECT_EQ(box.edit.GetWindowText(), "x");
    box.edit.SetWindowText("y");
    Key(box.edit, QEvent::KeyPress, Qt::Key_Return);
  });
  EXPECT_EQ(box.command, 0);
  EXPECT_EQ(box.dataName, "x");
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "Data with the same name already exists.");

  {
    CFilerBox convert(nullptr);
    // The right button on this lamp gives command 2 with sliceExport set.
    Run(convert, [&] { Click(convert.lamps[2], Middle(convert.lamps[2]), Qt::RightButton); });
    EXPECT_EQ(convert.command, 2);
    EXPECT_TRUE(convert.sliceExport);
  }
  {
    CFilerBox escape(nullptr);  // the remembered command (2) does not run on Escape
    EXPECT_EQ(escape.command, 2);
    Run(escape, [&] { Key(escape, QEvent::KeyPress, Qt::Key_Escape); });
    EXPECT_EQ(escape.command, -1);
  }
  // The default of 9 tells a stored -1 from a missing entry.
  EXPECT_EQ(LoadProfileInt("Filer", "LedPushed", 9), -1);
}

TEST_F(DialogsTest, TheLowCutDialogShowsItsSliderForKdzOnly) {
  CFilerKdz kdz;
  kdz.name = "scan_0001.kdz";
  int value = -1;
  const int ok = Run(kdz, [&] {
    EXPECT_TRUE(kdz.SliderShown());
    EXPECT_EQ(kdz.slider.value, 3);  // no setting yet: step 3
    EXPECT_EQ(kdz.Value(), 33);
    // Both fields are set by hand: 9 is the step the profile holds after OK, 300 is what Value()
    // returns.
    kdz.slider.value = 9;
    kdz.slider.intValue = 300;
    value = kdz.Value();
    Click(kdz.okLamp, Middle(kdz.okLamp));
  });
  EXPECT_EQ(ok, platform::kIdOk);
  EXPECT_EQ(value, 300);
  EXPECT_EQ(LoadProfileDouble("Config", "BarLowCutLv", -1), 9);

  CFilerKdz cancel;
  cancel.name = "scan_0002.kdz";
  const int cancelled = Run(cancel, [&] {
    EXPECT_EQ(cancel.slider.value, 9);
    // A change that Cancel has to discard; the profile is still 9 below.
    cancel.slider.value = 1;
    Click(cancel.cancelLamp, Middle(cancel.cancelLamp));
  });
  EXPECT_EQ(cancelled, platform::kIdCancel);
  EXPECT_EQ(LoadProfileDouble("Config", "BarLowCutLv", -1), 9);

  CFilerKdz raw;
  raw.name = "scan_0001.raw";
  Run(raw, [&] {
    EXPECT_FALSE(raw.SliderShown());
    Click(raw.cancelLamp, Middle(raw.cancelLamp));
  });
}

}  // namespace
}  // namespace volmira
