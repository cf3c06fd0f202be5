// Reading a JPEG-lossless CT series with one dcmdjpeg a core, against the baseline of the
// tool run on every slice one after another.
// Usage: series_scan_bench [slices=200] [size=512]
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/files_testing.h"
#include "platform/process.h"
#include "plugins/tomsel/ct_slice_fixture.h"
#include "plugins/tomsel/dicom_series.h"
#include "tools/testing/bench_timing.h"

namespace fs = std::filesystem;
using namespace volmira::tomsel;

namespace {

// Times a whole scan, from listing the folder to the last slice. The count returned through
// `count` covers only slices that were read, so a scan that is fast because slices failed shows up
// in the printout.
double Seconds(const SeriesScan& scan, size_t& count) {
  const auto t0 = std::chrono::steady_clock::now();
  count = ScanDicomSeries(scan).slices.size();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

int main(int argc, char** argv) {
  const bool quick = volmira::bench::Quick();  // a quick run: four small slices
  // Arguments given on the command line win over the quick sizes, so a quick run can still be made
  // larger.
  const int n = argc > 1 ? std::atoi(argv[1]) : quick ? 4 : 200;
  const int size = argc > 2 ? std::atoi(argv[2]) : quick ? 64 : 512;
  const std::string tool = platform::FindProgram("dcmdjpeg");
  const std::string encoder = platform::FindProgram("dcmcjpeg");
  if (tool.empty() || encoder.empty()) {
    std::printf("dcmtk is not installed\n");
    return 1;
  }
  const platform::ScopedTempFolder own("tomsel-bench");
  if (own.path().empty()) return 1;
  const std::string dir = own.path();
  fs::create_directories(dir + "/series");
  // The same plain file is rewritten for each slice, so the encoder must have ended before the
  // next round starts; waiting here ensures that. Locations grow by 1.25 per slice.
  for (int k = 1; k <= n; ++k) {
    const std::string plain = dir + "/plain.dcm";
    const auto bytes = CtSlice(size, k, 1.25 * k, false, "1.2.840.10008.1.2.1", true);
    std::ofstream(plain, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    auto pid = platform::StartProcess({encoder, "-q", plain, dir + "/series/IM" + std::to_string(k)});
    if (!pid || platform::WaitProcess(*pid) != 0) return 1;
  }
  SeriesScan scan;
  scan.folder = dir + "/series";
  scan.workFolder = dir;
  scan.toolPath = tool;
  // Baseline: the tool on every slice, one after another, nothing else.
  const auto t0 = std::chrono::steady_clock::now();
  // Each run is waited for before the next starts, which makes this the serial time that the later
  // ratios are divided by. One output path is enough, since no two runs overlap.
  for (int k = 1; k <= n; ++k) {
    auto pid = platform::StartProcess({tool, "-q", dir + "/series/IM" + std::to_string(k), dir + "/out.dcm"});
    if (!pid || platform::WaitProcess(*pid) != 0) return 1;
  }
  const double tools = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  // What the machine allows: the bare tool runs, one a core.
  const int cores = int(std::max(1u, std::thread::hardware_concurrency()));
  const auto t1 = std::chrono::steady_clock::now();
  {
    // Shared by the workers: each takes the next slice number with an atomic increment, so no
    // slice is decoded twice, and a worker ends once its number exceeds n. A slow slice therefore
    // holds up only its own worker.
    std::atomic<int> next{1};
    std::vector<std::thread> workers;
    for (int w = 0; w < cores; ++w)
      workers.emplace_back([&, w] {
        for (int k; (k = next++) <= n;) {
          // Each worker writes to its own output file, named by w, because tools running at the
          // same time would overwrite a shared one. w is captured by value since the loop goes on
          // changing it.
          auto pid = platform::StartProcess({tool, "-q", dir + "/series/IM" + std::to_string(k),
                                             dir + "/out" + std::to_string(w) + ".dcm"});
          if (pid) platform::WaitProcess(*pid);
        }
      });
    // The joins must come before the clock is read, so that the time covers the slowest worker,
    // and before `next` and `workers` go out of scope.
    for (auto& t : workers) t.join();
  }
  const double bare = std::chrono::duration<double>(std::chrono::steady_clock::now() - t1).count();
  // Ratios are against the serial baseline, so less than 1 is faster: 2 s against 8 s prints 0.25.
  std::printf("the tool alone, %d at once: %.2f s (ratio %.2f)\n", cores, bare, bare / tools);
  size_t oneCount = 0, manyCount = 0;
  // The same scan runs twice and only the number of tools at once changes, so the gap between the
  // two times comes from running them in parallel. The first run shows what the import adds to the
  // bare tool.
  scan.parallel = 1;
  const double one = Seconds(scan, oneCount);
  scan.parallel = int(std::max(1u, std::thread::hardware_concurrency()));
  const double many = Seconds(scan, manyCount);
  std::printf("%d slices of %d x %d: the tool one after another %.2f s; import with one tool at a time %.2f s "
              "(%zu read, ratio %.2f); with %d at once %.2f s (%zu read), ratio %.2f\n",
              n, size, size, tools, one, oneCount, one / tools, scan.parallel, many, manyCount, many / tools);
  fs::remove_all(dir);
  return 0;
}
