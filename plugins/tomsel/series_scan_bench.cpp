// Reading a JPEG-lossless CT series: one dcmdjpeg after another against one per core.
// Usage: series_scan_bench [slices=200]
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/process.h"
#include "plugins/tomsel/ct_slice_fixture.h"
#include "plugins/tomsel/dicom_series.h"

namespace fs = std::filesystem;
using namespace volmira::tomsel;

namespace {

double Seconds(const SeriesScan& scan, size_t& count) {
  const auto t0 = std::chrono::steady_clock::now();
  count = ScanDicomSeries(scan).slices.size();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

int main(int argc, char** argv) {
  const int n = argc > 1 ? std::atoi(argv[1]) : 200;
  const std::string tool = platform::FindProgram("dcmdjpeg");
  const std::string encoder = platform::FindProgram("dcmcjpeg");
  if (tool.empty() || encoder.empty()) {
    std::printf("dcmtk is not installed\n");
    return 1;
  }
  std::string pattern = (fs::temp_directory_path() / "tomsel-bench-XXXXXX").string();
  const std::string dir = mkdtemp(pattern.data());
  fs::create_directories(dir + "/series");
  for (int k = 1; k <= n; ++k) {
    const std::string plain = dir + "/plain.dcm";
    const auto bytes = CtSlice(256, k, 1.25 * k);
    std::ofstream(plain, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    auto pid = platform::StartProcess({encoder, "-q", plain, dir + "/series/IM" + std::to_string(k)});
    if (!pid || platform::WaitProcess(*pid) != 0) return 1;
  }
  SeriesScan scan;
  scan.folder = dir + "/series";
  scan.workFolder = dir;
  scan.toolPath = tool;
  size_t oneCount = 0, manyCount = 0;
  scan.parallel = 1;
  const double one = Seconds(scan, oneCount);
  scan.parallel = int(std::max(1u, std::thread::hardware_concurrency()));
  const double many = Seconds(scan, manyCount);
  std::printf("%d slices: one tool after another %.2f s (%zu read), %d at once %.2f s (%zu read), ratio %.2f\n",
              n, one, oneCount, scan.parallel, many, manyCount, many / one);
  fs::remove_all(dir);
  return 0;
}
