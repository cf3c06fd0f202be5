// Time and memory of opening a data set: a raw volume, the same volume as kdz, and a raw volume
// with its partner wavelength (read plus differential). Each case runs in `rounds` fresh
// processes one after another, so that every first open (which makes the per-voxel arrays)
// is a process's first and its high-water mark (VmHWM) the open's own; each process then
// times reopens against a baseline run beside them: a plain sequential read of the file(s)
// into a buffer already touched, or the kdz codec's decode of the file into one. Figures are
// medians (ratios: of each process's own ratio), wall and processor time of all threads;
// all files come from the page cache. The pair's energies are the sample data set's (10.0
// and 12.5 mJ), so that the difference weighs the primary; its case also times the
// difference alone on 1 and on the loader's workers.
//
//   data_set_open_bench [sizes] [folder, default $TMPDIR or /tmp] [rounds, default 5]
//                       [case: raw, kdz or raw+partner; default all]
//   (VOLMIRA_BENCH_QUICK: 64x64x32, one round)
//
// Sizes: a comma-separated list, each either W x H x D ("512x512x256") or MiB per volume
// ("1024": slices of 1024 x 1024); default 256x256x256,512x512x256,512x512x512, where small
// volumes show the open's fixed costs. The files of each size are written into a fresh
// private folder, a few folders deep so that the data browser's walk above the data set
// stays inside it, and deleted after that size.
#include <sys/resource.h>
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

struct Shape {
  uint32_t width, height, depth;
  uint64_t Voxels() const { return uint64_t(width) * height * depth; }
};

// Voxels of slice z: smooth tissue with noise and a few bright columns.
void MakeSlice(const Shape& shape, uint32_t z, uint32_t seed, uint16_t* out) {
  uint32_t state = seed * 2654435761u + z * 40503u + 1;
  for (uint32_t y = 0; y < shape.height; ++y)
    for (uint32_t x = 0; x < shape.width; ++x) {
      state = state * 1664525u + 1013904223u;
      const uint32_t tissue = 1500 + (x * 3 + y * 2 + z) % 1200;
      out[size_t(y) * shape.width + x] =
          static_cast<uint16_t>(tissue + (state >> 24) + ((x + y) % 4096 < 16 ? 20000 : 0));
    }
}

