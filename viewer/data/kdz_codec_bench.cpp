// Throughput and ratio of the kdz codec against zstd (levels 1 and 3) and lz4 on 16-bit
// volumes: two synthetic ones of 512 x 512 x 256, a photoacoustic phantom (a noisy background
// with many zeros and a tree of bright vessels) and a real-like one (smooth tissue, noise, few
// zeros), and a measured MRI volume where one is installed (Debian's mricron-data: the
// ch2better template, 301 x 370 x 316, its values as stored). kdz, zstd and lz4 are timed in
// memory on one thread and on min(physical cores, 16) threads over the same bands of slices;
// kdz also as the viewer uses it, a whole WriteVolume to a file and a ReadVolume from the page
// cache; and kdz's decode on one thread with each narrower vector code, as on processors
// without the widest. Figures are medians; the file lies in a private folder of its own.
//
// Usage: kdz_codec_bench [folder to make its own folder in, default the temporary folder]
//        [repeats, default 5]
// The measured volume: apt-get install mricron-data (without it that volume is left out).

#include <lz4.h>
#include <unistd.h>
#include <zlib.h>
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
#include "platform/files_testing.h"
#include "tools/testing/bench_timing.h"

namespace {

// The synthetic volumes' size.
// A quick run: 128 x 128 x 64, one repeat, no measured volume.
const bool kQuick = volmira::bench::Quick();
const int kX = kQuick ? 128 : 512, kY = kQuick ? 128 : 512, kZ = kQuick ? 64 : 256;
const size_t kVoxels = size_t(kX) * kY * kZ;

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
void OnSliceBands(int depth, int threads, F&& f) {
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t)
    pool.emplace_back([&, t] { f(depth * t / threads, depth * (t + 1) / threads); });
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
  int x = 0, y = 0, z = 0;
  std::vector<uint16_t> voxels;
};

// The measured MRI volume of mricron-data, one byte a voxel widened to 16 bits; empty when the
// package is not installed or the file cannot be read.
Volume MeasuredVolume() {
  Volume v{"measured MRI (mricron-data ch2better, 8-bit values in 16 bits)", 0, 0, 0, {}};
  const char* path = "/usr/share/mricron/templates/ch2better.nii.gz";
  gzFile in = gzopen(path, "rb");
  if (!in) return v;
  unsigned char header[352];
  int16_t dim[8], datatype = 0;
  float offset = 0;
  if (gzread(in, header, sizeof header) == int(sizeof header)) {
    std::memcpy(dim, header + 40, sizeof dim);
    std::memcpy(&datatype, header + 70, 2);
    std::memcpy(&offset, header + 108, 4);
  }
  // NIfTI-1, unsigned bytes, three dimensions, the voxels right after the header.
  if (datatype == 2 && dim[0] == 3 && offset == 352.0f && dim[1] > 0 && dim[2] > 0 && dim[3] > 0) {
    const size_t n = size_t(dim[1]) * dim[2] * dim[3];
    std::vector<uint8_t> bytes(n);
    if (gzread(in, bytes.data(), unsigned(n)) == int(n)) {
      v.x = dim[1], v.y = dim[2], v.z = dim[3];
      v.voxels.assign(bytes.begin(), bytes.end());
    }
  }
  gzclose(in);
  return v;
}

struct Summary {
  std::string volume;
  double kdz1 = 0, kdzN = 0, lz41 = 0, lz4N = 0;  // decode MB/s
};

