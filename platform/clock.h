// The millisecond clock and sleeping.
#pragma once

#include <cstdint>

namespace platform {

// Milliseconds on a monotonic clock since the process started, wrapping at 2^32 as the
// system's multimedia clock does.
uint32_t TimeGetTime();
// The same clock without wrapping.
uint64_t MonotonicMilliseconds();
void Sleep(unsigned milliseconds);
// Timer resolution requests: timers are always precise here, so these only succeed.
inline int TimeBeginPeriod(unsigned) { return 0; }
inline int TimeEndPeriod(unsigned) { return 0; }

}  // namespace platform
