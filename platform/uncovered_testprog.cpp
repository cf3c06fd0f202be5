// A window of the program covered by another window that then closes, on a real X server: the
// covered window is a frameless panel with a list drawn outside its paint, as the data browser
// is; over it comes, by the argument, a message box ("box"), a modal dialog ("dialog"), a
// panel of the program ("panel"), a combo box's list ("popup") or a tip ("tip"). Once the cover has gone the
// program goes straight on without running its event loop, as a caller does with a long step
// after a box is answered, and compares the screen over the covered window with a fresh paint
// of it. Prints what it found; exits 0 when they are the same, 1 when they differ, 2 when the
// scene could not be set up. The hide of a panel also must not handle what the program posted.
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QImage>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <QToolTip>
#include <cstdio>
#include <functional>
#include <string>

#include "platform/device_context.h"
#include "platform/dialog.h"
#include "platform/message_box.h"
#include "platform/native_controls.h"
#include "platform/tooltip.h"
#include "platform/window.h"

using namespace platform;

namespace {

constexpr int kDeadlineMs = 30000;

// A list's rows in bands of colour with a text in each, drawn when the owner says so.
class Rows : public Window {
 public:
  void Draw() {
    DeviceContext dc(this);
    const Rect r = GetClientRect();
    for (int y = 0, row = 0; y < r.bottom; y += 24, ++row) {
      dc.FillRect(Rect{0, y, r.right, y + 24}, row % 2 ? Rgb(36, 32, 33) : Rgb(55, 52, 53));
      dc.SetTextColor(Rgb(220, 220, 220));
      dc.SetBkMode(kTransparent);
      dc.DrawText("scan_797  raw  797  192 160 128  row " + std::to_string(row), Rect{8, y, r.right, y + 24}, 0);
    }
  }
};

class Panel : public Dialog {
 public:
  Panel(DialogTemplate t, Rows& rows) : Dialog(std::move(t)), rows_(rows) {}

 protected:
  void DoDataExchange() override { BindControl(10, rows_); }
  void OnPaint() override {
    DeviceContext dc(this);
    dc.FillRect(GetClientRect(), Rgb(0, 20, 20));
  }

 private:
  Rows& rows_;
};

class Plain : public Window {
 protected:
  void OnPaint() override {
    DeviceContext dc(this);
    dc.FillRect(GetClientRect(), Rgb(200, 120, 40));
  }
};

QImage Screen(const QRect& area) {
  return QGuiApplication::primaryScreen()
      ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
      .toImage()
      .convertToFormat(QImage::Format_RGB32);
}

// Pixels of the widget's client area on the screen that differ from `want` (its fresh paint, in
// the screen's pixels as the grab is).
int Differing(QWidget* widget, const QImage& want) {
  const QImage shown = Screen(QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size()));
  if (shown.size() != want.size()) return want.width() * want.height();
  int differ = 0;
  for (int y = 0; y < want.height(); ++y)
    for (int x = 0; x < want.width(); ++x) differ += (shown.pixel(x, y) & 0xFFFFFF) != (want.pixel(x, y) & 0xFFFFFF);
  return differ;
}

QImage FreshPaint(QWidget* widget) { return widget->grab().toImage().convertToFormat(QImage::Format_RGB32); }

// Whether the widget is on the screen as it paints itself.
bool OnScreen(QWidget* widget) { return widget->isVisible() && Differing(widget, FreshPaint(widget)) == 0; }

// Runs the event loop until `done` or the deadline.
bool RunUntil(const std::function<bool()>& done) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > kDeadlineMs) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return true;
}

