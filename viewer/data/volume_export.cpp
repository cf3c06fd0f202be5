// Exports and conversions of the open data set: the processed volume as raw with its
// header, raw to kdz, kdz to raw, and JPEG slice series. Nothing here overwrites a file
// that exists; every output is written to a temporary and renamed into place when complete.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <vector>

#include "controls/jpeg_file.h"
#include "controls/paths.h"
#include "controls/replace_file.h"
#include "controls/text_format.h"
#include "controls/worker_slots.h"
#include "viewer/data/data_set_loader.h"
#include "viewer/data/format_io.h"
#include "viewer/data/kdz_codec.h"
#include "viewer/data/metaimage.h"
#include "viewer/data/side_files.h"

using namespace side_files;

std::string DataSetLoader::MakeExportName() const {
  const std::string base = volmira::GetPathWithoutExt(data.dataPath);
  const std::string w = base.size() >= 3 ? base.substr(base.size() - 3) : base;
  const bool wavelength = base.size() >= 4 && base[base.size() - 4] == '_' && ParseLong(w) >= 500;
  std::string name;
  for (int n = 99; n >= 1; --n) {
    const std::string candidate = wavelength
        ? volmira::FormatText("%s_%d_%s", base.substr(0, base.size() - 4).c_str(), n, w.c_str())
        : volmira::FormatText("%s_%d", base.c_str(), n);
    // A number whose header or volume exists is in use: the name is one above it.
    if (SideFileExists(candidate + ".mhd") || SideFileExists(candidate + ".raw")) break;
    name = candidate;
  }
  return name;
}

