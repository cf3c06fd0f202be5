// A group of controls of the options panel that lives in a file of its own (emphasis, nodes
// and segments, capture). The panel creates it in its place, hands it the control events it
// does not take itself, and asks it for its captions, tooltips, settings and view settings.
#pragma once

#include "platform/geometry.h"
#include "viewer/data/load_host.h"

struct ViewSettings;

namespace platform {
class DeviceContext;
}

namespace volmira {

class COpt;

class OptionsGroup {
 public:
  virtual ~OptionsGroup() = default;
  // Creates the group's controls as children of the panel; `origin` is the group frame's
  // top-left in panel pixels (`COpt::DuX` and `COpt::DuY` turn the template's dialog units into pixels).
  virtual void Create(COpt& panel, platform::Point origin) = 0;
  virtual void Show(bool /*show*/) {}
  // Captions in the current language (`LanguageJa`).
  virtual void Recaption() {}
  // Tooltips through `COpt::AddToolTip`.
  virtual void SetToolTips(COpt& /*panel*/) {}
  // A control's event (514 left release, 517 right, 520 middle); true when it was the group's.
  virtual bool OnWidgetNotify(int /*id*/, int /*event*/) { return false; }
  // The group's frame and title drawn on the panel's background.
  virtual void Paint(platform::DeviceContext& /*dc*/) {}
  // The group's keys of the settings file, written when the viewer closes.
  virtual void SaveSettings() {}
  // The data set's view settings: taken over at its open, given back before they are written.
  virtual void ApplyViewSettings(const ViewSettings& /*s*/) {}
  virtual void TakeViewSettings(ViewSettings& /*s*/) const {}
  // A lamp of the panel that the loader sets changed on its board.
  virtual void LampChanged(LoadLamp /*lamp*/, const LampState& /*state*/) {}
};

}  // namespace volmira
