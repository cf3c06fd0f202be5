/*
 * Turns a box of a 16-bit volume into its skeleton and writes the results beside the data.
 * RunThinning carries one flag byte per box voxel through thresholding, thinning and the optional
 * debris search, and derives the skeleton volume and the label files from those flags. The order
 * of the stages matters, because each reads bits the one before has set. Output ends at the first
 * required file that fails, and the viewer's command is filled in only once the volume, label
 * files and header are written. Progress goes to the message callback, the cause of a failed write
 * to the reporter.
 */
#include "plugins/filvane/thin_run.h"

#include <cerrno>
#include <memory>
#include <vector>

#include "controls/file_io.h"
#include "controls/message_helpers.h"
#include "controls/paths.h"
#include "controls/process_values.h"
#include "plugin_shell/plugin_state.h"
#include "plugins/vessel/debris_search.h"
#include "plugins/vessel/thinning_volume.h"
#include "viewer/data/kdz_codec.h"
#include "viewer/data/load_reporter.h"
#include "viewer/data/metaimage_sidecar.h"
#include "viewer/data/output_names.h"
#include "viewer/data/raw_volume_file.h"
#include "viewer/data/side_files.h"
#include "viewer/data/zero_run_coding.h"

namespace volmira::filvane {
namespace {

std::string Text(const char* ja, const char* en) { return LanguageJa ? ja : en; }

// The view lines a result shown in the viewer takes over from its data.
std::vector<std::string> ViewLines(const std::vector<std::string>& lines) {
  // Keys are matched as prefixes, so "ZoomRatio=2" is kept whole, while a section line such as
  // "[View]" is dropped.
  static const char* const kKeys[] = {"ZoomRatio", "SmtColRot", "Pivot", "Rotation"};
  std::vector<std::string> kept;
  // With the lines as the outer loop, the result follows the order of the data's file, not that of
  // kKeys.
  for (const auto& line : lines)
    for (const char* key : kKeys)
      if (line.rfind(key, 0) == 0) {
        kept.push_back(line);
        break;
      }
  return kept;
}

}  // namespace

std::string MakeThinOutputBase(const std::string& dataPath, const std::string& suffix) {
  return SuffixedOutputBase(dataPath, suffix);
}

ThinRunResult RunThinning(const std::string& dataPath, const ThinDataInfo& info,
                          const ThinRunSettings& settings, LoadReporter& reporter,
                          const std::function<void(const std::string&)>& message) {
  // ok starts as false and the command empty, so each early return below already reports a failed
  // run.
  ThinRunResult result;
  // The extension picks both the reader and the writer; whatever is not kdz is handled as raw
  // 16-bit values.
  const bool kdz = GetPathExtLower(dataPath) == "kdz";
  const uint32_t W = info.width, H = info.height, D = info.depth;
  const ThinBox& b = info.box;
  const int sx = b.sx(), sy = b.sy(), sz = b.sz();
  // The box's upper corners are inclusive: in a volume 9 wide, x1 may be 8 at most, and 9 is
  // refused. These checks keep the row pointers of the threshold loop inside the volume.
  if (info.voxels() == 0 || sx <= 0 || sy <= 0 || sz <= 0 || b.x1 >= int(W) || b.y1 >= int(H) ||
      b.z1 >= int(D) || b.x0 < 0 || b.y0 < 0 || b.z0 < 0) {
    message("ERROR : No data to thin.");
    return result;
  }
  // The kdz header takes the sizes as uint16_t, so a longer side would be cut off in InitHeader.
  // The limit holds for raw data too.
  if (sx > 65535 || sy > 65535 || sz > 65535) {
    message("ERROR : The volume is too large.");
    return result;
  }
  // The first factor is widened so that the product is formed in 64 bits; three sides of 2000
  // already exceed an int.
  const uint64_t boxCount = uint64_t(sx) * sy * sz;

  message(Text("データ読み込み中", "Reading volume data..."));
  std::vector<uint8_t> flags(boxCount, 0);
  std::vector<uint16_t> skeleton(boxCount, 0);
  // Used for kdz output only, where the values of the input's header replace these.
  uint16_t scale = 1000, lowCut = 0;
  {
    // The whole input volume lives only in this block, so its memory is given back before the
    // thinning starts.
    std::vector<uint16_t> volume(info.voxels());
    bool read;
    if (kdz) {
      KdzCodec codec(KdzWorkerCount(plugin::PhysicalCoreCount));
      read = codec.ReadVolume(dataPath, volume.data(), W, H, D, true, reporter);
      // The header belongs to the file just read, so it is taken after ReadVolume; a failed read
      // returns below before these values are used.
      scale = codec.header().scale;
      lowCut = codec.header().offset;
    } else {
      read = RawVolumeFile::ReadVolume(dataPath, volume.data(), W, H, D, reporter);
    }
    if (!read) {
      message(Text("データを読み込めません", "ERROR : The volume cannot be read."));
      return result;
    }
    message(Text("細線化処理を開始します", "Thinning process started."));
    // The threshold is a percentage of the level: level 2000 at 50 gives a cut of 1000, so a voxel
    // of 1000 is set and one of 999 is not.
    const double cut = double(info.level) * settings.threshold / 100.0;
    for (int z = 0; z < sz; ++z)
      for (int y = 0; y < sy; ++y) {
        // Start of the box's row in the full volume. With W = H = 9 and a box starting at (2, 2,
        // 1), the first row begins at 2 + 9 * (2 + 9 * 1) = 101.
        const uint16_t* in = &volume[b.x0 + uint64_t(W) * ((b.y0 + y) + uint64_t(H) * (b.z0 + z))];
        uint8_t* out = &flags[uint64_t(sx) * (y + uint64_t(sy) * z)];
        for (int x = 0; x < sx; ++x) {
          int v = in[x];
          // In signed data the upper half of the 16-bit range stands for negative values. They
          // count as 0, otherwise -1 would read as 65535 and pass the cut.
          if (info.signedVoxels && v >= 32768) v = 0;
          out[x] = double(v) >= cut ? 1 : 0;
        }
      }
  }

  {
    // Works in place: the thinning gets the flag array itself and leaves kSkeletonBit on the
    // voxels that remain.
    vessel::ThinningVolume thinning(flags.data(), sx, sy, sz);
    thinning.preText = Text("前処理中 %d %%", "Pre processing %d %%");
    thinning.postText = Text("後処理中 %d %%", "Post processing %d %%");
    thinning.progress = message;
    thinning.Run();
  }
  // Taken before the debris search, so the skeleton volume keeps small pieces too; only the label
  // files tell them apart.
  for (uint64_t i = 0; i < boxCount; ++i)
    if (flags[i] & vessel::kSkeletonBit) skeleton[i] = kSkeletonValue;

  if (settings.isolatedArea) {
    message(Text("孤立点を除去しています", "Removing debris..."));
    vessel::MarkDebris(flags.data(), sx, sy, sz, settings.isolationSize);
  }

  message(Text("細線化データ出力中", "Outputting result..."));
  // Each label is a single bit of a byte, so segment 4 becomes 16. A segment above 7 would shift
  // the bit out and leave the label 0.
  const uint8_t outBit = uint8_t(1u << settings.ledOutSeg);
  const uint8_t delBit = uint8_t(1u << settings.ledDelSeg);
  std::vector<uint8_t> labels(boxCount, 0);
  for (uint64_t i = 0; i < boxCount; ++i) {
    // Debris is tested first, so a voxel carrying both bits gets the debris label alone.
    if (flags[i] & vessel::kDebrisBit) labels[i] = delBit;
    else if (flags[i] & vessel::kSkeletonBit) labels[i] = outBit;
  }
  flags = {};

  const std::string base = MakeThinOutputBase(dataPath, "thin");
  const std::string volumePath = base + (kdz ? ".kdz" : ".raw");
  bool written;
  // What could not be written is said with its cause and path, as the other plug-ins' outputs
  // are (the label files say it themselves).
  std::string failure;
  if (kdz) {
    KdzCodec codec(KdzWorkerCount(plugin::PhysicalCoreCount));
    // The result has the box's size but the input's scale and offset.
    codec.InitHeader(0, uint16_t(sx), uint16_t(sy), uint16_t(sz), scale, lowCut);
    written = codec.WriteVolume(volumePath, skeleton.data(), codec.header(), reporter);
    if (!written) failure = KdzWriteFailureMessage(codec, volumePath);
  } else {
    written = WriteWholeFile(volumePath, skeleton.data(), boxCount * 2);
    if (!written) failure = WriteFailureMessage(Text("ファイルを書き込めません.", "The file cannot be written."), volumePath, errno);
  }
  skeleton = {};
  // The && chain skips the remaining files after a failure; files already written stay on disk.
  written = written && WriteLabelFile(base + ".seg", labels.data(), boxCount, reporter);
  // Reduces the labels to 0 and 1 in place for .thin, with debris becoming 0. This has to follow
  // the .seg file, which needs the segment bits.
  for (auto& l : labels) l = (l & outBit) ? 1 : 0;
  written = written && WriteLabelFile(base + ".thin", labels.data(), boxCount, reporter);
  labels = {};

  // The data's header with the box's size. Without one (gone since the load), the header
  // already beside the result, or a new one, still gets the result's size: an older result's
  // DimSize would read the new volume wrongly.
  MetaImageSidecar header;
  if (written) {
    if (!header.Read(MetaImageSidecar::PathFor(dataPath))) header.Read(base + ".mhd");
    header.SetDimSize(uint32_t(sx), uint32_t(sy), uint32_t(sz));
    written = header.Write(base + ".mhd");
    if (!written)
      failure = WriteFailureMessage(Text("MHDファイルを書き込めません.", "The MHD file cannot be written."), base + ".mhd", errno);
  }
  if (!written) {
    message(Text("細線化データを出力できません", "ERROR : The result cannot be written."));
    // The text is already in the chosen language, so it serves for both arguments. It is empty
    // when a label file failed, which keeps that error from being shown twice.
    if (!failure.empty()) reporter.ShowMessage(failure, failure);
    return result;
  }
  message(Text("細線化データを出力しました.", "Completed !!!"));

  result.ok = true;
  result.outputBase = base;
  if (settings.showByViewer) {
    // Written empty when the data has no view settings: an older result's settings would
    // otherwise be the ones the viewer opens the new result with.
    const std::string iniPath = ChangePathExt(dataPath, "ini");
    side_files::WriteSideFileLines(base + ".ini", side_files::SideFileExists(iniPath)
                                                      ? ViewLines(side_files::ReadSideFileLines(iniPath))
                                                      : std::vector<std::string>{});
    // The viewer is sent to the volume just written, not to the data it came from.
    result.command = "load data," + volumePath;
  } else {
    result.command = "update filer";
  }
  return result;
}

}  // namespace volmira::filvane
