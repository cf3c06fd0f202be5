// Throughput of quietra's two median pipelines, the 3 x 3 x 3 median and the fast form
// ("Hi-Speed"), on 1 and 8 workers over 512 x 512 x 256 voxels: medians of 7 runs, the forms
// and worker counts taken in turn so that a change of the machine's load touches all alike.
// Each figure names its thread count and the load. A run moves the slices as a run between
// files does: into the pipeline's input and out of its result; the part of the time spent in
// the filter (inside Push and Finish) is shown beside the whole. The outputs are checked on
// 512 x 512 x 24 voxels against a plain median of the same clamped values (std::nth_element),
// which also gives the baseline figure.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "controls/worker_slots.h"
#include "plugins/quietra/median_filters.h"
#include "tools/testing/bench_timing.h"

using namespace volmira::quietra;

namespace {

constexpr int kW = 512, kH = 512, kD = 256, kCheckD = 24;

struct Timing {
  double whole = 0, filter = 0;
};

// The slices go in and out as a run moves them between files: into the pipeline's input and
// out of its result, into a volume that exists before the clock starts (a fresh one would
// time the page faults of its first touch).
Timing RunPipeline(const std::vector<uint16_t>& in, int depth, bool highSpeed, int workers,
                   std::vector<uint16_t>& out) {
  Timing t;
  t.whole = volmira::bench::TimeMs([&] {
    MedianPipeline pipeline(kW, kH, highSpeed, false, workers);
    const size_t n = size_t(kW) * kH;
    uint16_t* o = out.data();
    for (int k = 0; k < depth; ++k) {
      std::copy_n(in.begin() + k * n, n, pipeline.NextInput());
      const uint16_t* s = nullptr;
      t.filter += volmira::bench::TimeMs([&] { s = pipeline.Push(); });
      if (s) o = std::copy_n(s, n, o);
    }
    const uint16_t* s = nullptr;
    t.filter += volmira::bench::TimeMs([&] { s = pipeline.Finish(); });
    std::copy_n(s, n, o);
  });
  return t;
}

uint16_t At(const std::vector<uint16_t>& in, int depth, int x, int y, int z) {
  x = std::clamp(x, 0, kW - 1);
  y = std::clamp(y, 0, kH - 1);
  z = std::clamp(z, 0, depth - 1);
  return in[(size_t(z) * kH + y) * kW + x];
}

void NthElementMedian(const std::vector<uint16_t>& in, int depth, std::vector<uint16_t>& out) {
  uint16_t v[27];
  for (int z = 0; z < depth; ++z)
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        int i = 0;
        for (int dz = -1; dz <= 1; ++dz)
          for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) v[i++] = At(in, depth, x + dx, y + dy, z + dz);
        std::nth_element(v, v + 13, v + 27);
        out[(size_t(z) * kH + y) * kW + x] = v[13];
      }
}

// The fast form by its definition: the median of three in depth, then of nine in the slice.
void PlainHiSpeed(const std::vector<uint16_t>& in, int depth, std::vector<uint16_t>& out) {
  std::vector<uint16_t> z(in.size());
  for (int k = 0; k < depth; ++k)
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        uint16_t v[3] = {At(in, depth, x, y, k - 1), At(in, depth, x, y, k), At(in, depth, x, y, k + 1)};
        std::sort(v, v + 3);
        z[(size_t(k) * kH + y) * kW + x] = v[1];
      }
  uint16_t v[9];
  for (int k = 0; k < depth; ++k)
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        int i = 0;
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx) v[i++] = At(z, depth, x + dx, y + dy, k);
        std::nth_element(v, v + 4, v + 9);
        out[(size_t(k) * kH + y) * kW + x] = v[4];
      }
}

std::string Load() {
  std::string load;
  std::getline(std::ifstream("/proc/loadavg"), load);
  return load.substr(0, load.find(' '));
}

}  // namespace

