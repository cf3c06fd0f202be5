#include "controls/worker_slots.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace volmira {

namespace {

// One fork-join call: its slots' body, and how many have finished.
struct SlotJob {
  const std::function<void(int)>* body = nullptr;
  std::mutex mutex;
  std::condition_variable allDone;
  std::atomic<int> finished{0};  // changed under the mutex; read without it while spinning
  bool failed = false;
};

// How long a wait spins before it sleeps. The slots of a fork-join run on threads of their
// own and usually end within a tenth of a millisecond of each other, sooner than a sleeping
// thread is woken. An idle worker whose jobs come back to back waits longer for its next one:
// a frame of a drag hands the workers its projection, then its tone map, then the next
// frame's projection, each a millisecond or two after the last, and the caller wakes sleeping
// workers one after another (on a virtual machine each wake-up costs tens to hundreds of
// microseconds).
constexpr auto kSlotSpin = std::chrono::microseconds(100);
constexpr auto kIdleSpin = std::chrono::microseconds(2000);

// Spins while `waiting` holds, for at most `spin`. It yields now and then, so that a machine
// with fewer cores than slots still runs the others.
template <typename Waiting>
void SpinWhile(Waiting waiting, std::chrono::microseconds spin = kSlotSpin) {
  const auto until = std::chrono::steady_clock::now() + spin;
  for (int i = 1; waiting(); ++i) {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
    if (i % 64 == 0) {
      if (std::chrono::steady_clock::now() >= until) return;
      std::this_thread::yield();
    }
  }
}

// Threads that outlive the call that started them: a render or a tone mapping a frame would
// otherwise start and end WorkerCount threads every time. Each slot still has a thread of its
// own, so slots run side by side exactly as before; a call takes idle threads and starts new
// ones only when every kept thread is busy (a nested call, or two callers at once).
class SlotThreads {
 public:
  struct Worker {
    std::mutex mutex;
    std::condition_variable wake;
    std::atomic<bool> pending{false};  // a job was given: set with `job`, read while spinning
    SlotJob* job = nullptr;
    int slot = 0;
    std::thread thread;
  };

  // An idle thread, or a new one; throws std::system_error when none can be started.
  Worker* Acquire() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!idle_.empty()) {
        Worker* w = idle_.back();
        idle_.pop_back();
        return w;
      }
    }
    auto w = std::make_unique<Worker>();
    Worker* raw = w.get();
    raw->thread = std::thread([this, raw] { Run(*raw); });
    std::lock_guard<std::mutex> lock(mutex_);
    all_.push_back(std::move(w));
    return raw;
  }

  static void Start(Worker& w, SlotJob& job, int slot) {
    std::lock_guard<std::mutex> lock(w.mutex);
    w.job = &job;
    w.slot = slot;
    w.pending.store(true, std::memory_order_release);
    w.wake.notify_one();
  }

 private:
  void Run(Worker& w) {
    // Whether the jobs come back to back (a drag): only then does the worker wait hot for the
    // next. A spinning core is a core taken from the machine, and where jobs come seldom it
    // would spin for nothing after each (a virtual machine's share of its host may count it).
    bool backToBack = false;
    for (;;) {
      SlotJob* job;
      int slot;
      const auto idleSince = std::chrono::steady_clock::now();
      SpinWhile([&] { return !w.pending.load(std::memory_order_acquire); }, backToBack ? kIdleSpin : kSlotSpin);
      {
        std::unique_lock<std::mutex> lock(w.mutex);
        w.wake.wait(lock, [&] { return w.job != nullptr; });
        job = w.job;
        slot = w.slot;
        w.job = nullptr;
        w.pending.store(false, std::memory_order_relaxed);
      }
      backToBack = std::chrono::steady_clock::now() - idleSince < kIdleSpin;
      bool threw = false;
      try {
        (*job->body)(slot);
      } catch (...) {
        threw = true;
      }
      // Idle again before the caller hears of the end, so that its next call finds the thread.
      {
        std::lock_guard<std::mutex> lock(mutex_);
        idle_.push_back(&w);
      }
      std::lock_guard<std::mutex> lock(job->mutex);
      job->failed = job->failed || threw;
      ++job->finished;
      job->allDone.notify_one();
    }
  }

  std::mutex mutex_;
  std::vector<Worker*> idle_;
  std::vector<std::unique_ptr<Worker>> all_;
};

SlotThreads& Threads() {
  // Kept to the end of the process: its threads wait for work until then.
  static SlotThreads* threads = new SlotThreads;
  return *threads;
}

}  // namespace

bool RunWorkerSlots(int count, const std::function<void(int slot)>& body,
                    const std::function<void()>& whileWaiting) {
  if (count <= 0) return true;
  SlotJob job;
  job.body = &body;
  int started = 0;
  for (int slot = 0; slot < count; ++slot) {
    SlotThreads::Worker* w;
    try {
      w = Threads().Acquire();
    } catch (const std::system_error&) {
      break;  // no more threads: the slots not started count as failed
    }
    SlotThreads::Start(*w, job, slot);
    ++started;
  }
  SpinWhile([&] { return job.finished.load(std::memory_order_acquire) < started; });
  std::unique_lock<std::mutex> lock(job.mutex);
  if (started < count) job.failed = true;
  while (job.finished < started) {
    job.allDone.wait_for(lock, std::chrono::milliseconds(5));
    if (whileWaiting && job.finished < started) {
      lock.unlock();
      whileWaiting();
      lock.lock();
    }
  }
  return !job.failed;
}

void SlotBarrier::ArriveAndWait() {
  const int phase = phase_.load(std::memory_order_acquire);
  if (arrived_.fetch_add(1, std::memory_order_acq_rel) + 1 == count_) {
    arrived_.store(0, std::memory_order_relaxed);
    phase_.store(phase + 1, std::memory_order_release);
    phase_.notify_all();
    return;
  }
  SpinWhile([&] { return phase_.load(std::memory_order_acquire) == phase; });
  while (phase_.load(std::memory_order_acquire) == phase) phase_.wait(phase, std::memory_order_acquire);
}

}  // namespace volmira
