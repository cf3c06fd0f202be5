#pragma once
// The second-wavelength differential: per voxel the partner's difference against the
// primary in percent (-100..100), made by fork-join workers, each over its own band of
// slices (whole volume) or rows (one slice). The result is the same for any worker count.

#include <cstdint>
#include <utility>


// Worker count of bulk voxel work: the physical cores, at most 36.
int DefaultWorkerCount();

// Worker k of n over total items: [k * (total / n), (k + 1) * (total / n)), the last worker
// taking the rest up to total.
std::pair<uint32_t, uint32_t> WorkerBand(int k, int n, uint32_t total);

// The values of the one voxel (slice 82, row 883, column 407) whose difference the debug
// line shows; filled by the worker that owns it, shown afterwards by the caller.
struct DiffDebugSample {
  bool present = false;
  int primary = 0, partner = 0, raw = 0, clamped = 0;
};

// Whole volume: d = trunc((s - a) * 100.0 / a + 0.5), 0 where a is 0; a = p, or
// trunc(p * ratio) when the ratio is not exactly 1. The three arrays may start at slice
// firstSlice of the volume (a batch of depth slices); the debug voxel is found by its slice
// in the whole volume. Partner values above `partnerLimit` count as 0 (a signed volume's
// values above 32768 are no intensities), so that the partner need not be cleared first.
// One worker or fewer: the calling thread does the work.
void MakeDifferential(const uint16_t* primary, const uint16_t* partner, int8_t* diff,
                      uint32_t width, uint32_t height, uint32_t depth, double ratio, int workers,
                      DiffDebugSample* debug, uint32_t firstSlice = 0,
                      uint16_t partnerLimit = 65535);

// Holds the whole-volume difference to a lower vector level than the processor offers
// (2 AVX-512, 1 AVX2, 0 none), so that every form can be checked on one machine.
void SetDiffVectorLimit(int level);

// One slice: d = ((s - a) * 100) / a in integers where a > 0; the byte is left alone where
// a is 0.
void MakeSliceDifferential(const uint16_t* primary, const uint16_t* partner, int8_t* diff,
                           uint32_t width, uint32_t height, double ratio, int workers);

