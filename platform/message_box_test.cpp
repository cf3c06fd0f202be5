// Message boxes answer with the platform's codes; responders keep tests from blocking.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QKeyEvent>
#include <QMessageBox>
#include <QTimer>
#include <cstdlib>

#include "platform/folder_chooser.h"
#include "platform/interface_language.h"
#include "platform/message_box.h"
#include "platform/messages.h"
#include "platform/terminate_request.h"
#include "platform/window.h"

namespace platform {
namespace {

// Answers the box that is about to open: Escape, or a click on the button with that role.
void AnswerNextBox(QMessageBox::StandardButton button) {
  QTimer::singleShot(0, [button] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    if (button == QMessageBox::NoButton) {
      QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
      QApplication::sendEvent(box, &escape);
    } else {
      ASSERT_NE(box->button(button), nullptr);
      box->button(button)->click();
    }
  });
}

TEST(MessageBoxTest, ButtonsAndEscapeGiveThePlatformsCodes) {
  struct Case {
    unsigned style;
    QMessageBox::StandardButton answer;
    int expected;
  } cases[] = {
      {kMbOk, QMessageBox::NoButton, kIdOk},
      {kMbOk | kMbIconInformation, QMessageBox::Ok, kIdOk},
      {kMbOkCancel, QMessageBox::NoButton, kIdCancel},
      {kMbOkCancel | kMbDefButton2, QMessageBox::Ok, kIdOk},
      {kMbYesNo | kMbIconQuestion, QMessageBox::Yes, kIdYes},
      {kMbYesNo, QMessageBox::No, kIdNo},
      {kMbYesNo, QMessageBox::NoButton, kIdNo},
      {kMbYesNoCancel, QMessageBox::NoButton, kIdCancel},
      {kMbRetryCancel, QMessageBox::Retry, kIdRetry},
      {kMbAbortRetryIgnore, QMessageBox::Ignore, kIdIgnore},
  };
  for (const Case& c : cases) {
    AnswerNextBox(c.answer);
    EXPECT_EQ(MessageBox(nullptr, "text", "caption", c.style), c.expected) << c.style;
  }
}

TEST(MessageBoxTest, AResponderAnswersInsteadOfTheBox) {
  std::string seen;
  auto previous = SetMessageBoxResponder([&](const std::string& text, const std::string& caption,
                                             unsigned style) {
    seen = caption + "|" + text + "|" + std::to_string(style);
    return kIdYes;
  });
  EXPECT_EQ(MessageBox(nullptr, "保存しますか?", "volmira", kMbYesNo | kMbIconQuestion), kIdYes);
  EXPECT_EQ(seen, "volmira|保存しますか?|36");
  SetMessageBoxResponder(previous);
}

TEST(MessageBoxTest, ProgramsUnderTestAreAnsweredThroughTheEnvironment) {
  struct Case {
    const char* answer;
    unsigned style;
    int expected;
  } cases[] = {{"6", kMbYesNo, kIdYes}, {"auto", kMbYesNo, kIdNo}, {"auto", kMbOkCancel, kIdCancel}};
  for (const Case& c : cases) {
    setenv("VOLMIRA_MESSAGE_BOX_ANSWER", c.answer, 1);
    EXPECT_EQ(MessageBox(nullptr, "text", "caption", c.style), c.expected) << c.answer;
  }
  unsetenv("VOLMIRA_MESSAGE_BOX_ANSWER");
  setenv("VOLMIRA_FOLDER_CHOICE", "/data/out/", 1);
  EXPECT_EQ(ChooseFolder(nullptr, "t", "/"), "/data/out");
  setenv("VOLMIRA_FOLDER_CHOICE", "", 1);
  EXPECT_EQ(ChooseFolder(nullptr, "t", "/"), std::nullopt);
  unsetenv("VOLMIRA_FOLDER_CHOICE");
}

// The standard buttons speak the interface's language, and follow it when it changes.
TEST(MessageBoxTest, StandardButtonsFollowTheInterfaceLanguage) {
  bool japanese = true;
  SetInterfaceLanguage([&] { return japanese; });
  auto captions = [] {
    std::string seen;
    QTimer::singleShot(0, [&seen] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box) return;
      for (QMessageBox::StandardButton b : {QMessageBox::Yes, QMessageBox::No})
        if (QAbstractButton* button = box->button(b)) seen += button->text().toStdString() + ";";
      box->button(QMessageBox::No)->click();
    });
    EXPECT_EQ(MessageBox(nullptr, "保存してから続行しますか？", "volmira", kMbYesNo), kIdNo);
    return seen;
  };
  const std::string ja = captions();
  EXPECT_NE(ja.find("はい"), std::string::npos) << ja;
  EXPECT_NE(ja.find("いいえ"), std::string::npos) << ja;
  japanese = false;
  EXPECT_EQ(captions(), "&Yes;&No;");
  SetInterfaceLanguage({});
}

