/*
 * Backs the edit, combo box and button windows with Qt widgets and turns Qt's signals into
 * notifications to the parent window. MakeWidget connects the widget's signals to lambdas that
 * hold the window's handle. When a signal fires, a bridge class looks the handle up and calls the
 * window's virtual handler, whose base version sends kWmCommand to the parent. In the other
 * direction, the public methods cast the window's widget back to its Qt type and work on it, or do
 * without when there is none. The combo box also keeps a pending flag, so that a closed list is
 * reported once and before the choice that closed it.
 */
#include "platform/native_controls.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QTimer>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>

#include "platform/window_internal.h"
#include "platform/uncovered.h"

namespace platform {

namespace {

QString ToQ(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<int>(s.size())); }
QColor ToQColor(Color c) { return QColor(RedOf(c), GreenOf(c), BlueOf(c)); }

// Sends and does not post, so the parent's handler has finished when this returns. A control
// without a parent reports nothing.
void NotifyParent(Window* control, unsigned code) {
  if (Window* p = control->Parent())
    p->SendMessage(kWmCommand, MakeWParam(control->Id(), code),
                   static_cast<LParam>(control->Handle()));
}

// Sets several roles because widgets paint from different ones: a line edit uses Text and Base, a
// button ButtonText and Button.
void ApplyColors(QWidget* w, Color text, Color background) {
  QPalette pal = w->palette();
  for (auto role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText})
    pal.setColor(role, ToQColor(text));
  for (auto role : {QPalette::Base, QPalette::Window, QPalette::Button})
    pal.setColor(role, ToQColor(background));
  w->setPalette(pal);
  w->setAutoFillBackground(true);
}

// The cast is unchecked, so T must be the Qt class that this window's MakeWidget creates, or a
// base of it. Gives null while the window has no widget, which callers test for.
template <class T>
T* As(const Window* w) {
  return w->Widget() ? static_cast<T*>(w->Widget()) : nullptr;
}

class ComboWidget : public BridgedWidget<QComboBox> {
 public:
  ComboWidget(Window* w, QWidget* parent) : BridgedWidget<QComboBox>(w, true, parent) {}
  std::function<void()> onDropDown, onCloseUp;
  void showPopup() override {
    // Called before the list is shown, so a handler can still change the items that will appear.
    if (onDropDown) onDropDown();
    QComboBox::showPopup();
  }
  // Closed by a choice, by Escape or by a click elsewhere. The close is reported before a
  // choice (which Qt commits after the list is hidden when Enter chose it), else right after
  // the event that closed the list.
  void hidePopup() override {
    // Read before the base class hides the list, since afterwards it would be false. A call with
    // no list open is thereby told apart and reports nothing.
    const bool shown = view() && view()->isVisible();
    QWidget* popup = shown ? view()->window() : nullptr;
    QComboBox::hidePopup();
    // A choice is often followed by a long step (the data browser lists the folder chosen).
    // The box itself is drawn closed first (a paint of this widget alone, no event loop).
    if (popup && !popup->isVisible()) {
      repaint();
      detail::ShowUncovered(popup);
    }
    if (!shown || closeUpPending_) return;
    closeUpPending_ = true;
    // The zero timer fires once control is back in the event loop. If a choice arrives first, its
    // handler calls ReportCloseUp itself and the timer then finds the flag cleared. Passing this
    // as context drops the call if the widget is destroyed meanwhile.
    QTimer::singleShot(0, this, [this] { ReportCloseUp(); });
  }
  void ReportCloseUp() {
    if (!closeUpPending_) return;
    // Cleared before the callback, so that a list opened and closed again from within it can
    // schedule a report of its own.
    closeUpPending_ = false;
    if (onCloseUp) onCloseUp();
  }

 private:
  bool closeUpPending_ = false;
};

}  // namespace

// Gives the signal lambdas a way to the protected OnChange, as a friend of EditWindow. A handle
// that no longer leads to an EditWindow is ignored.
class EditBridge {
 public:
  static void Changed(WindowHandle h) {
    if (auto* e = dynamic_cast<EditWindow*>(Window::FromHandle(h))) e->OnChange();
  }
};