Summary Measure(const Volume& vol, const std::string& folder, int repeats, int workers) {
  const std::vector<uint16_t>& volume = vol.voxels;
  const int X = vol.x, Y = vol.y, Z = vol.z;
  const size_t voxels = volume.size();
  const double rawMB = double(voxels) * 2 / 1e6;
  std::vector<uint16_t> back(voxels);
  std::vector<Row> rows;
  std::vector<std::string> narrowDecode;
  SilentReporter quiet;
  const size_t slice = size_t(X) * Y;
  Summary summary{vol.name};

  // kdz in memory, slices one after another on `threads` threads.
  for (int threads : {1, workers}) {
    KdzCodec codec;
    codec.InitHeader(0, uint16_t(X), uint16_t(Y), uint16_t(Z), 1000, 0);
    std::vector<uint8_t> code(3 * voxels);
    std::vector<size_t> lengths(static_cast<size_t>(Z));
    const double enc = MedianSeconds(repeats, [&] {
      OnSliceBands(Z, threads, [&](int a, int b) {
        for (int k = a; k < b; ++k)
          lengths[size_t(k)] = KdzCodec::EncodeSlice(volume.data() + k * slice, slice, codec.header(),
                                                     code.data() + 3 * slice * k);
      });
    });
    size_t total = 0;
    for (size_t l : lengths) total += l;
    std::fill(back.begin(), back.end(), 1);
    const double dec = MedianSeconds(repeats, [&] {
      OnSliceBands(Z, threads, [&](int a, int b) {
        for (int k = a; k < b; ++k)
          KdzCodec::DecodeSlice(code.data() + 3 * slice * k, lengths[size_t(k)], back.data() + k * slice,
                                slice, 1000, 0);
      });
    });
    if (back != volume) std::printf("kdz memory round trip DIFFERS\n");
    rows.push_back({Name("kdz memory, %d threads", threads), voxels * 2.0 / double(total), rawMB / enc,
                    rawMB / dec});
    (threads == 1 ? summary.kdz1 : summary.kdzN) = rawMB / dec;
    // The narrower vector codes, for processors without the widest.
    for (int level = 1; threads == 1 && level >= 0; --level) {
      SetKdzVectorLimit(level);
      const double narrow = MedianSeconds(repeats, [&] {
        for (int k = 0; k < Z; ++k)
          KdzCodec::DecodeSlice(code.data() + 3 * slice * k, lengths[size_t(k)], back.data() + k * slice,
                                slice, 1000, 0);
      });
      SetKdzVectorLimit(2);
      if (back != volume) std::printf("kdz round trip at vector level %d DIFFERS\n", level);
      char text[96];
      std::snprintf(text, sizeof text, level ? "  kdz decode, 1 thread, SSSE3 only: %.0f MB/s\n"
                                             : "  kdz decode, 1 thread, no vector code: %.0f MB/s\n",
                    rawMB / narrow);
      narrowDecode.push_back(text);
    }
  }

  // kdz through files, as the viewer uses it.
  const std::string path = folder + "/kdz_codec_bench.kdz";
  {
    KdzCodec codec(workers);
    Row row{Name("kdz file, %d workers", workers)};
    // Each write makes a new file, as the conversions do; the old one is removed untimed.
    std::vector<double> enc;
    for (int i = 0; i < repeats; ++i) {
      std::filesystem::remove(path);
      enc.push_back(MedianSeconds(1, [&] {
        if (!codec.WriteVolume(path, volume.data(), 0, uint16_t(X), uint16_t(Y), uint16_t(Z), 1000, 0, quiet))
          std::printf("write failed: %s\n", codec.errorText().c_str());
      }));
    }
    std::sort(enc.begin(), enc.end());
    const auto bytes = std::filesystem::file_size(path);
    std::fill(back.begin(), back.end(), 1);
    const double dec = MedianSeconds(repeats, [&] {
      if (!codec.ReadVolume(path, back.data(), uint32_t(X), uint32_t(Y), uint32_t(Z), false, quiet))
        std::printf("read failed: %s\n", codec.errorText().c_str());
    });
    if (back != volume) std::printf("kdz file round trip DIFFERS\n");
    row.ratio = voxels * 2.0 / double(bytes);
    row.encodeMBs = rawMB / enc[enc.size() / 2];
    row.decodeMBs = rawMB / dec;
    rows.push_back(row);
  }
  std::filesystem::remove(path);

  // zstd and lz4 over the same bands of slices, on 1 thread and on as many as kdz has. A band's
  // code carries its first slice at its end.
  struct Coder {
    const char* name;
    int level;
    size_t (*bound)(size_t);
    size_t (*encode)(uint8_t* out, size_t capacity, const uint16_t* in, size_t bytes, int level);
    void (*decode)(const uint8_t* code, size_t length, uint16_t* out, size_t bytes);
  };
  const Coder coders[] = {
      {"zstd 1, ", 1, [](size_t b) { return ZSTD_compressBound(b); },
       [](uint8_t* o, size_t c, const uint16_t* i, size_t b, int l) { return ZSTD_compress(o, c, i, b, l); },
       [](const uint8_t* c, size_t n, uint16_t* o, size_t b) { ZSTD_decompress(o, b, c, n); }},
      {"zstd 3, ", 3, [](size_t b) { return ZSTD_compressBound(b); },
       [](uint8_t* o, size_t c, const uint16_t* i, size_t b, int l) { return ZSTD_compress(o, c, i, b, l); },
       [](const uint8_t* c, size_t n, uint16_t* o, size_t b) { ZSTD_decompress(o, b, c, n); }},
      {"lz4, ", 0, [](size_t b) { return size_t(LZ4_compressBound(int(b))); },
       [](uint8_t* o, size_t c, const uint16_t* i, size_t b, int) {
         return size_t(LZ4_compress_default(reinterpret_cast<const char*>(i), reinterpret_cast<char*>(o), int(b), int(c)));
       },
       [](const uint8_t* c, size_t n, uint16_t* o, size_t b) {
         LZ4_decompress_safe(reinterpret_cast<const char*>(c), reinterpret_cast<char*>(o), int(n), int(b));
       }},
  };
  for (const Coder& coder : coders)
    for (int threads : {1, workers}) {
      const size_t bands = static_cast<size_t>(threads);
      std::vector<std::vector<uint8_t>> out(bands);
      std::vector<size_t> size(bands);
      std::vector<int> first(bands), end(bands);
      const double enc = MedianSeconds(repeats, [&] {
        std::atomic<int> next{0};
        OnSliceBands(Z, threads, [&](int a, int b) {
          const size_t t = size_t(next++);
          const size_t bytes = size_t(b - a) * slice * 2;
          out[t].resize(coder.bound(bytes));
          size[t] = coder.encode(out[t].data(), out[t].size(), volume.data() + a * slice, bytes, coder.level);
          first[t] = a, end[t] = b;
        });
      });
      size_t total = 0;
      for (size_t z : size) total += z;
      std::fill(back.begin(), back.end(), 1);
      const double dec = MedianSeconds(repeats, [&] {
        std::vector<std::thread> pool;
        for (size_t t = 0; t < size_t(threads); ++t)
          pool.emplace_back([&, t] {
            coder.decode(out[t].data(), size[t], back.data() + first[t] * slice, size_t(end[t] - first[t]) * slice * 2);
          });
        for (auto& th : pool) th.join();
      });
      if (back != volume) std::printf("%s round trip DIFFERS\n", coder.name);
      rows.push_back({coder.name + Name("%d threads", threads), voxels * 2.0 / double(total), rawMB / enc, rawMB / dec});
      if (coder.level == 0) (threads == 1 ? summary.lz41 : summary.lz4N) = rawMB / dec;
    }

  std::printf("\n%s, %d x %d x %d\n%-24s %8s %12s %12s\n", vol.name, X, Y, Z, "codec", "ratio", "encode MB/s",
              "decode MB/s");
  for (const Row& r : rows)
    std::printf("%-24s %8.2f %12.0f %12.0f\n", r.name.c_str(), r.ratio, r.encodeMBs, r.decodeMBs);
  for (const std::string& line : narrowDecode) std::printf("%s", line.c_str());
  // At equal threads: kdz in memory (rows 0/1) against zstd 3 (rows 5/6) and lz4 (rows 7/8).
  for (int other : {5, 7}) {
    std::printf("kdz against %s at equal threads (ratio of ratios, encode, decode speed-up):\n",
                other == 5 ? "zstd 3" : "lz4");
    for (int k = 0; k < 2; ++k)
      std::printf("  %-22s %6.2f %8.2fx %8.2fx\n", rows[size_t(k)].name.c_str(),
                  rows[size_t(k)].ratio / rows[size_t(other + k)].ratio,
                  rows[size_t(k)].encodeMBs / rows[size_t(other + k)].encodeMBs,
                  rows[size_t(k)].decodeMBs / rows[size_t(other + k)].decodeMBs);
  }
  return summary;
}

