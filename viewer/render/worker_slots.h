// Fork-join over worker slots, the way every bulk pass of the viewer runs.
//
// Slot i is set to i, one thread is started per slot, each thread stores the worker count
// into its slot when its body returns, and the starting thread sleeps 1 ms between checks
// until the slots add up to the count squared. Bodies write only their own rows, slices
// or bands; no lock is held over voxels.
#pragma once

#include <functional>

namespace volmira {

// Runs body(0) .. body(count - 1) on count threads and returns when all have finished.
// A count below 1 runs nothing.
void RunWorkerSlots(int count, const std::function<void(int slot)>& body);

// First row of band `band` of `bands` over `rows` rows: band b covers b * floor(rows / bands)
// up to the next band's first row; the last band ends at `rows` and takes the remainder.
inline int BandFirstRow(int band, int bands, int rows) { return band * (rows / bands); }
inline int BandEndRow(int band, int bands, int rows) {
  return band == bands - 1 ? rows : (band + 1) * (rows / bands);
}

}  // namespace volmira
