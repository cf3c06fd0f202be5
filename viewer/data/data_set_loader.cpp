// The full open, the core load, the partner lookup and the voxel readers.
#include "viewer/data/data_set_loader.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include <unistd.h>

#include "controls/paths.h"
#include "platform/files.h"
#include "platform/memory.h"
#include "controls/text_format.h"
#include "controls/theme.h"
#include "viewer/data/dicom_header.h"
#include "viewer/data/differential.h"
#include "viewer/data/format_io.h"
#include "viewer/data/hemoglobin_table.h"
#include "viewer/data/kdz_codec.h"
#include "viewer/data/metaimage.h"
#include "viewer/data/side_files.h"
#include "viewer/data/zvol_header.h"

using namespace side_files;

namespace {

// A file read slice by slice; only a regular file opens.
struct InputFile {
  explicit InputFile(const std::string& path) : file(platform::OpenRegularStream(path)) {}
  ~InputFile() {
    if (file) std::fclose(file);
  }
  bool Seek(uint64_t offset) { return fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0; }
  bool Read(void* data, uint64_t bytes) { return std::fread(data, 1, bytes, file) == bytes; }
  FILE* file = nullptr;
};

bool ReadExactly(FILE* file, void* data, uint64_t bytes) { return std::fread(data, 1, bytes, file) == bytes; }

void ClearSignedValues(uint16_t* values, uint64_t count, uint16_t above) {
  for (uint64_t i = 0; i < count; ++i)
    if (values[i] > above) values[i] = 0;
}

// Works on each slice that the reading thread has finished, on threads that follow it while
// the slice is still in the cache, so that the reader only reads: work(part, z) runs once for
// every slice made ready, `part` being the thread's. Without threads the reader works itself.
// With a ring of n slots the reader reads slice z into slot z % n, and WaitForSlot(z) holds
// it until the slice that slot held before was worked on.
class SliceFollowers {
 public:
  SliceFollowers(uint32_t depth, int threads, std::function<void(int part, uint32_t z)> work,
                 uint32_t ring = 0)
      : depth_(depth), work_(std::move(work)), worked_(ring) {
    try {
      for (int part = 0; part < threads; ++part) threads_.emplace_back([this, part] { Follow(part); });
    } catch (const std::system_error&) {
      // The threads that started do all the work; without any the reader does it.
    }
  }
  ~SliceFollowers() { Finish(); }
  SliceFollowers(const SliceFollowers&) = delete;
  SliceFollowers& operator=(const SliceFollowers&) = delete;

  // Slice z is read (the slices are read in order).
  void SliceReady(uint32_t z) {
    if (threads_.empty()) {
      work_(0, z);
      Worked(z);
      return;
    }
    std::atomic<uint32_t>& flag = ready_[z % kReadyFlags];
    flag.store(z + 1);
    flag.notify_all();
  }
  // Slice z may be read into its slot once this returns.
  void WaitForSlot(uint32_t z) {
    if (worked_.empty() || z < worked_.size()) return;
    std::atomic<uint32_t>& slot = worked_[z % worked_.size()];
    const uint32_t before = z - uint32_t(worked_.size()) + 1;  // the earlier slice, worked
    for (uint32_t seen = slot.load(); seen < before; seen = slot.load()) slot.wait(seen);
  }
  // No more slices come: waits until every ready slice is worked on. True when all were.
  bool Finish() {
    if (!threads_.empty()) {
      closed_ = true;
      // A changed flag, so that a follower waiting for a slice that never comes wakes.
      for (std::atomic<uint32_t>& flag : ready_) {
        flag.fetch_or(kClosedFlag);
        flag.notify_all();
      }
      for (std::thread& t : threads_) t.join();
      threads_.clear();
    }
    return done_.load() == depth_;
  }

 private:
  void Follow(int part) {
    for (;;) {
      const uint32_t z = next_.fetch_add(1);
      if (z >= depth_) return;
      // Each follower waits on its own slice's flag, so that a slice read wakes the one that
      // works on it and not every follower.
      std::atomic<uint32_t>& flag = ready_[z % kReadyFlags];
      for (uint32_t seen = flag.load(); (seen & ~kClosedFlag) <= z; seen = flag.load()) {
        if (closed_) return;
        flag.wait(seen);
      }
      work_(part, z);
      Worked(z);
    }
  }
  void Worked(uint32_t z) {
    done_.fetch_add(1);
    if (!worked_.empty()) {
      std::atomic<uint32_t>& slot = worked_[z % worked_.size()];
      slot.store(z + 1);
      slot.notify_one();
    }
  }