void DataSetLoader::ExportProcessedVolume() {
  if (data.voxelCount == 0) return;
  const std::string name = MakeExportName();
  if (name.empty()) {
    host_.ShowMessage("出力番号（1～99）に空きがありません。",
                      "No free export number (1 to 99) is left beside " + data.dataPath + ".");
    return;
  }
  volmira::ReplaceFile out(name + ".raw");
  out.Open();
  if (!out.ok()) {
    host_.ShowMessage("出力ファイルを作成できません:\n" + name + ".raw",
                      "Cannot create the export file:\n" + name + ".raw");
    return;
  }
  host_.options().ShowExportProgress("100");
  const uint64_t slice = data.sliceSize;
  const int mode = render.depthGainMode;
  const bool diffGain = render.useDiffGain == 1 && data.hasPartner == 1;
  const float* depthGain = data.depthGain.get();
  const uint16_t level = trim.level;
  auto makeSlice = [&](uint32_t z, uint16_t* buffer) {
    const uint64_t base = z * slice;
    for (uint64_t i = 0; i < slice; ++i) {
      const uint64_t v = base + i;
      float g = 1;
      if (mode == 1) {
        g = depthGain[std::min(z, data.depth - 1)];
      } else if (mode == 2) {
        const uint32_t s = data.surfaceMap[i];
        g = z < s ? depthGain[0] : depthGain[std::min(z - s, data.depth - 1)];
      }
      const float d = diffGain ? data.diffGainTable[data.diffPercent[v] + 128] : 1.0f;
      float value = std::clamp(data.voxels[v] * d * g, 0.0f, 65535.0f);
      if (level != 0 && data.trimMask[v] < level) value = 0;
      buffer[i] = static_cast<uint16_t>(value);
    }
  };
  // A block of slices at a time, a slice a worker, written in order while the file goes to
  // the disk.
  const uint32_t block = static_cast<uint32_t>(std::clamp(workerCount, 1, 16));
  std::vector<uint16_t> buffer(slice * block);
  bool stopped = false, failed = false;
  for (uint32_t z = 0; z < data.depth; z += block) {
    if (host_.StopRequested()) {
      stopped = true;
      break;
    }
    host_.options().ShowExportProgress(std::to_string((data.depth - z) * 100 / data.depth));
    const uint32_t n = std::min(block, data.depth - z);
    if (n == 1 || !volmira::RunWorkerSlots(int(n), [&](int k) { makeSlice(z + uint32_t(k), buffer.data() + k * slice); }))
      for (uint32_t k = 0; k < n; ++k) makeSlice(z + k, buffer.data() + k * slice);
    if (!out.Write(buffer.data(), n * slice * 2)) {
      failed = true;
      break;
    }
    host_.PumpIfDue();
  }
  if (stopped) {
    host_.ClearStop();  // the temporary goes with `out`
  } else if (failed || !out.Commit()) {
    host_.ShowMessage("出力ファイルを書き込めません:\n" + name + ".raw",
                      "Cannot write the export file:\n" + name + ".raw");
  } else {
    // The exported values run to 65535, so the header always says unsigned voxels. The
    // data's own header is kept otherwise.
    std::vector<std::string> lines = ReadSideFileLines(volmira::GetPathWithoutExt(data.dataPath) + ".mhd", "UTF-8N");
    if (!lines.empty()) {
      bool typed = false;
      for (size_t i = 0; i < lines.size(); ++i) {
        const std::vector<std::string> words = SplitMhdWords(lines[i]);
        if (!words.empty() && words[0] == "ElementType") {
          lines[i] = "ElementType = MET_USHORT";
          typed = true;
        }
      }
      if (!typed) {
        auto at = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
          const std::vector<std::string> words = SplitMhdWords(line);
          return !words.empty() && words[0] == "DimSize";
        });
        lines.insert(at == lines.end() ? lines.end() : at + 1, "ElementType = MET_USHORT");
      }
    } else {
      const double s = data.voxelSize;
      lines = {"ObjectType = Image",
               "NDims = 3",
               volmira::FormatText("DimSize = %d %d %d", data.width, data.height, data.depth),
               "ElementType = MET_USHORT",
               volmira::FormatText("ElementSpacing = %.3f %.3f %.3f", s, s, s),
               "ElementByteOrderMSB = False",
               volmira::FormatText("qimVoxelSize = %.3f", s),
               volmira::FormatText("qimDimSize = %d %d %d", data.width, data.height, data.depth),
               volmira::FormatText("qimDepthRange = %.1f %.1f", data.depthTop, data.depthBottom)};
      int index = static_cast<int>(lines.size());
      lines.resize(lines.size() + 12);
      const std::pair<const char*, const std::string*> keys[] = {
          {"qimSonicSpeed", &data.sonicSpeed},      {"qimWaveLength", &data.waveLength},
          {"qimWaveEnergy", &data.waveEnergy},      {"qimWaterTemp", &data.waterTemp},
          {"qimQualityLv", &data.qualityLevel},     {"qimStudyTime", &data.studyTime},
          {"qimScanTime", &data.scanTime},          {"qimReconTime", &data.reconTime},
          {"qimWatchTime", &data.watchTime},        {"qimDescription0", &data.description[0]},
          {"qimDescription1", &data.description[1]}, {"qimDescription2", &data.description[2]}};
      for (const auto& [key, value] : keys) AppendMhdLine(lines, index, key, *value);
      lines.resize(index);
    }
    if (!WriteSideFileLines(name + ".mhd", lines, "UTF-8N"))
      host_.ShowMessage("ヘッダーを書き込めません:\n" + name + ".mhd",
                        "Cannot write the export header:\n" + name + ".mhd");
    host_.browser().RefreshList("");
  }
  host_.options().ShowExportProgress("V");
}

// The numbered names stop at 99: when that one is taken too, nothing is overwritten.
bool DataSetLoader::OutputIsFree(const std::string& output) {
  if (!SideFileExists(output)) return true;
  host_.ShowMessage("出力先のファイルが既にあります（番号に空きがありません）:\n" + output,
                    "The output file exists already (no free number is left):\n" + output);
  return false;
}

// The data set's header and settings beside a new output (an existing one is kept); a copy
// that fails is said, and the output is not reported done.
bool DataSetLoader::CopyCompanions(const std::string& output) {
  for (const char* ext : {".mhd", ".ini"}) {
    if (CopySideFile(data.dataPath, output, ext, false)) continue;
    const std::string to = volmira::GetPathWithoutExt(output) + ext;
    host_.ShowMessage("書き込めません:\n" + to, "Cannot write:\n" + to);
    host_.SetInfoText("-Reading", "");
    return false;
  }
  return true;
}

