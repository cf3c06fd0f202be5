/*
 * Turns on caption narrowing for a panel's labels; a second call changes nothing, since labels
 * that already narrow are skipped.
 */
#include "controls/label_fit.h"

#include "controls/c_sta.h"

namespace volmira {

void NarrowLabelsToFit(platform::Window& panel) {
  for (platform::Window* child : panel.ChildWindows()) {
    auto* label = dynamic_cast<CSta*>(child);
    if (!label || label->fitWidthPercent > 0) continue;
    label->fitWidthPercent = label->fontWidthPercent > 0 ? label->fontWidthPercent : 44;
    label->Draw();
  }
}

}  // namespace volmira