  uint32_t depth_;
  std::function<void(int, uint32_t)> work_;
  std::vector<std::atomic<uint32_t>> worked_;  // per slot: the last slice worked on there, + 1
  // Flag z % kReadyFlags holds the last slice read among those it stands for, + 1: more flags
  // than followers, so that no two wait on one.
  static constexpr size_t kReadyFlags = 64;
  static constexpr uint32_t kClosedFlag = 0x80000000u;  // set on every flag by Finish
  std::array<std::atomic<uint32_t>, kReadyFlags> ready_{};
  std::atomic<uint32_t> next_{0}, done_{0};
  std::atomic<bool> closed_{false};
  std::vector<std::thread> threads_;
};

// Bytes of one zvol value when a file of `size` bytes holds exactly `waves` volumes of n
// values after its header: 4 for floats, 2 for integers, 0 when it fits neither.
int ZvolValueBytes(int64_t size, uint64_t waves, uint64_t n) {
  if (size < 0) return 0;
  if (uint64_t(size) == kZvolVoxelBlockOffset + waves * n * 4) return 4;
  if (uint64_t(size) == kZvolVoxelBlockOffset + waves * n * 2) return 2;
  return 0;
}

std::string ZvolSizeMessage(int64_t size, uint64_t waves, uint64_t n) {
  return volmira::FormatText("ファイルサイズが一致しません\n実サイズ：%ld 計算値：%ld",
                             static_cast<long>(size - 88), static_cast<long>(waves * n * 4));
}

const HemoglobinPair& Extinction(int nm) {
  if (nm < 250 || nm > 1000) nm = 797;
  return SharedHemoglobinTable()[nm];
}

}  // namespace

DataSetLoader::DataSetLoader(LoadHost& host)
    : workerCount(DefaultWorkerCount()), physicalCoreCount(DefaultWorkerCount()), host_(host) {}

std::string DataSetLoader::Text(const char* japanese, const char* english) const {
  return host_.LanguageJa() ? japanese : english;
}

bool DataSetLoader::IsZvol() const { return volmira::GetPathExtLower(data.dataPath) == "zvol"; }

void DataSetLoader::SetLamp(LoadLamp lamp, bool on) {
  lamps[lamp].on = on;
  host_.LampChanged(lamp);
}

void DataSetLoader::EnableLamp(LoadLamp lamp, bool enabled) {
  lamps[lamp].enabled = enabled;
  host_.LampChanged(lamp);
}

void DataSetLoader::SetLampCaption(LoadLamp lamp, const std::string& caption) {
  lamps[lamp].caption = caption;
  host_.LampChanged(lamp);
}

void DataSetLoader::Progress(const char* japanese, const char* english, int percent,
                             int multiple) {
  if (percent == lastPercent_ || percent % multiple != 0) return;
  lastPercent_ = percent;
  host_.SetInfoText("Reading", volmira::FormatText("%s  %d%%", Text(japanese, english).c_str(), percent));
  host_.SetProgress(percent);
}

void DataSetLoader::EmptyDataSet() {
  levelCounter_.reset();
  data.hasPartner = 0;  // an empty data set has no partner either
  data.width = data.height = data.depth = 0;
  // Nor a pivot: the information panel would show the previous data set's.
  for (int i = 0; i < 3; ++i) pivot[i] = pivotCopy[i] = 0;
  data.mipSize = 0;
  data.sliceSize = 0;
  data.voxelCount = 0;
}

void DataSetLoader::DropPartner(const std::string& japanese, const std::string& english) {
  data.hasPartner = 0;
  ApplyPartnerControls();
  host_.ShowMessage(japanese, english);
}

void DataSetLoader::DropStoppedPartner() {
  stopTaken_ = true;
  DropPartner("副データの読み込みを中止しました。差分なしで開きます。",
              "Reading the sub data was stopped; opened without the difference.");
}

void DataSetLoader::ApplyPartnerControls() {
  const bool partner = data.hasPartner == 1;
  if (!partner) {
    if (host_.ColorMode() == 4 || host_.ColorMode() == 5) {
      SetLamp(LoadLamp::kDiff, false);
      host_.SetColorMode(1);
      SetLamp(LoadLamp::kGray, true);
    }
    SetLamp(LoadLamp::kDifEnable, false);
  }
  for (LoadLamp lamp : {LoadLamp::kDiff, LoadLamp::kDifEnable, LoadLamp::kTracer5130,
                        LoadLamp::kTracker6611})
    EnableLamp(lamp, partner);
}

void DataSetLoader::ResetDisplayModeAndPivot() {
  tracerDisplayMode = 0;
  SetLamp(LoadLamp::kTracer5123, true);
  SetLamp(LoadLamp::kTracer5138, false);
  SetLamp(LoadLamp::kTracer5130, false);
  pivot[0] = pivotCopy[0] = static_cast<int>(data.width / 2);
  pivot[1] = pivotCopy[1] = static_cast<int>(data.height / 2);
  pivot[2] = pivotCopy[2] = static_cast<int>(data.depth / 2);
  if (!lamps[LoadLamp::kCenter].on) SetLamp(LoadLamp::kCenter, true);
}