bool DataSetLoader::CompressRawToKdz() {
  const std::string output = NextNumberedOutputName(data.dataPath);
  if (output.empty() || data.voxelCount == 0) return false;
  if (!OutputIsFree(output)) return false;
  if (data.width > 65535 || data.height > 65535 || data.depth > 65535) {
    host_.ShowMessage("kdz に書けるのは各辺 65535 までです。", "kdz holds at most 65535 voxels a side.");
    return false;
  }
  int lowCutStep = 0;
  if (!host_.browser().ConfirmConversion("このRAWデータを圧縮して以下のKDZファイルとして出力します.",
                                         "This file will be compressed and output as the following KDZ file.",
                                         volmira::GetPathFileName(output, true), &lowCutStep))
    return false;
  host_.SetInfoText("Reading", "KDZ出力中");
  uint16_t levels[5];
  ComputeLevelPercentiles(data.voxels.get(), data.width, data.height, data.depth, levels,
                          KdzWorkerCount(physicalCoreCount));
  const int level = levels[1];
  const int lowCut = level * lowCutStep / 1000;
  KdzCodec codec(KdzWorkerCount(physicalCoreCount));
  // A level of 0 (an empty volume) would make a scale of 0; 1 keeps every value.
  if (!codec.WriteVolume(output, data.voxels.get(), data.signedVoxels,
                         static_cast<uint16_t>(data.width), static_cast<uint16_t>(data.height),
                         static_cast<uint16_t>(data.depth), static_cast<uint16_t>(std::max(level, 1)),
                         static_cast<uint16_t>(static_cast<int16_t>(lowCut)), host_)) {
    const std::string text = KdzWriteFailureMessage(codec, output);  // with the cause and path
    host_.ShowMessage(text, text);
    host_.SetInfoText("-Reading", "");
    return false;
  }
  if (!CopyCompanions(output)) return false;
  host_.browser().RefreshList("");
  host_.SetInfoText("Reading", volmira::FormatText("1000 ⇒ %d,  cut at %d", level, lowCut));
  host_.SleepMs(1000);
  host_.SetInfoText("-Reading", "");
  return true;
}

bool DataSetLoader::ExpandKdzToRaw() {
  const std::string output = NextNumberedOutputName(data.dataPath);
  if (output.empty() || data.voxelCount == 0) return false;
  if (!OutputIsFree(output)) return false;
  if (!host_.browser().ConfirmConversion("このKDZデータを伸長して以下のRAWファイルとして出力します.",
                                         "This file will be uncompressed and output as the following RAW file.",
                                         volmira::GetPathFileName(output, true), nullptr))
    return false;
  host_.SetInfoText("Reading", "KDZ出力中");
  volmira::ReplaceFile out(output);
  out.Open();
  bool ok = out.ok();
  const uint64_t slice = data.sliceSize;
  for (uint32_t z = 0; ok && z < data.depth; ++z) {
    ok = out.Write(data.voxels.get() + z * slice, slice * 2);
    host_.PumpIfDue();
  }
  if (!ok || !out.Commit()) {
    host_.ShowMessage("RAWファイルを書き込めません:\n" + output, "Cannot write the RAW file:\n" + output);
    host_.SetInfoText("-Reading", "");
    return false;
  }
  if (!CopyCompanions(output)) return false;
  host_.browser().RefreshList("");
  host_.SleepMs(1000);
  host_.SetInfoText("-Reading", "");
  return true;
}

