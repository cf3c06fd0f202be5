// The copy queue's throughput for one 1 GiB raw item (1024 x 1024 x 512 voxels), copied as
// it is and converted to kdz, against a plain file copy of the same bytes and the kdz writer
// alone on the volume already in memory, in the same run.
//
//   copy_queue_bench [folder, default the temporary folder] [workers, default 4]
//
// The volume is written into a fresh folder and deleted at the end; every run reads it from
// the page cache (one warm-up read first). The file systems are synced before each timed step,
// so that no step waits behind the write-back of the one before (the plain copy is not flushed).
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "platform/files_testing.h"
#include "tools/testing/bench_timing.h"
#include "viewer/browser/copy_items.h"
#include "viewer/data/kdz_codec.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
const bool kQuick = volmira::bench::Quick();  // a quick run: 8 MiB
const uint32_t kX = kQuick ? 256 : 1024, kY = kQuick ? 256 : 1024, kZ = kQuick ? 64 : 512;

double Seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

class Quiet : public volmira::CopyProgress {
 public:
  void ShowMessage(const std::string&, const std::string& english) override { std::fprintf(stderr, "%s\n", english.c_str()); }
  void ShowMark(const std::string&) override {}
  void ShowInfo(const std::string&, const std::string&) override {}
};

}  // namespace

int main(int argc, char** argv) {
  // A folder of the run's own inside the one named.
  const platform::ScopedTempFolder folder("copy-queue-bench", argc > 1 ? argv[1] : "");
  if (folder.path().empty()) return 1;
  const fs::path root = folder.path();
  const int workers = argc > 2 ? std::atoi(argv[2]) : 4;
  fs::create_directories(root / "in");
  fs::create_directories(root / "out");
  // Mostly dark voxels with bright speckles, as a photoacoustic volume is.
  std::vector<uint16_t> volume(size_t(kX) * kY * kZ);
  uint32_t s = 12345;
  for (uint16_t& v : volume) {
    s = s * 1664525u + 1013904223u;
    const uint32_t r = s >> 16;
    v = uint16_t(r < 50000 ? r % 64 : r % 4000);
  }
  {
    std::ofstream out(root / "in" / "v.raw", std::ios::binary);
    out.write(reinterpret_cast<const char*>(volume.data()), std::streamsize(volume.size() * 2));
    std::ofstream(root / "in" / "v.mhd", std::ios::binary)
        << "ObjectType = Image\r\nNDims = 3\r\nDimSize = " << kX << ' ' << kY << ' ' << kZ
        << "\r\nElementType = MET_USHORT\r\n";
  }
  const double gib = double(volume.size()) * 2 / (1u << 30);
  std::ifstream(root / "in" / "v.raw", std::ios::binary).ignore(std::numeric_limits<std::streamsize>::max());

  ::sync();
  auto t = Clock::now();
  fs::copy_file(root / "in" / "v.raw", root / "out" / "file_copy.raw");
  const double fileCopy = Seconds(t);

  Quiet quiet;
  volmira::CopySettings plain;
  ::sync();
  t = Clock::now();
  const bool plainOk = volmira::CopyItem((root / "in" / "v.raw").string(), (root / "out" / "plain").string(), plain,
                                         quiet) == volmira::CopyResult::kDone;
  const double queuePlain = Seconds(t);

  volmira::CopySettings kdz;
  kdz.level = 4;
  kdz.lowCutPerMille = 33;
  kdz.workers = workers;
  ::sync();
  t = Clock::now();
  const bool kdzOk = volmira::CopyItem((root / "in" / "v.raw").string(), (root / "out" / "conv").string(), kdz,
                                       quiet) == volmira::CopyResult::kDone;
  const double queueKdz = Seconds(t);

  uint16_t levels[5];
  ComputeLevelPercentiles(volume.data(), kX, kY, kZ, levels);
  KdzCodec codec(workers);
  SilentReporter silent;
  ::sync();
  t = Clock::now();
  const bool writerOk = codec.WriteVolume((root / "out" / "writer.kdz").string(), volume.data(), 0, kX, kY, kZ,
                                          levels[1], uint16_t(levels[1] * 33 / 1000), silent);
  const double writer = Seconds(t);

  std::printf("%.2f GiB raw item (%u x %u x %u), kdz with %d workers\n", gib, kX, kY, kZ, workers);
  std::printf("  plain file copy          %6.2f s  %7.0f MiB/s  (baseline)\n", fileCopy, gib * 1024 / fileCopy);
  std::printf("  queue, copied as raw     %6.2f s  %7.0f MiB/s  x%.2f of the file copy%s\n", queuePlain,
              gib * 1024 / queuePlain, queuePlain / fileCopy, plainOk ? "" : "  FAILED");
  std::printf("  kdz writer alone         %6.2f s  %7.0f MiB/s  (baseline)%s\n", writer, gib * 1024 / writer,
              writerOk ? "" : "  FAILED");
  std::printf("  queue, converted to kdz  %6.2f s  %7.0f MiB/s  x%.2f of the writer alone%s\n", queueKdz,
              gib * 1024 / queueKdz, queueKdz / writer, kdzOk ? "" : "  FAILED");
  fs::remove_all(root);
  return plainOk && kdzOk && writerOk ? 0 : 1;
}
