// The copy queue's conversions of items that are no raw or kdz volume: a zvol container
// becomes one 16-bit volume a wave with its header, a single DICOM file a raw volume with a
// header built from its DICOM header.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "controls/jpeg_file.h"
#include "controls/paths.h"
#include "controls/replace_file.h"
#include "controls/text_format.h"
#include "platform/files.h"
#include "platform/memory.h"
#include "viewer/browser/copy_items.h"
#include "viewer/data/dicom_header.h"
#include "viewer/data/kdz_codec.h"
#include "viewer/data/side_files.h"
#include "viewer/data/zvol_header.h"

namespace volmira {

namespace {

// For messages that exist in one wording only: both languages get the same text.
void Show(CopyProgress& p, const std::string& text) { p.ShowMessage(text, text); }

// Each header entry must stay on one line; a line break inside a description would otherwise start
// a new entry. "\r\n" becomes two spaces.
std::string OneLine(std::string s) {
  for (char& c : s)
    if (c == '\r' || c == '\n') c = ' ';
  return s;
}

// Returns false on overflow, leaving total wrapped, so callers must stop there; chaining the calls
// with && does that.
bool Multiply(uint64_t& total, uint64_t factor) { return !__builtin_mul_overflow(total, factor, &total); }

// Output stem of wave w: T_<label>, or T and T_2 where the label is no number; waves after
// the second share the last label, so they get their number too.
std::string WaveStem(const std::string& target, const std::string& label, int w) {
  // A label of "000" counts as no number, because atoi gives 0. With target T, label 797 gives
  // T_797 for wave 0, and label 850 gives T_850_3 for wave 2.
  const bool numeric = !label.empty() && std::atoi(label.c_str()) != 0;
  std::string stem = numeric ? target + "_" + label : (w == 0 ? target : target + "_2");
  if (w >= 2) stem += FormatText("_%d", w + 1);
  return stem;
}

}  // namespace

uint16_t ZvolFloatValue(float v, double factor) {
  const double x = double(v) * factor;
  // Written as a negated comparison because each comparison with NaN is false; x <= 0 would let
  // NaN through.
  if (!(x > 0)) return 0;  // negative values and NaN
  // Limited before the cast, since converting a double beyond the range of uint16_t is undefined.
  // The fraction is cut off: 1.5 with factor 1000 gives 1500, 0.9 with factor 1 gives 0.
  return x >= 65535 ? 65535 : uint16_t(x);
}

// Wave 0 takes the first three characters and later waves the last three: "797,850" gives "797"
// and then "850". Text shorter than three characters, or a label with anything but digits, gives
// an empty string, and WaveStem then names the file without it.
std::string ZvolWaveLabel(const std::string& text, int wave) {
  if (text.size() < 3) return {};
  const std::string label = wave == 0 ? text.substr(0, 3) : text.substr(text.size() - 3);
  // Digits only: the label becomes part of a file name.
  for (char c : label)
    if (c < '0' || c > '9') return {};
  return label;
}

// Checks the source, folder, profile and sizes before anything is written, then converts one wave
// after another into a volume and its header. Raw output is written slice by slice, while kdz
// output collects the whole wave in memory first. A stop or failure removes the files listed in
// created.
CopyResult ExportZvol(const std::string& base, const std::string& target, const CopySettings& s,
                      CopyProgress& p) {
  const std::string zvol = base + ".zvol";
  if (!side_files::SideFileExists(zvol)) {
    Show(p, FormatText("ERROR : Volume data [%s] is missing", zvol.c_str()));
    return CopyResult::kFailed;
  }
  const std::string folder = GetPathFolder(target);
  if (!platform::IsFolder(folder)) {
    Show(p, FormatText("ERROR : Distination folder [%s] is missing", folder.c_str()));
    return CopyResult::kFailed;
  }
  VolumeInfo info;
  if (!ReadDataInfo(zvol, info)) {
    p.ShowMessage("データ情報（profile.json）を読めません:\n" + ZvolProfilePath(zvol),
                  "The data information (profile.json) cannot be read:\n" + ZvolProfilePath(zvol));
    return CopyResult::kFailed;
  }
  const std::string ext = s.level == 0 ? ".raw" : ".kdz";
  const std::string text = info.laserWavelength;
  // Only the first wave's output is looked for; if it is there, the whole item counts as done and
  // nothing is rewritten.
  if (platform::PathExists(WaveStem(target, ZvolWaveLabel(text, 0), 0) + ext)) return CopyResult::kDone;
  ZvolHeader header;
  std::string error;
  if (!ReadZvolContainerHeader(zvol, header, error)) {
    Show(p, "ERROR : " + error);
    return CopyResult::kFailed;
  }
  const int64_t fileSize = platform::GetFileSize(zvol);
  uint64_t count = 1;
  // The sides come from the file, so they must be positive before the unsigned casts and are
  // multiplied with an overflow check. The limit of 2^60 keeps count * 4 and the later byte
  // offsets within 64 bits.
  bool sized = header.waveCount > 0 && header.x > 0 && header.y > 0 && header.z > 0 &&
               Multiply(count, uint64_t(header.waveCount)) && Multiply(count, uint64_t(header.x)) &&
               Multiply(count, uint64_t(header.y)) && Multiply(count, uint64_t(header.z)) &&
               count <= (uint64_t(1) << 60);
  // A file no longer than the header gives 0 instead of wrapping around, and 0 never matches
  // because a sized count is at least 1.
  const uint64_t rest = fileSize > int64_t(kZvolVoxelBlockOffset) ? uint64_t(fileSize) - kZvolVoxelBlockOffset : 0;
  // The value type follows from the exact file size: 2 waves of 100 x 100 x 50 are 1,000,000
  // values, so 4,000,000 bytes mean floats and 2,000,000 bytes 16-bit integers. Any other size is
  // refused.
  const int bytesPerValue = sized && rest == count * 4 ? 4 : sized && rest == count * 2 ? 2 : 0;
  if (bytesPerValue == 0) {
    Show(p, "ERROR : \".zvol\" File size error");
    return CopyResult::kFailed;
  }
  const int W = header.waveCount;
  const uint64_t X = uint64_t(header.x), Y = uint64_t(header.y), Z = uint64_t(header.z), slice = X * Y;
  // WriteVolume takes the sides as uint16_t, so a longer side would be cut off by the cast.
  if (s.level > 0 && (X > 65535 || Y > 65535 || Z > 65535)) {
    p.ShowMessage("kdz に書けるのは各辺 65535 までです。", "kdz holds at most 65535 voxels a side.");
    return CopyResult::kFailed;
  }

  const double vs = info.voxelSize;
  // One set of lines serves all waves; only the energy and wavelength lines are replaced between
  // them. The element type is MET_USHORT for both source types, as the voxels are converted to 16
  // bits.
  std::vector<std::string> lines = {
      "ObjectType = Image",
      "NDims = 3",
      FormatText("DimSize = %d %d %d", header.x, header.y, header.z),
      "ElementType = MET_USHORT",
      FormatText("ElementSpacing = %.3f %.3f %.3f", vs, vs, vs),
      "ElementByteOrderMSB = False",
      FormatText("qimVoxelSize = %.3f", vs),
      FormatText("qimFovSize = %.1f %.1f %.1f", info.lateralWidth, info.lateralHeight,
                 info.depthUpper - info.depthLower),
      FormatText("qimDimSize = %d %d %d", header.x, header.y, header.z),
      FormatText("qimDepthRange = %.1f %.1f", info.depthLower, info.depthUpper),
      FormatText("qimSonicSpeed = %.1f", info.soundSpeed)};
  // Remembers where the energy line stands so it can be replaced for the second wave; -1 means the
  // profile gave no energy and the line is left out.
  const int energyLine = info.mean1 > 0 ? int(lines.size()) : -1;
  if (energyLine >= 0) lines.push_back(FormatText("qimWaveEnergy = %.1f", info.mean1));
  lines.push_back(FormatText("qimQualityLv = %d", info.imageQuality));
  lines.push_back(FormatText("qimWaterTemp = %.1f", info.waterTemperature));
  lines.push_back("qimSubRegion = 0.000 0.000 0.000 0.000");  // the profile carries none
  const int waveLine = int(lines.size());
  // The header may hold a label that is unfit for a file name, so where ZvolWaveLabel refuses the
  // characters they are written as they are, on one line.
  auto labelText = [&](int w) {
    const std::string digits = ZvolWaveLabel(text, w);
    if (!digits.empty() || text.size() < 3) return digits;
    return OneLine(w == 0 ? text.substr(0, 3) : text.substr(text.size() - 3));
  };
  lines.push_back("qimWaveLength = " + labelText(0));
  lines.push_back("qimStudyTime = " + OneLine(info.times[0]));
  lines.push_back("qimScanTime = " + OneLine(info.times[1]));
  lines.push_back("qimReconTime = " + OneLine(info.times[2]));
  lines.push_back("qimDescription0 = " + OneLine(info.studyDescription));
  lines.push_back("qimDescription1 = " + OneLine(info.seriesDescription));
  lines.push_back("qimDescription2 = " + OneLine(info.reconDescription));
  lines.push_back("qimOperatorName = " + OneLine(info.operatorName));
  lines.push_back("qimPatientId = " + OneLine(info.patientId));
  lines.push_back("qimPatientName = " + OneLine(info.patientName));

  const int fd = platform::OpenRegularFile(zvol);
  if (fd < 0) {
    Show(p, FormatText("ERROR : Volume data [%s] is missing", zvol.c_str()));
    return CopyResult::kFailed;
  }
  std::vector<std::string> created;  // what this run wrote: all that a stop or failure removes
  // Files that were there before the run are not in the list, so undoing never deletes an earlier
  // output that was replaced.
  auto undo = [&] {
    for (const std::string& f : created) platform::DeleteFile(f);
  };
  std::vector<uint8_t> in(slice * uint64_t(bytesPerValue));
  std::vector<uint16_t> out(slice);
  std::unique_ptr<uint16_t[]> volume;
  // The nothrow form turns a shortage of memory into the message below instead of an exception.
  if (s.level > 0) volume.reset(new (std::nothrow) uint16_t[slice * Z]);
  platform::AdviseLargePages(volume.get(), slice * Z * 2);
  if (s.level > 0 && !volume) {
    ::close(fd);
    p.ShowMessage("ボリュームを読むメモリがありません:\n" + zvol, "There is not enough memory for the volume:\n" + zvol);
    return CopyResult::kFailed;
  }
  const char* copying = s.ja ? "データコピー中" : "data copying ...";
  int shownPercent = -1;
  uint64_t done = 0;
  bool stopped = false;
  for (int w = 0; w < W && !stopped; ++w) {
    // The second wave switches to the second energy value; later waves keep it.
    if (w == 1 && energyLine >= 0) lines[size_t(energyLine)] = FormatText("qimWaveEnergy = %.1f", info.mean2);
    const std::string stem = WaveStem(target, ZvolWaveLabel(text, w), w);
    const std::string output = stem + ext, headerPath = stem + ".mhd";
    ReplaceFile raw(output);
    // The comma runs Open and then tests it. Only raw output goes through this ReplaceFile; kdz
    // output is written by the codec.
    if (s.level == 0 && (raw.Open(), !raw.ok())) {
      ::close(fd);
      undo();
      Show(p, "ERROR : Raw file cannot be created");
      return CopyResult::kFailed;
    }
    for (uint64_t z = 0; z < Z; ++z) {
      const int percent = int((100 / W) * z / Z);
      // Limits the info line to steps of five and skips repeats: with one wave of 1000 slices it
      // shows 0 at z = 0 and 5 at z = 50.
      if (percent != shownPercent && percent % 5 == 0) {
        shownPercent = percent;
        p.ShowInfo("Copying", FormatText("%s  %d%%", copying, percent));
      }
      // Pumping must come before the question, since the click that requests the stop is delivered
      // by it.
      p.Pump();
      if (p.StopRequested()) {
        stopped = true;
        break;
      }
      // Waves lie one after another, each of Z slices: with Z = 50, wave 1 and z = 3 the read
      // starts 53 slices after the block offset.
      const uint64_t at = kZvolVoxelBlockOffset + ((uint64_t(w) * Z + z) * slice) * uint64_t(bytesPerValue);
      bool ok = platform::ReadFileAt(fd, at, in.data(), in.size()) == in.size();
      if (ok) {
        for (uint64_t i = 0; i < slice; ++i) {
          if (bytesPerValue == 4) {
            float v;
            // Copied rather than cast, as a byte buffer may not be read through a float pointer.
            std::memcpy(&v, &in[i * 4], 4);
            out[i] = ZvolFloatValue(v, s.zvolFactor);
          } else {
            const uint16_t v = uint16_t(in[i * 2] | in[i * 2 + 1] << 8);
            // A value with the top bit set, negative if taken as signed, becomes 0, as
            // ZvolFloatValue does with negative floats.
            out[i] = v >= 0x8000 ? 0 : v;
          }
        }
        // Raw slices go straight to the file; for kdz they are gathered, because the percentiles
        // need the whole wave.
        if (s.level == 0) ok = raw.Write(out.data(), slice * 2);
        else std::copy(out.begin(), out.end(), volume.get() + z * slice);
      }
      if (!ok) {
        ::close(fd);
        undo();
        p.ShowMessage("ボリュームを読み書きできません:\n" + output, "The volume could not be read or written:\n" + output);
        return CopyResult::kFailed;
      }
      ++done;
      // Counts down over all waves together: with 2 waves of 50 slices, 25 finished slices show
      // 100 - 25 = 75, and the last one shows 0.
      p.ShowMark(FormatText("%d", int(100 - done * 100 / (uint64_t(W) * Z))));
    }
    if (stopped) break;
    // Must be asked before Commit or WriteVolume puts the new file in place; afterwards the answer
    // would always be yes.
    const bool existed = platform::PathExists(output);
    if (s.level == 0) {
      if (!raw.Commit()) {
        ::close(fd);
        undo();
        Show(p, "ERROR : Raw file cannot be created");
        return CopyResult::kFailed;
      }
    } else {
      p.ShowMark("●");
      p.Pump();
      uint16_t levels[5];
      ComputeLevelPercentiles(volume.get(), uint32_t(X), uint32_t(Y), uint32_t(Z), levels,
                              std::clamp(s.workers, 1, kKdzMaxWorkers));
      const int level = levels[1];
      p.ShowMark("〇");
      KdzCodec codec(std::clamp(s.workers, 1, kKdzMaxWorkers));
      // The level is raised to at least 1 for a volume that is all zero. The low cut is its
      // per-mille share: level 2000 at 20 per mille gives 40.
      if (!codec.WriteVolume(output, volume.get(), 0, uint16_t(X), uint16_t(Y), uint16_t(Z),
                             uint16_t(std::max(level, 1)), uint16_t(level * s.lowCutPerMille / 1000), p)) {
        // Stopped while coding: a stop like any other, not a failure to report.
        if (p.StopRequested()) {
          // Leaving the loop here skips the header; the undo after the loop then removes the files
          // of the finished waves.
          stopped = true;
          break;
        }
        ::close(fd);
        undo();
        const std::string text = KdzWriteFailureMessage(codec, output);  // with the cause and path
        p.ShowMessage(text, text);
        return CopyResult::kFailed;
      }
    }
    if (!existed) created.push_back(output);
    const bool headerExisted = platform::PathExists(headerPath);
    if (!side_files::WriteSideFileLines(headerPath, lines, "UTF-8N")) {
      ::close(fd);
      undo();
      p.ShowMessage("ヘッダーを書き込めません:\n" + headerPath, "The header could not be written:\n" + headerPath);
      return CopyResult::kFailed;
    }
    if (!headerExisted) created.push_back(headerPath);
    // Prepares the wavelength line for the next wave; after the last one the change goes unused.
    lines[size_t(waveLine)] = "qimWaveLength = " + labelText(w + 1);
  }
  ::close(fd);
  PngToJpeg(JoinPath(GetPathFolder(zvol), "still_pa.png"), WaveStem(target, ZvolWaveLabel(text, 0), 0) + ".jpg");
  if (stopped) {
    undo();
    return CopyResult::kStopped;
  }
  return CopyResult::kDone;
}

// Builds the header from the DICOM file alone. An empty list means the file could not be parsed or
// holds no usable image, and WriteDicomMhd then returns false without writing.
std::vector<std::string> DicomMhdLines(const std::string& base) {
  DicomInfo info;
  const std::string dcm = base + ".dcm";
  if (!info.Parse(dcm) || !info.PixelDataProblem().empty()) return {};
  DicomPixels pixels;
  std::string problem;
  // A negative file size is raised to 0 first, since the cast to unsigned would turn it into a
  // huge one.
  if (!LocateDicomPixels(info, uint64_t(std::max<int64_t>(0, platform::GetFileSize(dcm))), pixels, problem) ||
      pixels.frames == 0)
    return {};
  // The first pixel spacing stands for all three axes, the slice direction included.
  const double ps = info.pixelSpacing[0];
  const int z = int(pixels.frames);
  // The element type is MET_SHORT, unlike the zvol header, because CopyDicom passes the pixel
  // bytes on unconverted.
  return {"ObjectType = Image",
          "NDims = 3",
          FormatText("DimSize = %d %d %d", info.columns, info.rows, z),
          "ElementType = MET_SHORT",
          FormatText("ElementSpacing = %.3f %.3f %.3f", ps, ps, ps),
          "ElementByteOrderMSB = False",
          FormatText("qimVoxelSize = %.3f", ps),
          FormatText("qimDimSize = %d %d %d", info.columns, info.rows, z),
          FormatText("qimDepthRange = %.1f %.1f", info.depthLower, info.depthUpper),
          FormatText("qimSonicSpeed = %.1f", info.soundSpeed),
          FormatText("qimWaveLength = %d", info.wavelength),
          FormatText("qimWaveEnergy = %.1f", info.laserEnergy),
          FormatText("qimWaterTemp = %.1f", info.waterTemperature),
          FormatText("qimQualityLv = %d", info.privateValue),
          FormatText("qimStudyTime = %06d %06d", info.studyDate, info.studyTime),
          FormatText("qimScanTime = %06d %06d", info.seriesDate, info.seriesTime),
          FormatText("qimReconTime = %06d %06d", info.seriesDate, info.seriesTime),
          FormatText("qimWatchTime = %06d %06d", info.studyDate, info.studyTime),
          "qimDescription0 = " + OneLine(info.studyDescription),
          "qimDescription1 = " + OneLine(info.seriesDescription),
          "qimDescription2 = " + OneLine(info.contentDescription)};
}

bool WriteDicomMhd(const std::string& base, const std::string& target) {
  const std::vector<std::string> lines = DicomMhdLines(base);
  return !lines.empty() && side_files::WriteSideFileLines(target + ".mhd", lines, "UTF-8N");
}

// Copies the frames one by one into a raw file and then adds a header unless one is there already.
// An existing raw file counts as done and is left alone.
CopyResult CopyDicom(const std::string& base, const std::string& target, const CopySettings& s,
                     CopyProgress& p) {
  // A file of a series (its name ends in _0000 and one character) is not converted alone.
  const std::string name = GetPathFileName(base, true);
  std::string probed;
  int n = 0;
  if (name.size() >= 6 && name.compare(name.size() - 6, 5, "_0000") == 0) {
    // The last character is replaced by 1 to 8 until a file is missing: for scan_00001 with
    // scan_00002 beside it, n ends at 2 and probed names scan_00003.dcm.
    const std::string stem = base.substr(0, base.size() - 1);
    for (int k = 1; k <= 8; ++k) {
      probed = FormatText("%s%d.dcm", stem.c_str(), k);
      if (!platform::PathExists(probed)) break;
      n = k;
    }
  }
  if (s.level > 0) {
    Show(p, FormatText("DCM ⇒ KDZ [%s] %d", probed.c_str(), n));
    return CopyResult::kDone;
  }
  if (n > 0) return CopyResult::kDone;
  const std::string dcm = base + ".dcm";
  DicomInfo info;
  if (!info.Parse(dcm)) {
    Show(p, "ERROR in ReadDicomInfo() : " + info.refusal + "\n" + dcm);
    return CopyResult::kFailed;
  }
  // Holds the first reason found; each later check runs only while it is empty, so the message
  // names the earliest cause.
  std::string problem = info.PixelDataProblem();
  DicomPixels pixels;
  if (problem.empty())
    LocateDicomPixels(info, uint64_t(std::max<int64_t>(0, platform::GetFileSize(dcm))), pixels, problem);
  // Also keeps z above 0 for the division in the progress mark.
  if (problem.empty() && pixels.frames == 0) problem = "no whole image in the file";
  if (!problem.empty()) {
    Show(p, "ERROR in ReadDicomInfo() : " + problem + "\n" + dcm);
    return CopyResult::kFailed;
  }
  const std::string rawPath = target + ".raw";
  if (platform::PathExists(rawPath)) return CopyResult::kDone;
  const int fd = platform::OpenRegularFile(dcm);
  ReplaceFile raw(rawPath);
  // The output is opened only once the source is, so an unreadable source does not touch the
  // destination.
  if (fd >= 0) raw.Open();
  if (fd < 0 || !raw.ok()) {
    if (fd >= 0) ::close(fd);
    p.ShowMessage("変換先を作成できません:\n" + rawPath, "The converted volume cannot be created:\n" + rawPath);
    return CopyResult::kFailed;
  }
  // Two bytes a pixel, multiplied in 64 bits so that large images do not overflow an int.
  const uint64_t frame = uint64_t(info.columns) * uint64_t(info.rows) * 2, z = pixels.frames;
  std::vector<uint8_t> buffer(frame);
  bool ok = true;
  for (uint64_t k = 0; k < z && ok; ++k) {
    // Shows what is left before each frame: 4 frames give 100, 75, 50 and 25.
    p.ShowMark(FormatText("%d", int(100 - k * 100 / z)));
    p.Pump();
    // A short read counts as a failure, so a truncated source cannot give a shorter volume.
    ok = platform::ReadFileAt(fd, pixels.offset + k * frame, buffer.data(), frame) == frame &&
         raw.Write(buffer.data(), frame);
  }
  ::close(fd);
  // Commit runs only if every frame was copied, so an incomplete volume never takes the final
  // name.
  if (!ok || !raw.Commit()) {
    p.ShowMessage("変換できません:\n" + rawPath, "The conversion could not be written:\n" + rawPath);
    return CopyResult::kFailed;
  }
  if (!platform::PathExists(target + ".mhd") && !WriteDicomMhd(base, target)) {
    // Without this the next run would find the raw file, count the item as done and never write
    // its header.
    platform::DeleteFile(rawPath);
    p.ShowMessage("ヘッダーを書き込めません:\n" + target + ".mhd", "The header could not be written:\n" + target + ".mhd");
    return CopyResult::kFailed;
  }
  return CopyResult::kDone;
}

}  // namespace volmira
