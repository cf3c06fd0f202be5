// Time and memory of opening a data set, each case in a fresh process so that its high-water
// mark (VmHWM) is the open's own: a raw volume, the same volume as kdz, and a raw volume with
// its partner wavelength (read plus differential). Each case times its first open, which
// makes the per-voxel arrays, and then medians of reopens against a baseline run beside them
// in the same process: a plain sequential read of the file(s), or the kdz codec's decode of
// the file into a buffer. All files come from the page cache. The pair's energies are the
// sample data set's (10.0 and 12.5 mJ), so that the difference weighs the primary; its case
// also times the difference alone on 1 and on the loader's workers.
//
//   data_set_open_bench [MiB per volume, default 1024] [folder, default the temporary folder]
//                       [rounds, default 5]   (VOLMIRA_BENCH_QUICK: 8 MiB, one round)
//                       [case: raw, kdz or raw+partner; default all]
//
// The files are written into a fresh private folder and deleted at the end.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "controls/paths.h"
#include "controls/text_format.h"
#include "platform/files_testing.h"
#include "tools/testing/bench_timing.h"
#include "viewer/data/data_set_loader.h"
#include "viewer/data/differential.h"
#include "viewer/data/kdz_codec.h"
#include "viewer/data/load_reporter.h"
#include "viewer/data/side_files.h"

namespace {

using Clock = std::chrono::steady_clock;

class QuietHost : public LoadHost {
 public:
  void ShowMessage(const std::string&, const std::string& english) override {
    std::fprintf(stderr, "message: %s\n", english.c_str());
  }
  std::string DataFolder() const override { return folder; }
  // With VOLMIRA_BENCH_TRACE set, the loader's steps of every open with their times.
  void SetInfoText(const std::string& key, const std::string& text) override {
    if (trace)
      std::printf("  %7.3f s  %s %s\n", std::chrono::duration<double>(Clock::now() - start).count(),
                  key.c_str(), text.c_str());
  }
  std::string folder;
  bool trace = std::getenv("VOLMIRA_BENCH_TRACE") != nullptr;
  Clock::time_point start = Clock::now();
};

constexpr uint32_t kWidth = 1024, kHeight = 1024;

// Voxels of slice z: smooth tissue with noise and a few bright columns.
void MakeSlice(uint32_t z, uint32_t seed, uint16_t* out) {
  uint32_t state = seed * 2654435761u + z * 40503u + 1;
  for (uint32_t y = 0; y < kHeight; ++y)
    for (uint32_t x = 0; x < kWidth; ++x) {
      state = state * 1664525u + 1013904223u;
      const uint32_t tissue = 1500 + (x * 3 + y * 2 + z) % 1200;
      out[size_t(y) * kWidth + x] =
          static_cast<uint16_t>(tissue + (state >> 24) + ((x + y) % 4096 < 16 ? 20000 : 0));
    }
}

bool WriteRaw(const std::string& path, uint32_t depth, uint32_t seed, double energy) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  std::vector<uint16_t> slice(size_t(kWidth) * kHeight);
  for (uint32_t z = 0; z < depth; ++z) {
    MakeSlice(z, seed, slice.data());
    if (std::fwrite(slice.data(), 2, slice.size(), file) != slice.size()) {
      std::fclose(file);
      return false;
    }
  }
  return std::fclose(file) == 0 &&
         side_files::WriteSideFileLines(volmira::GetPathWithoutExt(path) + ".mhd",
                                        {"ObjectType = Image", "NDims = 3",
                                         volmira::FormatText("DimSize = %u %u %u", kWidth, kHeight, depth),
                                         "ElementType = MET_USHORT",
                                         volmira::FormatText("qimWaveEnergy = %.1f", energy)});
}

