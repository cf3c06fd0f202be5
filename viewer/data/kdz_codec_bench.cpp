// Throughput and ratio of the kdz codec against zstd (levels 1 and 3) and lz4 on a synthetic
// photoacoustic volume: 512 x 512 x 256 16-bit voxels, a noisy background with many zeros and
// a tree of bright vessels. kdz is timed as the viewer uses it: a whole WriteVolume to a file
// and a whole ReadVolume from that file while it lies in the page cache, on
// min(physical cores, 16) workers; and on one thread in memory, like the others.
//
// Usage: kdz_codec_bench [folder for the file, default /tmp] [repeats, default 5]

#include <lz4.h>
#include <unistd.h>
#include <zstd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <thread>
#include <string>
#include <utility>
#include <vector>

#include "viewer/data/kdz_codec.h"
#include "viewer/data/load_reporter.h"

namespace {

constexpr int kX = 512, kY = 512, kZ = 256;
constexpr size_t kVoxels = size_t(kX) * kY * kZ;
constexpr double kRawMB = kVoxels * 2 / 1e6;

int PhysicalCores() {
  std::set<std::pair<std::string, std::string>> cores;
  for (int cpu = 0;; ++cpu) {
    const std::string base = "/sys/devices/system/cpu/cpu" + std::to_string(cpu) + "/topology/";
    std::ifstream package(base + "physical_package_id"), core(base + "core_id");
    if (!package || !core) break;
    std::string p, c;
    package >> p;
    core >> c;
    cores.insert({p, c});
  }
  return cores.empty() ? int(std::max(1u, std::thread::hardware_concurrency())) : int(cores.size());
}

std::vector<uint16_t> Phantom() {
  std::vector<uint16_t> v(kVoxels);
  std::mt19937 random(2024);
  std::normal_distribution<float> noise(20.0f, 45.0f);
  for (auto& voxel : v) voxel = uint16_t(std::clamp(noise(random), 0.0f, 65535.0f));
  // Vessels: random walks with a radius that narrows, brightest at their centre lines.
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  for (int vessel = 0; vessel < 400; ++vessel) {
    float x = unit(random) * kX, y = unit(random) * kY, z = 20 + unit(random) * (kZ - 40);
    float dx = unit(random) - 0.5f, dy = unit(random) - 0.5f, dz = (unit(random) - 0.5f) * 0.3f;
    float radius = 1.0f + unit(random) * 4.0f;
    const float peak = 1500.0f + unit(random) * 18000.0f;
    for (int step = 0; step < 300; ++step) {
      const float len = std::sqrt(dx * dx + dy * dy + dz * dz) + 1e-6f;
      x += dx / len;
      y += dy / len;
      z += dz / len;
      dx += (unit(random) - 0.5f) * 0.3f;
      dy += (unit(random) - 0.5f) * 0.3f;
      dz += (unit(random) - 0.5f) * 0.1f;
      radius = std::max(0.8f, radius * 0.998f);
      const int r = int(std::ceil(radius));
      for (int k = -r; k <= r; ++k)
        for (int j = -r; j <= r; ++j)
          for (int i = -r; i <= r; ++i) {
            const int xi = int(x) + i, yj = int(y) + j, zk = int(z) + k;
            if (xi < 0 || yj < 0 || zk < 0 || xi >= kX || yj >= kY || zk >= kZ) continue;
            const float d2 = float(i * i + j * j + k * k) / (radius * radius);
            if (d2 > 1) continue;
            uint16_t& voxel = v[(size_t(zk) * kY + yj) * kX + xi];
            const float value = peak * (1.0f - 0.7f * d2) + noise(random);
            voxel = uint16_t(std::clamp(std::max(float(voxel), value), 0.0f, 65535.0f));
          }
    }
  }
  return v;
}

template <typename F>
double BestSeconds(int repeats, F&& f) {
  double best = 1e30;
  for (int i = 0; i < repeats; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    best = std::min(best, s);
  }
  return best;
}

std::string Name(const char* format, int number) {
  char text[64];
  std::snprintf(text, sizeof text, format, number);
  return text;
}

struct Row {
  std::string name;
  double ratio = 0, encodeMBs = 0, decodeMBs = 0;
};

}  // namespace