int main(int argc, char** argv) {
  const platform::ScopedTempFolder folder("kdz-codec-bench", argc > 1 ? argv[1] : "");
  if (folder.path().empty()) {
    std::fprintf(stderr, "cannot make a folder of its own\n");
    return 1;
  }
  const int repeats = argc > 2 ? std::max(1, std::atoi(argv[2])) : kQuick ? 1 : 5;
  const int workers = KdzWorkerCount(PhysicalCores());
  std::printf("%d workers; medians of %d; load %s\n", workers, repeats, volmira::bench::LoadAverage().c_str());
  std::vector<Summary> summaries;
  summaries.push_back(Measure({"vessel phantom (background of ones and zero runs)", kX, kY, kZ, Phantom()},
                              folder.path(), repeats, workers));
  summaries.push_back(Measure({"real-like (smooth tissue, noise, few zeros)", kX, kY, kZ, RealLike()},
                              folder.path(), repeats, workers));
  const Volume measured = kQuick ? Volume{} : MeasuredVolume();
  if (measured.voxels.empty())
    std::printf("\nno measured volume (apt-get install mricron-data brings one)\n");
  else
    summaries.push_back(Measure(measured, folder.path(), repeats, workers));
  std::printf("\n");
  for (const Summary& s : summaries)
    std::printf("kdz decode against lz4, 1 thread %.2fx, %d threads %.2fx: %s | load %s\n", s.kdz1 / s.lz41, workers,
                s.kdzN / s.lz4N, s.volume.c_str(), volmira::bench::LoadAverage().c_str());
  return 0;
}
