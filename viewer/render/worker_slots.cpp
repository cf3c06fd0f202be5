/*
 * Runs one thread per slot and polls the slots before joining, so body and the slot array outlive
 * the threads that refer to them.
 */
#include "viewer/render/worker_slots.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace volmira {

void RunWorkerSlots(int count, const std::function<void(int slot)>& body) {
  if (count < 1) return;
  auto slots = std::make_unique<std::atomic<long long>[]>(count);
  std::vector<std::thread> threads;
  threads.reserve(count);
  for (int i = 0; i < count; ++i) {
    slots[i].store(i);
    threads.emplace_back([&slots, &body, count, i] {
      body(i);
      slots[i].store(count, std::memory_order_release);
    });
  }
  // With 3 workers the slots start at 0, 1, 2 and only three finished ones reach 9.
  const long long done = static_cast<long long>(count) * count;
  for (;;) {
    long long sum = 0;
    for (int i = 0; i < count; ++i) sum += slots[i].load(std::memory_order_acquire);
    if (sum == done) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  for (auto& t : threads) t.join();
}

}  // namespace volmira