int main(int argc, char** argv) {
  const std::string folder = argc > 1 ? argv[1] : "/tmp";
  const int repeats = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  const int workers = KdzWorkerCount(PhysicalCores());
  std::string load;
  std::getline(std::ifstream("/proc/loadavg"), load);
  std::printf("phantom %d x %d x %d, %.1f MB raw; kdz workers %d; best of %d; load %s\n", kX, kY,
              kZ, kRawMB, workers, repeats, load.c_str());
  const std::vector<uint16_t> volume = Phantom();
  std::vector<uint16_t> back(kVoxels);
  std::vector<Row> rows;
  SilentReporter quiet;

  // kdz through files, as the viewer uses it.
  const std::string path = folder + Name("/kdz_codec_bench_%d.kdz", int(::getpid()));
  {
    KdzCodec codec(workers);
    Row row{Name("kdz file, %d workers", workers)};
    // Each write makes a new file, as the conversions do (numbered output names); the old
    // one is removed untimed.
    double enc = 1e30;
    for (int i = 0; i < repeats; ++i) {
      std::filesystem::remove(path);
      enc = std::min(enc, BestSeconds(1, [&] {
                       if (!codec.WriteVolume(path, volume.data(), 0, kX, kY, kZ, 1000, 0, quiet))
                         std::printf("write failed: %s\n", codec.errorText().c_str());
                     }));
    }
    const auto bytes = std::filesystem::file_size(path);
    std::fill(back.begin(), back.end(), 1);
    const double dec = BestSeconds(repeats, [&] {
      if (!codec.ReadVolume(path, back.data(), kX, kY, kZ, false, quiet))
        std::printf("read failed: %s\n", codec.errorText().c_str());
    });
    if (back != volume) std::printf("kdz file round trip DIFFERS\n");
    row.ratio = kVoxels * 2.0 / double(bytes);
    row.encodeMBs = kRawMB / enc;
    row.decodeMBs = kRawMB / dec;
    rows.push_back(row);
  }
  std::filesystem::remove(path);

  // kdz in memory on one thread.
  {
    KdzCodec codec;
    codec.InitHeader(0, kX, kY, kZ, 1000, 0);
    const size_t slice = size_t(kX) * kY;
    std::vector<uint8_t> code(3 * kVoxels);
    std::vector<size_t> lengths(kZ);
    const double enc = BestSeconds(repeats, [&] {
      size_t at = 0;
      for (int k = 0; k < kZ; ++k) {
        lengths[size_t(k)] = KdzCodec::EncodeSlice(volume.data() + k * slice, slice, codec.header(),
                                                   code.data() + at);
        at += lengths[size_t(k)];
      }
    });
    size_t total = 0;
    for (size_t l : lengths) total += l;
    std::fill(back.begin(), back.end(), 1);
    const double dec = BestSeconds(repeats, [&] {
      size_t at = 0;
      for (int k = 0; k < kZ; ++k) {
        KdzCodec::DecodeSlice(code.data() + at, lengths[size_t(k)], back.data() + k * slice, slice,
                              1000, 0);
        at += lengths[size_t(k)];
      }
    });
    if (back != volume) std::printf("kdz memory round trip DIFFERS\n");
    rows.push_back(
        {"kdz memory, 1 thread", kVoxels * 2.0 / double(total), kRawMB / enc, kRawMB / dec});
  }

  const size_t rawBytes = kVoxels * 2;
  for (int level : {1, 3}) {
    std::vector<uint8_t> out(ZSTD_compressBound(rawBytes));
    size_t size = 0;
    const double enc = BestSeconds(repeats, [&] {
      size = ZSTD_compress(out.data(), out.size(), volume.data(), rawBytes, level);
    });
    std::fill(back.begin(), back.end(), 1);
    const double dec =
        BestSeconds(repeats, [&] { ZSTD_decompress(back.data(), rawBytes, out.data(), size); });
    if (back != volume) std::printf("zstd round trip DIFFERS\n");
    rows.push_back({Name("zstd %d, 1 thread", level), double(rawBytes) / double(size), kRawMB / enc,
                    kRawMB / dec});
  }
  {
    const size_t bound = size_t(LZ4_compressBound(int(rawBytes)));
    std::vector<char> out(bound);
    int size = 0;
    const double enc = BestSeconds(repeats, [&] {
      size = LZ4_compress_default(reinterpret_cast<const char*>(volume.data()), out.data(),
                                  int(rawBytes), int(out.size()));
    });
    std::fill(back.begin(), back.end(), 1);
    const double dec = BestSeconds(repeats, [&] {
      LZ4_decompress_safe(out.data(), reinterpret_cast<char*>(back.data()), size, int(rawBytes));
    });
    if (back != volume) std::printf("lz4 round trip DIFFERS\n");
    rows.push_back({"lz4, 1 thread", double(rawBytes) / double(size), kRawMB / enc, kRawMB / dec});
  }

  std::printf("\n%-24s %8s %12s %12s\n", "codec", "ratio", "encode MB/s", "decode MB/s");
  for (const Row& r : rows)
    std::printf("%-24s %8.2f %12.0f %12.0f\n", r.name.c_str(), r.ratio, r.encodeMBs, r.decodeMBs);
  std::printf("\nkdz file against each (ratio of ratios, encode speed-up, decode speed-up):\n");
  for (size_t i = 1; i < rows.size(); ++i)
    std::printf("  vs %-22s %6.2f %8.1fx %8.1fx\n", rows[i].name.c_str(),
                rows[0].ratio / rows[i].ratio, rows[0].encodeMBs / rows[i].encodeMBs,
                rows[0].decodeMBs / rows[i].decodeMBs);
  return 0;
}
