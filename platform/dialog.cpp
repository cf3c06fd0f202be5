/*
 * Builds a dialog's window and child controls from its template, runs it modally or modelessly,
 * and turns OK and Cancel commands into virtual calls. DoModal and Create share
 * CreateWindowAndControls, which creates the window without the visible style and sends the init
 * message before either of them shows it. EndDialog records the code and finishes or hides the
 * widget; DoModal reads that record once exec returns, then destroys the window. Template controls
 * wait in placeholders_ until BindControl puts a member control in their place.
 */
#include "platform/dialog.h"

#include <QDialog>
#include <QWidget>

#include "platform/key_state.h"
#include "platform/native_controls.h"
#include "platform/terminate_request.h"
#include "platform/window_internal.h"

namespace platform {

Dialog::Dialog(DialogTemplate dialogTemplate, Window* parent)
    : template_(std::move(dialogTemplate)), parent_(parent) {
  SetBackgroundColor(Rgb(240, 240, 240));
}

Dialog::~Dialog() { DestroyWindow(); }

QWidget* Dialog::MakeWidget(QWidget* parent) {
  auto* d = new BridgedWidget<QDialog>(this, false, parent);
  d->setAttribute(Qt::WA_NoSystemBackground);
  d->setMouseTracking(true);
  d->setSizeGripEnabled(false);
  return d;
}

bool Dialog::CreateWindowAndControls(bool modal) {
  if (IsCreated()) return false;
  modal_ = modal;
  // Cleared before the init message goes out, so an EndDialog called from OnInitDialog is kept and
  // DoModal can see it.
  ended_ = false;
  endCode_ = 0;
  const Point at = template_.position;
  const Size size = template_.clientSize;
  Rect r{at.x, at.y, at.x + size.cx, at.y + size.cy};
  if (parent_ && parent_->IsCreated() && at.x == 0 && at.y == 0) {
    // Centred over the parent's window.
    Rect p = parent_->GetWindowRect();
    // A 200 by 100 dialog over a 600 by 400 parent at 100, 100 lands at x = 100 + 400 / 2 = 300, y
    // = 100 + 300 / 2 = 250.
    int x = p.left + (p.Width() - r.Width()) / 2, y = p.top + (p.Height() - r.Height()) / 2;
    r = Rect{x, y, x + r.Width(), y + r.Height()};
  }
  unsigned style = template_.style & ~kWsVisible;
  if (!CreateTopLevel(parent_, template_.title, r, style, template_.exStyle)) return false;
  for (const DialogControl& c : template_.controls) {
    std::unique_ptr<Window> w;
    switch (c.kind) {
      case ControlKind::Edit: w = std::make_unique<EditWindow>(); break;
      case ControlKind::ComboBox: w = std::make_unique<ComboBoxWindow>(); break;
      case ControlKind::Button: w = std::make_unique<ButtonWindow>(); break;
      case ControlKind::Static: w = std::make_unique<Window>(); break;
    }
    w->CreateChild(this, c.id, c.rect, c.style, 0, c.text);
    placeholders_.push_back(std::move(w));
  }
  SendMessage(kWmInitDialog, 0, 0);
  // The init handler may have destroyed the window, so success is judged again here.
  return IsCreated();
}

int Dialog::DoModal() {
  if (!CreateWindowAndControls(true)) return -1;
  const bool asked = !ended_ && !Ending();  // an ending program asks nothing more
  if (asked) {
    auto* d = static_cast<QDialog*>(Widget());
    d->setWindowModality(parent_ ? Qt::WindowModal : Qt::ApplicationModal);
    d->exec();
  }
  // A dialog ended during initialisation returns its own code without being run; one skipped
  // because the program is ending counts as cancelled.
  int code = asked || ended_ ? endCode_ : kIdCancel;
  modal_ = false;
  DestroyWindow();
  placeholders_.clear();
  return code;
}

bool Dialog::Create() {
  if (!CreateWindowAndControls(false)) return false;
  if (template_.style & kWsVisible) ShowWindow(kSwShow);
  return true;
}

bool Dialog::Create(Window* parent) {
  parent_ = parent;
  return Create();
}

void Dialog::EndDialog(int code) {
  endCode_ = code;
  ended_ = true;
  if (!IsCreated()) return;
  if (modal_) {
    auto* d = static_cast<QDialog*>(Widget());
    // A dialog not yet shown has no exec to finish; the recorded code is enough.
    if (d->isVisible()) d->done(code);
  } else {
    ShowWindow(kSwHide);
  }
}

bool Dialog::BindControl(uint32_t id, Window& control) {
  if (control.IsCreated()) return false;
  for (auto it = placeholders_.begin(); it != placeholders_.end(); ++it) {
    Window* p = it->get();
    if (p->Id() != id) continue;
    QWidget* pw = p->Widget();
    Rect r{pw->x(), pw->y(), pw->x() + pw->width(), pw->y() + pw->height()};
    // Visibility needs both the placeholder's style and its widget's present state, so a control
    // hidden since creation stays hidden after binding.
    unsigned style = (p->Style() & ~kWsChild) | (pw->isHidden() ? 0 : kWsVisible);
    if (!(p->Style() & kWsVisible)) style &= ~kWsVisible;
    std::string text = p->GetWindowText();
    if (!control.CreateChild(this, id, r, style, 0, text)) return false;
    // Takes the placeholder's stacking place while that still exists; erasing it first would leave
    // nothing to stack against.
    control.Widget()->stackUnder(pw);
    placeholders_.erase(it);
    return true;
  }
  return false;
}

LResult Dialog::WindowProc(uint32_t message, WParam wParam, LParam lParam) {
  if (message == kWmInitDialog) return OnInitDialog() ? 1 : 0;
  return Window::WindowProc(message, wParam, lParam);
}

bool Dialog::OnInitDialog() {
  DoDataExchange();
  return true;
}

bool Dialog::OnCommand(unsigned id, unsigned code, WindowHandle) {
  if (code != kBnClicked) return false;
  if (id == static_cast<unsigned>(kIdOk)) {
    OnOK();
    return true;
  }
  if (id == static_cast<unsigned>(kIdCancel)) {
    OnCancel();
    return true;
  }
  return false;
}

Dialog* DialogOf(Window* window) {
  return window ? dynamic_cast<Dialog*>(window->TopLevel()) : nullptr;
}

namespace detail {

// Any key but Return counts as Cancel, so callers must pass only Return or Escape, as
// DispatchMessage does.
bool HandleDialogKey(Window* target, unsigned virtualKey) {
  Dialog* d = DialogOf(target);
  if (!d) return false;
  int id = virtualKey == kVkReturn ? kIdOk : kIdCancel;
  d->SendMessage(kWmCommand, MakeWParam(static_cast<unsigned>(id), kBnClicked), 0);
  return true;
}

}  // namespace detail
}  // namespace platform
