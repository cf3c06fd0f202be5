// The writers of volume-sized outputs against writing their bytes durably: each of the copy
// queue, quietra, annulo, cubrio, convexa and the viewer's exports run as its dialog runs it,
// and beside it in the same run a plain program that writes the very bytes the writer left
// (every output file written with write() in 16 MiB pieces and fsynced, file by file). The two
// are taken in turn, a run of every writer and its baseline a round; each line gives the medians
// of the rounds (7 unless told), the writer's thread count, the ratio and the load. Every run's
// outputs are compared with the first run's, byte for byte.
//
//   durable_write_bench [rounds] [name filter] [copy item slices of 1024 x 1024, default 192]
//   (VOLMIRA_BENCH_QUICK: one round on a 128 x 128 x 40 data set, an item of 4 slices)
//
// The data lie in a private folder under $TMPDIR (else /tmp), a few folders deep so that a data
// browser's walk above a data set stays inside it; outputs are removed after each run and the
// whole folder at the end. Before each timed run the file systems are synced, so that no run
// pays for the write-back of the one before.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/files_testing.h"
#include "plugins/annulo/ring_trim.h"
#include "plugins/convexa/converter_codec.h"
#include "plugins/cubrio/cut_output.h"
#include "plugins/cubrio/cut_source.h"
#include "plugins/quietra/median_run.h"
#include "controls/text_format.h"
#include "tools/testing/bench_timing.h"
#include "viewer/browser/copy_items.h"
#include "viewer/data/data_set_loader.h"
#include "viewer/data/kdz_codec.h"
#include "viewer/data/load_host.h"
#include "viewer/data/zero_run_coding.h"
#include "viewer/mask/segment_exports.h"

namespace {

namespace fs = std::filesystem;
using volmira::bench::LoadAverage;
using volmira::bench::Median;
using volmira::bench::TimeMs;

// The data set of the plug-ins and the viewer; a quick run's is small.
const uint32_t kW = volmira::bench::Quick() ? 128 : 512, kH = kW, kD = volmira::bench::Quick() ? 40 : 256;

// Mostly dark voxels with bright speckles, as a photoacoustic volume is.
std::vector<uint16_t> Speckles(size_t count, uint32_t seed) {
  std::vector<uint16_t> v(count);
  for (uint16_t& x : v) {
    seed = seed * 1664525u + 1013904223u;
    const uint32_t r = seed >> 16;
    x = uint16_t(r < 50000 ? r % 64 : r % 4000);
  }
  return v;
}

bool WriteWhole(const fs::path& path, const void* data, size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(static_cast<const char*>(data), std::streamsize(size));
  return bool(out);
}

void WriteHeader(const fs::path& base, uint32_t x, uint32_t y, uint32_t z) {
  std::ofstream(base.string() + ".mhd", std::ios::binary)
      << "ObjectType = Image\r\nNDims = 3\r\nDimSize = " << x << " " << y << " " << z
      << "\r\nElementType = MET_USHORT\r\nElementSpacing = 0.125 0.125 0.125\r\nqimVoxelSize = 0.125\r\n";
}

std::string ReadWhole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::string bytes(size_t(fs::file_size(path)), '\0');
  in.read(bytes.data(), std::streamsize(bytes.size()));
  return bytes;
}

std::set<fs::path> FilesUnder(const fs::path& root) {
  std::set<fs::path> files;
  for (const auto& e : fs::recursive_directory_iterator(root))
    if (e.is_regular_file()) files.insert(e.path());
  return files;
}

// What bounds a writer that reads a file: the file read whole, in 16 MiB pieces.
bool ReadPlain(const std::vector<std::string>& files) {
  std::vector<char> piece(size_t(16) << 20);
  bool ok = true;
  for (const std::string& f : files) {
    const int fd = ::open(f.c_str(), O_RDONLY | O_CLOEXEC);
    ok = ok && fd >= 0;
    while (fd >= 0 && ::read(fd, piece.data(), piece.size()) > 0) {
    }
    if (fd >= 0) ::close(fd);
  }
  return ok;
}

// The baseline: the bytes written by a plain loop and fsynced, file by file.
bool WritePlainDurably(const fs::path& folder, const std::vector<std::string>& files) {
  bool ok = true;
  for (size_t k = 0; k < files.size(); ++k) {
    const fs::path path = folder / ("plain-" + std::to_string(k));
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    const std::string& bytes = files[k];
    for (size_t at = 0; at < bytes.size() && ok;) {
      const ssize_t put = ::write(fd, bytes.data() + at, std::min<size_t>(bytes.size() - at, size_t(16) << 20));
      ok = put > 0;
      at += size_t(std::max<ssize_t>(put, 0));
    }
    ok = ::fsync(fd) == 0 && ok;
    ::close(fd);
  }
  return ok;
}