std::string DataSetLoader::FindPartnerWavelengthFile() {
  const std::string base = volmira::GetPathWithoutExt(data.dataPath);
  const std::string ext = volmira::GetPathExtLower(data.dataPath);
  std::string candidate;
  int own = 0, partner = 0;
  const std::string suffix = base.size() >= 4 ? base.substr(base.size() - 4) : std::string();
  const std::string stem = base.size() >= 4 ? base.substr(0, base.size() - 4) : std::string();
  auto exists = [&](const char* tail) { return SideFileExists(stem + tail); };
  if (suffix == "_756" || suffix == "_835") {
    partner = exists(("_797." + ext).c_str()) ? 797 : 0;
    if (ext == "kdz" && exists("_797.raw")) partner = 797;
    if (ext == "raw" && exists("_797.kdz")) partner = 797;
    own = suffix == "_756" ? 756 : 835;
  } else if (suffix == "_797") {
    if (exists(("_756." + ext).c_str())) partner = 756;
    if (exists(("_835." + ext).c_str())) partner = 835;
    if (ext == "kdz") {
      if (exists("_756.raw")) partner = 756;
      if (exists("_835.raw")) partner = 835;
    } else if (ext == "raw") {
      if (exists("_756.kdz")) partner = 756;
      if (exists("_835.kdz")) partner = 835;
    }
    own = 797;
  }
  if (own != 0) {
    candidate = volmira::FormatText("%s_%03d.%s", stem.c_str(), partner, ext.c_str());
    if (own * partner > 0) {
      const HemoglobinPair& o = Extinction(own);
      const HemoglobinPair& p = Extinction(partner);
      data.extinction = {o.deoxy, o.oxy, p.deoxy, p.oxy};
    }
  } else {
    if (base.size() >= 2 && base.compare(base.size() - 2, 2, "_2") == 0) {
      candidate = base.substr(0, base.size() - 2) + "." + ext;
      own = 756, partner = 797;
    } else {
      candidate = base + "_2." + ext;
      own = 797, partner = 756;
    }
    const HemoglobinPair& o = Extinction(own);
    const HemoglobinPair& p = Extinction(partner);
    data.extinction = {o.deoxy, o.oxy, p.deoxy, p.oxy};
  }
  return SideFileExists(candidate) ? candidate : std::string();
}

std::string DataFileRefusal(const std::string& path, int languageJa) {
  const std::string ext = volmira::GetPathExtLower(path);
  const bool dataExtension = ext == "raw" || ext == "kdz" || ext == "zvol" || ext == "dcm";
  if (dataExtension && platform::IsRegularFile(path)) return "";
  if (!platform::PathExists(path) || platform::IsFolder(path))
    return (languageJa ? "指定されたファイルがありません\n" : "The data file does not exist.\n") + path;
  if (!dataExtension)
    return (languageJa ? "データファイルの拡張子は raw, kdz, zvol, dcm のいずれかです\n"
                       : "The data file must be a raw, kdz, zvol or dcm file.\n") +
           path;
  return (languageJa ? "データファイルが通常のファイルではありません (FIFO, デバイスなど)\n"
                     : "The data file is not a regular file (a FIFO, a device, ...).\n") +
         path;
}

void DataSetLoader::LoadDataSet(int full) {
  if (full == 0) {
    CoreLoad();
    return;
  }
  busyBits |= kBusyLoading;
  stopTaken_ = readWhole_ = false;
  host_.PaintViewBlack();
  host_.records().ShowSlotThumbnail(-1);
  host_.browser().ShowPreview(-1);
  host_.ShowOrientationCube(false);
  host_.tracing().ClearTraceList();
  host_.tracing().ForgetTracks();
  host_.ClearOverlays();
  host_.ForgetPointedVoxel();
  // The slice export's last line belongs to the set it was written from.
  host_.SetInfoText("-SliceOut", "");
  host_.SetInfoText("-Location", "");
  host_.SetInfoText("-DataInfo", "");
  SetLamp(LoadLamp::kViewLink, false);
  host_.ForgetViewLinkPartner();
  host_.ArrangeRibbon();
  SetLamp(LoadLamp::kBrowser3007, false);
  SetLamp(LoadLamp::kBrowser3008, true);
  host_.mask().ClearPreview(1);
  for (LoadLamp lamp : {LoadLamp::kMask7413, LoadLamp::kMask7414, LoadLamp::kMask7417})
    SetLamp(lamp, false);
  host_.Pump();
  if (host_.FindTitledWindow("<keystash>"))
    host_.SetClipboardText("@keystash|" + host_.ViewerId() + "|" + data.dataPath);
  CoreLoad();
  SetLamp(LoadLamp::kBrowser3008, false);
  SetLamp(LoadLamp::kBrowser3007, true);
  SetLamp(LoadLamp::kTrackerRemake, true);
  host_.TakeInputOfLoad();
  // Nothing of this load is left to stop: a stop asked for after its reading must not end
  // the next long run at once, nor go unanswered.
  EndStopOfLoad();
  busyBits &= ~kBusyLoading;
  SetLamp(LoadLamp::kExportV, true);
  host_.ShowOrientationCube(data.voxelCount > 0);
}