// The lines of text a label shows: bands of rows with ink, blank rows between them.
int InkLines(QLabel* label) {
  const QImage image = label->grab().toImage().convertToFormat(QImage::Format_RGB32);
  int lines = 0;
  bool inLine = false;
  for (int y = 0; y < image.height(); ++y) {
    bool ink = false;
    for (int x = 0; x < image.width() && !ink; ++x) ink = qGray(image.pixel(x, y)) < 100;
    lines += ink && !inLine;
    inLine = ink;
  }
  return lines;
}

// A question naming files whose names have no blanks (a long scan name) shows every line of
// it, whole, also after the box is laid out again once it is up (as the window system has it
// laid out a moment later), with an owner or without; the text selected and copied is the
// names as they are.
TEST(MessageBoxTest, NamesWithoutBlanksAreShownWholeInABox) {
  Window owner;
  ASSERT_TRUE(owner.CreateTopLevel(nullptr, "owner", Rect{0, 0, 300, 200}, kWsPopup | kWsVisible));
  const std::string name(208, 'L');
  std::string list = "Press OK and the following files will be deleted.\n\n";
  for (int i = 0; i < 4; ++i) list += name + "\r\n";
  struct Case {
    const char* what;
    std::string text;
    int lines;  // besides the lines of the names
    int names;
  } cases[] = {{"one name", name, 0, 1}, {"four names", list, 1, 4}};
  for (const Case& c : cases)
    for (Window* parent : {static_cast<Window*>(nullptr), &owner}) {
      const std::string what = std::string(c.what) + (parent ? " (owned)" : "");
      int needed = 0, shown = 0;
      QString copied;
      QTimer::singleShot(0, [&] {
        auto* b = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(b, nullptr);
        QEvent relayout(QEvent::LayoutRequest);
        QCoreApplication::sendEvent(b, &relayout);
        auto* label = b->findChild<QLabel*>("qt_msgbox_label");
        ASSERT_NE(label, nullptr);
        // A name of one letter wrapped anywhere: as many letters a line as fit.
        const int perLine = label->contentsRect().width() / QFontMetrics(label->font()).horizontalAdvance(QLatin1Char('L'));
        needed = c.lines + c.names * ((208 + perLine - 1) / perLine);
        shown = InkLines(label);
        label->setSelection(0, static_cast<int>(label->text().size()));
        QKeyEvent copy(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier);
        QCoreApplication::sendEvent(label, &copy);
        copied = QGuiApplication::clipboard()->text();
        b->button(QMessageBox::Ok)->click();
      });
      MessageBox(parent, c.text, "volmira", kMbOkCancel | kMbIconQuestion);
      EXPECT_EQ(shown, needed) << what << ": lines of the text shown";
      EXPECT_TRUE(copied.contains(QString::fromStdString(name)) && !copied.contains(QChar(0x200B)))
          << what << ": copied " << copied.toStdString();
    }
}

// Offscreen nobody sees a box: one that no program answers ends the run with its text as the
// failure, where it would wait for ever (a benchmark hung so, printing nothing). A box that is
// answered is not held up by it (the cases above).
// A program that ends on the desktop's request asks nobody, a responder neither: a question
// takes its saving answer, a notice or a retry marks the end as not whole (the exit status),
// a chooser chooses nothing; no box is shown.
TEST(MessageBoxTest, AnEndingProgramAnswersWithoutShowingAndCountsWhatFailed) {
  const struct {
    unsigned style;
    int answer;
    bool notSaved;
  } cases[] = {
      {kMbYesNo, kIdYes, false},
      {kMbYesNoCancel | kMbIconWarning, kIdYes, false},
      {kMbOkCancel | kMbDefButton2, kIdOk, false},
      {kMbOk | kMbIconInformation, kIdOk, false},
      {kMbOk, kIdOk, true},
      {kMbOk | kMbIconError, kIdOk, true},
      {kMbRetryCancel, kIdCancel, true},
      {kMbAbortRetryIgnore, kIdAbort, true},
  };
  int asked = 0;
  MessageBoxResponder previous = SetMessageBoxResponder([&](const std::string&, const std::string&, unsigned) {
    ++asked;
    return kIdNo;
  });
  for (const auto& c : cases) {
    SCOPED_TRACE(c.style);
    int answer = 0;
    std::optional<std::string> chosen = "";
    RequestTerminate();
    ASSERT_TRUE(EndOnTerminateRequest([&] {
      EXPECT_TRUE(Ending());
      answer = MessageBox(nullptr, "text", "caption", c.style);
      chosen = ChooseFolder(nullptr, "folder", "/");
      return true;
    }));
    EXPECT_EQ(answer, c.answer);
    EXPECT_EQ(chosen, std::nullopt);
    EXPECT_EQ(ExitStatus(), c.notSaved ? kNotSavedAtEnd : 0);
    ResumeEventLoops();
    EXPECT_FALSE(Ending());
    EXPECT_EQ(ExitStatus(), 0);
  }
  EXPECT_EQ(asked, 0);
  SetMessageBoxResponder(previous);
}

