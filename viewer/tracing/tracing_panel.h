// The tracer's and the tracker's panels as the main window's trace lamp sees them: two
// floating panels that share one place on the screen, at most one shown. The lamp's switch
// (viewer/main/dlg_tracing_link.cpp) moves one onto the other's place, offers to save what
// the closing one holds and has the opened one read its data set's file.
#pragma once

#include "platform/geometry.h"

namespace volmira {

class TracingPanel {
 public:
  virtual ~TracingPanel() = default;
  virtual void Show(bool show) = 0;
  virtual bool IsShown() const = 0;
  // Screen rectangle, and a move of the panel's top-left corner (size and z-order kept).
  virtual platform::Rect Place() const = 0;
  virtual void MoveTo(int x, int y) = 0;
  // Before the panel closes or gives way to the other one: unsaved results may be saved.
  virtual void ConfirmSave() {}
  // After the lamp opened the panel: its file of the open data set is read again, unless the
  // panel still holds results that were never offered for saving.
  virtual void Reload() {}
};

}  // namespace volmira