void DataSetLoader::CoreLoad() {
  loadBegan_ = false;
  if (!SideFileExists(data.dataPath)) return;
  const std::string ext = volmira::GetPathExtLower(data.dataPath);
  if (ext != "raw" && ext != "kdz" && ext != "dcm" && ext != "zvol") return;
  loadBegan_ = true;

  EmptyDataSet();
  stopTaken_ = readWhole_ = false;
  sliceSweep = 0;
  gpuFrameShown = 0;
  data.trimShowInverted = 0;
  data.ResetMetadata();
  data.diffGainRatio = 1;
  data.viewSettingsTime = LocalTimeStamp(2999, 12, 31);
  browserSettingsWatch = 0;
  host_.PaintViewBlack();

  partnerPath_ = FindPartnerWavelengthFile();
  data.hasPartner = partnerPath_.empty() ? 0 : 1;
  data.signedVoxels = 1;

  bool headerRead = false;
  if (ext == "dcm") headerRead = ReadDicomInfo(data, host_);
  else if (ext == "zvol") headerRead = ReadZvolHeader(data, host_);
  else headerRead = ReadMhd(data, partnerPath_, host_);
  if (!headerRead) {
    EmptyDataSet();
    FillRenderParams();
    return;
  }
  data.FixDepthRange();
  data.SetDimensions(data.width, data.height, data.depth);
  if (data.voxelCount == 0) {
    host_.ShowMessage("Null data size error", "Null data size error");
    EmptyDataSet();
    FillRenderParams();
    return;
  }
  // The projection's diagonal squares are 32-bit values and a slice is at most 2^32 voxels:
  // a volume beyond them (a damaged header) cannot be shown and is refused.
  const uint64_t w = data.width, h = data.height, d = data.depth;
  if (w * w + h * h + d * d > UINT32_MAX) {
    host_.ShowMessage(volmira::FormatText("ボリュームサイズが大きすぎます (%u x %u x %u)", data.width,
                                          data.height, data.depth),
                      volmira::FormatText("The volume is too large (%u x %u x %u).", data.width,
                                          data.height, data.depth));
    EmptyDataSet();
    FillRenderParams();
    return;
  }
  ApplyPartnerControls();
  ResetDisplayModeAndPivot();

  if (ext == "raw") {
    const int64_t size = format_io::FileSize(data.dataPath);
    if (static_cast<uint64_t>(size) != 2 * data.voxelCount) {
      // Figures in KiB, or in bytes where the KiB figures are equal and would say nothing.
      const std::string text =
          (size >> 10) != static_cast<int64_t>(data.voxelCount >> 9)
              ? volmira::FormatText("Data size error! %d : %d", static_cast<int>(size >> 10),
                                    static_cast<int>(data.voxelCount >> 9))
              : volmira::FormatText("Data size error! %lld : %llu bytes", static_cast<long long>(size),
                                    static_cast<unsigned long long>(2 * data.voxelCount));
      host_.ShowMessage(text, text);
      EmptyDataSet();
      FillRenderParams();
      return;
    }
  }

  // Before the arrays are sized for the header, the data file must be able to hold the
  // volume, so that a damaged header neither costs the previous data set's arrays nor asks
  // for memory no file backs (the readers check again as they read).
  bool fileOk = true;
  if (ext == "kdz") {
    KdzCodec codec(1);
    fileOk = codec.Open(data.dataPath, data.width, data.height, data.depth, host_);  // shows why
  } else if (ext == "zvol") {
    const int64_t size = format_io::FileSize(data.dataPath);
    const uint64_t waves = data.hasPartner == 1 ? 2 : 1;
    fileOk = ZvolValueBytes(size, waves, data.voxelCount) != 0;
    if (!fileOk) {
      const std::string text = ZvolSizeMessage(size, waves, data.voxelCount);
      host_.ShowMessage(text, text);
    }
  }
  if (!fileOk) {
    EmptyDataSet();
    FillRenderParams();
    return;
  }

  // A volume whose projection images would dwarf it (thin as a line) is refused before any
  // buffer is made for it: its images alone would take gigabytes.
  if (!data.ImagesInProportion()) {
    const double gb = data.ImageBufferBytes() / 1e9;
    host_.ShowMessage(volmira::FormatText("メモリが不足しています\n（%u x %u x %u のボリュームの投影画像に %.1f GB 必要）",
                                          data.width, data.height, data.depth, gb),
                      volmira::FormatText("ERROR : Insufficient Memory\n(the volume %u x %u x %u needs %.1f GB of projection images)",
                                          data.width, data.height, data.depth, gb));
    EmptyDataSet();
    FillRenderParams();
    return;
  }

  // Every buffer sized from the header is weighed against the machine's memory before one is
  // made: a thin volume's diagonal or a small kdz's claimed slices can ask for more than the
  // machine has, and an allocation that size is not refused but ends the program later.
  const uint64_t needed = data.VoxelArrayBytes() + data.OpenBufferBytes(static_cast<uint32_t>(physicalCoreCount));
  const uint64_t room = platform::AvailableMemoryBytes() + (data.VoxelArrayBytes() > 0 ? 5 * data.capacity : 0);
  if (needed > room) {
    host_.ShowMessage(volmira::FormatText("メモリが不足しています\n（%u x %u x %u のボリュームに %.1f GB 必要、空きは %.1f GB）",
                                          data.width, data.height, data.depth, needed / 1e9, room / 1e9),
                      volmira::FormatText("ERROR : Insufficient Memory\n(the volume %u x %u x %u needs %.1f GB, %.1f GB are free)",
                                          data.width, data.height, data.depth, needed / 1e9, room / 1e9));
    EmptyDataSet();
    FillRenderParams();
    return;
  }

  bool memoryOk = true;
  if (data.voxelCount + 1 > data.capacity) {
    // A trial block first, so that a shortage shows before the old arrays are released.
    // The margin of a tenth is formed so that it cannot wrap for small volumes.
    const uint64_t wanted = data.voxelCount + 1 + data.voxelCount / 10;
    const uint64_t extra = wanted > data.capacity ? wanted - data.capacity : 0;
    if (extra > (UINT64_MAX >> 3)) {
      memoryOk = false;
    } else if (extra > 0) {
      uint8_t* trial = new (std::nothrow) uint8_t[extra * 4];
      memoryOk = trial != nullptr;
      delete[] trial;
    }
    if (memoryOk) memoryOk = data.GrowVoxelArrays(workerCount, data.hasPartner == 1);
  }
  if (memoryOk && data.hasPartner == 1) data.MakeDifferencePages(workerCount);
  if (memoryOk) memoryOk = data.AllocateOpenBuffers(static_cast<uint32_t>(physicalCoreCount));
  if (!memoryOk) {
    host_.ShowMessage("メモリが不足しています", "ERROR : Insufficient Memory");
    EmptyDataSet();
    FillRenderParams();
    return;
  }
  host_.SetProgressColor(volmira::RgbColor(255, 128, 128));  // 0x00BBGGRR

  lastPercent_ = -1;
  if (ext == "zvol") {
    ReadZvolVoxels();
  } else if (ReadVolumeVoxels() == 1 && data.hasPartner == 1 && partnerPending_) {
    ReadPartnerVolume();
  }
  readWhole_ = data.voxelCount > 0;
  EndStopOfLoad();
  host_.SetInfoText("DataInfo", "");
  host_.SetProgress(100);
  host_.SleepMs(10);
  if (data.voxelCount == 0) {
    // A reader failed: nothing of the data set stays half open.
    data.hasPartner = 0;
    FillRenderParams();
    host_.SetProgress(0);
    return;
  }
  LoadSideFiles();
}

