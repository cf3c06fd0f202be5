// The thinning core on a vessel-like mask of more than a million object voxels in
// 512 x 512 x 256: branching tubes of radius 2.5 to 7 voxels with rough walls (pits and bumps
// that the hole filling meets), the kind of mask a threshold of a vessel scan gives. Times
// the preparation (box, copy, hole filling) and the thinning, medians of 7 with the load,
// beside a plain pass over the same work volume (one 27-neighbour sum a voxel). Prints a hash
// of the skeleton, so that two builds can be seen to give the same one. Where
// /usr/bin/python3 has scikit-image, its skeletonize_3d runs on the same work volume (also
// compared voxel by voxel), its files in a private folder.
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "plugins/vessel/thinning_volume.h"
#include "tools/testing/bench_timing.h"

using namespace volmira;

namespace {

// A quick run: a small volume, one round, no comparison.
const bool kQuick = bench::Quick();
const int kW = kQuick ? 96 : 512, kH = kQuick ? 96 : 512, kD = kQuick ? 64 : 256, kRounds = kQuick ? 1 : 7;

uint32_t Next(uint32_t& state) {
  state = state * 1664525u + 1013904223u;
  return state >> 8;
}
double Uniform(uint32_t& state) { return Next(state) / 16777216.0; }

// Deterministic noise in 0..1 of a voxel.
double Noise(uint64_t i) {
  uint64_t h = i * 0x9E3779B97F4A7C15ull;
  h ^= h >> 31;
  h *= 0xBF58476D1CE4E5B9ull;
  h ^= h >> 29;
  return double(h >> 11) / 9007199254740992.0;
}

// Tube segment from a to b of radius r into bit 0 of mask, its wall roughened by the noise.
void Segment(std::vector<uint8_t>& mask, const double* a, const double* b, double r) {
  int lo[3], hi[3];
  const int size[3] = {kW, kH, kD};
  for (int k = 0; k < 3; ++k) {
    lo[k] = std::max(0, int(std::floor(std::min(a[k], b[k]) - r - 1)));
    hi[k] = std::min(size[k] - 1, int(std::ceil(std::max(a[k], b[k]) + r + 1)));
  }
  const double d[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
  const double len2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
  for (int z = lo[2]; z <= hi[2]; ++z)
    for (int y = lo[1]; y <= hi[1]; ++y)
      for (int x = lo[0]; x <= hi[0]; ++x) {
        const double p[3] = {x - a[0], y - a[1], z - a[2]};
        const double t = std::clamp(len2 > 0 ? (p[0] * d[0] + p[1] * d[1] + p[2] * d[2]) / len2 : 0.0, 0.0, 1.0);
        const double e[3] = {p[0] - t * d[0], p[1] - t * d[1], p[2] - t * d[2]};
        const double dist = std::sqrt(e[0] * e[0] + e[1] * e[1] + e[2] * e[2]);
        const uint64_t i = (uint64_t(z) * kH + y) * kW + x;
        if (dist <= r - 0.7 || (dist <= r + 0.7 && Noise(i) < 0.5)) mask[i] |= 1;
      }
}

// Sixteen vessels, each a walk of 50 steps of 20 voxels narrowing from radius 7 to 2.5, with a
// branch of half its radius every tenth step.
std::vector<uint8_t> VesselMask() {
  std::vector<uint8_t> mask(size_t(kW) * kH * kD, 0);
  uint32_t state = 2024;
  const double size[3] = {double(kW), double(kH), double(kD)};
  for (int vessel = 0; vessel < 16; ++vessel) {
    double p[3] = {Uniform(state) * kW, Uniform(state) * kH, Uniform(state) * kD};
    double dir[3] = {Uniform(state) - 0.5, Uniform(state) - 0.5, (Uniform(state) - 0.5) * 0.5};
    for (int step = 0; step < 50; ++step) {
      for (double& c : dir) c += (Uniform(state) - 0.5) * 0.6;
      const double n = std::sqrt(dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2]) + 1e-9;
      double q[3];
      for (int k = 0; k < 3; ++k) {
        dir[k] /= n;
        q[k] = p[k] + dir[k] * 20;
        if (q[k] < 8 || q[k] > size[k] - 8) dir[k] = -dir[k], q[k] = p[k] + dir[k] * 20;  // turn at the faces
      }
      const double r = 7.0 - 4.5 * step / 49;
      Segment(mask, p, q, r);
      if (step % 10 == 5) {
        const double side[3] = {q[0] + dir[1] * 30, q[1] - dir[0] * 30, q[2] + (Uniform(state) - 0.5) * 20};
        Segment(mask, q, side, r * 0.5);
      }
      std::copy(q, q + 3, p);
    }
  }
  return mask;
}

std::string Load() {
  std::string load;
  std::getline(std::ifstream("/proc/loadavg"), load);
  return load.substr(0, load.find(' '));
}

uint64_t Hash(const std::vector<uint8_t>& v) {
  uint64_t h = 1469598103934665603ull;
  for (uint8_t b : v) h = (h ^ b) * 1099511628211ull;
  return h;
}

}  // namespace

