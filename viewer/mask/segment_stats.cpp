/*
 * Workers gather plain counts, sums and sums of squares over bands of slices, each into its own
 * table, and ComputeSegmentStats adds the tables up once the workers are done. Because nothing is
 * averaged before that, bands merge by simple addition. FormatSegmentRow later derives volume,
 * share, means and standard deviations from the totals, and FormatSegmentClipboardRow lays its
 * cells out as one line of text.
 */
#include "viewer/mask/segment_stats.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <vector>

#include "controls/text_format.h"
#include "controls/worker_slots.h"
#include "platform/memory.h"

namespace volmira {

void SegmentSums::Add(const SegmentSums& o) {
  members += o.members, n += o.n, sumV += o.sumV, sumV2 += o.sumV2;
  sumL2 += o.sumL2, sumL2Sq += o.sumL2Sq;
  sumR += o.sumR, sumR2 += o.sumR2, sumS += o.sumS, sumS2 += o.sumS2;
}

void ComputeSegmentSlices(const SegmentVolume& v, int selector, int a, int n, SegmentTable& out,
                          const std::function<void(int)>& progress) {
  const int depth = int(v.depth);
  const int q = depth / n;
  const int z0 = BandFirstRow(a, n, depth), z1 = BandEndRow(a, n, depth);
  // A voxel is a member of segment k when bit k of its label is set; only the chosen bits.
  const unsigned chosen = selector < 0 ? 0xFFu : (1u << selector);
  const size_t slice = size_t(v.width) * v.height;
  const bool partner = v.hasPartner && v.diffPercent;
  const auto count = [&](size_t i) {
    unsigned bits = v.labels[i] & chosen;
    if (bits == 0) return;
    const uint32_t value = v.voxels[i];
    if (value < v.lowCut) {
      // Each round takes the lowest set bit and clears it: 0b101 counts for entries 0 and 2. A
      // voxel below the cut adds to the members but to no sum.
      for (; bits; bits &= bits - 1) ++out[size_t(__builtin_ctz(bits))].members;
      return;
    }
    double t = 0, r = 0, s = 0;
    if (partner) {
      t = int(v.diffPercent[i]) * int(value) * 0.01;
      // A cut of 0 or less lets voxels of value 0 through to here, which must not be divided by.
      r = value ? t / value : 0;
      s = DiffToSaturation(r, v.extinction);
    }
    const uint64_t square = uint64_t(value) * value;
    const double l2 = value + t;
    for (; bits; bits &= bits - 1) {
      SegmentSums& e = out[size_t(__builtin_ctz(bits))];
      ++e.members;
      ++e.n;
      e.sumV += value;
      e.sumV2 += square;
      if (partner) {
        // The value and its square are cut to whole numbers separately: 1505 with +3 % is 1550.15,
        // which adds 1550 and 2402965. Whole-number sums do not depend on how the slices are
        // split.
        e.sumL2 += int64_t(l2);
        e.sumL2Sq += int64_t(l2 * l2);
        e.sumR += r, e.sumS += s, e.sumR2 += r * r, e.sumS2 += s * s;
      }
    }
  };
  // Labels are mostly never written: their pages that were not are zeros, in no segment, and
  // are passed over unread, so that the statistics give them no memory.
  const uintptr_t pageBytes = platform::PageBytes(), labels = uintptr_t(v.labels);
  // Pages are numbered by address, since a band seldom starts on a page boundary; `written` counts
  // from the page that holds the band's first label.
  const uintptr_t firstPage = (labels + size_t(z0) * slice) / pageBytes;
  const std::vector<bool> written = platform::WrittenPages(v.labels + size_t(z0) * slice, size_t(z1 - z0) * slice);
  for (int z = z0; z < z1; ++z) {
    // q is 0 when there are more workers than slices, and then no progress is given.
    if (a == 0 && progress && q > 0) progress(100 * z / q);
    const size_t end = size_t(z + 1) * slice;
    for (size_t i = size_t(z) * slice; i < end;) {
      // The voxels up to the end of the page that holds voxel i.
      const uintptr_t page = (labels + i) / pageBytes;
      const size_t stop = std::min<size_t>(end, (page + 1) * pageBytes - labels);
      if (!written[page - firstPage]) {
        i = stop;
        continue;
      }
      for (; i < stop; ++i) count(i);
    }
  }
}

bool ComputeSegmentStats(const SegmentVolume& v, int selector, int workers, SegmentTable& out,
                         const std::function<void(int)>& showProgress) {
  const int k0 = selector < 0 ? 0 : selector, k1 = selector < 0 ? 8 : selector + 1;
  // Cleared before the check below, so a false return leaves the chosen entries at zero; entries
  // outside the selector keep what they held.
  for (int k = k0; k < k1; ++k) out[size_t(k)] = SegmentSums{};
  if (!v.labels || !v.voxels || v.depth == 0) return false;
  const int n = std::clamp(workers, 1, 36);
  std::vector<SegmentTable> parts(static_cast<size_t>(n));
  // Worker 0 posts its progress; the waiting thread shows it (no worker touches a window).
  std::atomic<int> posted{-1};
  int shown = -1;
  auto show = [&] {
    // Relaxed order is enough, as the number stands alone and no other data is read on the
    // strength of it.
    const int p = posted.load(std::memory_order_relaxed);
    if (p != shown && showProgress) showProgress(shown = p);
  };
  RunWorkerSlots(
      n,
      [&](int a) {
        ComputeSegmentSlices(v, selector, a, n, parts[size_t(a)],
                             [&](int p) { posted.store(p, std::memory_order_relaxed); });
      },
      show);
  // Shows the last value posted, should the wait have ended before it was seen.
  show();
  // Adding in worker order makes the floating-point sums repeat exactly for the same number of
  // workers.
  for (int k = k0; k < k1; ++k)
    for (const SegmentTable& part : parts) out[size_t(k)].Add(part[size_t(k)]);
  return true;
}

SegmentRow FormatSegmentRow(const SegmentSums& s, double voxelSize, bool hasPartner, int difMode) {
  SegmentRow row;
  row.cells.fill("---");
  row.lit = s.n > 0;
  // An n above 0 also means members above 0, so the divisions below are sound.
  if (!row.lit) return row;
  const double n = double(s.n);
  auto sizeText = [](double x) { return FormatText(x >= 100 ? "%.0f" : "%.1f", x); };
  // 200 voxels of edge 0.5 give 200 * 0.125 = 25, written "25.0"; from 100 up the decimal is
  // dropped.
  row.cells[0] = sizeText(n * voxelSize * voxelSize * voxelSize);
  row.cells[1] = FormatText("%.1f", n * 100 / double(s.members));
  auto meanSd = [&](double sum, double sumSq, int cell) {
    const double mean = sum / n;
    row.cells[size_t(cell)] = FormatText("%.0f", mean);
    // Rounding can push the variance of equal values just below 0, and the root would then be NaN.
    row.cells[size_t(cell) + 1] = sizeText(std::sqrt(std::max(0.0, sumSq / n - mean * mean)));
  };
  meanSd(double(s.sumV), double(s.sumV2), 2);
  if (hasPartner) {
    meanSd(double(s.sumL2), double(s.sumL2Sq), 4);
    // Without a positive saturation sum both cells stay "---", even when difMode asks for the
    // ratio.
    if (s.sumS > 0) {
      const double sum = difMode == 1 ? s.sumS : s.sumR, sumSq = difMode == 1 ? s.sumS2 : s.sumR2;
      const double mean = sum / n;
      row.cells[6] = FormatText("%.1f", mean * 100);
      row.cells[7] = FormatText("%.1f", std::sqrt(std::max(0.0, sumSq / n - mean * mean)) * 100);
    }
  }
  return row;
}

std::string FormatSegmentClipboardRow(int k, const SegmentRow& r) {
  const auto& c = r.cells;
  return FormatText("Seg_%d %7s %7s %7s %7s %7s %7s %7s %7s", k, c[0].c_str(), c[1].c_str(),
                    c[2].c_str(), c[3].c_str(), c[4].c_str(), c[5].c_str(), c[6].c_str(),
                    c[7].c_str());
}

}  // namespace volmira