int DataSetLoader::ReadVolumeVoxels() {
  const std::string ext = volmira::GetPathExtLower(data.dataPath);
  levelCounter_.reset();
  partnerPending_ = true;
  if (ext == "kdz") {
    std::string text = Text("圧縮データを読み込んでいます", "Reading Compressed data.");
    if (data.hasPartner == 1) text += Text("（主）", " (Main)");
    host_.SetInfoText("Reading", text);
    KdzCodec codec(KdzWorkerCount(physicalCoreCount));
    auto counter = std::make_unique<ValueLevelCounter>(data.width, data.height, data.depth,
                                                       codec.workerCount(), &levelTables_);
    if (!codec.ReadVolume(data.dataPath, data.voxels.get(), data.width, data.height, data.depth,
                          true, host_, [&](int slot, uint32_t z, const uint16_t* values) {
                            counter->CountSlice(slot, z, values);
                          })) {
      stopTaken_ = stopTaken_ || host_.StopRequested();  // the codec stops at a stop
      EmptyDataSet();
      return 0;
    }
    if (counter->Complete()) levelCounter_ = std::move(counter);
    return 1;
  }
  InputFile in(data.dataPath);
  if (!in.file) {
    host_.ShowMessage("Missing data file", "Missing data file");
    EmptyDataSet();
    return 0;
  }
  const uint64_t bytes = 2 * data.voxelCount;
  const int64_t size = format_io::FileSize(data.dataPath);
  // dcm: the voxels lie where the header walk found them.
  const uint64_t offset = ext == "dcm" ? data.voxelOffset : 0;
  const bool sizeOk = ext == "raw" ? static_cast<uint64_t>(size) == bytes
                                   : size >= 0 && static_cast<uint64_t>(size) >= offset &&
                                         static_cast<uint64_t>(size) - offset >= bytes;
  if (!sizeOk || (ext == "dcm" && !in.Seek(offset))) {
    host_.ShowMessage("Incorrect data size", "Incorrect data size");
    EmptyDataSet();
    return 0;
  }
  // A raw or dcm partner that is ready to be read is read beside the primary, a slice of each
  // after the other, so that each slice's difference is made while both are in the cache; any
  // other partner (kdz, or one that fails its checks, which then say why) is read afterwards.
  std::unique_ptr<InputFile> partner;
  const std::string path = data.hasPartner == 1 && partnerPath_.empty() ? FindPartnerWavelengthFile() : partnerPath_;
  if (data.hasPartner == 1) {
    const std::string partnerExt = volmira::GetPathExtLower(path);
    if ((partnerExt == "raw" || partnerExt == "dcm") && PartnerSizeMatches(path, partnerExt) &&
        MakePartnerRing()) {
      partner = std::make_unique<InputFile>(path);
      if (!partner->file || (partnerExt == "dcm" && !partner->Seek(partnerVoxelOffset_))) partner.reset();
    }
  }
  partnerPending_ = !partner;
  return ReadSlices(in.file, partner ? partner->file : nullptr, path);
}

uint32_t DataSetLoader::SliceFollowerCount(bool withPartner) const {
  // Small volumes are done by the reading thread itself, where threads would cost more than
  // they save; the difference is worth threads sooner.
  const uint64_t least = uint64_t(1) << (withPartner ? 20 : 22);
  return data.voxelCount < least ? 0 : uint32_t(std::max(1, workerCount - 1));
}

