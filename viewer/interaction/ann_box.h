#pragma once
// CAnnBox: the small text box in which a long press on an annotation's label edits its text.
// Enter keeps the text, Escape or a right-button release cancels, and so do about ten seconds
// without a key.

#include <functional>
#include <string>

#include "platform/dialog.h"
#include "platform/font.h"
#include "platform/native_controls.h"
#include "platform/tooltip.h"

namespace volmira {

class CAnnBox : public platform::Dialog {
 public:
  explicit CAnnBox(platform::Window* parent);

  // Set before DoModal: the text (the result after OK), the box in screen coordinates and
  // the font height.
  std::string text;
  platform::Rect box{};
  int fontHeight = 20;
  int idle = 0;
  // Enter also runs this before the box ends: the viewer puts the pointer back on the data
  // browser's selected row.
  std::function<void()> onEnter;

  platform::EditWindow& Edit() { return edit_; }
  // Called from the box's start, so that tests can type into it.
  static void SetOpenObserver(std::function<void(CAnnBox&)> observer);

 protected:
  bool OnInitDialog() override;
  void DoDataExchange() override;
  void OnTimer(uint32_t id) override;
  bool PreTranslateMessage(platform::Message& message) override;
  platform::LResult WindowProc(uint32_t message, platform::WParam wParam, platform::LParam lParam) override;

 private:
  platform::EditWindow edit_;
  platform::Font font_;
  platform::ToolTip tip_;
};

}  // namespace volmira