class QuietCopy : public volmira::CopyProgress {
 public:
  void ShowMessage(const std::string&, const std::string& english) override { std::fprintf(stderr, "%s\n", english.c_str()); }
  void ShowMark(const std::string&) override {}
  void ShowInfo(const std::string&, const std::string&) override {}
};

class QuietReporter : public LoadReporter {
 public:
  void ShowMessage(const std::string&, const std::string& english) override { std::fprintf(stderr, "%s\n", english.c_str()); }
};

class QuietHost : public LoadHost {
 public:
  void ShowMessage(const std::string&, const std::string& english) override { std::fprintf(stderr, "%s\n", english.c_str()); }
  std::string DataFolder() const override { return folder; }
  std::string folder;
};

struct Case {
  std::string name;
  int threads;
  fs::path folder;  // where its outputs appear
  std::function<bool()> run;
  std::vector<std::string> inputs;  // the files it reads
  // Filled by the runs.
  std::vector<double> writer, plain, read;
  std::vector<std::string> reference;  // the first run's output files, in path order
  uint64_t bytes = 0, hash = 1469598103934665603ull;  // FNV-1a of the first run's outputs
  size_t fileCount = 0;
  bool ok = true, same = true;
};

}  // namespace

int main(int argc, char** argv) {
  const bool quick = volmira::bench::Quick();  // a quick run: one round of small data
  const int rounds = quick ? 1 : std::max(argc > 1 ? std::atoi(argv[1]) : 7, 5);
  const std::string filter = argc > 2 ? argv[2] : "";
  const uint32_t itemSlices = uint32_t(std::clamp(argc > 3 ? std::atoi(argv[3]) : quick ? 4 : 192, 1, 512));
  const platform::ScopedTempFolder temp("durable-write-bench");
  if (temp.path().empty()) return 1;
  const fs::path root = fs::path(temp.path()) / "store" / "study" / "scan";
  const fs::path data = root / "data", copies = root / "copies", cfg = root / "cfg";
  for (const fs::path& f : {data, copies, cfg}) fs::create_directories(f);

  // The data set of the plug-ins and the viewer (raw, its header, a kdz of it), and the copy
  // queue's item of 1024 x 1024 x itemSlices.
  {
    const std::vector<uint16_t> v = Speckles(size_t(kW) * kH * kD, 12345);
    if (!WriteWhole(data / "scan.raw", v.data(), v.size() * 2)) return 1;
    WriteHeader(data / "scan", kW, kH, kD);
    KdzCodec codec(8);
    SilentReporter silent;
    if (!codec.WriteVolume((data / "packed.kdz").string(), v.data(), 0, kW, kH, kD, 1000, 0, silent)) return 1;
    WriteHeader(data / "packed", kW, kH, kD);
    // The cutter's region: most of the volume.
    std::vector<uint8_t> trim(v.size(), 0);
    for (uint32_t z = 16; z < kD - 16; ++z)
      for (uint32_t y = 32; y < kH - 32; ++y)
        std::fill_n(trim.begin() + (size_t(z) * kH + y) * kW + 32, kW - 64, uint8_t(1));
    SilentReporter quiet;
    if (!WriteLabelFile((data / "scan.trim").string(), trim.data(), trim.size(), quiet, 8)) return 1;
  }
  {
    const std::vector<uint16_t> item = Speckles(size_t(1024) * 1024 * itemSlices, 777);
    fs::create_directories(root / "item");
    if (!WriteWhole(root / "item" / "v.raw", item.data(), item.size() * 2)) return 1;
    WriteHeader(root / "item" / "v", 1024, 1024, itemSlices);
  }
  ::sync();

  const std::string raw = (data / "scan.raw").string();
  QuietCopy copyProgress;
  QuietReporter reporter;
  QuietHost host;
  host.folder = cfg.string();

  // The viewer's loader with the data set open, and the one with its kdz open.
  DataSetLoader viewer(host), viewerKdz(host);
  for (auto [loader, path] : {std::pair{&viewer, raw}, std::pair{&viewerKdz, (data / "packed.kdz").string()}}) {
    loader->workerCount = 8;
    loader->physicalCoreCount = 8;
    loader->data.dataPath = path;
    loader->LoadDataSet(1);
    if (loader->data.voxelCount != uint64_t(kW) * kH * kD) {
      std::fprintf(stderr, "the data set did not open: %s\n", path.c_str());
      return 1;
    }
  }
  std::vector<uint8_t> segments(size_t(kW) * kH * kD);
  for (size_t i = 0; i < segments.size(); ++i) segments[i] = viewer.data.voxels[i] > 3000 ? 1 : 0;

  // annulo's ring around the middle of the slices, a tenth of the plane.
  volmira::annulo::RingRegion region;
  region.width = kW, region.height = kH, region.depth = kD;
  region.projection.assign(size_t(kW) * kH, 0);
  for (uint32_t y = 0; y < kH; ++y)
    for (uint32_t x = 0; x < kW; ++x)
      if ((x - 256.0) * (x - 256.0) + (y - 256.0) * (y - 256.0) < 60.0 * 60.0) {
        region.projection[size_t(y) * kW + x] = 1;
        ++region.count;
      }
  region.cx = region.cy = 256;
  const volmira::annulo::RingTrim ring = volmira::annulo::BuildRingTrim(region, volmira::annulo::kHoleSame, 400, 0.125);

  // cubrio's source with its region.
  volmira::cubrio::CutSource cut;
  {
    std::string baseName;
    if (!cut.SetDataPath(raw, baseName, false) || !cut.ReadVolumeInfo(&reporter) || !cut.LoadCutRegion(false, reporter)) {
      std::fprintf(stderr, "the cutter's source did not open\n");
      return 1;
    }
  }

  std::vector<Case> cases;
  const std::string item = (root / "item" / "v.raw").string(), target = (copies / "v").string();
  const std::string ringData = (data / "ring.raw").string();
  fs::create_hard_link(raw, ringData);
  WriteHeader(data / "ring", kW, kH, kD);
  auto add = [&](std::string name, int threads, fs::path folder, std::function<bool()> run) {
    if (name.find(filter) == std::string::npos) return;
    Case& c = cases.emplace_back();
    c.name = std::move(name), c.threads = threads, c.folder = std::move(folder), c.run = std::move(run);
    if (c.name.find("copy queue") == 0) c.inputs = {item};
    if (c.name.find("quietra") == 0 || c.name.find("cubrio") == 0 || c.name.find("convexa") == 0) c.inputs = {raw};
    if (c.name.find(".csv") != std::string::npos) c.inputs = {ringData};
  };
  add("copy queue, raw copied as it is", 1, copies, [&] {
    volmira::CopySettings s;
    return volmira::CopyItem(item, target, s, copyProgress) == volmira::CopyResult::kDone;
  });
  add("copy queue, raw converted to kdz", 8, copies, [&] {
    volmira::CopySettings s;
    s.level = 4, s.lowCutPerMille = 33, s.workers = 8;
    return volmira::CopyItem(item, target, s, copyProgress) == volmira::CopyResult::kDone;
  });
  for (auto [highSpeed, workers] : {std::pair{false, 1}, std::pair{false, 8}, std::pair{true, 8}})
    add(highSpeed ? "quietra, Hi-Speed median" : "quietra, 3x3x3 median", workers, data, [&, highSpeed, workers] {
      volmira::quietra::MedianRunSettings s;
      s.dataPath = raw, s.width = kW, s.height = kH, s.depth = kD, s.highSpeed = highSpeed, s.workers = workers;
      return volmira::quietra::RunMedianFilter(s, reporter).outcome == volmira::quietra::MedianOutcome::Completed;
    });
  add("annulo, ring trim (.trim)", 8, data, [&] { return volmira::annulo::WriteRingTrim(ringData, ring, reporter, 8); });
  add("annulo, ring files (.trim2)", 1, data, [&] { return volmira::annulo::WriteRingTrimFiles(ringData, ring); });
  add("annulo, ring values (.trim2.csv)", 8, data, [&] {
    return volmira::annulo::WriteRingTrimCsv(ringData, ring, reporter, 8);
  });
  add("cubrio, raw cut", 8, data, [&] { return volmira::cubrio::RunVolumeCut(cut, false, "scan", "_cut", reporter, 8); });
  uint16_t levels[5];  // convexa's estimate, made before its user starts the compression
  ComputeLevelPercentiles(viewer.data.voxels.get(), kW, kH, kD, levels);
  for (int workers : {1, 8})
    add("convexa, raw compressed to kdz", workers, data, [&, workers] {
      ConverterCodec codec(workers);
      codec.InitHeader(kW, kH, kD, std::max<uint16_t>(levels[1], 1), 0);
      return codec.Compress(raw, (data / "scan_1.kdz").string(), false, true, reporter);
    });
  add("viewer, processed volume export", 8, data, [&] {
    viewer.ExportProcessedVolume();
    return fs::exists(data / "scan_1.raw");
  });
  add("viewer, raw compressed to kdz", 8, data, [&] { return viewer.CompressRawToKdz(); });
  add("viewer, kdz expanded to raw", 1, data, [&] { return viewerKdz.ExpandKdzToRaw(); });
  add("viewer, segment volume export", 1, data, [&] {
    volmira::ExportHost exportHost;
    return volmira::WriteSegmentVolumeFile(raw, segments.data(), kW, kH, kD, exportHost) == volmira::ExportOutcome::kWritten;
  });
  add("viewer, slice JPEG series", 8, data, [&] { return viewer.ExportSliceJpegs(); });

  std::printf("durable writes: each writer against its output written and fsynced by a plain loop, in turn, "
              "medians of %d; %u x %u x %u data set (%.0f MiB), copy item 1024 x 1024 x %u (%.0f MiB); %s (load %s)\n",
              rounds, kW, kH, kD, kW * kH * kD * 2.0 / (1 << 20), itemSlices, itemSlices * 2.0, temp.path().c_str(),
              LoadAverage().c_str());
  std::fflush(stdout);
  for (int round = 0; round < rounds; ++round) {
    for (Case& c : cases) {
      auto runWriter = [&] {
        const std::set<fs::path> before = FilesUnder(root);
        ::sync();
        bool ok = false;
        c.writer.push_back(TimeMs([&] { ok = c.run(); }));
        c.ok = c.ok && ok;
        std::vector<std::string> outputs;
        uint64_t bytes = 0;
        for (const fs::path& f : FilesUnder(root))
          if (!before.count(f)) {
            outputs.push_back(ReadWhole(f));
            bytes += outputs.back().size();
            fs::remove(f);
          }
        // A folder the writer made (the slice series) goes too.
        for (const auto& e : fs::directory_iterator(c.folder))
          if (e.is_directory() && fs::is_empty(e.path())) fs::remove(e.path());
        if (c.reference.empty()) {
          c.reference = std::move(outputs);
          c.bytes = bytes;
          c.fileCount = c.reference.size();
          for (const std::string& f : c.reference)
            for (unsigned char b : f) c.hash = (c.hash ^ b) * 1099511628211ull;
        } else {
          c.same = c.same && outputs == c.reference;
        }
      };
      auto runPlain = [&] {
        ::sync();
        bool ok = false;
        c.plain.push_back(TimeMs([&] { ok = WritePlainDurably(c.folder, c.reference); }));
        c.ok = c.ok && ok;
        for (size_t k = 0; k < c.reference.size(); ++k) fs::remove(c.folder / ("plain-" + std::to_string(k)));
      };
      auto runRead = [&] {
        if (!c.inputs.empty()) c.read.push_back(TimeMs([&] { c.ok = ReadPlain(c.inputs) && c.ok; }));
      };
      if (round % 2 == 0) runWriter(), runPlain(), runRead();
      else runRead(), runPlain(), runWriter();
    }
  }
  bool allOk = true;
  for (const Case& c : cases) {
    const double w = Median(c.writer), p = Median(c.plain);
    const std::string read = c.read.empty() ? "" : volmira::FormatText("; its input read %.1f ms", Median(c.read));
    std::printf("  %-34s %d thread%s  %7.1f ms  plain write+fsync %7.1f ms (%4.0f MiB, %3zu file%s)  x%.2f%s%s%s | load %s\n",
                c.name.c_str(), c.threads, c.threads == 1 ? " " : "s", w, p, c.bytes / 1048576.0, c.fileCount,
                c.fileCount == 1 ? " " : "s", w / p, w / p <= 1.2 ? "" : " (goal <= 1.2)", read.c_str(),
                !c.ok ? "  FAILED" : !c.same ? "  OUTPUTS DIFFER" : "", LoadAverage().c_str());
    allOk = allOk && c.ok && c.same;
    if (std::getenv("DURABLE_BENCH_RUNS")) {
      std::printf("    outputs' FNV-1a %016llx\n    writer:", (unsigned long long)c.hash);
      for (double t : c.writer) std::printf(" %.0f", t);
      std::printf("\n    plain: ");
      for (double t : c.plain) std::printf(" %.0f", t);
      std::printf("\n");
    }
  }
  std::printf("every run's outputs identical to the first's: %s\n", allOk ? "yes" : "NO");
  return allOk ? 0 : 1;
}
