/*
 * Starts one thread per slot and counts the finished ones under a mutex. The calling thread wakes
 * when the last slot reports or after 5 ms, and joins every thread before the locals they capture
 * by reference go away.
 */
#include "viewer/data/worker_slots.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

bool RunWorkerSlots(int count, const std::function<void(int slot)>& body,
                    const std::function<void()>& whileWaiting) {
  if (count <= 0) return true;
  std::mutex mutex;
  std::condition_variable allDone;
  int finished = 0;
  bool failed = false;
  std::vector<std::thread> threads;
  threads.reserve(size_t(count));
  for (int slot = 0; slot < count; ++slot) {
    threads.emplace_back([&, slot] {
      bool threw = false;
      try {
        body(slot);
      } catch (...) {
        threw = true;
      }
      std::lock_guard<std::mutex> lock(mutex);
      failed = failed || threw;
      if (++finished == count) allDone.notify_one();
    });
  }
  {
    std::unique_lock<std::mutex> lock(mutex);
    while (finished < count) {
      allDone.wait_for(lock, std::chrono::milliseconds(5));
      if (whileWaiting && finished < count) {
        // Unlocked during the callback, so that slots ending meanwhile can still count themselves.
        lock.unlock();
        whileWaiting();
        lock.lock();
      }
    }
  }
  for (auto& t : threads) t.join();
  return !failed;
}
