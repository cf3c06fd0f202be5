// Fork-join over worker slots, the way every bulk pass runs (data codings, renders, masks,
// trackers, plug-in passes): `count` threads each run body(slot) once, slot 0..count-1, and
// write only their own rows, slices or bands; no lock is held over voxels. The starting
// thread blocks on a condition until every slot is done, waking every few milliseconds to
// run `whileWaiting` (the caller's message pump) when one is given.
#pragma once

#include <atomic>
#include <functional>

namespace volmira {

// False when a body threw or a thread could not be started (the other slots still ran to
// their end). A count below 1 runs nothing and succeeds.
bool RunWorkerSlots(int count, const std::function<void(int slot)>& body,
                    const std::function<void()>& whileWaiting = {});

// A barrier among the `count` slots of one RunWorkerSlots call. The slots run on threads of
// their own, so the last usually arrives within microseconds: a slot that waits spins for a
// short while before it sleeps, which saves the wake-up a sleeping barrier costs every render.
class SlotBarrier {
 public:
  explicit SlotBarrier(int count) : count_(count) {}
  void ArriveAndWait();

 private:
  const int count_;
  std::atomic<int> arrived_{0};
  std::atomic<int> phase_{0};
};

// First row of band `band` of `bands` over `rows` rows: band b covers b * floor(rows / bands)
// up to the next band's first row; the last band ends at `rows` and takes the remainder.
inline int BandFirstRow(int band, int bands, int rows) { return band * (rows / bands); }
inline int BandEndRow(int band, int bands, int rows) {
  return band == bands - 1 ? rows : (band + 1) * (rows / bands);
}

}  // namespace volmira