bool WriteRaw(const std::string& path, const Shape& shape, uint32_t seed, double energy) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  std::vector<uint16_t> slice(size_t(shape.width) * shape.height);
  for (uint32_t z = 0; z < shape.depth; ++z) {
    MakeSlice(shape, z, seed, slice.data());
    if (std::fwrite(slice.data(), 2, slice.size(), file) != slice.size()) {
      std::fclose(file);
      return false;
    }
  }
  return std::fclose(file) == 0 &&
         side_files::WriteSideFileLines(volmira::GetPathWithoutExt(path) + ".mhd",
                                        {"ObjectType = Image", "NDims = 3",
                                         volmira::FormatText("DimSize = %u %u %u", shape.width,
                                                             shape.height, shape.depth),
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

// Processor seconds of this process, all its threads, user and system.
double CpuSeconds() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

struct Case {
  const char* name;
  std::string path;                   // the data set opened
  std::vector<std::string> rawFiles;  // baseline: these read one after another; empty: decode
  bool partner = false;
};

// What one process measured; passed to the parent through a pipe.
struct Figures {
  double first = 0, firstCpu = 0;         // the first open, which makes the arrays
  double base = 0, baseCpu = 0;           // medians of the baseline
  double reopen = 0, reopenCpu = 0;       // medians of the reopens
  double difference[2] = {0, 0};          // the difference alone on 1 and on the workers
  uint64_t hwm = 0, rssBefore = 0;
  int workers = 0;
  bool ok = false;
};

// Runs in its own process: first open, its high-water mark, then reopens against the baseline.
Figures RunCase(const Case& c, const std::string& folder, const Shape& shape, int rounds,
                bool timeDifference) {
  Figures f;
  const uint64_t voxels = shape.Voxels();
  const uint64_t bytes = voxels * 2;
  QuietHost host;
  host.folder = folder;
  DataSetLoader loader(host);
  f.rssBefore = StatusBytes("VmRSS:");
  loader.data.dataPath = c.path;
  auto timed = [](const std::function<void()>& work, double& wall, double& cpu) {
    const double cpu0 = CpuSeconds();
    wall = Seconds(work);
    cpu = CpuSeconds() - cpu0;
  };
  timed([&] { loader.LoadDataSet(1); }, f.first, f.firstCpu);
  f.hwm = StatusBytes("VmHWM:");
  f.workers = loader.workerCount;
  // The pair's energies must reach the difference: 12.5 / 10.0.
  if (loader.data.voxelCount != voxels || (loader.data.hasPartner == 1) != c.partner ||
      (c.partner && loader.data.diffGainRatio != 1.25)) {
    std::fprintf(stderr, "%s: the open failed\n", c.name);
    return f;
  }
  std::unique_ptr<uint16_t[]> buffer(new uint16_t[voxels]);
  SilentReporter quiet;
  auto baseline = [&] {
    if (!c.rawFiles.empty()) {
      PlainRead(c.rawFiles, bytes, buffer.get());
    } else {
      KdzCodec codec(KdzWorkerCount(loader.physicalCoreCount));
      if (!codec.ReadVolume(c.path, buffer.get(), shape.width, shape.height, shape.depth, false, quiet))
        std::fprintf(stderr, "%s: decode failed: %s\n", c.name, codec.errorText().c_str());
    }
  };
  baseline();  // touches the buffer once
  std::vector<double> base, baseCpu, reopen, reopenCpu;
  for (int round = 0; round < rounds; ++round) {
    double wall, cpu;
    timed(baseline, wall, cpu);
    base.push_back(wall), baseCpu.push_back(cpu);
    host.start = Clock::now();
    timed([&] { loader.LoadDataSet(1); }, wall, cpu);
    reopen.push_back(wall), reopenCpu.push_back(cpu);
  }
  f.base = Median(base), f.baseCpu = Median(baseCpu);
  f.reopen = Median(reopen), f.reopenCpu = Median(reopenCpu);
  if (c.partner && timeDifference) {
    // The difference alone, the partner in the buffer (the baseline read it last).
    PlainRead(c.rawFiles, bytes, buffer.get());
    int k = 0;
    for (int workers : {1, loader.workerCount}) {
      std::vector<double> t;
      for (int round = 0; round < rounds; ++round)
        t.push_back(Seconds([&] {
          MakeDifferential(loader.data.voxels.get(), buffer.get(), loader.data.diffPercent.get(),
                           shape.width, shape.height, shape.depth, loader.data.diffGainRatio,
                           workers, nullptr);
        }));
      f.difference[k++] = Median(t);
    }
  }
  f.ok = true;
  return f;
}

// The case in `rounds` fresh processes one after another: every first open is a process's
// first, each against the baseline measured in its own process.
bool RunCaseInProcesses(const Case& c, const std::string& folder, const Shape& shape, int rounds) {
  std::vector<Figures> runs;
  for (int run = 0; run < rounds; ++run) {
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0) return false;
    std::fflush(stdout);
    const pid_t child = ::fork();
    if (child == 0) {
      ::close(pipeEnds[0]);
      const Figures f = RunCase(c, folder, shape, rounds, run == 0);
      const bool sent = ::write(pipeEnds[1], &f, sizeof f) == ssize_t(sizeof f);
      std::_Exit(sent && f.ok ? 0 : 1);
    }
    ::close(pipeEnds[1]);
    Figures f;
    const bool got = child > 0 && ::read(pipeEnds[0], &f, sizeof f) == ssize_t(sizeof f);
    ::close(pipeEnds[0]);
    int status = 1;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0 || !got || !f.ok)
      return false;
    runs.push_back(f);
  }
  auto median = [&](const std::function<double(const Figures&)>& of) {
    std::vector<double> v;
    for (const Figures& f : runs) v.push_back(of(f));
    return Median(v);
  };
  const double base = median([](const Figures& f) { return f.base; });
  const double baseCpu = median([](const Figures& f) { return f.baseCpu; });
  const Figures& one = runs.front();
  std::printf("%-11s %-6s %6.3f s, cpu %6.3f s | first open %6.3f s (%5.2fx), cpu %6.3f s (%5.2fx) | "
              "reopen %6.3f s (%5.2fx), cpu %6.3f s (%5.2fx) | VmHWM %5.0f MiB = %4.2fx the volume "
              "(%.0f MiB before) | %d workers, load %s\n",
              c.name, c.rawFiles.empty() ? "decode" : "read", base, baseCpu,
              median([](const Figures& f) { return f.first; }),
              median([](const Figures& f) { return f.first / f.base; }),
              median([](const Figures& f) { return f.firstCpu; }),
              median([](const Figures& f) { return f.firstCpu / f.baseCpu; }),
              median([](const Figures& f) { return f.reopen; }),
              median([](const Figures& f) { return f.reopen / f.base; }),
              median([](const Figures& f) { return f.reopenCpu; }),
              median([](const Figures& f) { return f.reopenCpu / f.baseCpu; }), one.hwm / 1048576.0,
              double(one.hwm) / double(shape.Voxels() * 2), one.rssBefore / 1048576.0, one.workers,
              Load().c_str());
  if (c.partner)
    for (int k = 0; k < 2; ++k)
      std::printf("  difference alone, ratio 1.25, %d workers: %6.3f s = %5.2fx the read | load %s\n",
                  k == 0 ? 1 : one.workers, one.difference[k], one.difference[k] / one.base,
                  Load().c_str());
  return true;
}