int main() {
  std::mt19937 random(3);
  std::vector<uint16_t> in(size_t(kW) * kH * kD);
  for (auto& v : in) v = uint16_t(random() % 4096);
  const double mvox = double(in.size()) / 1e6;
  const int counts[2] = {1, 8};
  const char* names[2] = {"3x3x3 median", "Hi-Speed    "};

  // The check and the baseline on the first kCheckD slices as a volume of their own.
  const size_t checkValues = size_t(kW) * kH * kCheckD;
  const std::vector<uint16_t> small(in.begin(), in.begin() + checkValues);
  std::vector<uint16_t> reference[2] = {std::vector<uint16_t>(checkValues), std::vector<uint16_t>(checkValues)};
  const double tNth = volmira::bench::TimeMs([&] { NthElementMedian(small, kCheckD, reference[0]); });
  PlainHiSpeed(small, kCheckD, reference[1]);
  bool same = true;
  for (int form = 0; form < 2; ++form)
    for (int workers : counts) {
      std::vector<uint16_t> out(checkValues);
      RunPipeline(small, kCheckD, form == 1, workers, out);
      same = same && out == reference[form];
    }
  std::printf("volume %dx%dx%d, medians of 7; nth_element median, 1 thread: %.1f Mvoxel/s (load %s)\n", kW,
              kH, kD, checkValues / 1e6 / tNth * 1000, Load().c_str());

  // [form][worker count]: 7 runs each, taken in turn.
  std::vector<Timing> runs[2][2];
  std::vector<uint16_t> out[2][2];
  for (auto& f : out)
    for (auto& o : f) o.assign(in.size(), 0);
  for (int round = 0; round < 7; ++round)
    for (int form = 0; form < 2; ++form)
      for (int c = 0; c < 2; ++c) runs[form][c].push_back(RunPipeline(in, kD, form == 1, counts[c], out[form][c]));
  double whole[2][2];
  for (int form = 0; form < 2; ++form)
    for (int c = 0; c < 2; ++c) {
      std::vector<double> w, f;
      for (const Timing& t : runs[form][c]) w.push_back(t.whole), f.push_back(t.filter);
      whole[form][c] = volmira::bench::Median(w);
      const double filter = volmira::bench::Median(f);
      std::printf("  %s, %d thread%s: %7.1f ms  %7.1f Mvoxel/s  (filter %6.1f ms, moving slices %5.1f ms)"
                  "  %5.1fx nth_element  | load %s\n",
                  names[form], counts[c], counts[c] == 1 ? " " : "s", whole[form][c], mvox / whole[form][c] * 1000,
                  filter, whole[form][c] - filter, tNth / checkValues * in.size() / whole[form][c], Load().c_str());
    }
  std::printf("  3x3x3 median, 8 threads against 1 thread: %.2fx faster\n", whole[0][0] / whole[0][1]);
  std::printf("  Hi-Speed, 8 threads against 1 thread    : %.2fx faster\n", whole[1][0] / whole[1][1]);
  for (int c = 0; c < 2; ++c)
    std::printf("  Hi-Speed against 3x3x3 median, %d thread%s: %.2fx faster\n", counts[c], counts[c] == 1 ? " " : "s",
                whole[0][c] / whole[1][c]);
  same = same && out[0][0] == out[0][1] && out[1][0] == out[1][1];
  // Where the workers wait: the filter's time on 8 threads beyond an eighth of its time on 1,
  // beside a fork-join of empty slots after the same moving of a slice (the wake and the join
  // the pipeline pays once a slice).
  for (int form = 0; form < 2; ++form) {
    std::vector<double> f1, f8;
    for (int round = 0; round < 7; ++round) f1.push_back(runs[form][0][round].filter), f8.push_back(runs[form][1][round].filter);
    const double one = volmira::bench::Median(f1), eight = volmira::bench::Median(f8);
    std::printf("  %s filter, 8 threads: %6.1f ms, an eighth of 1 thread's %6.1f ms: waiting %6.1f ms = %5.1f us a slice\n",
                names[form], eight, one / 8, eight - one / 8, (eight - one / 8) * 1000 / kD);
  }
  {
    const size_t n = size_t(kW) * kH;
    std::vector<uint16_t> slice(n);
    std::vector<double> t;
    for (int k = 0; k < kD; ++k) {
      std::copy_n(in.begin() + k * n, n, slice.begin());
      std::copy_n(slice.begin(), n, out[0][0].begin() + k * n);
      t.push_back(volmira::bench::TimeMs([] { volmira::RunWorkerSlots(8, [](int) {}); }));
    }
    std::printf("  fork-join of 8 empty slots after moving a slice: %.1f us (median of %d) | load %s\n",
                volmira::bench::Median(t) * 1000, kD, Load().c_str());
  }
  std::printf("  outputs identical (the plain medians; 1 and 8 threads): %s\n", same ? "yes" : "NO");
  return same ? 0 : 1;
}
