// Throughput and ratio of the kdz codec against zstd (levels 1 and 3) and lz4 on two synthetic
// 512 x 512 x 256 16-bit volumes: a photoacoustic phantom (a noisy background with many zeros
// and a tree of bright vessels, kdz's best case) and a real-like one (smooth tissue, noise,
// few zeros). kdz and zstd are timed in memory on one thread and on min(physical cores, 16)
// threads over the same bands of slices; kdz also as the viewer uses it, a whole WriteVolume
// to a file and a ReadVolume from the page cache; and kdz's decode on one thread with each
// narrower vector code, as on processors without the widest. Figures are medians.
//
// Usage: kdz_codec_bench [folder for the file, default /tmp] [repeats, default 5]

#include <lz4.h>
#include <unistd.h>
#include <zstd.h>

#include <algorithm>
#include <atomic>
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

// Smooth tissue with noise and few zeros, the statistics of a measured MRI or CT volume: most
// voxels code as two bytes, where the phantom's background codes as one byte or a zero run.
std::vector<uint16_t> RealLike() {
  std::vector<uint16_t> v(kVoxels);
  std::mt19937 random(77);
  std::normal_distribution<float> noise(0.0f, 60.0f);
  for (int z = 0; z < kZ; ++z)
    for (int y = 0; y < kY; ++y)
      for (int x = 0; x < kX; ++x) {
        float value = 2600.0f + 1400.0f * std::sin(x / 37.0f) * std::cos(y / 53.0f) +
                      700.0f * std::sin(z / 29.0f + x / 71.0f) + noise(random);
        // Air around the body: a thin margin of zeros.
        if (x < 4 || y < 4 || x >= kX - 4 || y >= kY - 4) value = 0;
        v[(size_t(z) * kY + y) * kX + x] = uint16_t(std::clamp(value, 0.0f, 65535.0f));
      }
  return v;
}

