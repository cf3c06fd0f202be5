// quietra's two median filters as slice pipelines over 16-bit volumes: the 3 x 3 x 3 median
// and the fast form, a median of three slices in depth followed by a 3 x 3 median within the
// slice. Every output slice is centred on its own depth, and the window is clamped at the
// volume's faces (the nearest voxel stands in for one outside), so a constant volume stays
// constant up to its borders and sizes below 3 are filtered too. Signed data (MET_SHORT) is
// ranked as signed.
//
// The work of one slice is cut into runs of a few rows that the workers (RunWorkerSlots) take
// in turn; each run is written by the worker that took it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace volmira::quietra {

// The values are ranked as keys v ^ flip: flip 0x8000 orders 16-bit two's complement as
// signed, 0 as unsigned.
inline uint16_t RankFlip(bool signedValues) { return signedValues ? 0x8000 : 0; }

// Rows [y0, y1) of out: the 3 x 3 x 3 median of the slices before, at and after, many voxels
// at a time by the processor's vector steps unless allowAvx2 is false (the baseline's form,
// for comparison).
void Median27Worker(const uint16_t* before, const uint16_t* at, const uint16_t* after,
                    uint16_t* out, int width, int height, int y0, int y1, uint16_t flip,
                    bool allowAvx2 = true);
// Rows [y0, y1) of out, the fast form: the voxel-wise median of the three slices, then the
// 3 x 3 median of those within the slice.
void HiSpeedMedianWorker(const uint16_t* before, const uint16_t* at, const uint16_t* after,
                         uint16_t* out, int width, int height, int y0, int y1, uint16_t flip);

// How a whole volume goes through FilterVolume. Where rows are moved (readRows, writeRows),
// the workers move them: each call is made by the worker that took those rows, and several run
// at once for distinct rows, so both must be safe to call so (a positional read or write, a
// copy). Where a source or a sink takes whole slices in order only (a compressed file), it
// names readSlice or writeSlice instead, called on the calling thread between the blocks.
struct MedianVolumeIo {
  // Rows [y0, y1) of input slice z into `rows` (the values of row y0 onwards).
  std::function<bool(uint32_t z, int y0, int y1, uint16_t* rows)> readRows;
  std::function<bool(uint32_t z, uint16_t* slice)> readSlice;
  // Rows [y0, y1) of output slice z, from `rows`.
  std::function<bool(uint32_t z, int y0, int y1, const uint16_t* rows)> writeRows;
  std::function<bool(uint32_t z, const uint16_t* slice)> writeSlice;
  // On the calling thread before input slice z is read, every slice in order (progress, STOP);
  // false ends the run there.
  std::function<bool(uint32_t z)> beforeSlice;
  // The bytes of slices a block holds on several workers (at least two slices).
  size_t blockBytes = size_t(32) << 20;
};

// Slice j is read into NextInput() and handed on with Push(), which yields output slice j-1
// (none for j = 0); Finish() yields the last output slice, D-1. So the pipeline yields
// exactly D slices, in order.
//
// FilterVolume runs a whole volume of `depth` slices instead, the same output slices: the
// rows are cut into bands, and a worker takes a band through a block of slices, reading the
// band's rows (with the row on either side) slice by slice into three slices of the band's
// own, filtering and writing them, so that the moving of the slices runs on the workers, the
// rows stay in one worker's cache from their read to their write, and the workers meet once a
// block instead of once a slice. False when a read, a write or beforeSlice said false.
class MedianPipeline {
 public:
  MedianPipeline(int width, int height, bool highSpeed, bool signedValues, int workers,
                 std::function<void()> whileWaiting = {});
  uint16_t* NextInput() { return in_[pushed_ % 3].data(); }
  const uint16_t* Push();
  const uint16_t* Finish();
  size_t sliceValues() const { return out_.size(); }
  bool FilterVolume(uint32_t depth, const MedianVolumeIo& io);

 private:
  void Rows(const uint16_t* before, const uint16_t* at, const uint16_t* after, uint16_t* out, int height,
            int y0, int y1) const;
  const uint16_t* Filter(const uint16_t* before, const uint16_t* at, const uint16_t* after);
  int width_, height_;
  bool highSpeed_;
  uint16_t flip_;
  int workers_;
  std::function<void()> whileWaiting_;
  std::vector<uint16_t> in_[3];
  std::vector<uint16_t> out_;
  uint32_t pushed_ = 0;
};

}  // namespace volmira::quietra