// "WxHxD", or MiB per volume in slices of 1024 x 1024; false when it is neither.
bool ParseShape(const std::string& text, Shape& shape) {
  unsigned w = 0, h = 0, d = 0;
  char end = 0;
  if (std::sscanf(text.c_str(), "%ux%ux%u%c", &w, &h, &d, &end) == 3 && w > 0 && h > 0 && d > 0) {
    shape = {w, h, d};
    return true;
  }
  unsigned long long mib = 0;
  if (std::sscanf(text.c_str(), "%llu%c", &mib, &end) != 1 || mib == 0) return false;
  shape = {1024, 1024, static_cast<uint32_t>(std::max<uint64_t>(1, mib * 1024 * 1024 / 2 / 1024 / 1024))};
  return true;
}

// Writes the volumes of one size and runs each case on them in a process of its own.
int RunSize(const Shape& shape, const std::string& root, int rounds, const std::string& only) {
  platform::ScopedTempFolder temp("open-bench", root);
  if (temp.path().empty()) {
    std::fprintf(stderr, "cannot make a folder in %s\n", root.c_str());
    return 1;
  }
  const std::string folder = temp.path() + "/study/series/scan";
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  const std::string single = folder + "/single.raw", kdz = folder + "/single.kdz";
  const std::string primary = folder + "/bench_756.raw", partner = folder + "/bench_797.raw";
  const uint64_t bytes = shape.Voxels() * 2;
  std::printf("volume %u x %u x %u (%.0f MiB), %d rounds (medians), load %s\n", shape.width,
              shape.height, shape.depth, bytes / 1048576.0, rounds, Load().c_str());
  const bool wantKdz = only.empty() || only == "kdz";
  bool ok = !error && WriteRaw(single, shape, 1, 10.0) && WriteRaw(primary, shape, 1, 10.0) &&
            WriteRaw(partner, shape, 2, 12.5);
  if (ok && wantKdz) {
    KdzCodec codec(KdzWorkerCount(DefaultWorkerCount()));
    KdzCodec header;
    header.InitHeader(0, shape.width, shape.height, uint16_t(shape.depth), 1000, 0);
    SilentReporter quiet;
    ok = codec.WriteVolume(kdz,
                           [&](uint32_t z, uint16_t* values) {
                             MakeSlice(shape, z, 1, values);
                             return true;
                           },
                           header.header(), quiet);
  }
  if (!ok) {
    std::fprintf(stderr, "cannot write the volumes into %s\n", folder.c_str());
    return 1;
  }
  const Case cases[] = {
      {"raw", single, {single}},
      {"kdz", kdz, {}},
      {"raw+partner", primary, {primary, partner}, true},
  };
  int failed = 0;
  for (const Case& c : cases)
    if ((only.empty() || only == c.name) && !RunCaseInProcesses(c, folder, shape, rounds)) {
      std::fprintf(stderr, "%s: the case failed\n", c.name);
      ++failed;
    }
  return failed;
}

}  // namespace

int main(int argc, char** argv) {
  const bool quick = volmira::bench::Quick();
  const std::string sizes = argc > 1 ? argv[1] : quick ? "64x64x32" : "256x256x256,512x512x256,512x512x512";
  const std::string root = argc > 2 ? argv[2] : platform::TempBase();
  const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : quick ? 1 : 5;
  const std::string only = argc > 4 ? argv[4] : "";
  std::vector<Shape> shapes;
  for (size_t at = 0; at <= sizes.size();) {
    const size_t comma = std::min(sizes.find(',', at), sizes.size());
    Shape shape{};
    if (!ParseShape(sizes.substr(at, comma - at), shape)) {
      std::fprintf(stderr, "not a size: %s (W x H x D such as 512x512x256, or MiB)\n",
                   sizes.substr(at, comma - at).c_str());
      return 2;
    }
    shapes.push_back(shape);
    at = comma + 1;
  }
  int failed = 0;
  for (const Shape& shape : shapes) failed += RunSize(shape, root, rounds, only);
  return failed == 0 ? 0 : 1;
}
