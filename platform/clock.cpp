/*
 * Measures whole milliseconds on the steady clock from program start-up, so setting the wall clock
 * does not move it.
 */
#include "platform/clock.h"

#include <chrono>
#include <thread>

namespace platform {

namespace {
const std::chrono::steady_clock::time_point kStart = std::chrono::steady_clock::now();
}

uint64_t MonotonicMilliseconds() {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::steady_clock::now() - kStart)
                                   .count());
}

// Keeps the low 32 bits: after 4294967295 ms (about 49.7 days) it reads 0 again.
uint32_t TimeGetTime() { return static_cast<uint32_t>(MonotonicMilliseconds()); }

void Sleep(unsigned milliseconds) {
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

}  // namespace platform
