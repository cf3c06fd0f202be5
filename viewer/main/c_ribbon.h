// CRibbon: the floating strip of six one-character lamps beside the view that stand in for
// the main panel's lamps whose groups are folded away for lack of width. Each ribbon lamp is
// the twin of a main lamp: it shows the same state and hands its clicks to it.
#pragma once

#include <array>
#include <functional>

#include "controls/c_led.h"
#include "platform/dialog.h"

namespace volmira {

class CRibbon : public platform::Dialog {
 public:
  // `forward` receives (twin lamp id, event) for each event the twin is to handle.
  CRibbon(platform::Window* owner, std::function<void(int, int)> forward);

  static constexpr int kFirstLamp = 8100;
  static constexpr int kTwins[6] = {1046, 1043, 1070, 1071, 1072, 1073};
  // The ribbon lamp of a main lamp, or null.
  CLed* TwinOf(int mainLamp);
  // Copies the main lamp's state, enabling, colours and caption.
  void Mirror(int mainLamp, const CLed& main);
  // Shows the lamps of the groups folded away at this fold level.
  void ShowForFoldLevel(int level);

 protected:
  bool OnInitDialog() override;
  void DoDataExchange() override;
  void OnPaint() override;
  platform::LResult OnWidgetNotify(platform::WParam wParam, platform::LParam lParam) override;

 private:
  std::array<CLed, 6> lamps_;
  std::function<void(int, int)> forward_;
};

}  // namespace volmira
