// Dialogs: modal (DoModal returns the end code) and modeless, with the controls of a template
// declared in code and bound to member objects by identifier.
//
// Creation makes the dialog's window and one plain control window per template entry, then
// runs OnInitDialog, whose base version calls DoDataExchange, where a dialog binds its member
// controls with BindControl: the member takes over the template control's place, size,
// identifier, style and text. Enter and Escape not taken by pre-translation become the
// commands kIdOk and kIdCancel, which call OnOK and OnCancel; closing the window calls
// OnClose, which cancels. By default they end a modal dialog and leave a modeless one shown. The window of a modal dialog is destroyed when DoModal returns;
// the member objects keep their values.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/geometry.h"
#include "platform/window.h"

namespace platform {

enum class ControlKind {
  Static,    // a plain window (owner-drawn controls: labels, sliders, lamps, lists)
  Edit,      // single-line edit (EditWindow)
  ComboBox,  // drop-down list (ComboBoxWindow)
  Button,    // push button (ButtonWindow)
};

struct DialogControl {
  uint32_t id = 0;
  ControlKind kind = ControlKind::Static;
  Rect rect;  // dialog client coordinates, pixels
  std::string text;
  unsigned style = kWsVisible;
};

struct DialogTemplate {
  std::string title;
  // Where the client area lies on the screen (at 0, 0 a dialog with a parent is centred over
  // it) and how big it is: a position and a size, never a rectangle's edges.
  Point position;
  Size clientSize;
  unsigned style = kWsCaption | kWsSysMenu | kWsVisible;
  unsigned exStyle = 0;
  std::vector<DialogControl> controls;
};

class Dialog : public Window {
 public:
  explicit Dialog(DialogTemplate dialogTemplate, Window* parent = nullptr);
  ~Dialog() override;

  // Runs the dialog modally; returns the code given to EndDialog (-1 when it could not be
  // created).
  int DoModal();
  // Creates the dialog modeless; shown when the template's style has kWsVisible.
  bool Create();
  bool Create(Window* parent);
  // Ends a modal dialog with the code; hides a modeless one.
  void EndDialog(int code);
  bool IsModal() const { return modal_; }
  const DialogTemplate& Template() const { return template_; }
  DialogTemplate& Template() { return template_; }
  Window* ParentWindow() const { return parent_; }

  // Replaces the template control `id` by `control` (created in its place).
  bool BindControl(uint32_t id, Window& control);

  LResult WindowProc(uint32_t message, WParam wParam, LParam lParam) override;

 protected:
  virtual bool OnInitDialog();
  virtual void DoDataExchange() {}
  // A modal dialog ends with the code. A modeless one (a panel) stays: Enter, Escape and the
  // desktop's close never hide it behind its owner's back, which keeps the lamp or state that
  // shows it; a panel hides itself with EndDialog or ShowWindow where its own code says so.
  virtual void OnOK() {
    if (modal_) EndDialog(kIdOk);
  }
  virtual void OnCancel() {
    if (modal_) EndDialog(kIdCancel);
  }
  void OnClose() override { OnCancel(); }
  bool OnCommand(unsigned id, unsigned code, WindowHandle control) override;
  QWidget* MakeWidget(QWidget* parent) override;

 private:
  bool CreateWindowAndControls(bool modal);
  DialogTemplate template_;
  Window* parent_ = nullptr;
  bool modal_ = false;
  bool ended_ = false;
  int endCode_ = 0;
  std::vector<std::unique_ptr<Window>> placeholders_;
};

// The dialog a window belongs to (itself or its nearest ancestor that is a dialog).
Dialog* DialogOf(Window* window);

}  // namespace platform
