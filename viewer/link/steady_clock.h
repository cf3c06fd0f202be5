// The link's clock in a process of its own: the steady clock and a real sleep.
#pragma once

#include <chrono>
#include <thread>

#include "viewer/link/link_host.h"

namespace volmira {

class SteadyClock : public LinkClock {
 public:
  uint32_t NowMs() override {
    return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
  }
  void SleepMs(int ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
};

}  // namespace volmira
