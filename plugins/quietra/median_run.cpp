#include "plugins/quietra/median_run.h"

#include <atomic>
#include <cerrno>
#include <memory>

#include "controls/message_helpers.h"
#include "controls/paths.h"
#include "controls/replace_file.h"
#include "plugins/quietra/median_filters.h"
#include "viewer/data/kdz_codec.h"
#include "viewer/data/load_reporter.h"
#include "viewer/data/metaimage_sidecar.h"
#include "viewer/data/output_names.h"
#include "viewer/data/raw_volume_file.h"

namespace volmira::quietra {
namespace {

// Where the output slices go: a raw file or a kdz file, both through a temporary. A raw file
// takes rows at their place in the volume, written by the workers themselves (positional
// writes, nothing buffered in between); kdz codes whole slices in order.
class MedianOutput {
 public:
  bool Create(const std::string& path, bool kdz, const MedianRunSettings& s) {
    kdz_ = kdz;
    width_ = s.width, height_ = s.height;
    if (kdz_)
      return codec_.CreateForSlices(path, 0, uint16_t(s.width), uint16_t(s.height),
                                    uint16_t(s.depth), 1000);
    raw_ = std::make_unique<volmira::ReplaceFile>(path);
    return raw_->Open() != nullptr;
  }
  bool kdz() const { return kdz_; }
  bool WriteSlice(const uint16_t* slice) { return codec_.EncodeSliceInPlace(slice); }
  bool WriteRows(uint32_t z, int y0, int y1, const uint16_t* rows) const {
    return raw_->WriteAt((uint64_t(z) * height_ + uint64_t(y0)) * width_ * 2, rows, uint64_t(y1 - y0) * width_ * 2);
  }
  bool Finish() { return kdz_ ? codec_.FinishSlices() : raw_->Commit(); }
  void Abandon() {
    if (kdz_) codec_.AbandonSlices();
    else if (raw_) raw_->Abandon();
  }

 private:
  bool kdz_ = false;
  uint32_t width_ = 0, height_ = 0;
  KdzCodec codec_;
  std::unique_ptr<volmira::ReplaceFile> raw_;
};

}  // namespace

std::string MedianOutputBase(const std::string& dataPath, bool highSpeed) {
  return SuffixedOutputBase(dataPath, highSpeed ? "hsmf" : "mf");
}

const char* MedianDescription(bool highSpeed) {
  return highSpeed ? "Hi-Speed Median" : "Median Filtered";
}

MedianRunResult RunMedianFilter(const MedianRunSettings& s, LoadReporter& reporter,
                                const std::function<void(unsigned percent)>& progress) {
  MedianRunResult result;
  if (uint64_t(s.width) * s.height * s.depth == 0) {
    reporter.ShowMessage("データサイズが不明です.ヘッダ (.mhd) の DimSize を確認してください.",
                         "The data size is unknown: check DimSize in the header (.mhd).");
    return result;
  }
  const bool kdz = GetPathExtLower(s.dataPath) == "kdz";
  const std::string base = MedianOutputBase(s.dataPath, s.highSpeed);
  const std::string volumePath = base + (kdz ? ".kdz" : ".raw");
  const std::string headerPath = base + ".mhd";

  RawVolumeFile input;
  if (!input.Open(s.dataPath, s.width, s.height, s.depth, reporter)) return result;
  MedianOutput output;
  if (!output.Create(volumePath, kdz, s)) {
    const int error = errno;  // said with its cause, as the other plug-ins' outputs are
    reporter.ShowMessage(WriteFailureMessage("出力ファイルを作成できません.", volumePath, error),
                         WriteFailureMessage("The output file cannot be created.", volumePath, error));
    return result;
  }
  MedianPipeline pipeline(int(s.width), int(s.height), s.highSpeed, s.signedValues, s.workers,
                          [&] { reporter.PumpIfDue(); });
  // Before each slice is read, in order: the messages, STOP and the progress, as slice by slice.
  bool stopped = false;
  std::atomic<bool> readFailed{false}, writeFailed{false};
  MedianVolumeIo io;
  io.beforeSlice = [&](uint32_t z) {
    reporter.PumpIfDue();
    if (reporter.StopRequested()) return !(stopped = true);
    if (progress) progress(unsigned(uint64_t(z) * 100 / s.depth + 1));
    return true;
  };
  // A raw file is read and written by the workers, rows at a time; kdz slice by slice.
  if (input.isKdz()) {
    io.readSlice = [&](uint32_t, uint16_t* slice) {
      if (input.ReadSlice(slice, reporter)) return true;
      readFailed.store(true);
      return false;
    };
  } else {
    io.readRows = [&](uint32_t z, int y0, int y1, uint16_t* rows) {
      if (input.ReadRows(z, uint32_t(y0), uint32_t(y1), rows)) return true;
      readFailed.store(true);
      return false;
    };
  }
  if (output.kdz()) {
    io.writeSlice = [&](uint32_t, const uint16_t* slice) {
      if (output.WriteSlice(slice)) return true;
      writeFailed.store(true);
      return false;
    };
  } else {
    io.writeRows = [&](uint32_t z, int y0, int y1, const uint16_t* rows) {
      if (output.WriteRows(z, y0, y1, rows)) return true;
      writeFailed.store(true);
      return false;
    };
  }
  const bool filtered = pipeline.FilterVolume(s.depth, io);
  if (stopped) {
    output.Abandon();
    result.outcome = MedianOutcome::Cancelled;
    return result;
  }
  if (readFailed) {
    // A short or damaged volume is shown once (a kdz reader has shown it already); nothing is
    // left behind.
    if (!input.isKdz()) input.ShowReadFailure(reporter);
    output.Abandon();
    return result;
  }
  if (!filtered || !output.Finish()) {
    const int error = errno;
    output.Abandon();
    reporter.ShowMessage(WriteFailureMessage("出力ファイルの書き込みに失敗しました.", volumePath, error),
                         WriteFailureMessage("The output file could not be written.", volumePath, error));
    return result;
  }

  MetaImageSidecar header;
  // The data's header gone since the data arrived: the result still gets its size, the one the
  // run was made with, so that it opens.
  if (!header.Read(MetaImageSidecar::PathFor(s.dataPath))) header.SetDimSize(s.width, s.height, s.depth);
  header.SetDescription(2, MedianDescription(s.highSpeed));
  if (!header.Write(headerPath)) {
    const int error = errno;
    reporter.ShowMessage(WriteFailureMessage("ヘッダファイルの書き込みに失敗しました.", headerPath, error),
                         WriteFailureMessage("The header file could not be written.", headerPath, error));
    return result;
  }
  result.outcome = MedianOutcome::Completed;
  result.volumePath = volumePath;
  result.headerPath = headerPath;
  return result;
}

}  // namespace volmira::quietra