// Calls `then` from the event loop once `ready` holds (polled every 10 ms).
void When(const std::function<bool()>& ready, const std::function<void()>& then) {
  auto* timer = new QTimer(qApp);
  QObject::connect(timer, &QTimer::timeout, [timer, ready, then] {
    if (!ready()) return;
    timer->stop();
    timer->deleteLater();
    then();
  });
  timer->start(10);
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const std::string cover = argc > 1 ? argv[1] : "box";
  DialogTemplate t;
  t.title = "Covered";
  t.position = {200, 150};
  t.clientSize = {900, 560};
  t.style = kWsPopup | kWsThickFrame;
  const auto control = [&t](uint32_t id, ControlKind kind, Rect r) {
    DialogControl c;
    c.id = id;
    c.kind = kind;
    c.rect = r;
    t.controls.push_back(c);
  };
  control(10, ControlKind::Static, Rect{0, 40, 900, 560});
  if (cover == "popup") control(11, ControlKind::ComboBox, Rect{10, 8, 300, 32});
  Rows rows;
  Panel panel(t, rows);
  if (!panel.Create()) return 2;
  panel.ShowWindow(kSwShow);
  rows.Draw();
  QWidget* covered = panel.Widget();
  if (!RunUntil([&] { return OnScreen(covered); })) {
    std::printf("the panel never came on the screen as it paints\n");
    return 2;
  }

  if (cover == "box") {
    When([] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      return box && OnScreen(box);
    }, [] { qobject_cast<QMessageBox*>(QApplication::activeModalWidget())->buttons().front()->click(); });
    MessageBox(&panel, "The folder cannot be listed: a box long enough to cover several rows", "Covered", kMbOk);
  } else if (cover == "dialog") {
    DialogTemplate d;
    d.title = "Question";
    d.clientSize = {420, 220};  // at (0, 0): centred over the panel
    Dialog question(d, &panel);
    When([&] { return question.Widget() && OnScreen(question.Widget()); }, [&] { question.EndDialog(kIdOk); });
    question.DoModal();
  } else if (cover == "panel") {
    Plain other;
    if (!other.CreateTopLevel(&panel, "Other", Rect{400, 300, 820, 520}, kWsPopup | kWsCaption)) return 2;
    other.ShowWindow(kSwShow);
    if (!RunUntil([&] { return OnScreen(other.Widget()); })) return 2;
    // What the program has posted waits for its event loop: handled inside the hide, it would
    // run in the middle of whatever hid the window (a destructor among them).
    bool ranInside = false;
    QMetaObject::invokeMethod(qApp, [&ranInside] { ranInside = true; }, Qt::QueuedConnection);
    other.ShowWindow(kSwHide);
    if (ranInside) {
      std::printf("panel: a posted event was handled inside the hide\n");
      return 1;
    }
  } else if (cover == "popup") {
    auto* combo = qobject_cast<QComboBox*>(panel.GetDlgItem(11)->Widget());
    for (int i = 0; i < 12; ++i) combo->addItem(QString("/data/study %1").arg(i));
    combo->showPopup();
    QWidget* list = combo->view()->window();
    if (!RunUntil([&] { return OnScreen(list); })) return 2;
    combo->hidePopup();
  } else if (cover == "tip") {
    // A lamp's tip over the list, taken away by a press as Qt takes it, the press starting a
    // long step.
    ToolTip tips;
    tips.Create(&panel, 0);
    tips.AddTool(panel.GetDlgItem(10), "Copies the checked items to the folder on the right");
    QWidget* list = panel.GetDlgItem(10)->Widget();
    QToolTip::showText(list->mapToGlobal(QPoint(300, 200)), QString("Copies the checked items to the folder\non the right"), list);
    QWidget* tip = nullptr;
    if (!RunUntil([&] {
          for (QWidget* w : QApplication::topLevelWidgets())
            if (w->windowType() == Qt::ToolTip && w->isVisible()) tip = w;
          return tip && OnScreen(tip);
        }))
      return 2;
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(300, 200), list->mapToGlobal(QPointF(300, 200)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(list, &press);
    if (tip->isVisible()) {
      std::printf("tip: the press did not take the tip away\n");
      return 2;
    }
  } else {
    return 2;
  }
  // Straight on, as a long step after the answer would: nothing runs the event loop here.
  const int differ = Differing(covered, FreshPaint(covered));
  std::printf("%s: %d pixels of the covered panel differ from its paint\n", cover.c_str(), differ);
  std::fflush(stdout);
  return differ == 0 ? 0 : 1;
}
