// The throttled one-message pump of long work on the user-interface thread.
//
// Chunked file transfer, voxel reading, coding and conversions call PumpMessages between
// steps so that the window stays alive: at most one message numbered 0 to 526 (painting,
// timer ticks, mouse and keys) is dispatched, and only when 20 ms or more have passed since the
// last pump of the process. Control notifications (WidgetNotifyMessage, 1025) and everything
// above 526 stay queued until the work ends and the dialog's own loop runs again; a long loop
// ends early through StopRequested, not through a notification.
// The interval is measured on a monotonic clock, so calls whole seconds apart are seconds
// apart (the millisecond field of the wall clock alone would call them 0 ms apart).
#pragma once

#include <cstdint>
#include <functional>

namespace volmira {

inline constexpr uint64_t kPumpIntervalMs = 20;
inline constexpr uint32_t kPumpLastMessage = 526;  // up to the horizontal wheel message

void PumpMessages();
// The same; when a message is to be dispatched, `beforeDispatch` runs first: work that draws
// often puts on the screen only what a dispatched paint can show.
void PumpMessagesWith(const std::function<void()>& beforeDispatch);

// The clock the pump reads, in milliseconds; tests put in their own. Returns the previous one.
using PumpClock = uint64_t (*)();
PumpClock SetPumpClock(PumpClock clock);
// Forgets the last pump (the next one runs 20 ms after clock 0 at the earliest).
void ResetPumpMessages();

}  // namespace volmira