// Does the same for the combo box's three handlers. The handle is looked up on each call, because
// the handler of one notification may destroy the window before the next.
class ComboBridge {
 public:
  static void SelChange(WindowHandle h) {
    if (auto* c = dynamic_cast<ComboBoxWindow*>(Window::FromHandle(h))) c->OnSelChange();
  }
  static void DropDown(WindowHandle h) {
    if (auto* c = dynamic_cast<ComboBoxWindow*>(Window::FromHandle(h))) c->OnDropDown();
  }
  static void CloseUp(WindowHandle h) {
    if (auto* c = dynamic_cast<ComboBoxWindow*>(Window::FromHandle(h))) c->OnCloseUp();
  }
};

class ButtonBridge {
 public:
  static void Clicked(WindowHandle h) {
    if (auto* b = dynamic_cast<ButtonWindow*>(Window::FromHandle(h))) b->OnClicked();
  }
};

// ---- edit

QWidget* EditWindow::MakeWidget(QWidget* parent) {
  auto* e = new BridgedWidget<QLineEdit>(this, true, parent);
  e->setFrame(false);
  WindowHandle h = Handle();
  // textChanged fires for typing and for setText alike, so SetWindowText also ends in a kEnChange
  // to the parent.
  QObject::connect(e, &QLineEdit::textChanged, e, [h](const QString&) { EditBridge::Changed(h); });
  return e;
}

void EditWindow::SetWindowText(const std::string& text) {
  // The base class is told even when there is no widget, because GetWindowText falls back to it in
  // that case.
  Window::SetWindowText(text);
  if (auto* e = As<QLineEdit>(this)) e->setText(ToQ(text));
}

std::string EditWindow::GetWindowText() const {
  if (auto* e = As<QLineEdit>(this)) return e->text().toStdString();
  return Window::GetWindowText();
}

void EditWindow::SetFont(const Font& font) {
  font_ = font;
  if (Widget()) Widget()->setFont(font.GetQFont());
}

void EditWindow::SetColors(Color text, Color background) {
  if (Widget()) ApplyColors(Widget(), text, background);
}

void EditWindow::SetReadOnly(bool readOnly) {
  if (auto* e = As<QLineEdit>(this)) e->setReadOnly(readOnly);
}

void EditWindow::LimitText(int characters) {
  // Zero or a negative number lifts the limit to 32767, which is QLineEdit's own default.
  if (auto* e = As<QLineEdit>(this)) e->setMaxLength(characters > 0 ? characters : 32767);
}

void EditWindow::SetSel(int start, int end) {
  auto* e = As<QLineEdit>(this);
  if (!e) return;
  if (start < 0) {
    e->deselect();
    return;
  }
  int length = e->text().size();
  // Qt wants a start and a length, not an end. With 5 characters, (0, -1) becomes start 0, length
  // 5; (1, 3) becomes start 1, length 2; and an end of 99 is cut to 5.
  int last = end < 0 ? length : std::min(end, length);
  e->setSelection(start, last - start);
}

int EditWindow::GetTextLength() const {
  if (auto* e = As<QLineEdit>(this)) return static_cast<int>(e->text().size());
  return 0;
}

void EditWindow::OnChange() { NotifyParent(this, kEnChange); }

// ---- combo box

QWidget* ComboBoxWindow::MakeWidget(QWidget* parent) {
  auto* c = new ComboWidget(this, parent);
  WindowHandle h = Handle();
  c->onDropDown = [h] { ComboBridge::DropDown(h); };
  c->onCloseUp = [h] { ComboBridge::CloseUp(h); };
  // activated fires for the user's choice only, so SetCurSel stays silent. A close still pending
  // is reported first, which keeps kCbnCloseUp ahead of kCbnSelChange.
  QObject::connect(c, &QComboBox::activated, c, [c, h](int) {
    c->ReportCloseUp();
    ComboBridge::SelChange(h);
  });
  return c;
}

int ComboBoxWindow::AddString(const std::string& text) {
  auto* c = As<QComboBox>(this);
  if (!c) return -1;
  // Qt selects the first item added to an empty box, so the earlier state is noted and "nothing
  // selected" is put back.
  int selected = c->currentIndex();
  c->addItem(ToQ(text));
  if (selected < 0) c->setCurrentIndex(-1);  // adding selects nothing
  return c->count() - 1;
}