template <typename F>
double MedianSeconds(int repeats, F&& f) {
  std::vector<double> t;
  for (int i = 0; i < repeats; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    t.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
  std::sort(t.begin(), t.end());
  return t[t.size() / 2];
}

// Runs f(first slice, end slice) on `threads` threads over bands of slices.
template <typename F>
void OnSliceBands(int threads, F&& f) {
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t)
    pool.emplace_back([&, t] { f(kZ * t / threads, kZ * (t + 1) / threads); });
  for (auto& th : pool) th.join();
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

struct Volume {
  const char* name;
  std::vector<uint16_t> voxels;
};

void Measure(const Volume& vol, const std::string& folder, int repeats, int workers) {
  const std::vector<uint16_t>& volume = vol.voxels;
  std::vector<uint16_t> back(kVoxels);
  std::vector<Row> rows;
  std::vector<std::string> narrowDecode;
  SilentReporter quiet;
  const size_t slice = size_t(kX) * kY;
  const size_t rawBytes = kVoxels * 2;

  // kdz in memory, slices one after another on `threads` threads.
  for (int threads : {1, workers}) {
    KdzCodec codec;
    codec.InitHeader(0, kX, kY, kZ, 1000, 0);
    std::vector<uint8_t> code(3 * kVoxels);
    std::vector<size_t> lengths(kZ);
    const double enc = MedianSeconds(repeats, [&] {
      OnSliceBands(threads, [&](int a, int b) {
        for (int k = a; k < b; ++k)
          lengths[size_t(k)] = KdzCodec::EncodeSlice(volume.data() + k * slice, slice, codec.header(),
                                                     code.data() + 3 * slice * k);
      });
    });
    size_t total = 0;
    for (size_t l : lengths) total += l;
    std::fill(back.begin(), back.end(), 1);
    const double dec = MedianSeconds(repeats, [&] {
      OnSliceBands(threads, [&](int a, int b) {
        for (int k = a; k < b; ++k)
          KdzCodec::DecodeSlice(code.data() + 3 * slice * k, lengths[size_t(k)], back.data() + k * slice,
                                slice, 1000, 0);
      });
    });
    if (back != volume) std::printf("kdz memory round trip DIFFERS\n");
    rows.push_back({Name("kdz memory, %d threads", threads), kVoxels * 2.0 / double(total), kRawMB / enc,
                    kRawMB / dec});
    // The narrower vector codes, for processors without the widest.
    for (int level = 1; threads == 1 && level >= 0; --level) {
      SetKdzVectorLimit(level);
      const double narrow = MedianSeconds(repeats, [&] {
        for (int k = 0; k < kZ; ++k)
          KdzCodec::DecodeSlice(code.data() + 3 * slice * k, lengths[size_t(k)], back.data() + k * slice,
                                slice, 1000, 0);
      });
      SetKdzVectorLimit(2);
      if (back != volume) std::printf("kdz round trip at vector level %d DIFFERS\n", level);
      char text[96];
      std::snprintf(text, sizeof text, level ? "  kdz decode, 1 thread, SSSE3 only: %.0f MB/s\n"
                                             : "  kdz decode, 1 thread, no vector code: %.0f MB/s\n",
                    kRawMB / narrow);
      narrowDecode.push_back(text);
    }
  }

  // kdz through files, as the viewer uses it.
  const std::string path = folder + Name("/kdz_codec_bench_%d.kdz", int(::getpid()));
  {
    KdzCodec codec(workers);
    Row row{Name("kdz file, %d workers", workers)};
    // Each write makes a new file, as the conversions do; the old one is removed untimed.
    std::vector<double> enc;
    for (int i = 0; i < repeats; ++i) {
      std::filesystem::remove(path);
      enc.push_back(MedianSeconds(1, [&] {
        if (!codec.WriteVolume(path, volume.data(), 0, kX, kY, kZ, 1000, 0, quiet))
          std::printf("write failed: %s\n", codec.errorText().c_str());
      }));
    }
    std::sort(enc.begin(), enc.end());
    const auto bytes = std::filesystem::file_size(path);
    std::fill(back.begin(), back.end(), 1);
    const double dec = MedianSeconds(repeats, [&] {
      if (!codec.ReadVolume(path, back.data(), kX, kY, kZ, false, quiet))
        std::printf("read failed: %s\n", codec.errorText().c_str());
    });
    if (back != volume) std::printf("kdz file round trip DIFFERS\n");
    row.ratio = kVoxels * 2.0 / double(bytes);
    row.encodeMBs = kRawMB / enc[enc.size() / 2];
    row.decodeMBs = kRawMB / dec;
    rows.push_back(row);
  }
  std::filesystem::remove(path);

  // zstd and lz4 over the same bands of slices, on 1 thread and on as many as kdz has.
  for (int level : {1, 3})
    for (int threads : {1, workers}) {
      std::vector<std::vector<uint8_t>> out(threads);
      std::vector<size_t> size(threads);
      const double enc = MedianSeconds(repeats, [&] {
        std::atomic<int> next{0};
        OnSliceBands(threads, [&](int a, int b) {
          const int t = next++;
          const size_t bytes = size_t(b - a) * slice * 2;
          out[t].resize(ZSTD_compressBound(bytes));
          size[t] = ZSTD_compress(out[t].data(), out[t].size(), volume.data() + a * slice, bytes, level);
          out[t].resize(size[t]);
          out[t].push_back(uint8_t(a));  // the band's first slice rides at the end
          out[t].push_back(uint8_t(a >> 8));
        });
      });
      size_t total = 0;
      for (size_t z : size) total += z;
      std::fill(back.begin(), back.end(), 1);
      const double dec = MedianSeconds(repeats, [&] {
        std::vector<std::thread> pool;
        for (int t = 0; t < threads; ++t)
          pool.emplace_back([&, t] {
            const auto& o = out[t];
            const int a = o[o.size() - 2] | (o[o.size() - 1] << 8);
            const int b = a + int(ZSTD_getFrameContentSize(o.data(), size[t]) / (slice * 2));
            ZSTD_decompress(back.data() + a * slice, size_t(b - a) * slice * 2, o.data(), size[t]);
          });
        for (auto& th : pool) th.join();
      });
      if (back != volume) std::printf("zstd round trip DIFFERS\n");
      rows.push_back({Name("zstd %d, ", level) + Name("%d threads", threads), double(rawBytes) / double(total),
                      kRawMB / enc, kRawMB / dec});
    }
  {
    const size_t bound = size_t(LZ4_compressBound(int(rawBytes)));
    std::vector<char> out(bound);
    int size = 0;
    const double enc = MedianSeconds(repeats, [&] {
      size = LZ4_compress_default(reinterpret_cast<const char*>(volume.data()), out.data(),
                                  int(rawBytes), int(out.size()));
    });
    std::fill(back.begin(), back.end(), 1);
    const double dec = MedianSeconds(repeats, [&] {
      LZ4_decompress_safe(out.data(), reinterpret_cast<char*>(back.data()), size, int(rawBytes));
    });
    if (back != volume) std::printf("lz4 round trip DIFFERS\n");
    rows.push_back({"lz4, 1 thread", double(rawBytes) / double(size), kRawMB / enc, kRawMB / dec});
  }

  std::printf("\n%s\n%-24s %8s %12s %12s\n", vol.name, "codec", "ratio", "encode MB/s", "decode MB/s");
  for (const Row& r : rows)
    std::printf("%-24s %8.2f %12.0f %12.0f\n", r.name.c_str(), r.ratio, r.encodeMBs, r.decodeMBs);
  // At equal threads: kdz in memory against zstd 3 (rows 0/1 against 5/6).
  for (const std::string& line : narrowDecode) std::printf("%s", line.c_str());
  std::printf("kdz against zstd 3 at equal threads (ratio of ratios, encode, decode speed-up):\n");
  for (int k = 0; k < 2; ++k)
    std::printf("  %-22s %6.2f %8.2fx %8.2fx\n", rows[k].name.c_str(), rows[k].ratio / rows[5 + k].ratio,
                rows[k].encodeMBs / rows[5 + k].encodeMBs, rows[k].decodeMBs / rows[5 + k].decodeMBs);
}

int main(int argc, char** argv) {
  const std::string folder = argc > 1 ? argv[1] : "/tmp";
  const int repeats = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  const int workers = KdzWorkerCount(PhysicalCores());
  std::string load;
  std::getline(std::ifstream("/proc/loadavg"), load);
  std::printf("%d x %d x %d, %.1f MB raw; %d workers; medians of %d; load %s\n", kX, kY, kZ, kRawMB,
              workers, repeats, load.c_str());
  Measure({"vessel phantom (background of ones and zero runs)", Phantom()}, folder, repeats, workers);
  Measure({"real-like (smooth tissue, noise, few zeros)", RealLike()}, folder, repeats, workers);
  return 0;
}
