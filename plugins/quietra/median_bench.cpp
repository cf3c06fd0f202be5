// Throughput of quietra's two median filters, the 3 x 3 x 3 median and the fast form
// ("Hi-Speed"), on 1 and 8 workers over 512 x 512 x 256 voxels: medians of 7 runs, the forms
// and worker counts taken in turn so that a change of the machine's load touches all alike.
// Each figure names its thread count and the load. A run moves the slices as a run between
// files does: each input slice out of a source volume and each output slice into another,
// both existing before the clock starts. Two ways are timed: the volume run as the program
// runs it (FilterVolume: blocks of slices, the workers moving their own rows), and the former
// slice pipeline (Push and Finish, the slices moved on the calling thread, a fork-join a
// slice) beside it, with the part of its time spent in the filter. The outputs are checked on
// 512 x 512 x 24 voxels against a plain median of the same clamped values (std::nth_element),
// which also gives the baseline figure. The last lines state each goal and its ratio.
#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <thread>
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

// The former way: slice by slice through Push and Finish, moved on the calling thread.
Timing RunSlicePipeline(const std::vector<uint16_t>& in, int depth, bool highSpeed, int workers,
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

// The program's way: the whole volume, the workers copying their rows in and out.
double RunVolume(const std::vector<uint16_t>& in, int depth, bool highSpeed, int workers, std::vector<uint16_t>& out) {
  return volmira::bench::TimeMs([&] {
    MedianPipeline pipeline(kW, kH, highSpeed, false, workers);
    const size_t n = size_t(kW) * kH;
    MedianVolumeIo io;
    io.readRows = [&](uint32_t z, int y0, int y1, uint16_t* rows) {
      std::copy_n(in.data() + z * n + size_t(y0) * kW, size_t(y1 - y0) * kW, rows);
      return true;
    };
    io.writeRows = [&](uint32_t z, int y0, int y1, const uint16_t* rows) {
      std::copy_n(rows, size_t(y1 - y0) * kW, out.data() + z * n + size_t(y0) * kW);
      return true;
    };
    pipeline.FilterVolume(uint32_t(depth), io);
  });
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

}  // namespace

int main() {
  using volmira::bench::LoadAverage;
  using volmira::bench::Median;
  // A quick run: four slices, one round.
  const bool quick = volmira::bench::Quick();
  const int depth = quick ? 4 : kD, checkDepth = quick ? 4 : kCheckD, rounds = quick ? 1 : 7;
  std::mt19937 random(3);
  std::vector<uint16_t> in(size_t(kW) * kH * depth);
  for (auto& v : in) v = uint16_t(random() % 4096);
  const double mvox = double(in.size()) / 1e6;
  const int counts[2] = {1, 8};
  const char* names[2] = {"3x3x3 median", "Hi-Speed    "};

  // The check and the baseline on the first checkDepth slices as a volume of their own.
  const size_t checkValues = size_t(kW) * kH * checkDepth;
  const std::vector<uint16_t> small(in.begin(), in.begin() + checkValues);
  std::vector<uint16_t> reference[2] = {std::vector<uint16_t>(checkValues), std::vector<uint16_t>(checkValues)};
  const double tNth = volmira::bench::TimeMs([&] { NthElementMedian(small, checkDepth, reference[0]); });
  PlainHiSpeed(small, checkDepth, reference[1]);
  bool same = true;
  for (int form = 0; form < 2; ++form)
    for (int workers : counts) {
      std::vector<uint16_t> out(checkValues), slices(checkValues);
      RunVolume(small, checkDepth, form == 1, workers, out);
      RunSlicePipeline(small, checkDepth, form == 1, workers, slices);
      same = same && out == reference[form] && slices == reference[form];
    }
  std::printf("volume %dx%dx%d, medians of 7; nth_element median, 1 thread: %.1f Mvoxel/s (load %s)\n", kW,
              kH, depth, checkValues / 1e6 / tNth * 1000, LoadAverage().c_str());

  // [form][worker count]: 7 runs each of both ways, taken in turn.
  std::vector<double> volume[2][2];
  std::vector<Timing> slices[2][2];
  std::vector<uint16_t> out[2][2], former[2][2];
  for (int form = 0; form < 2; ++form)
    for (int c = 0; c < 2; ++c) out[form][c].assign(in.size(), 0), former[form][c].assign(in.size(), 0);
  for (int round = 0; round < rounds; ++round)
    for (int form = 0; form < 2; ++form)
      for (int c = 0; c < 2; ++c) {
        volume[form][c].push_back(RunVolume(in, depth, form == 1, counts[c], out[form][c]));
        slices[form][c].push_back(RunSlicePipeline(in, depth, form == 1, counts[c], former[form][c]));
      }
  double whole[2][2], before[2][2], filterOnly[2][2];
  for (int form = 0; form < 2; ++form)
    for (int c = 0; c < 2; ++c) {
      whole[form][c] = Median(volume[form][c]);
      std::vector<double> w, f;
      for (const Timing& t : slices[form][c]) w.push_back(t.whole), f.push_back(t.filter);
      before[form][c] = Median(w);
      filterOnly[form][c] = Median(f);
      std::printf("  %s, %d thread%s: %7.1f ms  %7.1f Mvoxel/s  %5.1fx nth_element;  slice by slice %7.1f ms "
                  "(filter %6.1f ms, moving slices %5.1f ms)  | load %s\n",
                  names[form], counts[c], counts[c] == 1 ? " " : "s", whole[form][c], mvox / whole[form][c] * 1000,
                  tNth / checkValues * in.size() / whole[form][c], before[form][c], Median(f),
                  before[form][c] - Median(f), LoadAverage().c_str());
    }
  {
    // The price of a fork-join that finds its workers asleep, which the slice pipeline pays a slice.
    const size_t n = size_t(kW) * kH;
    std::vector<uint16_t> slice(n), moved(in.size());
    std::vector<double> t;
    for (int k = 0; k < depth; ++k) {
      std::copy_n(in.begin() + k * n, n, slice.begin());
      std::copy_n(slice.begin(), n, moved.begin() + k * n);
      t.push_back(volmira::bench::TimeMs([] { volmira::RunWorkerSlots(8, [](int) {}); }));
    }
    std::printf("  fork-join of 8 empty slots after moving a slice: %.1f us (median of %d) | load %s\n",
                Median(t) * 1000, depth, LoadAverage().c_str());
  }
  {
    // What the machine gives now (it may be shared): 8 threads of plain arithmetic and of plain
    // copying against 1, each over the same work, medians of 7.
    auto spread = [](int threads, auto&& work) {
      std::vector<std::thread> pool;
      for (int t = 0; t < threads; ++t) pool.emplace_back([&, t] { work(t, threads); });
      for (auto& p : pool) p.join();
    };
    auto arithmetic = [](int, int threads) {
      volatile double x = 1;
      for (long k = 0; k < 40000000 / threads; ++k) x = x * 1.0000001 + 1e-9;
    };
    std::vector<uint16_t> copy(in.size());
    auto copying = [&](int t, int threads) {
      const size_t a = in.size() * size_t(t) / size_t(threads), b = in.size() * size_t(t + 1) / size_t(threads);
      std::copy(in.begin() + ptrdiff_t(a), in.begin() + ptrdiff_t(b), copy.begin() + ptrdiff_t(a));
    };
    double ceiling[2][2];
    for (int c = 0; c < 2; ++c) {
      ceiling[0][c] = volmira::bench::MedianMs(rounds, [&] { spread(counts[c], arithmetic); });
      ceiling[1][c] = volmira::bench::MedianMs(rounds, [&] { spread(counts[c], copying); });
    }
    std::printf("  the machine now, 8 threads against 1: plain arithmetic %.2fx faster, copying the volume %.2fx "
                "(%.1f ms on 8) | load %s\n",
                ceiling[0][0] / ceiling[0][1], ceiling[1][0] / ceiling[1][1], ceiling[1][1], LoadAverage().c_str());
  }
  for (int form = 0; form < 2; ++form)
    same = same && out[form][0] == out[form][1] && former[form][0] == former[form][1] && out[form][0] == former[form][0];
  std::printf("  outputs identical (the plain medians; 1 and 8 threads; both ways): %s\n", same ? "yes" : "NO");
  std::printf("3x3x3 median, 8 threads against 1 thread: %.2fx faster (goal >= 5x; slice by slice %.2fx) | load %s\n",
              whole[0][0] / whole[0][1], before[0][0] / before[0][1], LoadAverage().c_str());
  std::printf("Hi-Speed, 8 threads against 1 thread: %.2fx faster (slice by slice %.2fx) | load %s\n",
              whole[1][0] / whole[1][1], before[1][0] / before[1][1], LoadAverage().c_str());
  for (int c = 0; c < 2; ++c)
    std::printf("Hi-Speed against the 3x3x3 median, %d thread%s: %.2fx faster (goal >= 2x; slice by slice %.2fx, "
                "its filters alone %.2fx) | load %s\n",
                counts[c], counts[c] == 1 ? "" : "s", whole[0][c] / whole[1][c], before[0][c] / before[1][c],
                filterOnly[0][c] / filterOnly[1][c], LoadAverage().c_str());
  return same ? 0 : 1;
}