bool DataSetLoader::MakePartnerRing() {
  // Two slices a follower and two more, so that the reader seldom waits for a slot, but at
  // least 2 MiB and at most 64 MiB (or one slice): the slices stay in the cache, and a first
  // open pays for few fresh pages.
  const uint64_t sliceBytes = uint64_t(data.sliceSize) * 2;
  partnerRingSlices_ = static_cast<uint32_t>(std::clamp<uint64_t>(
      std::max<uint64_t>((2ull << 20) / sliceBytes,
                         std::min<uint64_t>(2 * uint64_t(SliceFollowerCount(true)) + 2, (64ull << 20) / sliceBytes)),
      1, data.depth));
  const uint64_t values = uint64_t(partnerRingSlices_) * data.sliceSize;
  // Kept from open to open: fresh memory would be paid for in page faults at every open.
  if (partnerRingValues_ < values) {
    partnerRingValues_ = 0;
    partnerRing_.reset(new (std::nothrow) uint16_t[values]);
    if (!partnerRing_) return false;
    partnerRingValues_ = values;
  }
  return true;
}

int DataSetLoader::ReadSlices(std::FILE* primary, std::FILE* partner, const std::string& partnerPath) {
  const uint64_t slice = data.sliceSize, sliceBytes = slice * 2;
  const int followers = static_cast<int>(SliceFollowerCount(partner != nullptr));
  // Percent of the whole load: the primary's half when its partner comes afterwards, the
  // partner's half when the primary came before.
  const int startPercent = primary ? 0 : 50;
  const int endPercent = primary && !partner && data.hasPartner == 1 ? 50 : 100;
  // The signed values are cleared, the value levels' sample counted and the difference made
  // behind the reader.
  std::unique_ptr<ValueLevelCounter> counter;
  if (primary)
    counter = std::make_unique<ValueLevelCounter>(data.width, data.height, data.depth, std::max(1, followers),
                                                  &levelTables_);
  const bool clearSigned = data.signedVoxels == 1;
  // Like the other paths, partner values above 32768 of a signed volume are no intensities.
  const uint16_t partnerLimit = clearSigned ? 32768 : 65535;
  const uint32_t ring = partner ? partnerRingSlices_ : 0;
  uint16_t* const voxels = data.voxels.get();
  uint16_t* const slots = partnerRing_.get();
  std::atomic<uint32_t> partnerSlices{0};  // the slices whose partner was read
  DiffDebugSample sample;
  SliceFollowers follow(
      data.depth, followers,
      [&](int part, uint32_t z) {
        uint16_t* values = voxels + z * slice;
        if (primary) {
          if (clearSigned) ClearSignedValues(values, slice, 32767);
          counter->CountSlice(part, z, values);
        }
        if (z < partnerSlices.load())
          MakeDifferential(values, slots + (z % ring) * slice, data.diffPercent.get() + z * slice,
                           data.width, data.height, 1, data.diffGainRatio, 1, &sample, z, partnerLimit);
      },
      ring);
  bool partnerRead = partner != nullptr;
  const std::string partnerName = volmira::GetPathFileName(partnerPath, true);
  const std::string cannot = "副データ " + partnerName + " を読み込めないため、差分なしで開きます。";
  const std::string cannotEn = "The sub data " + partnerName + " cannot be read; opened without the difference.";
  for (uint32_t z = 0; z < data.depth; ++z) {
    Progress("データ読込中", "data reading ...",
             static_cast<int>(startPercent + (endPercent - startPercent) * uint64_t(z) / data.depth), 10);
    host_.Pump();
    if (host_.StopRequested()) {
      stopTaken_ = true;
      follow.Finish();  // the slices read are cleared of signed values
      if (!primary) {
        DropStoppedPartner();
        return 0;
      }
      // The slices not read are emptied rather than left with the previous data set's voxels.
      std::memset(voxels + z * slice, 0, (data.depth - z) * slice * sizeof(uint16_t));
      host_.ShowMessage(volmira::FormatText("読み込みを中止しました（%u / %u スライス）。残りのスライスは空です。", z, data.depth),
                        volmira::FormatText("Reading stopped at slice %u of %u; the slices not read are empty.", z, data.depth));
      data.hasPartner = 0;
      ApplyPartnerControls();
      return 1;
    }
    if (primary && !ReadExactly(primary, voxels + z * slice, sliceBytes)) {
      follow.Finish();
      host_.ShowMessage("Incorrect data size", "Incorrect data size");
      EmptyDataSet();
      return 0;
    }
    if (partnerRead) {
      follow.WaitForSlot(z);
      partnerRead = ReadExactly(partner, slots + (z % ring) * slice, sliceBytes);
      if (partnerRead) partnerSlices.store(z + 1);
    }
    if (partner && !partnerRead && !primary) {
      follow.Finish();
      DropPartner(cannot, cannotEn);
      return 0;
    }
    follow.SliceReady(z);
  }
  const bool all = follow.Finish();
  if (primary && all && counter->Complete()) levelCounter_ = std::move(counter);
  if (partner) {
    // Told after the primary is whole, as when the partner is read afterwards.
    if (!partnerRead) {
      DropPartner(cannot, cannotEn);
      return primary ? 1 : 0;
    }
    ShowDifferenceDebug(sample);  // on this thread, after the followers
  }
  return 1;
}

