#include "platform/message_box.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/interface_language.h"
#include "platform/messages.h"
#include "platform/terminate_request.h"
#include "platform/uncovered.h"
#include "platform/window.h"

namespace platform {

namespace {

std::mutex g_mutex;
MessageBoxResponder g_responder;

struct ButtonSpec {
  QMessageBox::StandardButton button;
  int id;
};

std::vector<ButtonSpec> ButtonsOf(unsigned style) {
  switch (style & 0xF) {
    case kMbOkCancel: return {{QMessageBox::Ok, kIdOk}, {QMessageBox::Cancel, kIdCancel}};
    case kMbAbortRetryIgnore:
      return {{QMessageBox::Abort, kIdAbort}, {QMessageBox::Retry, kIdRetry},
              {QMessageBox::Ignore, kIdIgnore}};
    case kMbYesNoCancel:
      return {{QMessageBox::Yes, kIdYes}, {QMessageBox::No, kIdNo},
              {QMessageBox::Cancel, kIdCancel}};
    case kMbYesNo: return {{QMessageBox::Yes, kIdYes}, {QMessageBox::No, kIdNo}};
    case kMbRetryCancel: return {{QMessageBox::Retry, kIdRetry}, {QMessageBox::Cancel, kIdCancel}};
    default: return {{QMessageBox::Ok, kIdOk}};
  }
}

// What Escape or closing the box answers.
int EscapeAnswer(unsigned style) {
  switch (style & 0xF) {
    case kMbOk: return kIdOk;
    case kMbYesNo: return kIdNo;
    case kMbAbortRetryIgnore: return kIdAbort;
    default: return kIdCancel;
  }
}

// The standard buttons' captions as the box shows them, "|" between them.
std::string ButtonTexts(unsigned style) {
  QMessageBox box;
  std::string texts;
  for (const ButtonSpec& s : ButtonsOf(style)) {
    if (!texts.empty()) texts += "|";
    texts += box.addButton(s.button)->text().remove(QLatin1Char('&')).toStdString();
  }
  return texts;
}

// Offscreen nobody sees a box: one that no program answers (a test's answer comes at once)
// ends the run with its text, instead of waiting for ever.
std::atomic<int> g_unansweredMs{60000};

void EndRunIfUnanswered(QMessageBox& box, const std::string& caption, const std::string& text) {
  if (QGuiApplication::platformName() != QLatin1String("offscreen")) return;
  auto* timer = new QTimer(&box);
  timer->setSingleShot(true);
  QObject::connect(timer, &QTimer::timeout, [caption, text] {
    std::fprintf(stderr, "A message box nobody answered ends the run: [%s] %s\n", caption.c_str(), text.c_str());
    std::fflush(stderr);
    std::_Exit(3);
  });
  timer->start(g_unansweredMs.load());
}

// The desktop's request to end, while the box is up: the box's loop is left by the close's
// end of every loop, unless the close must wait for a run under the box (a load, a tracking
// run), or no tick takes the request (the box was raised inside a pump, or before the timer
// runs). Then the box answers as Escape would, so that what is under it unwinds and the close
// follows.
void LeaveOnEndRequest(QMessageBox& box, const std::string& caption, const std::string& text,
                       int escape) {
  constexpr int kPollMs = 50, kUntakenPolls = 10;  // a tick takes a request within 10 ms
  auto* timer = new QTimer(&box);
  auto untaken = std::make_shared<int>(0);
  QObject::connect(timer, &QTimer::timeout, &box, [&box, timer, untaken, caption, text, escape] {
    *untaken = EndAsked() ? *untaken + 1 : 0;
    if (!Ending() && *untaken < kUntakenPolls) return;
    timer->stop();
    const char* said[] = {"", "OK", "Cancel", "Abort", "Retry", "Ignore", "Yes", "No"};
    std::fprintf(stderr, "ending: [%s] %s -> %s (left)\n", caption.c_str(), text.c_str(), said[escape]);
    std::fflush(stderr);
    box.done(0);
  });
  timer->start(kPollMs);
}

// A program ending on the desktop's request asks nobody: a question takes the answer that
// saves or goes on (Yes, OK); a box that only tells, or offers a retry, tells of something
// that could not be done, and the end is not whole.
int EndingAnswer(const std::string& caption, const std::string& text, unsigned style) {
  int answer = kIdOk;
  bool failure = false;
  switch (style & 0xF) {
    case kMbYesNo:
    case kMbYesNoCancel: answer = kIdYes; break;
    case kMbOkCancel: answer = kIdOk; break;
    case kMbRetryCancel: answer = kIdCancel, failure = true; break;
    case kMbAbortRetryIgnore: answer = kIdAbort, failure = true; break;
    default: failure = (style & 0xF0) != kMbIconInformation; break;
  }
  const char* said[] = {"", "OK", "Cancel", "Abort", "Retry", "Ignore", "Yes", "No"};
  std::fprintf(stderr, "ending: [%s] %s -> %s\n", caption.c_str(), text.c_str(), said[answer]);
  std::fflush(stderr);
  if (failure) NoteNotSavedAtEnd();
  return answer;
}


// A run without blanks this long (a file name, a path) may be broken anywhere: Qt's box wraps
// such a text "anywhere" only while sizing it, measures it again after the show by words and
// paints it by words once its label lays the text out again, cutting lines or their ends. With
// a break allowed between its characters (an invisible zero-width space) the text wraps the
// same way in every measure and paint.
constexpr int kUnbrokenRun = 40;
constexpr QChar kBreak(0x200B);

QString Breakable(const QString& text) {
  QString out;
  out.reserve(text.size() * 2);
  int run = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    out += c;
    run = c.isSpace() ? 0 : run + 1;
    const bool inside = c.isHighSurrogate() || (i + 1 < text.size() && text[i + 1].isMark());
    if (run >= kUnbrokenRun && !inside && i + 1 < text.size() && !text[i + 1].isSpace()) out += kBreak;
  }
  return out;
}

// What the user copies of the box's text (a selection, Ctrl+C) is the text as it was given.
void CopiesWithoutBreaks(QMessageBox& box) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (!clipboard) return;
  const auto strip = [clipboard](QClipboard::Mode mode) {
    const QString text = clipboard->text(mode);
    if (text.contains(kBreak)) clipboard->setText(QString(text).remove(kBreak), mode);
  };
  QObject::connect(clipboard, &QClipboard::dataChanged, &box, [strip] { strip(QClipboard::Clipboard); });
  QObject::connect(clipboard, &QClipboard::selectionChanged, &box, [strip] { strip(QClipboard::Selection); });
}

}  // namespace