// A real box up when the desktop asks the program to end: where no tick takes the request (a
// box raised inside a pump), or where the close has begun but must wait for what runs under
// the box, the box answers as Escape would, so that the code under it unwinds; the request is
// left for the close.
TEST(MessageBoxTest, ABoxUpWhenTheEndIsAskedAnswersAsEscapeWhenTheCloseCannotEndIt) {
  SetUnansweredBoxMs(20000);  // a box that stays would end the run with exit status 3
  const struct {
    unsigned style;
    int answer;
  } styles[] = {{kMbYesNo, kIdNo}, {kMbOkCancel, kIdCancel}, {kMbOk | kMbIconError, kIdOk}};
  for (const bool closeBegun : {false, true}) {
    for (const auto& c : styles) {
      SCOPED_TRACE(c.style);
      QTimer::singleShot(0, [closeBegun] {
        RequestTerminate();
        if (closeBegun) {
          EXPECT_FALSE(EndOnTerminateRequest([] { return false; }));  // a run must stop first
        }
      });
      EXPECT_EQ(MessageBox(nullptr, "text", "caption", c.style), c.answer);
      EXPECT_EQ(ExitStatus(), 0);  // nothing failed at the end
      EXPECT_TRUE(EndOnTerminateRequest([] { return true; }));
      ResumeEventLoops();
    }
  }
  SetUnansweredBoxMs(60000);
}

TEST(MessageBoxDeathTest, ABoxNobodyAnswersOffscreenEndsTheRunWithItsText) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        SetUnansweredBoxMs(100);
        MessageBox(nullptr, "The number of folders in search exceeds the limit.", "volmira", kMbOk);
      },
      ::testing::ExitedWithCode(3),
      "message box nobody answered ends the run: \\[volmira\\] The number of folders in search exceeds the limit\\.");
}

// The real dialog shows the prompt above its folders, starts inside its root and makes no
// new folders when asked not to.
TEST(FolderChooserTest, TheDialogShowsThePromptAndKeepsItsRoot) {
  std::string text, directory;
  bool readOnly = false;
  QTimer::singleShot(0, [&] {
    QWidget* dialog = QApplication::activeModalWidget();
    if (!dialog) return;
    for (QLabel* label : dialog->findChildren<QLabel*>())
      if (label->text() == "Where do the slices go?") text = label->text().toStdString();
    if (auto* files = dialog->findChild<QFileDialog*>()) {
      readOnly = files->testOption(QFileDialog::ReadOnly);
      directory = files->directory().absolutePath().toStdString();
    }
    static_cast<QDialog*>(dialog)->reject();
  });
  FolderChoice choice{"Export", "/usr", "/tmp", "Where do the slices go?", false};
  EXPECT_EQ(ChooseFolder(nullptr, choice), std::nullopt);
  EXPECT_EQ(text, "Where do the slices go?");
  EXPECT_TRUE(readOnly);
  EXPECT_EQ(directory, "/tmp");  // a start outside the root begins at the root
}

TEST(FolderChooserTest, AResponderChoosesAndTrailingSlashesGo) {
  struct Case {
    std::optional<std::string> answer;
    std::optional<std::string> expected;
  } cases[] = {
      {"/data/scans/", "/data/scans"}, {"/", "/"}, {std::nullopt, std::nullopt}, {"", std::nullopt}};
  for (const Case& c : cases) {
    std::string seen;
    auto previous = SetFolderChooserResponder(
        [&](const FolderChoice& choice) -> std::optional<std::string> {
          seen = choice.title + "|" + choice.startFolder;
          return c.answer;
        });
    EXPECT_EQ(ChooseFolder(nullptr, "Export", "/home"), c.expected);
    EXPECT_EQ(seen, "Export|/home");
    SetFolderChooserResponder(previous);
  }
}

}  // namespace
}  // namespace platform