int ComboBoxWindow::InsertString(int index, const std::string& text) {
  auto* c = As<QComboBox>(this);
  if (!c) return -1;
  int selected = c->currentIndex();
  // An index outside 0 to count appends: with 3 items, both -1 and 7 insert at 3, which is also
  // the value returned.
  int at = index < 0 || index > c->count() ? c->count() : index;
  c->insertItem(at, ToQ(text));
  if (selected < 0) c->setCurrentIndex(-1);
  return at;
}

int ComboBoxWindow::DeleteString(int index) {
  auto* c = As<QComboBox>(this);
  if (!c || index < 0 || index >= c->count()) return -1;
  c->removeItem(index);
  return c->count();
}

void ComboBoxWindow::ResetContent() {
  if (auto* c = As<QComboBox>(this)) c->clear();
}

int ComboBoxWindow::GetCount() const {
  auto* c = As<QComboBox>(this);
  return c ? c->count() : 0;
}

int ComboBoxWindow::GetCurSel() const {
  auto* c = As<QComboBox>(this);
  return c ? c->currentIndex() : -1;
}

int ComboBoxWindow::SetCurSel(int index) {
  auto* c = As<QComboBox>(this);
  if (!c) return -1;
  // Any index outside the items clears the selection, so -1 is returned for a deliberate clear as
  // well as for a bad index.
  if (index < 0 || index >= c->count()) {
    c->setCurrentIndex(-1);
    return -1;
  }
  c->setCurrentIndex(index);
  return index;
}

std::string ComboBoxWindow::GetLBText(int index) const {
  auto* c = As<QComboBox>(this);
  if (!c || index < 0 || index >= c->count()) return {};
  return c->itemText(index).toStdString();
}

int ComboBoxWindow::FindStringExact(int startAfter, const std::string& text) const {
  auto* c = As<QComboBox>(this);
  if (!c) return -1;
  int n = c->count();
  QString t = ToQ(text);
  for (int k = 0; k < n; ++k) {
    // The search starts after startAfter and wraps, trying that item last: with 3 items and
    // startAfter 1 the order is 2, 0, 1, and with -1 it is 0, 1, 2. An empty box never enters the
    // loop, so the remainder is not taken by zero.
    int i = ((startAfter < 0 ? -1 : startAfter) + 1 + k) % n;
    if (c->itemText(i) == t) return i;
  }
  return -1;
}

void ComboBoxWindow::ShowDropDown(bool show) {
  // Both calls are virtual and reach ComboWidget, so opening or closing from the program is
  // notified just as the user's action is.
  if (auto* c = As<QComboBox>(this)) show ? c->showPopup() : c->hidePopup();
}

bool ComboBoxWindow::GetDroppedState() const {
  auto* c = As<QComboBox>(this);
  return c && c->view() && c->view()->isVisible();
}

void ComboBoxWindow::SetFont(const Font& font) {
  font_ = font;
  if (Widget()) Widget()->setFont(font.GetQFont());
}

void ComboBoxWindow::SetColors(Color text, Color background) {
  auto* c = As<QComboBox>(this);
  if (!c) return;
  ApplyColors(c, text, background);
  if (c->view()) ApplyColors(c->view(), text, background);
}

void ComboBoxWindow::SetListColors(Color text, Color background) {
  auto* c = As<QComboBox>(this);
  if (c && c->view()) ApplyColors(c->view(), text, background);
}

void ComboBoxWindow::OnSelChange() { NotifyParent(this, kCbnSelChange); }
void ComboBoxWindow::OnDropDown() { NotifyParent(this, kCbnDropDown); }
void ComboBoxWindow::OnCloseUp() { NotifyParent(this, kCbnCloseUp); }

// ---- button

QWidget* ButtonWindow::MakeWidget(QWidget* parent) {
  auto* b = new BridgedWidget<QPushButton>(this, true, parent);
  // In a QDialog, an auto-default button with the focus would also be clicked by Enter.
  b->setAutoDefault(false);
  WindowHandle h = Handle();
  QObject::connect(b, &QPushButton::clicked, b, [h] { ButtonBridge::Clicked(h); });
  return b;
}

void ButtonWindow::SetWindowText(const std::string& text) {
  Window::SetWindowText(text);
  if (auto* b = As<QPushButton>(this)) b->setText(ToQ(text));
}

void ButtonWindow::SetFont(const Font& font) {
  font_ = font;
  if (Widget()) Widget()->setFont(font.GetQFont());
}

void ButtonWindow::OnClicked() { NotifyParent(this, kBnClicked); }

}  // namespace platform
