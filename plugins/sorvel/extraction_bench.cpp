// The extraction's time on a 512 × 512 × 256 raw pair (3 % vessel voxels) beside reading both
// volumes slice by slice in the same run, on the one interface thread. The first round is what
// a user's first extraction costs (its buffers' pages are fresh); it is shown beside the best.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <vector>

#include "controls/core_count.h"
#include "plugin_shell/plugin_state.h"
#include "plugins/sorvel/extraction.h"
#include "platform/files_testing.h"
#include "viewer/data/load_reporter.h"
#include "viewer/data/raw_volume_file.h"
#include "viewer/data/zero_run_coding.h"
#include "tools/testing/bench_timing.h"

using namespace volmira::sorvel;

namespace {

double Seconds(const std::chrono::steady_clock::time_point& start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Writes the test pair: two raw files of 16-bit values plus a small .mhd header for each. The
// fixed seed gives the same voxels on each run, so timings of different runs compare like with
// like.
void WritePair(const std::string& folder, int w, int h, int d) {
  std::mt19937 random(7);
  std::vector<uint16_t> t(size_t(w) * h), u(t.size());
  std::FILE* a = std::fopen((folder + "/b_797.raw").c_str(), "wb");
  std::FILE* b = std::fopen((folder + "/b_756.raw").c_str(), "wb");
  for (int z = 0; z < d; ++z) {
    for (size_t i = 0; i < t.size(); ++i) {
      const bool vessel = random() % 100 < 3;
      // Vessel values run from 1500 to 2499 and background from 0 to 399, so the low cut of 1000
      // set in main divides the two with a wide gap.
      t[i] = vessel ? 1500 + random() % 1000 : random() % 400;
      // The factor lies between 0.70 and 1.29, which spreads the saturations. The largest product,
      // 2499 × 1.29 = 3223, still fits 16 bits.
      u[i] = vessel ? uint16_t(t[i] * (0.7 + (random() % 60) / 100.0)) : random() % 400;
    }
    std::fwrite(t.data(), 2, t.size(), a);
    std::fwrite(u.data(), 2, u.size(), b);
  }
  std::fclose(a);
  std::fclose(b);
  for (const char* name : {"b_797", "b_756"}) {
    std::FILE* m = std::fopen((folder + "/" + name + ".mhd").c_str(), "wb");
    std::fprintf(m, "DimSize = %d %d %d\r\nElementType = MET_USHORT\r\nqimWaveEnergy = 1\r\n", w, h, d);
    std::fclose(m);
  }
}

}  // namespace

int main() {
  const bool quick = volmira::bench::Quick();  // a small pair, one round
  const int W = quick ? 64 : 512, H = quick ? 64 : 512, D = quick ? 32 : 256, rounds = quick ? 1 : 5;
  // The workers the program starts with.
  int cores = 1;
  volmira::CountPhysicalCores(cores);
  // The extraction takes its worker count from this variable, so it must be set before the first
  // round; the max keeps at least one worker.
  volmira::plugin::PhysicalCoreCount = std::max(cores, 1);
  std::printf("%d workers\n", volmira::plugin::PhysicalCoreCount);
  platform::ScopedTempFolder folder("sorvel-bench");
  WritePair(folder.path(), W, H, D);
  SilentReporter reporter;
  ExtractionInput in;
  in.dataPath = folder.path() + "/b_797.raw";
  // The partner is looked up among the files on disk, so WritePair has to run first.
  in.partner = DerivePartner(in.dataPath);
  std::string error;
  ReadSorvelHeaders(in.dataPath, in.partner.path, in.header, error);
  in.lowCut = 1000;
  // Both buffers live outside the loop, so later rounds reuse the memory that the first round had
  // to allocate.
  std::vector<uint8_t> flags, saturation;
  std::vector<uint16_t> slice(size_t(W) * H);
  double bestRead = 1e9, bestExtract = 1e9, bestCode = 1e9, firstRead = 0, firstExtract = 0;
  for (int round = 0; round < rounds; ++round) {
    auto start = std::chrono::steady_clock::now();
    RawVolumeFile a, b;
    a.Open(in.dataPath, W, H, D, reporter);
    b.Open(in.partner.path, W, H, D, reporter);
    // Both volumes go into the same buffer, since only the reading time counts here; the first
    // ReadSlice that returns false ends the loop.
    while (a.ReadSlice(slice.data(), reporter) && b.ReadSlice(slice.data(), reporter)) {
    }
    const double read = Seconds(start);
    start = std::chrono::steady_clock::now();
    const bool ok = RunExtraction(in, flags, saturation, reporter);
    const double extract = Seconds(start);
    start = std::chrono::steady_clock::now();
    // The flags just made are written once more under another name. That time stands in for the
    // .seg share inside RunExtraction and is subtracted for the last ratio.
    WriteLabelFile(folder.path() + "/again.seg", flags.data(), flags.size(), reporter,
                   volmira::plugin::PhysicalCoreCount);
    const double seg = Seconds(start);
    start = std::chrono::steady_clock::now();
    // Coding in memory alone, which separates the coder's time from the file's.
    const size_t coded = ZeroRunCoding::Encode(flags.data(), flags.size(), volmira::plugin::PhysicalCoreCount).size();
    const double code = Seconds(start);
    std::printf("round %d: read both %.1f ms, extraction %.1f ms (%s, of which the .seg about %.1f ms, "
                "its coding %.1f ms to %zu bytes), ratio %.2f, without the .seg %.2f\n",
                round, read * 1e3, extract * 1e3, ok ? "ok" : "FAILED", seg * 1e3, code * 1e3, coded,
                extract / read, (extract - seg) / read);
    if (round == 0) firstRead = read, firstExtract = extract;
    // Each minimum is kept on its own, so the best read and the best extraction may come from
    // different rounds.
    bestRead = std::min(bestRead, read), bestExtract = std::min(bestExtract, extract);
    bestCode = std::min(bestCode, code);
  }
  // On a shared machine the fastest round of each is the least disturbed.
  std::printf("first round (fresh pages): read both %.1f ms, extraction %.1f ms, %.2fx the best read; "
              "best: read both %.1f ms, extraction %.1f ms (coding %.1f ms), ratio %.2f (goal 8) | load %s\n",
              firstRead * 1e3, firstExtract * 1e3, firstExtract / bestRead, bestRead * 1e3, bestExtract * 1e3,
              bestCode * 1e3, bestExtract / bestRead, volmira::bench::LoadAverage().c_str());
  return 0;
}
