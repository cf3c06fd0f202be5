/*
 * Counts voxel values into 65536 bins and derives statistics and drawable curves from them. Load
 * opens the file and feeds it slice by slice to CountSlice, between one Begin and one Finish;
 * Curves and ShareText then read the results. Finish rescales and smooths bins_ in place, so it
 * may run just once after each Begin, and Curves relies on the nmax_ it leaves.
 */
#include "plugins/tallyx/voxel_histogram.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <new>

#include "viewer/data/load_reporter.h"
#include "viewer/data/raw_volume_file.h"
#include "viewer/data/sampled_level.h"

void VoxelHistogram::Begin(bool signedData, uint64_t sliceValues) {
  std::fill(bins_.begin(), bins_.end(), 0);
  signed_ = signedData;
  sliceValues_ = sliceValues;
  // At most 1 000 000 samples a slice: 2048 * 2048 values give 4 + 1 = 5.
  step_ = uint32_t(sliceValues / 1000000 + 1);
}

void VoxelHistogram::CountSlice(const uint16_t* values) {
  // Stored 0xFFFF is -1 when signed: 65535 + 32768 masked to 16 bits is bin 32767, just below the
  // zero bin.
  const size_t offset = signed_ ? 32768 : 0;
  for (uint64_t i = 0; i < sliceValues_; i += step_) {
    // Signed: bin 32768 + v of the two's complement value, i.e. the stored bits + 32768.
    ++bins_[(values[i] + offset) & 0xFFFF];
  }
}

void VoxelHistogram::Finish() {
  const int zeroBin = signed_ ? 32768 : 0;
  const int top = signed_ ? 32767 : 65535;
  // Counts of the absolute values 0..top (the value -32768 has no partner and is left out).
  std::vector<uint64_t> absolute(size_t(top) + 1, 0);
  absolute[0] = bins_[size_t(zeroBin)];
  uint32_t maximum = 0;
  uint64_t total = absolute[0];
  for (int j = 1; j <= top; ++j) {
    absolute[size_t(j)] = bins_[size_t(zeroBin + j)] + (signed_ ? bins_[size_t(zeroBin - j)] : 0);
    if (absolute[size_t(j)]) maximum = uint32_t(j);
    total += absolute[size_t(j)];
  }
  maximum_ = maximum;
  SampledLevels(absolute.data(), maximum, total, levels_);

  // Bin 0 of signed data, the value -32768, does count here, so samples_ can exceed total.
  uint64_t negative = 0, positive = 0;
  for (int v = 0; v < zeroBin; ++v) negative += bins_[size_t(v)];
  for (int v = zeroBin + 1; v < 65536; ++v) positive += bins_[size_t(v)];
  const uint64_t zero = bins_[size_t(zeroBin)];
  samples_ = negative + zero + positive;
  const double f = double(samples_);
  shares_[0] = samples_ ? 100.0 * double(negative) / f : 0;
  shares_[1] = samples_ ? 100.0 * double(zero) / f : 0;
  shares_[2] = samples_ ? 100.0 * double(positive) / f : 0;

  // To the whole volume; unsigned data keep the zero bin as sampled.
  nmax_ = 0;
  for (int b = 0; b < 65536; ++b) {
    if (!signed_ && b == 0) continue;
    bins_[size_t(b)] *= step_;
    // The zero bin stays out of the peak, so that a mostly empty volume does not flatten the other
    // values; its own curve value can then pass 100.
    if (b != zeroBin) nmax_ = std::max(nmax_, double(bins_[size_t(b)]));
  }
  char text[32];
  if (nmax_ < 1000000)
    std::snprintf(text, sizeof text, "%.0fK", nmax_ / 1000);
  else if (nmax_ >= 10000000)
    std::snprintf(text, sizeof text, "%.0fM", nmax_ / 1000000);
  else
    std::snprintf(text, sizeof text, "%.1fM", nmax_ / 1000000);
  maxLabel_ = text;

  // Comb smoothing: data that use only every second value get their counts spread over both
  // bins. After the statistics, which use the counts as sampled.
  for (size_t j = 0; j + 1 < 65536; ++j) {
    // The pair is stepped over as a whole, or its second half would be halved again: counts 4, 0
    // become 2, 2. An odd count loses one.
    if (bins_[j + 1] == 0) {
      bins_[j] = bins_[j + 1] = bins_[j] / 2;
      ++j;
    }
  }
}

