#pragma once
// The converter's measurement before compressing: brightness levels of a sample of the
// voxels, the scale from the chosen reference level, the shares of voxels that need one, two
// or three bytes, and for every cut level 0..199 the expected output size. The cut level i
// is a level of the scaled values; the kdz header's low cut is i * scale / 1000 in raw
// units, and the expected sizes are counted with the encoder's own rule at that low cut,
// the bytes of the zero runs included.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Fills x*y values of slice k; false when the slice cannot be read.
using EstimateSliceSource = std::function<bool(uint32_t k, uint16_t* values)>;

struct CompressionEstimate {
  uint32_t levels[5] = {0, 0, 0, 0, 0};  // 99, 99.9, 99.99, 99.999 % and the maximum
  uint16_t scale = 1000;
  uint64_t samples = 0;
  uint32_t step = 1;
  // Classes of the scaled values without cut: 0, 1..199, 200..13511, 13512 and up.
  uint64_t zeros = 0, one = 0, two = 0, three = 0;
  double shares[4] = {0, 0, 0, 0};  // percent of the samples
  double baseRatio = 0;             // percent of 2 bytes a voxel, without zero runs
  std::array<double, 201> rawBars{};
  std::array<double, 201> rawLine{};
  std::string rawTopLabel = "100%";
  std::array<double, 200> cutBars{};
  std::array<double, 200> expected{};  // twice the expected output size, percent of raw
};

// The two passes over z slices of x*y values. `lvShift` is -1 or 0..4; `previous` keeps the
// levels that too few samples cannot set. False when a slice could not be read. `step` is
// called once a slice with the progress 0..100 and may pump.
bool EstimateCompression(uint32_t x, uint32_t y, uint32_t z, bool signedData, int lvShift,
                         const EstimateSliceSource& slices, const CompressionEstimate& previous,
                         CompressionEstimate& result, const std::function<void(int)>& step = {});

// The output size settings in percent by step index 0..15.
inline constexpr int kOutputSizes[16] = {1, 2, 3, 5, 6, 8, 10, 12, 15, 20, 25, 30, 35, 40, 45, 50};

struct CutChoice {
  bool found = false;
  bool zeroRuns = true;
  int level = 0;        // of the scaled values, 0..199
  uint16_t lowCut = 0;  // the header's, in raw units
  std::string english, japanese;
};
// The smallest cut level whose expected size is below `percent`; 50 writes without zero
// runs. found is false when none qualifies (the caller keeps its last choice).
CutChoice ChooseCutLevel(const CompressionEstimate& estimate, int percent);
