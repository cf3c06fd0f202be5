/*
 * Names the file for a box cut out of a volume, then writes the cut and its .mhd header.
 * BuildCutOutputName is the naming half: it asks MakeAddedName for the middle part of the name and
 * returns the candidate path with a verdict, lamp states and message, without writing.
 * RunVolumeCut is the writing half: it takes the base and added names as text, checks them and the
 * box again, and joins the path anew, using PartnerSuffix for the second data set. Raw sources are
 * streamed slice by slice, while kdz and dcm sources are held whole in memory. For raw output the
 * header is written before the volume takes its final name.
 */
#include "plugins/cubrio/cut_output.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "controls/file_io.h"
#include "controls/message_helpers.h"
#include "controls/replace_file.h"
#include "controls/paths.h"
#include "controls/text_format.h"
#include "platform/files.h"
#include "viewer/data/format_io.h"
#include "viewer/data/kdz_codec.h"
#include "viewer/data/load_reporter.h"
#include "viewer/data/metaimage_sidecar.h"
#include "viewer/data/raw_volume_file.h"
#include "viewer/data/side_files.h"

namespace volmira::cubrio {

namespace {

// The first i of 1..99 for which `nameOf(i)` names no file; 0 when all exist.
template <typename NameOf>
int FirstFreeNumber(const NameOf& nameOf) {
  for (int i = 1; i <= 99; ++i) {
    if (!FileExists(nameOf(i))) return i;
  }
  return 0;
}

// Output paths are made by joining this name to the data's folder, so a separator, "." or ".."
// would lead out of that folder. Both slash kinds are refused on every platform.
bool PlainName(const std::string& name) {
  return !name.empty() && name.find('/') == std::string::npos &&
         name.find('\\') == std::string::npos && name != "." && name != "..";
}

}  // namespace

std::string MakeAddedName(AddNameType type, const std::string& folderBase,
                          const std::string& suffix, const std::string& extension,
                          const CutBox& b, const std::string& stamp) {
  switch (type) {
    case AddNameType::None:
      return {};
    case AddNameType::Number: {
      // The number is free when no header has it: with scan_01.mhd present and an empty suffix,
      // the result is "_02". The suffix takes part in the test, so each suffix counts on its own.
      const int i = FirstFreeNumber([&](int k) {
        return FormatText("%s_%02d%s.mhd", folderBase.c_str(), k, suffix.c_str());
      });
      // With all 99 numbers taken nothing is added, and the caller's name checks then judge the
      // bare base name.
      return i ? FormatText("_%02d", i) : std::string();
    }
    case AddNameType::Size2D:
      return FormatText("_%dx%d", b.sx(), b.sy());
    case AddNameType::Size3D:
      return FormatText("_%dx%dx%d", b.sx(), b.sy(), b.sz());
    case AddNameType::Region2D:
      return FormatText("_(%d %d)-(%d %d)", b.minX, b.minY, b.maxX, b.maxY);
    case AddNameType::Region3D:
      return FormatText("_(%d %d %d)-(%d %d %d)", b.minX, b.minY, b.minZ, b.maxX, b.maxY, b.maxZ);
    case AddNameType::DateNumber: {
      // The first six characters of the stamp serve as the date; the DateTime case uses the whole
      // stamp.
      const std::string date = stamp.substr(0, 6);
      const int i = FirstFreeNumber([&](int k) {
        return FormatText("%s_%s_%02d.%s", folderBase.c_str(), date.c_str(), k, extension.c_str());
      });
      return i ? FormatText("_%s_%02d", date.c_str(), i) : std::string();
    }
    case AddNameType::DateTime:
      return "_" + stamp;
  }
  // Reached only by a value outside the enumerators, which adds nothing, like None.
  return {};
}

// The checks run from the most basic to the mildest and the first that fails decides the message.
// Both lamps stay dark until the base name, the box and the clash with the source have passed.
OutputName BuildCutOutputName(const CutSource& source, const std::string& baseName,
                              AddNameType type, const std::string& stamp) {
  OutputName out;
  // Without a loaded data set the default result goes back, with no name and no message.
  if (source.voxelCount() == 0 || source.dataPath.empty()) return out;
  const std::string folderBase = JoinPath(GetPathFolder(source.dataPath), baseName);
  out.addedName = MakeAddedName(type, folderBase, source.suffix, source.extension, source.box, stamp);
  out.candidate = folderBase + out.addedName + source.suffix + "." + source.extension;
  if (!PlainName(baseName)) {
    out.check = NameCheck::BadBaseName;
    out.messageJa = "ベース名にはフォルダを含まない名前を入力してください.";
    out.messageEn = "Enter a base name without a folder.";
    return out;
  }
  if (!source.box.FitsIn(source.width, source.height, source.depth)) {
    out.check = NameCheck::BadBox;
    out.messageJa = "カット領域が空か, ボリュームに収まりません.";
    out.messageEn = "The cut region is empty or does not fit in the volume.";
    return out;
  }
  // A plain text comparison suffices because the candidate is built from the data path's own
  // folder. Base "scan" with nothing added and no suffix gives scan.raw again, which is the data
  // itself.
  if (out.candidate == source.dataPath) {
    out.check = NameCheck::SameAsData;
    out.messageJa = "参照中のデータへの書き込みはできません．ベース名か追加名を変更してください.";
    out.messageEn = "Unable to write to the original data. Change the base name or additional name.";
    return out;
  }
  // An existing file does not darken the lamps: the user is warned below but may still overwrite
  // it.
  out.startLit = true;
  out.bothLit = !source.partnerPath.empty();
  if (FileExists(out.candidate)) {
    out.check = NameCheck::Exists;
    out.messageJa = "同名のファイルがあります．残したい時はベース名か追加名を変更してください.";
    out.messageEn = "The same name file exists. Change the base name or additional name to keep it.";
  } else {
    out.check = NameCheck::Ready;
    out.messageJa = "《処理開始》 を押すとトリミング領域に対応するボリュームを出力します.";
    out.messageEn = "Press 《START》 to output the volume defined by the trimming area.";
  }
  return out;
}

// Gives the partner's cut a suffix that tells it from the data's cut. A "_2" data set has a
// partner without suffix. If the last three characters read as 750 to 850, the partner's own last
// four characters are taken: "_797" beside scan_808.raw gives "_808". Any other suffix, the empty
// one included since atoi makes it 0, gives "_2".
std::string PartnerSuffix(const std::string& dataSuffix, const std::string& partnerPath) {
  if (dataSuffix == "_2") return {};
  const std::string tail = dataSuffix.size() > 3 ? dataSuffix.substr(dataSuffix.size() - 3) : dataSuffix;
  const int n = std::atoi(tail.c_str());
  if (n < 750 || n > 850) return "_2";
  const std::string s = GetPathWithoutExt(partnerPath);
  return s.size() >= 4 ? s.substr(s.size() - 4) : std::string();
}

namespace {

// The DICOM data set's voxels: the last voxel-count 16-bit values of the file, each slice's
// rows in reverse order.
bool ReadDicomVoxels(const std::string& path, uint16_t* volume, uint32_t w, uint32_t h,
                     uint32_t d, LoadReporter& reporter) {
  const uint64_t plane = uint64_t(w) * h;
  const uint64_t bytes = plane * d * 2;
  const int64_t size = format_io::FileSize(path);
  std::FILE* f = platform::OpenRegularStream(path);
  // The voxels are found from the file's end, so the length of what precedes them need not be
  // known. For 4 x 3 x 2 voxels they take 48 bytes, and a 1000-byte file is read from offset 952.
  // A file shorter than its voxels is refused before the subtraction could wrap.
  if (!f || size < 0 || uint64_t(size) < bytes ||
      std::fseek(f, long(uint64_t(size) - bytes), SEEK_SET) != 0) {
    if (f) std::fclose(f);
    reporter.ShowMessage("DICOMファイルを読み込めません.\n" + path,
                         "The DICOM file cannot be read.\n" + path);
    return false;
  }
  std::vector<uint16_t> slice(plane);
  bool ok = true;
  for (uint32_t z = 0; z < d && ok; ++z) {
    ok = std::fread(slice.data(), 2, plane, f) == plane;
    // A short read clears ok, so a partly filled slice is never copied.
    for (uint32_t y = 0; y < h && ok; ++y) {
      std::copy_n(slice.data() + uint64_t(h - 1 - y) * w, w, volume + plane * z + uint64_t(y) * w);
    }
    reporter.Pump();
  }
  std::fclose(f);
  if (!ok) {
    reporter.ShowMessage("DICOMファイルを読み込めません.\n" + path,
                         "The DICOM file cannot be read.\n" + path);
  }
  return ok;
}

}  // namespace

// Cuts the data or, with partner set, its partner, and returns true once volume and header both
// stand. `written` is set only on success and may be null. Failures are reported to the user here,
// except a missing path, which returns false silently.
bool RunVolumeCut(const CutSource& source, bool partner, const std::string& baseName,
                  const std::string& addedName, LoadReporter& reporter, int kdzWorkers,
                  std::string* written) {
  const CutBox& b = source.box;
  const uint32_t w = source.width, h = source.height, d = source.depth;
  // The later index arithmetic and buffer sizes rely on the box lying inside the volume, so this
  // test must stay ahead of them.
  if (!PlainName(baseName) || !b.FitsIn(w, h, d)) {
    reporter.ShowMessage("カット領域か出力名が正しくありません.",
                         "The cut region or the output name is not valid.");
    return false;
  }
  const std::string path = partner ? source.partnerPath : source.dataPath;
  if (path.empty()) return false;
  const std::string& ext = source.extension;

  // The header comes first: a partner of another size is refused before anything is read. A
  // header gone since the data arrived leaves the cut a header of its own size, as the other
  // plug-ins' results get, and a raw file's own size stands for the header's.
  MetaImageSidecar header;
  if (ext != "dcm") {
    const bool sizeDiffers =
        header.Read(MetaImageSidecar::PathFor(path))
            ? header.HasDimensions() && (header.width != w || header.height != h || header.depth != d)
            : ext == "raw" && format_io::FileSize(path) != int64_t(uint64_t(w) * h * d * 2);
    if (sizeDiffers) {
      reporter.ShowMessage("ボリュームサイズが一致しません.\n" + path,
                           "The volume size does not match.\n" + path);
      return false;
    }
  }

  // 64-bit sizes keep the products below from overflowing in 32 bits.
  const uint64_t sx = b.sx(), sy = b.sy(), sz = b.sz();
  const std::string suffix = partner ? PartnerSuffix(source.suffix, source.partnerPath) : source.suffix;
  // The folder comes from the file being cut, so a partner's cut lands beside the partner.
  const std::string base = JoinPath(GetPathFolder(path), baseName) + addedName + suffix;
  // Always returns false, so callers can report and leave in one statement. The error is passed as
  // a value because errno may change while the message is put together.
  const auto cannotWrite = [&](const std::string& file, int error) {
    const std::string reason = WriteFailureReason(error);
    const std::string line = reason.empty() ? "" : reason + "\n";
    const bool header = GetPathExtLower(file) == "mhd";
    reporter.ShowMessage((header ? "MHDファイルを書き込めません.\n" : "ファイルを書き込めません.\n") + line + file,
                         (header ? "The MHD file cannot be written.\n" : "The file cannot be written.\n") + line + file);
    return false;
  };
  const auto noMemory = [&] {
    reporter.ShowMessage("メモリが足りません.", "Not enough memory.");
    return false;
  };
  std::string target;
  // A raw cut stays beside its name, complete, until its header is written: a disk too full
  // for the header leaves neither.
  ReplaceFile rawOut(base + ".raw");
  if (ext != "kdz" && ext != "dcm") {
    // A raw source is read a slice of the box at a time, each slice written as it is cut: the
    // cut is on its way to the disk while the source is read, and no copy of the whole
    // volume is held.
    target = base + ".raw";
    RawVolumeFile file;
    if (!file.Open(path, w, h, d, reporter)) return false;
    // Holds the box's rows at full volume width; the columns outside the box are dropped when
    // copying to `cut`. nothrow turns a failed allocation into the null tested below.
    std::unique_ptr<uint16_t[]> rows(new (std::nothrow) uint16_t[sy * w]);
    std::unique_ptr<uint16_t[]> cut(new (std::nothrow) uint16_t[sx * sy]);
    if (!rows || !cut) return noMemory();
    if (!rawOut.Open()) return cannotWrite(target, errno);
    for (uint64_t z = 0; z < sz; ++z) {
      // The box includes its maximum, while the row range ends before its last argument, hence the
      // + 1.
      if (!file.ReadRows(uint32_t(b.minZ + z), uint32_t(b.minY), uint32_t(b.maxY + 1), rows.get()))
        return file.ShowReadFailure(reporter);
      for (uint64_t y = 0; y < sy; ++y) std::copy_n(rows.get() + y * w + b.minX, sx, cut.get() + y * sx);
      if (!rawOut.Write(cut.get(), sx * sy * 2)) return cannotWrite(target, errno);
      reporter.PumpIfDue();
    }
    if (!rawOut.Finish()) return cannotWrite(target, errno);
  } else {
    const uint64_t count = source.voxelCount();
    std::unique_ptr<uint16_t[]> volume(new (std::nothrow) uint16_t[count]);
    std::unique_ptr<uint16_t[]> out(new (std::nothrow) uint16_t[sx * sy * sz]);
    if (!volume || !out) return noMemory();
    // Kept outside the branch because the writer below needs the source's sign flag, scale and
    // offset.
    KdzHeader kdz{};
    if (ext == "kdz") {
      KdzCodec codec(kdzWorkers);
      codec.SetStoredValues(true);
      if (!codec.ReadVolume(path, volume.get(), w, h, d, true, reporter)) return false;
      kdz = codec.header();
    } else if (!ReadDicomVoxels(path, volume.get(), w, h, d, reporter)) {
      return false;
    }
    uint16_t* o = out.get();
    for (uint64_t z = 0; z < sz; ++z) {
      for (uint64_t y = 0; y < sy; ++y, o += sx) {
        // Index of the row's first voxel in the source: with w = 4, h = 3 and a box starting at
        // (1, 1, 0), the first row begins at 1 + 4 * (1 + 3 * 0) = 5.
        const uint64_t at = b.minX + uint64_t(w) * ((b.minY + y) + uint64_t(h) * (b.minZ + z));
        std::copy_n(volume.get() + at, sx, o);
      }
    }
    // The source volume is no longer needed, so its memory is released before the cut is encoded
    // or written.
    volume.reset();
    if (ext == "kdz") {
      target = base + ".kdz";
      // The cut keeps its source's codes and quantisation, so its values are the source's.
      KdzCodec codec(kdzWorkers);
      codec.SetStoredValues(true);
      if (!codec.WriteVolume(target, out.get(), kdz.signedFlag, uint16_t(sx), uint16_t(sy),
                             uint16_t(sz), kdz.scale, kdz.offset, reporter)) {
        const std::string text = KdzWriteFailureMessage(codec, target);  // with the cause and path
        reporter.ShowMessage(text, text);
        return false;
      }
    } else {
      // A DICOM source is cut to a raw file, described by the header written below.
      target = base + ".raw";
      if (!rawOut.Open() || !rawOut.Write(out.get(), sx * sy * sz * 2) || !rawOut.Finish())
        return cannotWrite(target, errno);
    }
  }

  bool headerOk;
  // A DICOM source had no .mhd read above, so its header is composed here, with the single voxel
  // size for all three axes. Other sources get the header read earlier, with only its size
  // replaced.
  if (ext == "dcm") {
    headerOk = side_files::WriteSideFileLines(
        base + ".mhd",
        {"ObjectType = Image", "NDims = 3",
         FormatText("DimSize = %d %d %d", int(sx), int(sy), int(sz)), "ElementType = MET_SHORT",
         FormatText("ElementSpacing = %.3f %.3f %.3f", source.voxelSize, source.voxelSize,
                    source.voxelSize),
         "ElementByteOrderMSB = False"},
        "UTF-8N");
  } else {
    header.SetDimSize(uint32_t(sx), uint32_t(sy), uint32_t(sz));
    headerOk = header.Write(base + ".mhd");
  }
  if (!headerOk) {
    // Saved first, since removing the file below could overwrite errno.
    const int error = errno;
    // A kdz cut without its header is no output either.
    if (ext == "kdz") side_files::RemoveSideFile(target);
    return cannotWrite(base + ".mhd", error);
  }
  // Only now does the raw cut take its final name; the kdz was already written under its own.
  if (ext != "kdz" && !rawOut.Commit()) return cannotWrite(target, errno);
  // A volume of the other format left from an earlier cut of this name would share the new header,
  // so it goes once the new cut is complete.
  side_files::RemoveSideFile(base + (ext == "kdz" ? ".raw" : ".kdz"));
  if (written) *written = target;
  return true;
}

}  // namespace volmira::cubrio
