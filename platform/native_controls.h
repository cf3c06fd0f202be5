// The standard controls the system uses as they are: a single-line edit, a drop-down list
// and a push button. Each reports to its parent with kWmCommand (the control's id in the low
// word of wParam, the code in the high word, the control's handle in lParam); a derived
// control takes its own notifications first by overriding OnChange / OnSelChange / OnClicked
// (the parent then hears nothing unless the override calls the base).
// Mouse and key input of these controls passes pre-translation (Window::PreTranslateMessage
// up the window tree) and then the control's own handling; a pre-translation may change a
// right press into a left press.
#pragma once

#include <string>

#include "platform/font.h"
#include "platform/window.h"

namespace platform {

class EditWindow : public Window {
 public:
  void SetWindowText(const std::string& text) override;
  std::string GetWindowText() const override;
  void SetFont(const Font& font);
  const Font& GetFont() const { return font_; }
  // Text colour and background.
  void SetColors(Color text, Color background);
  void SetReadOnly(bool readOnly);
  void LimitText(int characters);
  void SetSel(int start, int end);  // -1, -1 removes the selection; 0, -1 selects all
  // The text's length in the positions SetSel counts (UTF-16 units).
  int GetTextLength() const;

 protected:
  // The text changed (by the user or the program): kEnChange to the parent.
  virtual void OnChange();
  QWidget* MakeWidget(QWidget* parent) override;

 private:
  friend class EditBridge;
  Font font_;
};

class ComboBoxWindow : public Window {
 public:
  int AddString(const std::string& text);  // returns its index
  int InsertString(int index, const std::string& text);
  int DeleteString(int index);             // returns the remaining count
  void ResetContent();
  int GetCount() const;
  int GetCurSel() const;                   // -1: nothing selected
  int SetCurSel(int index);                // -1 clears; returns the index or -1
  std::string GetLBText(int index) const;  // empty outside the items
  int FindStringExact(int startAfter, const std::string& text) const;  // exact, case counts
  void ShowDropDown(bool show);
  bool GetDroppedState() const;
  void SetFont(const Font& font);
  const Font& GetFont() const { return font_; }
  void SetColors(Color text, Color background);
  // The dropped-down list's own colours (after SetColors, which gives it the box's).
  void SetListColors(Color text, Color background);

 protected:
  // The user chose an item: kCbnSelChange to the parent.
  virtual void OnSelChange();
  virtual void OnDropDown();
  // The list closed, chosen from or not: kCbnCloseUp to the parent (before a choice's
  // kCbnSelChange).
  virtual void OnCloseUp();
  QWidget* MakeWidget(QWidget* parent) override;

 private:
  friend class ComboBridge;
  Font font_;
};

class ButtonWindow : public Window {
 public:
  void SetWindowText(const std::string& text) override;
  void SetFont(const Font& font);

 protected:
  // Clicked: kBnClicked to the parent.
  virtual void OnClicked();
  QWidget* MakeWidget(QWidget* parent) override;

 private:
  friend class ButtonBridge;
  Font font_;
};

}  // namespace platform
