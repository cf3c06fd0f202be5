#include "controls/worker_slots.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

namespace volmira {
namespace {

TEST(WorkerSlots, EverySlotRunsOnceForAnyCount) {
  for (int count : {1, 3, 8}) {
    std::vector<std::atomic<int>> runs(static_cast<size_t>(count));
    EXPECT_TRUE(RunWorkerSlots(count, [&](int slot) { runs[size_t(slot)].fetch_add(1); }));
    for (int slot = 0; slot < count; ++slot) EXPECT_EQ(runs[size_t(slot)].load(), 1) << count;
  }
}

TEST(WorkerSlots, NoSlotsRunNothing) {
  bool ran = false;
  EXPECT_TRUE(RunWorkerSlots(0, [&](int) { ran = true; }));
  EXPECT_FALSE(ran);
}

TEST(WorkerSlots, PumpRunsWhileSlotsAreBusy) {
  // The slot waits for the pump, so the call returns only if the pump ran during the wait.
  std::atomic<int> pumped{0};
  std::atomic<bool> sawPump{false};
  const bool ok = RunWorkerSlots(
      1,
      [&](int) {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (pumped.load() == 0 && std::chrono::steady_clock::now() < giveUp)
          std::this_thread::yield();
        sawPump = pumped.load() > 0;
      },
      [&] { pumped.fetch_add(1); });
  EXPECT_TRUE(ok);
  EXPECT_TRUE(sawPump.load());
}

TEST(WorkerSlots, ThrowingBodyReportsFailureAndOthersFinish) {
  std::vector<std::atomic<int>> runs(3);
  const bool ok = RunWorkerSlots(3, [&](int slot) {
    runs[size_t(slot)].fetch_add(1);
    if (slot == 1) throw std::runtime_error("slot failed");
  });
  EXPECT_FALSE(ok);
  for (auto& r : runs) EXPECT_EQ(r.load(), 1);
}

TEST(WorkerSlots, SlotsRunSideBySideOnThreadsKeptBetweenCalls) {
  // Every slot waits until all have started: this ends only when each has a thread of its own.
  auto threadsOf = [](int count) {
    std::atomic<int> arrived{0};
    std::vector<std::thread::id> ids(static_cast<size_t>(count));
    EXPECT_TRUE(RunWorkerSlots(count, [&](int slot) {
      ids[size_t(slot)] = std::this_thread::get_id();
      arrived.fetch_add(1);
      while (arrived.load() < count) std::this_thread::yield();
    }));
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(std::unique(ids.begin(), ids.end()), ids.end()) << count;
    return ids;
  };
  const std::vector<std::thread::id> first = threadsOf(6);
  EXPECT_EQ(threadsOf(6), first);  // the same threads again, none started anew
  EXPECT_EQ(std::count(first.begin(), first.end(), std::this_thread::get_id()), 0);

  // A slot that runs slots of its own, and two callers at once, each get threads enough.
  std::atomic<int> inner{0};
  std::thread other([&] { EXPECT_TRUE(RunWorkerSlots(4, [&](int) { inner.fetch_add(1); })); });
  EXPECT_TRUE(RunWorkerSlots(3, [&](int) {
    EXPECT_TRUE(RunWorkerSlots(3, [&](int) { inner.fetch_add(1); }));
  }));
  other.join();
  EXPECT_EQ(inner.load(), 13);
}

TEST(WorkerSlots, BandsCoverTheRowsOnceWithTheRemainderLast) {
  struct Case { int bands, rows; };
  for (const Case c : {Case{1, 7}, Case{3, 10}, Case{8, 8}, Case{8, 20}, Case{4, 3}}) {
    int next = 0;
    for (int b = 0; b < c.bands; ++b) {
      EXPECT_EQ(BandFirstRow(b, c.bands, c.rows), next);
      next = BandEndRow(b, c.bands, c.rows);
    }
    EXPECT_EQ(next, c.rows) << c.bands << " bands over " << c.rows;
    EXPECT_EQ(BandFirstRow(c.bands - 1, c.bands, c.rows), (c.bands - 1) * (c.rows / c.bands));
  }
}


// Every slot passes each phase of the barrier only once all have reached it, whether the last
// comes at once (the spin) or after the others went to sleep.
TEST(WorkerSlots, ABarrierHoldsEverySlotUntilAllArrive) {
  for (const int lateMs : {0, 5}) {
    constexpr int kSlots = 6, kPhases = 4;
    SlotBarrier barrier(kSlots);
    std::atomic<int> reached[kPhases] = {};
    std::atomic<bool> early{false};
    ASSERT_TRUE(RunWorkerSlots(kSlots, [&](int slot) {
      for (int phase = 0; phase < kPhases; ++phase) {
        if (slot == kSlots - 1 && lateMs) std::this_thread::sleep_for(std::chrono::milliseconds(lateMs));
        reached[phase].fetch_add(1);
        barrier.ArriveAndWait();
        if (reached[phase].load() != kSlots) early = true;
      }
    }));
    EXPECT_FALSE(early) << "late by " << lateMs << " ms";
  }
}

}  // namespace
}  // namespace volmira
