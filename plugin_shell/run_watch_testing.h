// For the plug-ins' dialog tests: what a dialog shows while one of its runs is under way. A
// window of the test's own looks at every pump of the run, each pump due on a stepping clock.
#pragma once

#include <cstdint>
#include <functional>

#include "controls/message_pump.h"
#include "platform/messages.h"
#include "platform/window.h"

namespace volmira::plugin {

inline uint64_t SteppingPumpClock() {
  static uint64_t now = 0;
  return now += 100;
}

class RunWatcher : public platform::Window {
 public:
  std::function<void()> look;

 protected:
  void OnTimer(uint32_t) override {
    look();
    PostMessage(platform::kWmTimer, 1, 0);
  }
};

// Runs `run` (a click that starts a run) with `look` called at every pump it makes.
inline bool WatchRun(const std::function<void()>& look, const std::function<void()>& run) {
  RunWatcher watcher;
  watcher.look = look;
  if (!watcher.CreateTopLevel(nullptr, {}, platform::Rect{0, 0, 20, 20}, platform::kWsPopup)) return false;
  watcher.PostMessage(platform::kWmTimer, 1, 0);
  const PumpClock before = SetPumpClock(&SteppingPumpClock);
  run();
  SetPumpClock(before);
  ResetPumpMessages();
  watcher.DestroyWindow();
  return true;
}

}  // namespace volmira::plugin
