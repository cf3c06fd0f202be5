#include "plugins/convexa/compression_estimate.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include "viewer/data/sampled_level.h"

namespace {

constexpr uint32_t kOneByteEnd = 199;
constexpr uint32_t kTwoByteEnd = 13511;  // the encoder writes three bytes from 13512

}  // namespace

bool EstimateCompression(uint32_t x, uint32_t y, uint32_t z, bool signedData, int lvShift,
                         const EstimateSliceSource& slices, const CompressionEstimate& previous,
                         CompressionEstimate& result, const std::function<void(int)>& step) {
  result = previous;
  const uint64_t sliceValues = uint64_t(x) * y;
  result.step = uint32_t(sliceValues / 1000000 + 1);
  std::vector<uint64_t> raw(65536, 0);
  // For the cost of the zero runs: histograms of the larger of a sample and its neighbour
  // before, after and on both sides (a slice's ends count as non-zero neighbours).
  std::vector<uint64_t> withPrev(65536, 0), withNext(65536, 0), withBoth(65536, 0);
  auto slice = std::make_unique<uint16_t[]>(size_t(sliceValues));
  uint32_t maximum = 0;
  uint64_t n = 0;
  for (uint32_t k = 0; k < z; ++k) {
    if (step) step(int(50ull * k / z));
    if (!slices(k, slice.get())) return false;
    auto value = [&](uint64_t i) -> uint32_t {
      if (i >= sliceValues) return 65535;
      const uint32_t v = slice[i];
      return signedData && v >= 32768 ? 0 : v;
    };
    uint32_t prev = 65535;
    for (uint64_t i = 0; i < sliceValues; i += result.step) {
      const uint32_t v = value(i);
      const uint32_t next = value(i + result.step);
      ++raw[v];
      ++withPrev[std::max(prev, v)];
      ++withNext[std::max(v, next)];
      ++withBoth[std::max({prev, v, next})];
      maximum = std::max(maximum, v);
      ++n;
      prev = v;
    }
  }
  result.samples = n;
  SampledLevels(raw.data(), maximum, n, result.levels);
  result.levels[4] = maximum;

  uint32_t scale = 1000;
  if (lvShift >= 0 && lvShift <= 4) scale = std::max<uint32_t>(1000, result.levels[lvShift]);
  result.scale = uint16_t(scale);

  // The scaled histogram (no cut) and its classes; the same values as a second pass over
  // the file would give, taken from the raw histogram.
  std::vector<uint64_t> scaled(65536, 0);
  for (uint32_t v = 0; v <= maximum; ++v) scaled[uint64_t(v) * 1000 / scale] += raw[v];
  result.zeros = scaled[0];
  result.one = result.two = result.three = 0;
  for (uint32_t v = 1; v < 65536; ++v) {
    if (v <= kOneByteEnd) result.one += scaled[v];
    else if (v <= kTwoByteEnd) result.two += scaled[v];
    else result.three += scaled[v];
  }
  if (step) step(75);

  const uint64_t peak = *std::max_element(scaled.begin(), scaled.end());
  for (int k = 0; k <= 200; ++k) {
    const uint64_t c = scaled[size_t(10 * k)];
    result.rawBars[size_t(k)] = peak ? double(c) * 100 / double(peak) : 0;
    result.rawLine[size_t(k)] = c ? 10 * std::log10(double(c) * result.step) : 0;
  }
  char text[64];
  std::snprintf(text, sizeof text, "%.0fM", double(peak) / 1000000 * result.step);
  result.rawTopLabel = text;

  const double total = double(n);
  const uint64_t counts[4] = {result.zeros, result.one, result.two, result.three};
  for (int c = 0; c < 4; ++c) result.shares[c] = n ? double(counts[c]) * 100 / total : 0;
  result.baseRatio =
      n ? double(result.zeros + result.one + 2 * result.two + 3 * result.three) * 100 / (2 * total)
        : 0;

  // Samples below t, from a prefix sum of each histogram.
  auto prefix = [](std::vector<uint64_t>& h) {
    for (size_t v = 1; v < h.size(); ++v) h[v] += h[v - 1];
  };
  std::vector<uint64_t> rawSum = raw;
  prefix(rawSum);
  prefix(withPrev);
  prefix(withNext);
  prefix(withBoth);
  auto below = [&](const std::vector<uint64_t>& sum, uint32_t t) -> uint64_t {
    const std::vector<uint64_t>& h = &sum == &raw ? rawSum : sum;
    return t == 0 ? 0 : h[t - 1];
  };
  uint64_t upTo199 = 0;  // A: scaled values 0..199
  for (uint32_t v = 0; v <= kOneByteEnd; ++v) upTo199 += scaled[v];
  for (uint32_t i = 0; i < 200; ++i) {
    uint64_t above = 0;  // i < v' <= 199
    for (uint32_t v = i + 1; v <= kOneByteEnd; ++v) above += scaled[v];
    result.cutBars[i] = upTo199 ? double(above) * 100 / double(upTo199) : 0;
    // The encoder at low cut c: v < c is 0, else (v - c) * 1000 / scale; zeros cost nothing.
    const uint32_t c = i * scale / 1000;
    uint64_t bytes = 0;
    for (uint32_t v = c; v <= maximum; ++v) {
      if (!raw[v]) continue;
      const uint32_t q = uint32_t(uint64_t(v - c) * 1000 / scale);
      bytes += raw[v] * (q == 0 ? 0 : q <= kOneByteEnd ? 1 : q <= kTwoByteEnd ? 2 : 3);
    }
    // Zero runs: a value codes as 0 below t = c + ceil(scale / 1000). A run of one zero
    // costs one byte, a longer run two (runs beyond 256 voxels are rare enough to ignore).
    const uint32_t t = std::min<uint32_t>(65535, c + (scale + 999) / 1000);
    const uint64_t runs = below(raw, t) - below(withPrev, t);
    const uint64_t longRuns = below(withNext, t) - below(withBoth, t);
    bytes += runs + longRuns;
    result.expected[i] = n ? double(bytes) * 200 / (2 * total) : 0;
  }
  if (step) step(100);
  return true;
}

CutChoice ChooseCutLevel(const CompressionEstimate& estimate, int percent) {
  CutChoice choice;
  if (percent == 50) {
    choice.found = true;
    choice.zeroRuns = false;
    choice.english = "No ZRL";
    choice.japanese = "ZRLなし";
    return choice;
  }
  for (int i = 0; i < 200; ++i) {
    if (2.0 * percent > estimate.expected[size_t(i)]) {
      choice.found = true;
      choice.level = i;
      choice.lowCut = uint16_t(uint32_t(i) * estimate.scale / 1000);
      char text[64];
      if (i == 0) {
        choice.english = "Lossless";
        choice.japanese = "可逆圧縮";
        return choice;
      }
      if (estimate.scale == 1000)
        std::snprintf(text, sizeof text, "%d", i);
      else
        std::snprintf(text, sizeof text, "%d  (%d)", i, int(choice.lowCut));
      choice.english = choice.japanese = text;
      return choice;
    }
  }
  return choice;
}