bool VoxelHistogram::Load(const std::string& path, uint32_t x, uint32_t y, uint32_t z,
                          bool signedData, LoadReporter& reporter, std::string* status,
                          int kdzWorkers) {
  RawVolumeFile file(kdzWorkers);
  if (!file.Open(path, x, y, z, reporter)) {
    if (status) *status = "File open error";
    return false;
  }
  const uint64_t sliceValues = uint64_t(x) * y;
  std::unique_ptr<uint16_t[]> slice(new (std::nothrow) uint16_t[size_t(sliceValues)]);
  if (!slice) {
    reporter.ShowMessage("メモリが足りません.", "Not enough memory.");
    if (status) *status = "File open error";
    return false;
  }
  // Begin overwrites bins_ and signed_ before the file has proved readable, so copies are kept;
  // the statistics change later, in Finish.
  const std::vector<uint64_t> kept = bins_;
  const bool keptSigned = signed_;
  Begin(signedData, sliceValues);
  int shown = -1;
  for (uint32_t k = 0; k < z; ++k) {
    const int percent = int(uint64_t(k) * 100 / z);
    // One report a whole percent, however many slices there are.
    if (percent != shown) {
      shown = percent;
      reporter.Progress(percent);
    }
    if (!file.ReadSlice(slice.get(), reporter)) {
      // A volume read in part is no histogram of it: keep the previous one.
      bins_ = kept;
      signed_ = keptSigned;
      if (status) *status = "File open error";
      return false;
    }
    reporter.PumpIfDue();
    CountSlice(slice.get());
  }
  file.Close();
  Finish();
  if (status) status->clear();
  return true;
}

HistogramCurves VoxelHistogram::Curves(int halfRange, int zoom) const {
  HistogramCurves curves;
  const int64_t a = halfRange;
  const int64_t a2 = a / zoom;
  // Signed: values -a2..a2; unsigned: 0..2*a2, the same width starting at 0.
  const int64_t shift = signed_ ? a2 : 0;
  curves.xMin = double(-shift);
  curves.xMax = double(2 * a2 - shift);
  const int64_t zeroBin = signed_ ? 32768 : 0;
  for (int i = 0; i < kCurvePoints; ++i) {
    const int64_t lo = ((i * 2 * a) / 960) / zoom - shift;
    // hi is the next point's lo, so no value falls between two points: at range 4000 and zoom 1,
    // point 600 of signed data covers 1000 to 1008. The largest count is taken, not the sum, so a
    // narrow peak keeps its height.
    const int64_t hi = (((i + 1) * 2 * a) / 960) / zoom - shift;
    uint64_t e = 0;
    for (int64_t v = lo; v <= hi; ++v) {
      const int64_t b = v + zeroBin;
      if (b >= 0 && b < 65536) e = std::max(e, bins_[size_t(b)]);
    }
    curves.linear[size_t(i)] = nmax_ > 0 ? 100.0 * double(e) / nmax_ : 0;
    // A count of 1000 gives 30; an empty range has no logarithm and gives minus infinity.
    curves.log[size_t(i)] =
        e ? 10 * std::log10(double(e)) : -std::numeric_limits<double>::infinity();
  }
  return curves;
}

std::string ShareText(const VoxelHistogram& histogram, int index) {
  if (!histogram.hasSamples()) return "---";
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", histogram.shares()[index]);
  return text;
}
