// Waiting for a state, never for a moment: a test that drives a window, a process or a timer
// asks for the state it checks (the full image drawn, the window mapped and taking input, the
// run seen running) until it holds, with a deadline that only a fault reaches. A number of
// ticks or a sleep after an action checks a moment, which a loaded machine shows later.
//
//   WaitUntil(done)                   asks every 20 ms, up to kStateDeadlineMs
//   WaitUntil(done, ms, step)         runs `step` between the asks (a tick of the program's
//                                     timer, a pump of its messages), pausing `pauseMs` after it
//   RepeatUntil(act, done)            an input a window may not take yet (it is mapped before
//                                     it takes input), sent again until what it does shows
#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace volmira::testing {

// The deadline of a state a test waits for: a machine three times oversubscribed reaches it
// only when the state never comes.
inline constexpr int kStateDeadlineMs = 120000;

// Asks `done` until it answers true or `ms` have passed (then once more); between the asks
// `step` runs, if there is one, and `pauseMs` pass.
inline bool WaitUntil(const std::function<bool()>& done, int ms = kStateDeadlineMs,
                      const std::function<void()>& step = {}, int pauseMs = 20) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    if (step) step();
    if (pauseMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
  }
  return done();
}

// Sends an input with `act` until `done` shows what it does: each time waited for up to
// `eachMs`, all of it up to `ms`. For inputs whose repetition does nothing more than the first
// (a click that turns a lamp on, a drag that is asked for only while the window has not moved);
// `done` is asked before every input, so that an input taken late is not sent again.
inline bool RepeatUntil(const std::function<bool()>& act, const std::function<bool()>& done,
                        int eachMs = 10000, int ms = kStateDeadlineMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  do {
    if (done()) return true;
    if (!act()) return false;
    if (WaitUntil(done, eachMs)) return true;
  } while (std::chrono::steady_clock::now() < end);
  return done();
}

}  // namespace volmira::testing
