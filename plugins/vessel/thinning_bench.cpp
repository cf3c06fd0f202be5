// The thinning core on the sample phantom at 512 × 512 × 256, against a plain pass over the
// same work volume (one 27-neighbour sum a voxel) and, where /usr/bin/python3 has
// scikit-image, against its skeletonize_3d on the same work volume (also compared voxel by
// voxel).
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "plugins/vessel/thinning_volume.h"
#include "tools/sample_data.h"
#include "tools/testing/bench_timing.h"
#include "viewer/data/sampled_level.h"

using namespace volmira;

int main() {
  sample_data::Options o;
  o.width = 512, o.height = 512, o.depth = 256;
  const std::vector<uint16_t> phantom = sample_data::MakePhantom(o, 797);
  SampledLevel level(true);
  const uint64_t slice = uint64_t(o.width) * o.height;
  for (uint32_t z = 0; z < o.depth; ++z) level.AddSlice(&phantom[slice * z], slice);
  const double cut = level.Level(0) * 0.5;
  std::vector<uint8_t> flags(phantom.size());
  uint64_t objects = 0;
  for (size_t i = 0; i < phantom.size(); ++i) objects += flags[i] = phantom[i] >= cut ? 1 : 0;

  vessel::ThinningVolume t(flags.data(), int(o.width), int(o.height), int(o.depth));
  if (!t.PrepareThinning()) return 1;
  const std::vector<uint8_t> work = t.work();
  const auto n = t.workSize();
  const double thinMs = bench::TimeMs([&] { t.ThinVolume3d(); });
  const std::vector<uint8_t> thinned = t.work();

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
  std::printf("phantom 512x512x256: %llu object voxels, work %dx%dx%d, skeleton %llu (%llu)\n",
              (unsigned long long)objects, n[0], n[1], n[2], (unsigned long long)skeleton,
              (unsigned long long)(sum & 1));
  std::printf("thinning %.0f ms, plain pass %.0f ms: %.1fx\n", thinMs, plainMs, thinMs / plainMs);

  if (std::system("/usr/bin/python3 -c 'import skimage' 2>/dev/null") != 0) return 0;
  const std::string in = "/tmp/volmira-thin-bench-in.bin", out = "/tmp/volmira-thin-bench-out.bin";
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
  if (!p || std::fscanf(p, "%lf", &skMs) != 1) return 0;
  pclose(p);
  std::vector<uint8_t> ref(work.size());
  if (std::FILE* f = std::fopen(out.c_str(), "rb")) {
    if (std::fread(ref.data(), 1, ref.size(), f) != ref.size()) ref.clear();
    std::fclose(f);
  }
  std::remove(in.c_str());
  std::remove(out.c_str());
  std::printf("skeletonize_3d %.0f ms: ours is %.2fx faster; same skeleton: %s\n", skMs,
              skMs / thinMs, ref == thinned ? "yes" : "no");
  return 0;
}
