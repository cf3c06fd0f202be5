// Opening a raw volume with its partner wavelength (read plus differential) against a plain
// sequential read of the same two files, both from the page cache, in the same run.
//
//   data_set_open_bench [MiB per volume, default 1024] [folder, default /tmp]
//
// The files are written into a fresh folder and deleted at the end.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

#include <unistd.h>

#include "controls/paths.h"
#include "controls/text_format.h"
#include "viewer/data/data_set_loader.h"
#include "viewer/data/side_files.h"

namespace {

using Clock = std::chrono::steady_clock;

class QuietHost : public LoadHost {
 public:
  void ShowMessage(const std::string&, const std::string& english) override {
    std::fprintf(stderr, "message: %s\n", english.c_str());
  }
  std::string DataFolder() const override { return folder; }
  void SetInfoText(const std::string& key, const std::string& text) override {
    if (!trace) return;
    std::printf("  %7.3f s  %s %s\n", std::chrono::duration<double>(Clock::now() - start).count(),
                key.c_str(), text.c_str());
  }
  std::string folder;
  bool trace = false;
  Clock::time_point start;
};

bool WriteVolume(const std::string& path, uint64_t voxels, uint32_t seed) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  constexpr uint64_t kChunk = 32ull << 20;
  std::vector<uint16_t> chunk(kChunk);
  uint32_t state = seed;
  for (uint64_t done = 0; done < voxels; done += kChunk) {
    const uint64_t n = std::min(kChunk, voxels - done);
    for (uint64_t i = 0; i < n; ++i) {
      state = state * 1664525u + 1013904223u;
      chunk[i] = static_cast<uint16_t>((state >> 16) % 3000 + ((done + i) % 4096 < 64 ? 20000 : 0));
    }
    if (std::fwrite(chunk.data(), 2, n, file) != n) {
      std::fclose(file);
      return false;
    }
  }
  return std::fclose(file) == 0;
}

double PlainRead(const std::vector<std::string>& paths, uint64_t bytes, uint16_t* a, uint16_t* b) {
  const auto start = Clock::now();
  uint16_t* targets[] = {a, b};
  for (size_t k = 0; k < paths.size(); ++k) {
    FILE* file = std::fopen(paths[k].c_str(), "rb");
    if (!file) return -1;
    char* out = reinterpret_cast<char*>(targets[k]);
    constexpr uint64_t kChunk = 64ull << 20;
    for (uint64_t done = 0; done < bytes; done += kChunk)
      if (std::fread(out + done, 1, std::min(kChunk, bytes - done), file) == 0) break;
    std::fclose(file);
  }
  return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  const uint64_t mib = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1024;
  const std::string root = argc > 2 ? argv[2] : "/tmp";
  const uint32_t width = 1024, height = 1024;
  const uint32_t depth = static_cast<uint32_t>(std::max<uint64_t>(1, mib * 1024 * 1024 / 2 / width / height));
  const uint64_t voxels = uint64_t(width) * height * depth;
  const uint64_t bytes = voxels * 2;
  const std::string folder = root + "/volmira_open_bench_" + std::to_string(::getpid());
  std::filesystem::create_directories(folder);
  const std::string primary = folder + "/bench_756.raw", partner = folder + "/bench_797.raw";
  std::printf("volume %u x %u x %u (%.0f MiB each), primary and partner in %s\n", width, height,
              depth, bytes / 1048576.0, folder.c_str());
  bool ok = WriteVolume(primary, voxels, 1) && WriteVolume(partner, voxels, 2);
  for (const std::string& path : {primary, partner})
    ok = ok && side_files::WriteSideFileLines(
                   volmira::GetPathWithoutExt(path) + ".mhd",
                   {"ObjectType = Image", "NDims = 3",
                    volmira::FormatText("DimSize = %u %u %u", width, height, depth),
                    "ElementType = MET_USHORT"});
  if (!ok) {
    std::fprintf(stderr, "cannot write the volumes into %s\n", folder.c_str());
    std::filesystem::remove_all(folder);
    return 1;
  }
  std::unique_ptr<uint16_t[]> a(new uint16_t[voxels]), b(new uint16_t[voxels]);
  PlainRead({primary, partner}, bytes, a.get(), b.get());  // warms the page cache
  QuietHost host;
  host.folder = folder;
  DataSetLoader loader(host);
  std::printf("difference workers: %d\n", loader.workerCount);
  double bestPlain = 1e9, bestOpen = 1e9;
  for (int round = 0; round < 5; ++round) {
    bestPlain = std::min(bestPlain, PlainRead({primary, partner}, bytes, a.get(), b.get()));
    loader.data.dataPath = primary;
    const auto start = Clock::now();
    host.start = start;
    host.trace = std::getenv("VOLMIRA_BENCH_TRACE") != nullptr;
    loader.LoadDataSet(1);
    const double open = std::chrono::duration<double>(Clock::now() - start).count();
    if (loader.data.voxelCount != voxels || loader.data.hasPartner != 1) {
      std::fprintf(stderr, "the open failed\n");
      std::filesystem::remove_all(folder);
      return 1;
    }
    bestOpen = std::min(bestOpen, open);
  }
  std::printf("plain sequential read of both files: %.3f s (%.2f GB/s)\n", bestPlain,
              2.0 * bytes / bestPlain / 1e9);
  std::printf("open with partner and differential:  %.3f s (%.2f GB/s)\n", bestOpen,
              2.0 * bytes / bestOpen / 1e9);
  std::printf("ratio open / plain read: %.2f\n", bestOpen / bestPlain);
  std::filesystem::remove_all(folder);
  return 0;
}
