#include "controls/worker_slots.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace volmira {

bool RunWorkerSlots(int count, const std::function<void(int slot)>& body,
                    const std::function<void()>& whileWaiting) {
  if (count <= 0) return true;
  std::mutex mutex;
  std::condition_variable allDone;
  int finished = 0;
  bool failed = false;
  std::vector<std::thread> threads;
  threads.reserve(size_t(count));
  int started = 0;
  for (int slot = 0; slot < count; ++slot) {
    try {
      threads.emplace_back([&, slot] {
        bool threw = false;
        try {
          body(slot);
        } catch (...) {
          threw = true;
        }
        std::lock_guard<std::mutex> lock(mutex);
        failed = failed || threw;
        ++finished;
        allDone.notify_one();
      });
      ++started;
    } catch (const std::system_error&) {
      break;  // no more threads: the slots not started count as failed
    }
  }
  {
    std::unique_lock<std::mutex> lock(mutex);
    if (started < count) failed = true;
    while (finished < started) {
      allDone.wait_for(lock, std::chrono::milliseconds(5));
      if (whileWaiting && finished < started) {
        lock.unlock();
        whileWaiting();
        lock.lock();
      }
    }
  }
  for (auto& t : threads) t.join();
  return !failed;
}

}  // namespace volmira