bool DataSetLoader::PartnerSizeMatches(const std::string& path, const std::string& ext) {
  if (ext == "raw") {
    if (static_cast<uint64_t>(format_io::FileSize(path)) != 2 * data.voxelCount) return false;
    // The partner's own header, when it has one, must say the same dimensions (its last
    // DimSize line, as the header reader takes it).
    bool same = true;
    for (const std::string& line : ReadSideFileLines(volmira::GetPathWithoutExt(path) + ".mhd", "UTF-8N")) {
      const std::vector<std::string> w = SplitMhdWords(line);
      if (w.size() == 5 && w[0] == "DimSize")
        same = ParseLong(w[2]) == data.width && ParseLong(w[3]) == data.height &&
               ParseLong(w[4]) == data.depth;
    }
    return same;
  }
  if (ext == "dcm") {
    DicomInfo info;
    // Pixels the primary's reader would refuse (compressed, big-endian, not 16 bits, not
    // agreeing with their frames) would make the difference of garbage.
    DicomPixels pixels;
    std::string problem;
    if (!info.Parse(path) || !info.PixelDataProblem().empty() ||
        static_cast<uint32_t>(info.columns) != data.width ||
        static_cast<uint32_t>(info.rows) != data.height ||
        !LocateDicomPixels(info, static_cast<uint64_t>(format_io::FileSize(path)), pixels, problem))
      return false;
    partnerVoxelOffset_ = pixels.offset;
    return pixels.frames == data.depth;
  }
  return true;  // kdz: the codec checks the dimensions against the primary's
}

void DataSetLoader::ShowDifferenceDebug(const DiffDebugSample& sample) {
  if (sample.present)
    host_.ShowDebugLine(volmira::FormatText("%d,%d,%d,%d", sample.primary, sample.partner, sample.raw,
                                  sample.clamped));
}

int DataSetLoader::ReadPartnerVolume() {
  const std::string path = partnerPath_.empty() ? FindPartnerWavelengthFile() : partnerPath_;
  const std::string ext = volmira::GetPathExtLower(path);
  const std::string name = volmira::GetPathFileName(path, true);
  if (ext != "kdz" && !PartnerSizeMatches(path, ext)) {
    DropPartner("副データ " + name + " のサイズまたは形式が主データと異なるため、差分なしで開きます。",
                "The sub data " + name + " differs in size or pixel format from the main data; opened without the difference.");
    return 0;
  }
  if (ext == "kdz") {
    DiffDebugSample sample;
    std::unique_ptr<uint16_t[]> partner(new (std::nothrow) uint16_t[data.voxelCount]);
    if (!partner) return ReadPartnerVolumeBySlice();
    platform::AdviseLargePages(partner.get(), data.voxelCount * sizeof(uint16_t));
    host_.SetInfoText("Reading", Text("圧縮データを読み込んでいます（副）", "Reading Compressed data. (Sub)"));
    KdzCodec codec(KdzWorkerCount(physicalCoreCount));
    // The primary's dimensions: a partner of another size is refused by the codec.
    if (!codec.ReadVolume(path, partner.get(), data.width, data.height, data.depth, false, host_)) {
      stopTaken_ = stopTaken_ || host_.StopRequested();  // the codec stops at a stop
      DropPartner(codec.errorText() + "\n副データ " + name + " を読み込めないため、差分なしで開きます。",
                  codec.errorText() + "\nThe sub data " + name + " cannot be read; opened without the difference.");
      return 0;
    }
    host_.SetInfoText("Reading", Text("波長差分データ作成中", "making differential"));
    host_.PumpIfDue();
    if (host_.StopRequested()) {  // taken by that pump: the difference is not made
      DropStoppedPartner();
      return 0;
    }
    // Like the slice path, values above 32768 of a signed volume are no intensities.
    MakeDifferential(data.voxels.get(), partner.get(), data.diffPercent.get(), data.width,
                     data.height, data.depth, data.diffGainRatio, workerCount, &sample, 0,
                     data.signedVoxels == 1 ? 32768 : 65535);
    ShowDifferenceDebug(sample);
    return 1;
  }
  // raw and dcm: the partner's slices pass through a ring that the reader fills while threads
  // behind it make each slice's difference, the slice still in the cache. The values are
  // those of one pass over the whole volume; the memory is the ring's instead of a second
  // volume's.
  if (!MakePartnerRing()) return ReadPartnerVolumeBySlice();
  InputFile in(path);
  if (!in.file || (ext == "dcm" && !in.Seek(partnerVoxelOffset_))) {
    DropPartner("副データ " + name + " を読み込めないため、差分なしで開きます。",
                "The sub data " + name + " cannot be read; opened without the difference.");
    return 0;
  }
  return ReadSlices(nullptr, in.file, path);
}

