/*
 * Limits how often long work lets a queued message through, by comparing a replaceable clock with
 * one shared time stamp.
 */
#include "controls/message_pump.h"

#include "platform/clock.h"
#include "platform/messages.h"

namespace volmira {

namespace {
PumpClock g_clock = &platform::MonotonicMilliseconds;
uint64_t g_lastPump = 0;  // user-interface thread only
}  // namespace

void PumpMessages() { PumpMessagesWith(nullptr); }

void PumpMessagesWith(const std::function<void()>& beforeDispatch) {
  uint64_t now = g_clock();
  if (now - g_lastPump < kPumpIntervalMs) return;
  // Set before the callback and dispatch, so a handler that pumps again within 20 ms returns
  // instead of nesting.
  g_lastPump = now;
  if (beforeDispatch) beforeDispatch();
  platform::PumpOneMessage(0, kPumpLastMessage);
}

PumpClock SetPumpClock(PumpClock clock) {
  PumpClock previous = g_clock;
  g_clock = clock ? clock : &platform::MonotonicMilliseconds;
  return previous;
}

void ResetPumpMessages() { g_lastPump = 0; }

}  // namespace volmira