double Seconds(const std::function<void()>& f) {
  const auto start = Clock::now();
  f();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

double Median(std::vector<double> t) {
  std::sort(t.begin(), t.end());
  return t[t.size() / 2];
}

// The first figure of /proc/loadavg: the machine is shared, so every figure carries it.
std::string Load() {
  std::string load;
  std::getline(std::ifstream("/proc/loadavg"), load);
  return load.substr(0, load.find(' '));
}

void PlainRead(const std::vector<std::string>& paths, uint64_t bytes, uint16_t* target) {
  for (size_t k = 0; k < paths.size(); ++k) {
    FILE* file = std::fopen(paths[k].c_str(), "rb");
    if (!file) return;
    char* out = reinterpret_cast<char*>(target);  // both files into one buffer: a read's cost
    constexpr uint64_t kChunk = 64ull << 20;
    for (uint64_t done = 0; done < bytes; done += kChunk)
      if (std::fread(out + done, 1, std::min(kChunk, bytes - done), file) == 0) break;
    std::fclose(file);
  }
}

// VmRSS or VmHWM of this process in bytes.
uint64_t StatusBytes(const char* key) {
  std::ifstream in("/proc/self/status");
  std::string word;
  uint64_t kb = 0;
  while (in >> word)
    if (word == key && in >> kb) return kb * 1024;
  return 0;
}

struct Case {
  const char* name;
  std::string path;                   // the data set opened
  std::vector<std::string> rawFiles;  // baseline: these read one after another; empty: decode
  bool partner = false;
};

// Runs in its own process: first open, its high-water mark, then reopens against the baseline.
int RunCase(const Case& c, const std::string& folder, uint32_t depth, int rounds) {
  const uint64_t voxels = uint64_t(kWidth) * kHeight * depth;
  const uint64_t bytes = voxels * 2;
  QuietHost host;
  host.folder = folder;
  DataSetLoader loader(host);
  const uint64_t rssBefore = StatusBytes("VmRSS:");
  loader.data.dataPath = c.path;
  const double first = Seconds([&] { loader.LoadDataSet(1); });
  const uint64_t hwm = StatusBytes("VmHWM:");
  // The pair's energies must reach the difference: 12.5 / 10.0.
  if (loader.data.voxelCount != voxels || (loader.data.hasPartner == 1) != c.partner ||
      (c.partner && loader.data.diffGainRatio != 1.25)) {
    std::fprintf(stderr, "%s: the open failed\n", c.name);
    return 1;
  }
  std::unique_ptr<uint16_t[]> buffer(new uint16_t[voxels]);
  SilentReporter quiet;
  auto baseline = [&] {
    if (!c.rawFiles.empty()) {
      PlainRead(c.rawFiles, bytes, buffer.get());
    } else {
      KdzCodec codec(KdzWorkerCount(loader.physicalCoreCount));
      if (!codec.ReadVolume(c.path, buffer.get(), kWidth, kHeight, depth, false, quiet))
        std::fprintf(stderr, "%s: decode failed: %s\n", c.name, codec.errorText().c_str());
    }
  };
  baseline();  // touches the buffer once
  std::vector<double> base, reopen;
  for (int round = 0; round < rounds; ++round) {
    base.push_back(Seconds(baseline));
    host.start = Clock::now();
    reopen.push_back(Seconds([&] { loader.LoadDataSet(1); }));
  }
  const double b = Median(base), r = Median(reopen);
  const char* what = c.rawFiles.empty() ? "decode" : "read";
  std::printf("%-13s %-6s %7.3f s | first open %7.3f s (%5.2fx) | reopen %7.3f s (%5.2fx) | "
              "VmHWM %6.0f MiB = %4.2fx the volume (%.0f MiB before the open) | %d workers, load %s\n",
              c.name, what, b, first, first / b, r, r / b, hwm / 1048576.0, double(hwm) / bytes,
              rssBefore / 1048576.0, loader.workerCount, Load().c_str());
  if (c.partner) {
    // The difference alone, the partner in the buffer (the baseline read it last).
    PlainRead(c.rawFiles, bytes, buffer.get());
    for (int workers : {1, loader.workerCount}) {
      std::vector<double> t;
      for (int round = 0; round < rounds; ++round)
        t.push_back(Seconds([&] {
          MakeDifferential(loader.data.voxels.get(), buffer.get(), loader.data.diffPercent.get(), kWidth,
                           kHeight, depth, loader.data.diffGainRatio, workers, nullptr);
        }));
      std::printf("  difference, ratio %.2f, %d workers: %7.3f s = %5.2fx the read | load %s\n",
                  loader.data.diffGainRatio, workers, Median(t), Median(t) / b, Load().c_str());
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const bool quick = volmira::bench::Quick();
  const uint64_t mib = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : quick ? 8 : 1024;
  const std::string root = argc > 2 ? argv[2] : "";
  const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : quick ? 1 : 5;
  const std::string only = argc > 4 ? argv[4] : "";
  const uint32_t depth = static_cast<uint32_t>(std::max<uint64_t>(1, mib * 1024 * 1024 / 2 / kWidth / kHeight));
  const uint64_t bytes = uint64_t(kWidth) * kHeight * depth * 2;
  const platform::ScopedTempFolder own("open-bench", root);
  if (own.path().empty()) {
    std::fprintf(stderr, "cannot make a folder in %s\n", root.empty() ? platform::TempBase().c_str() : root.c_str());
    return 1;
  }
  const std::string folder = own.path();
  const std::string single = folder + "/single.raw", kdz = folder + "/single.kdz";
  const std::string primary = folder + "/bench_756.raw", partner = folder + "/bench_797.raw";
  std::string load;
  std::getline(std::ifstream("/proc/loadavg"), load);
  std::printf("volume %u x %u x %u (%.0f MiB), %d rounds (medians), load %s\n", kWidth, kHeight,
              depth, bytes / 1048576.0, rounds, load.c_str());
  bool ok = WriteRaw(single, depth, 1, 10.0) && WriteRaw(primary, depth, 1, 10.0) &&
            WriteRaw(partner, depth, 2, 12.5);
  if (ok) {
    KdzCodec codec(KdzWorkerCount(DefaultWorkerCount()));
    KdzCodec header;
    header.InitHeader(0, kWidth, kHeight, uint16_t(depth), 1000, 0);
    SilentReporter quiet;
    ok = codec.WriteVolume(kdz,
                           [&](uint32_t z, uint16_t* values) {
                             MakeSlice(z, 1, values);
                             return true;
                           },
                           header.header(), quiet);
  }
  if (!ok) {
    std::fprintf(stderr, "cannot write the volumes into %s\n", folder.c_str());
    std::filesystem::remove_all(folder);
    return 1;
  }
  const Case cases[] = {
      {"raw", single, {single}},
      {"kdz", kdz, {}},
      {"raw+partner", primary, {primary, partner}, true},
  };
  int failed = 0;
  for (const Case& c : cases) {
    if (!only.empty() && only != c.name) continue;
    std::fflush(stdout);
    const pid_t child = ::fork();
    if (child == 0) {
      const int result = RunCase(c, folder, depth, rounds);
      std::fflush(stdout);
      std::_Exit(result);
    }
    int status = 1;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0)
      ++failed;
  }
  std::filesystem::remove_all(folder);
  return failed == 0 ? 0 : 1;
}