int DataSetLoader::ReadPartnerVolumeBySlice() {
  const std::string path = partnerPath_.empty() ? FindPartnerWavelengthFile() : partnerPath_;
  const std::string ext = volmira::GetPathExtLower(path);
  const std::string name = volmira::GetPathFileName(path, true);
  const std::string cannot = "副データ " + name + " を読み込めないため、差分なしで開きます。";
  const std::string cannotEn = "The sub data " + name + " cannot be read; opened without the difference.";
  if (ext != "kdz" && !PartnerSizeMatches(path, ext)) {
    DropPartner("副データ " + name + " のサイズまたは形式が主データと異なるため、差分なしで開きます。",
                "The sub data " + name + " differs in size or pixel format from the main data; opened without the difference.");
    return 0;
  }
  KdzCodec codec(1);
  std::unique_ptr<InputFile> in;
  if (ext == "kdz") {
    if (!codec.Open(path, data.width, data.height, data.depth, host_)) {
      data.hasPartner = 0;
      ApplyPartnerControls();
      return 0;
    }
  } else {
    in = std::make_unique<InputFile>(path);
    if (!in->file || (ext == "dcm" && !in->Seek(partnerVoxelOffset_))) {
      DropPartner(cannot, cannotEn);
      return 0;
    }
  }
  std::vector<uint16_t> buffer(data.sliceSize);
  const uint64_t slice = data.sliceSize;
  for (uint32_t t = 0; t < data.depth; ++t) {
    if (host_.StopRequested()) {
      DropStoppedPartner();
      return 0;
    }
    Progress("副データ読込中", "Sub data reading ...", static_cast<int>(50 + 50 * uint64_t(t) / data.depth), 5);
    host_.PumpIfDue();
    bool ok;
    if (ext == "kdz") {
      ok = codec.ReadSlice(buffer.data(), host_);
      host_.Pump();
    } else {
      ok = in->Read(buffer.data(), slice * 2);
    }
    if (!ok) {
      DropPartner((ext == "kdz" ? codec.errorText() + "\n" : std::string()) + cannot,
                  (ext == "kdz" ? codec.errorText() + "\n" : std::string()) + cannotEn);
      return 0;
    }
    if (data.signedVoxels == 1) ClearSignedValues(buffer.data(), slice, 32768);
    MakeSliceDifferential(data.voxels.get() + t * slice, buffer.data(),
                          data.diffPercent.get() + t * slice, data.width, data.height,
                          data.diffGainRatio, workerCount);
  }
  if (ext == "kdz") codec.Close();
  return 1;
}

int DataSetLoader::ReadZvolVoxels() {
  const int64_t size = format_io::FileSize(data.dataPath);
  const uint64_t waves = data.hasPartner == 1 ? 2 : 1;
  const uint64_t n = data.voxelCount;
  const int valueBytes = ZvolValueBytes(size, waves, n);
  if (valueBytes == 0) {
    const std::string text = ZvolSizeMessage(size, waves, n);
    host_.ShowMessage(text, text);
    EmptyDataSet();
    return 0;
  }
  const bool floats = valueBytes == 4;
  InputFile in(data.dataPath);
  if (!in.file || !in.Seek(kZvolVoxelBlockOffset)) {
    host_.ShowMessage("Missing data file", "Missing data file");
    EmptyDataSet();
    return 0;
  }
  const uint64_t slice = data.sliceSize;
  std::vector<uint8_t> raw(slice * (floats ? 4 : 2));
  std::vector<uint16_t> second(waves == 2 ? slice : 0);
  auto convert = [&](uint16_t* out) {
    if (floats) {
      for (uint64_t i = 0; i < slice; ++i) {
        float f;
        std::memcpy(&f, raw.data() + 4 * i, 4);
        out[i] = !(f >= 0) ? 0 : f > 65535 ? 65535 : static_cast<uint16_t>(f);
      }
    } else {
      for (uint64_t i = 0; i < slice; ++i) {
        int16_t v;
        std::memcpy(&v, raw.data() + 2 * i, 2);
        out[i] = v < 0 ? 0 : static_cast<uint16_t>(v);
      }
    }
  };
  for (uint64_t wave = 0; wave < waves; ++wave) {
    for (uint32_t z = 0; z < data.depth; ++z) {
      const int percent = static_cast<int>((wave == 0 ? 0 : 50) + (waves == 2 ? 50 : 100) * uint64_t(z) / data.depth);
      Progress("データ読込中", "data reading ...", percent, 5);
      host_.PumpIfDue();
      if (host_.StopRequested()) {
        stopTaken_ = true;
        if (wave == 0)
          std::memset(data.voxels.get() + z * slice, 0, (data.depth - z) * slice * sizeof(uint16_t));
        data.hasPartner = 0;
        ApplyPartnerControls();
        host_.ShowMessage(volmira::FormatText("読み込みを中止しました（%u / %u スライス）。残りは空です。", z, data.depth),
                          volmira::FormatText("Reading stopped at slice %u of %u; the rest is empty.", z, data.depth));
        return 1;
      }
      if (!in.Read(raw.data(), raw.size())) {
        host_.ShowMessage("Incorrect data size", "Incorrect data size");
        EmptyDataSet();
        return 0;
      }
      if (wave == 0) {
        convert(data.voxels.get() + z * slice);
      } else {
        convert(second.data());
        MakeSliceDifferential(data.voxels.get() + z * slice, second.data(),
                              data.diffPercent.get() + z * slice, data.width, data.height,
                              data.diffGainRatio, workerCount);
      }
    }
  }
  return 1;  // the core load ends the stop requests
}

void DataSetLoader::EndStopOfLoad() {
  // A stop that no reader took came once the voxels were read, when nothing was left to stop
  // (a × during a load only stops it): the user is told that the data set opened whole.
  if (host_.StopRequested() && readWhole_ && !stopTaken_) {
    stopTaken_ = true;
    host_.ShowMessage("中止の指示を受けた時には読み込みが終わっていたため、中止しませんでした。データはすべて開いています。",
                      "The data set had been read when the stop came, so nothing was stopped: it is open in full.");
    // A × clicked at once behind the answer still falls into the load, as one before it.
    host_.TakeInputOfLoad();
  }
  host_.ClearStop();
}