int main() {
  const std::vector<uint8_t> mask = VesselMask();
  uint64_t objects = 0;
  for (uint8_t b : mask) objects += b & 1;

  std::vector<double> prepare, thin;
  std::vector<uint8_t> work, thinned;
  std::array<int, 3> n{};
  for (int round = 0; round < kRounds; ++round) {
    std::vector<uint8_t> flags = mask;
    vessel::ThinningVolume t(flags.data(), kW, kH, kD);
    bool ok = true;
    prepare.push_back(bench::TimeMs([&] { ok = t.PrepareThinning(); }));
    if (!ok) return 1;
    if (round == 0) work = t.work(), n = t.workSize();
    thin.push_back(bench::TimeMs([&] { t.ThinVolume3d(); }));
    if (round == 0) thinned = t.work();
    else if (t.work() != thinned) return 1;
  }
  const double prepareMs = bench::Median(prepare), thinMs = bench::Median(thin);

  const int64_t sx = n[0], sxy = int64_t(n[0]) * n[1];
  uint64_t sum = 0;
  const double plainMs = bench::MedianMs(3, [&] {
    for (int z = 1; z < n[2] - 1; ++z)
      for (int y = 1; y < n[1] - 1; ++y)
        for (int x = 1; x < n[0] - 1; ++x) {
          const int64_t i = x + sx * y + sxy * z;
          for (int dz = -1; dz <= 1; ++dz)
            for (int dy = -1; dy <= 1; ++dy)
              for (int dx = -1; dx <= 1; ++dx) sum += work[i + dx + sx * dy + sxy * dz];
        }
  });
  uint64_t skeleton = 0;
  for (uint8_t b : thinned) skeleton += b;
  std::printf("vessel mask %dx%dx%d: %llu object voxels, work %dx%dx%d, skeleton %llu voxels, hash %016llx (%llu)\n",
              kW, kH, kD, (unsigned long long)objects, n[0], n[1], n[2], (unsigned long long)skeleton,
              (unsigned long long)Hash(thinned), (unsigned long long)(sum & 1));
  std::printf("1 thread, medians of 7: preparation %.0f ms + thinning %.0f ms = %.0f ms | plain pass %.0f ms: "
              "%.1fx | load %s\n",
              prepareMs, thinMs, prepareMs + thinMs, plainMs, (prepareMs + thinMs) / plainMs, Load().c_str());

  if (kQuick || std::system("/usr/bin/python3 -c 'import skimage' 2>/dev/null") != 0) return 0;
  std::string folder = (std::filesystem::temp_directory_path() / "volmira_thin_bench_XXXXXX").string();
  if (!::mkdtemp(folder.data())) return 0;
  const std::string in = folder + "/in.bin", out = folder + "/out.bin";
  if (std::FILE* f = std::fopen(in.c_str(), "wb")) {
    std::fwrite(work.data(), 1, work.size(), f);
    std::fclose(f);
  }
  char script[1024];
  std::snprintf(script, sizeof script,
                "/usr/bin/python3 -c \"import numpy as np, time; from skimage.morphology import "
                "skeletonize_3d as s; w = np.fromfile('%s', np.uint8).reshape(%d, %d, %d); "
                "a = time.time(); k = s(w); print('%%.0f' %% ((time.time() - a) * 1000)); "
                "(k > 0).astype(np.uint8).tofile('%s')\"",
                in.c_str(), n[2], n[1], n[0], out.c_str());
  std::FILE* p = popen(script, "r");
  double skMs = 0;
  const bool timed = p && std::fscanf(p, "%lf", &skMs) == 1;
  if (p) pclose(p);
  std::vector<uint8_t> ref(work.size());
  if (std::FILE* f = std::fopen(out.c_str(), "rb")) {
    if (std::fread(ref.data(), 1, ref.size(), f) != ref.size()) ref.clear();
    std::fclose(f);
  }
  std::filesystem::remove_all(folder);
  if (timed)
    std::printf("skeletonize_3d %.0f ms (thinning alone): ours, preparation and thinning, is %.2fx faster; same "
                "skeleton: %s\n",
                skMs, skMs / (prepareMs + thinMs), ref == thinned ? "yes" : "no");
  return 0;
}
