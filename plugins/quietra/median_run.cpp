#include "plugins/quietra/median_run.h"

#include <memory>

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

// Where the output slices go: a raw file or a kdz file, both through a temporary.
class MedianOutput {
 public:
  bool Create(const std::string& path, bool kdz, const MedianRunSettings& s) {
    kdz_ = kdz;
    if (kdz_)
      return codec_.CreateForSlices(path, 0, uint16_t(s.width), uint16_t(s.height),
                                    uint16_t(s.depth), 1000);
    raw_ = std::make_unique<volmira::ReplaceFile>(path);
    return raw_->Open() != nullptr;
  }
  bool Write(const uint16_t* slice, size_t values) {
    return kdz_ ? codec_.EncodeSliceInPlace(slice) : raw_->Write(slice, values * 2);
  }
  bool Finish() { return kdz_ ? codec_.FinishSlices() : raw_->Commit(); }
  void Abandon() {
    if (kdz_) codec_.AbandonSlices();
    else if (raw_) raw_->Abandon();
  }

 private:
  bool kdz_ = false;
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
    reporter.ShowMessage("出力ファイルを作成できません.\n" + volumePath,
                         "The output file cannot be created.\n" + volumePath);
    return result;
  }
  MedianPipeline pipeline(int(s.width), int(s.height), s.highSpeed, s.signedValues, s.workers,
                          [&] { reporter.PumpIfDue(); });
  const size_t values = pipeline.sliceValues();
  auto fail = [&](const std::string& ja, const std::string& en) {
    output.Abandon();
    reporter.ShowMessage(ja, en);
    return result;
  };
  for (uint32_t j = 0; j < s.depth; ++j) {
    reporter.PumpIfDue();
    if (reporter.StopRequested()) {
      output.Abandon();
      result.outcome = MedianOutcome::Cancelled;
      return result;
    }
    if (progress) progress(unsigned(uint64_t(j) * 100 / s.depth + 1));
    // A short or damaged volume has been shown by the reader; nothing is left behind.
    if (!input.ReadSlice(pipeline.NextInput(), reporter)) {
      output.Abandon();
      return result;
    }
    if (const uint16_t* out = pipeline.Push(); out && !output.Write(out, values))
      return fail("出力ファイルの書き込みに失敗しました.\n" + volumePath,
                  "The output file could not be written.\n" + volumePath);
  }
  if (!output.Write(pipeline.Finish(), values) || !output.Finish())
    return fail("出力ファイルの書き込みに失敗しました.\n" + volumePath,
                "The output file could not be written.\n" + volumePath);

  MetaImageSidecar header;
  header.Read(MetaImageSidecar::PathFor(s.dataPath));
  header.SetDescription(2, MedianDescription(s.highSpeed));
  if (!header.Write(headerPath)) {
    reporter.ShowMessage("ヘッダファイルの書き込みに失敗しました.\n" + headerPath,
                         "The header file could not be written.\n" + headerPath);
    return result;
  }
  result.outcome = MedianOutcome::Completed;
  result.volumePath = volumePath;
  result.headerPath = headerPath;
  return result;
}

}  // namespace volmira::quietra