void SetUnansweredBoxMs(int ms) { g_unansweredMs = ms; }

MessageBoxResponder SetMessageBoxResponder(MessageBoxResponder responder) {
  std::lock_guard lock(g_mutex);
  return std::exchange(g_responder, std::move(responder));
}

int MessageBox(Window* owner, const std::string& text, const std::string& caption,
               unsigned style) {
  if (Ending()) return EndingAnswer(caption, text, style);
  MessageBoxResponder responder;
  {
    std::lock_guard lock(g_mutex);
    responder = g_responder;
  }
  if (responder) return responder(text, caption, style);
  ApplyInterfaceLanguage();
  if (const char* answer = std::getenv("VOLMIRA_MESSAGE_BOX_ANSWER"); answer && *answer) {
    std::fprintf(stderr, "message box [%s] %s\n", caption.c_str(), text.c_str());
    std::fprintf(stderr, "message box buttons [%s]\n", ButtonTexts(style).c_str());
    int code = std::atoi(answer);
    return code > 0 ? code : EscapeAnswer(style);
  }

  QMessageBox box(owner && owner->Widget() ? owner->Widget() : nullptr);
  box.setWindowTitle(QString::fromStdString(caption));
  box.setText(Breakable(QString::fromStdString(text)));
  CopiesWithoutBreaks(box);
  box.setTextFormat(Qt::PlainText);
  switch (style & 0xF0) {
    case kMbIconError: box.setIcon(QMessageBox::Critical); break;
    case kMbIconQuestion: box.setIcon(QMessageBox::Question); break;
    case kMbIconWarning: box.setIcon(QMessageBox::Warning); break;
    case kMbIconInformation: box.setIcon(QMessageBox::Information); break;
    default: box.setIcon(QMessageBox::NoIcon); break;
  }
  std::vector<ButtonSpec> specs = ButtonsOf(style);
  std::vector<QAbstractButton*> buttons;
  for (const ButtonSpec& s : specs) buttons.push_back(box.addButton(s.button));
  size_t def = (style & kMbDefButton3) ? 2 : (style & kMbDefButton2) ? 1 : 0;
  if (def < buttons.size()) box.setDefaultButton(static_cast<QPushButton*>(buttons[def]));
  int escape = EscapeAnswer(style);
  for (size_t i = 0; i < specs.size(); ++i)
    if (specs[i].id == escape) box.setEscapeButton(buttons[i]);
  if (style & (kMbTopMost | kMbSystemModal)) box.setWindowFlag(Qt::WindowStaysOnTopHint);
  EndRunIfUnanswered(box, caption, text);
  LeaveOnEndRequest(box, caption, text, escape);
  {
    detail::UncoveredOnClose uncovered;
    box.exec();
  }
  QAbstractButton* clicked = box.clickedButton();
  for (size_t i = 0; i < buttons.size(); ++i)
    if (buttons[i] == clicked) return specs[i].id;
  return escape;
}

}  // namespace platform