bool DataSetLoader::ExportSliceJpegs() {
  if (data.voxelCount == 0) return false;
  const std::string folder = volmira::GetPathWithoutExt(data.dataPath) + "_slices";
  if (!host_.browser().ConfirmConversion("今のデータの各スライスを下記のフォルダにJPEG画像として出力します。",
                                         "This data will be output as a series of JPEG images ...",
                                         volmira::GetPathFileName(folder, true), nullptr))
    return false;
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  // The 0.01 % level scales the greys; an empty volume has none, then the maximum (or 1).
  int level = data.valueLevels[2];
  if (level == 0) level = std::max<int>(data.valueLevels[4], 1);
  const uint64_t slice = data.sliceSize;
  // The slices are coded and written on the workers, each slice by one: the coding is most of
  // the work, and each file waits for the disk on its own.
  const int workers = std::clamp(workerCount, 1, 16);
  std::vector<std::vector<uint32_t>> pixels(static_cast<size_t>(workers), std::vector<uint32_t>(slice));
  std::vector<char> written(data.depth, 0);
  auto save = [&](const std::string& into, uint32_t z, const uint32_t* px) {
    const std::string path = volmira::FormatText("%s/%03d.jpg", into.c_str(), z);
    written[z] = volmira::SaveJpegFile(path, data.width, data.height, reinterpret_cast<const uint8_t*>(px), "") != 0;
  };
  auto showDone = [&](uint32_t done, const char* japanese, const char* english) {
    host_.SetInfoText("SliceOut", volmira::FormatText(host_.LanguageJa() ? japanese : english, done, data.depth));
    host_.PumpIfDue();
  };
  bool failed = false;
  {
    // The grey slices: each worker takes the next slice to be done.
    const char* japanese = "JPEGスライス画像出力中,%d / %d ";
    const char* english = "Outputting slice images,%d / %d";
    std::atomic<uint32_t> next{0}, done{0};
    auto work = [&](int slot) {
      uint32_t* px = pixels[size_t(slot)].data();
      for (uint32_t z; (z = next.fetch_add(1)) < data.depth; done.fetch_add(1)) {
        const uint16_t* v = data.voxels.get() + z * slice;
        for (uint64_t i = 0; i < slice; ++i) {
          const uint32_t g = std::min<uint32_t>(255, static_cast<uint32_t>(v[i]) * 256 / level);
          px[i] = g | g << 8 | g << 16;
        }
        save(folder, z, px);
      }
    };
    if (!volmira::RunWorkerSlots(workers, work, [&] { showDone(done.load(), japanese, english); }))
      work(0);  // what the threads that did not start left
    showDone(data.depth, japanese, english);
    failed = std::find(written.begin(), written.end(), 0) != written.end();
  }
  // The difference-colour slices need the colour lookup of the renderers (ColorLookup,
  // DiffToSaturation), which the render side provides through the host on this thread: a
  // block of slices is made here, then coded on the workers.
  if (data.hasPartner == 1 && (host_.ColorMode() == 4 || host_.ColorMode() == 5)) {
    const std::string sfac = folder + "_sfac";
    std::filesystem::create_directories(sfac, ec);
    host_.PrepareColorLookup();
    std::fill(written.begin(), written.end(), 0);
    for (uint32_t z0 = 0; z0 < data.depth; z0 += uint32_t(workers)) {
      const int n = int(std::min<uint32_t>(uint32_t(workers), data.depth - z0));
      for (int k = 0; k < n; ++k) {
        uint32_t* px = pixels[size_t(k)].data();
        std::fill(px, px + slice, 0u);
        const uint64_t base = (z0 + uint32_t(k)) * slice;
        for (uint64_t i = 0; i < slice; ++i) {
          const double v = std::min(1.0, static_cast<double>(data.voxels[base + i]) / level);
          if (v <= 0.01) continue;
          double d = data.diffPercent[base + i] * 0.01;
          if (!host_.options().LaserLamp()) d = (d + 1) * data.diffGainRatio - 1;
          if (host_.ColorMode() == 5) d = host_.DiffToSaturation(d);
          px[i] = host_.ColorLookup(v * 255, d * 100);
        }
      }
      auto code = [&](int k) { save(sfac, z0 + uint32_t(k), pixels[size_t(k)].data()); };
      if (!volmira::RunWorkerSlots(n, code))
        for (int k = 0; k < n; ++k)
          if (!written[z0 + uint32_t(k)]) code(k);  // a slice whose thread did not start
      showDone(z0 + uint32_t(n), "差分カラースライス出力中,%d / %d", "Outputting diff-color slices,%d / %d");
    }
    failed = failed || std::find(written.begin(), written.end(), 0) != written.end();
  }
  if (failed)
    host_.ShowMessage("JPEG画像を書き込めないスライスがありました:\n" + folder,
                      "Some slice images could not be written:\n" + folder);
  host_.SetInfoText("Location", "");
  return true;
}
