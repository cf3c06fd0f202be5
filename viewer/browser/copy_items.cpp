/*
 * Copies one data item to its target base, picking the work by the item's extension in CopyItem.
 * CopyTargetBase derives that base from the item's path; the copy steps take it as given and
 * append their own extensions. A volume goes first and its .mhd header after it, so a failed
 * header leaves a whole volume behind, and a later run finds it, keeps it and tries only the
 * header. Raw volumes are either streamed in chunks or read whole into memory and coded as kdz.
 * Marks, messages, event pumping and the stop request all pass through the one CopyProgress handed
 * down.
 */
#include "viewer/browser/copy_items.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <new>

#include "controls/file_io.h"
#include "controls/jpeg_file.h"
#include "controls/paths.h"
#include "controls/replace_file.h"
#include "controls/text_format.h"
#include "platform/files.h"
#include "platform/memory.h"
#include "viewer/data/kdz_codec.h"
#include "viewer/data/metaimage.h"
#include "viewer/data/side_files.h"
#include "viewer/render/capture.h"

namespace volmira {

namespace {

// Characters from `pos` (fewer at the end; none past it).
std::string Piece(const std::string& s, size_t pos, size_t count) {
  // substr throws std::out_of_range when the position lies past the end, and folder names may be
  // shorter than the pattern they are cut by.
  return pos >= s.size() ? std::string() : s.substr(pos, count);
}

// With a start position of 0, rfind can match only at index 0, so the string is not searched
// further.
bool StartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

void Report(CopyProgress& p, const std::string& japanese, const std::string& english, const std::string& path) {
  p.ShowMessage(japanese + "\n" + path, english + "\n" + path);
}

// The source's header beside the target, unless the target has one.
bool CopyHeaderIfAbsent(const std::string& base, const std::string& target, CopyProgress& p) {
  const std::string from = base + ".mhd", to = target + ".mhd";
  // An item without a header is complete as it is, so its absence counts as success, like a header
  // already at the target.
  if (!side_files::SideFileExists(from) || platform::PathExists(to)) return true;
  if (platform::CopyFile(from, to, true)) return true;
  Report(p, "ヘッダーをコピーできません:", "The header could not be copied:", to);
  return false;
}

// `from` to the new file `to` in 16 MiB chunks, every chunk read written, the mark showing
// the percentage left. The file appears only when all its bytes arrived.
CopyResult CopyFileChunked(const std::string& from, const std::string& to, CopyProgress& p) {
  // The source is opened before the output, so an unreadable source creates nothing at the
  // destination.
  const int fd = platform::OpenRegularFile(from);
  if (fd < 0) {
    Report(p, "コピー元を読めません:", "The data cannot be read:", from);
    return CopyResult::kFailed;
  }
  // Taken once before the loop: it scales the percentage and is what the copied total is compared
  // with at the end.
  const int64_t size = platform::GetFileSize(from);
  ReplaceFile out(to);
  out.Open();
  if (!out.ok()) {
    ::close(fd);
    Report(p, "コピー先を作成できません:", "The copy cannot be created:", to);
    return CopyResult::kFailed;
  }
  std::unique_ptr<uint8_t[]> chunk(new (std::nothrow) uint8_t[kCopyChunkBytes]);
  uint64_t copied = 0;
  // A failed allocation counts as a write failure: the loop is skipped and the message below
  // reports it.
  bool writeFailed = !chunk, stopped = false;
  while (!writeFailed) {
    const uint64_t n = platform::ReadFileAt(fd, copied, chunk.get(), kCopyChunkBytes);
    if (n > 0 && !out.Write(chunk.get(), n)) writeFailed = true;
    copied += n;
    // A 40 MiB file shows 60, 20 and 0 after its three chunks. The test for a positive size keeps
    // an empty file from dividing by zero.
    if (size > 0) p.ShowMark(FormatText("%d", int(100 - copied * 100 / uint64_t(size))));
    p.Pump();
    if (p.StopRequested()) {
      stopped = true;
      break;
    }
    // A short read ends the loop. A file that is an exact multiple of the chunk size takes one
    // more round, which reads 0 bytes and writes none.
    if (n < kCopyChunkBytes) break;
  }
  ::close(fd);
  if (stopped) return CopyResult::kStopped;  // the temporary goes with `out`
  if (writeFailed || !out.Commit()) {
    Report(p, "コピー先に書き込めません:", "The copy could not be written:", to);
    return CopyResult::kFailed;
  }
  // The file is already in place here, so a total that differs from the size has to delete it
  // again. That is right only because the caller made sure `to` did not exist before.
  if (int64_t(copied) != size) {
    platform::DeleteFile(to);
    Report(p, "コピー元を最後まで読めません:", "The data could not be read to its end:", from);
    return CopyResult::kFailed;
  }
  return CopyResult::kDone;
}

// Shared by the plain raw and the kdz copy. The header is tried even when the volume was there
// already, which completes an item whose header failed earlier.
CopyResult CopyVolumeAndHeader(const std::string& base, const std::string& target, const char* ext,
                               CopyProgress& p) {
  const std::string to = target + ext;
  if (!platform::PathExists(to)) {
    const CopyResult r = CopyFileChunked(base + ext, to, p);
    if (r != CopyResult::kDone) return r;
  }
  return CopyHeaderIfAbsent(base, target, p) ? CopyResult::kDone : CopyResult::kFailed;
}

}  // namespace

// Names that don't start with "volume" keep their own name. For the others the folder names supply
// the date and time, with the century dropped: study(20230115102030) becomes study(230115-102030).
std::string CopyTargetBase(const std::string& item, const std::string& destination) {
  std::string d = destination;
  while (d.size() > 1 && d.back() == '/') d.pop_back();
  const std::string name = GetPathFileName(item, false);
  std::string t = JoinPath(d, name);
  if (!StartsWith(name, "volume")) return t;
  const std::string folder = GetPathFolder(item);
  const std::string f = GetPathFileName(folder, true);
  const std::string parent = GetPathFileName(GetPathFolder(folder), true);
  std::string study, scan, recon;
  // The 14 digits start at index 6, so 8 skips the "20" of the year and 14 is where the time
  // begins. More than 20 characters means all digits are there.
  if (StartsWith(parent, "study(") && parent.size() > 20)
    study = "study(" + Piece(parent, 8, 6) + "-" + Piece(parent, 14, 6) + ")";
  if (StartsWith(f, "scan(")) {
    if (f.size() > 19) scan = "scan(" + Piece(f, 7, 6) + "-" + Piece(f, 13, 6) + ")";
    const size_t r = f.find("recon(");
    // Offsets count from "recon(" as above, but ten characters are taken after the date: the time
    // and the four that follow it, as in 104050abcd.
    if (r != std::string::npos && r > 20) recon = "recon(" + Piece(f, r + 8, 6) + "-" + Piece(f, r + 14, 10) + ")";
  }
  // Both parts are needed; a scan folder without a recon part keeps destination/name. The study is
  // optional.
  if (!scan.empty() && !recon.empty()) t = JoinPath(d, (study.empty() ? "" : study + "_") + scan + "_" + recon);
  // The number comes from the last three characters: "volume_797" gives 797, while "volume" gives
  // "ume", which atoi reads as 0, so no suffix is added.
  const int n = std::atoi(Piece(name, name.size() >= 3 ? name.size() - 3 : 0, 3).c_str());
  const std::string suffix = FormatText("_%03d", n);
  // A base that kept its own name already ends in _797 and must not get it twice.
  if (n >= 1 && (t.size() < suffix.size() || t.compare(t.size() - suffix.size(), suffix.size(), suffix) != 0))
    t += suffix;
  return t;
}

CopyResult CopyRawPlain(const std::string& base, const std::string& target, CopyProgress& p) {
  return CopyVolumeAndHeader(base, target, ".raw", p);
}

CopyResult CopyKdz(const std::string& base, const std::string& target, CopyProgress& p) {
  return CopyVolumeAndHeader(base, target, ".kdz", p);
}

// Needs the .mhd for the dimensions and the signedness, and holds the whole volume in memory,
// since the level is computed over all voxels before coding starts.
CopyResult ConvertRawToKdz(const std::string& base, const std::string& target, const CopySettings& s,
                           CopyProgress& p) {
  const std::string output = target + ".kdz";
  // A converted copy that is there already is kept: the queue never replaces a target.
  if (platform::PathExists(output))
    return CopyHeaderIfAbsent(base, target, p) ? CopyResult::kDone : CopyResult::kFailed;
  uint64_t x = 0, y = 0, z = 0;
  // Voxels count as signed unless the header says MET_USHORT.
  int signedFlag = 1;
  for (const std::string& line : side_files::ReadSideFileLines(base + ".mhd", "UTF-8N")) {
    const std::vector<std::string> w = SplitMhdWords(line);
    if (w.size() == 5 && w[0] == "DimSize") {
      x = std::strtoull(w[2].c_str(), nullptr, 10);
      y = std::strtoull(w[3].c_str(), nullptr, 10);
      z = std::strtoull(w[4].c_str(), nullptr, 10);
    }
    if (w.size() >= 3 && w[0] == "ElementType" && w[2] == "MET_USHORT") signedFlag = 0;
  }
  const std::string raw = base + ".raw";
  // Sizes stay 0 when no DimSize line is found or its words are no numbers. The upper limit is
  // there because the coder takes each dimension as uint16_t.
  if (x == 0 || y == 0 || z == 0 || x > 65535 || y > 65535 || z > 65535) {
    Report(p, "ヘッダーに kdz にできる大きさがありません:", "The header gives no size a kdz can hold:", base + ".mhd");
    return CopyResult::kFailed;
  }
  const uint64_t slice = x * y, bytes = slice * z * 2;  // at most 2^49: no overflow
  const int64_t size = platform::GetFileSize(raw);
  // A 10 x 10 x 11 header asks for 2200 bytes, so a 2000-byte file is refused before the
  // allocation. A longer file passes and its tail is ignored; a negative size goes on to the open
  // below.
  if (size >= 0 && uint64_t(size) < bytes) {
    Report(p, "ボリュームがヘッダーの大きさより短いです:", "The volume is shorter than its header says:", raw);
    return CopyResult::kFailed;
  }
  const int fd = platform::OpenRegularFile(raw);
  if (fd < 0) {
    Report(p, "コピー元を読めません:", "The data cannot be read:", raw);
    return CopyResult::kFailed;
  }
  std::unique_ptr<uint16_t[]> voxels(new (std::nothrow) uint16_t[slice * z]);
  if (!voxels) {
    ::close(fd);
    Report(p, "ボリュームを読むメモリがありません:", "There is not enough memory for the volume:", raw);
    return CopyResult::kFailed;
  }
  platform::AdviseLargePages(voxels.get(), slice * z * 2);
  // Reading slice by slice gives the marks and the stop a turn between reads. The file offset is
  // in bytes, the buffer offset in voxels: slice 3 of 10 x 10 voxels is read at byte 600 into
  // element 300.
  for (uint64_t k = 0; k < z; ++k) {
    p.ShowMark(FormatText("%d", int(100 - k * 100 / z)));
    p.Pump();
    if (p.StopRequested()) {
      ::close(fd);
      return CopyResult::kStopped;
    }
    if (platform::ReadFileAt(fd, k * slice * 2, voxels.get() + k * slice, slice * 2) != slice * 2) {
      ::close(fd);
      Report(p, "コピー元を最後まで読めません:", "The data could not be read to its end:", raw);
      return CopyResult::kFailed;
    }
  }
  ::close(fd);
  p.ShowMark("●");
  uint16_t levels[5];
  const int workers = std::clamp(s.workers, 1, kKdzMaxWorkers);
  ComputeLevelPercentiles(voxels.get(), uint32_t(x), uint32_t(y), uint32_t(z), levels, workers);
  const int level = levels[1];
  // Integer division truncates: a level of 999 with 20 per mille gives 19.
  const int lowCut = level * s.lowCutPerMille / 1000;
  p.ShowMark("〇");
  p.Pump();
  // The percentile step takes no progress object, so a stop pressed during it is noticed here,
  // before any output is begun.
  if (p.StopRequested()) return CopyResult::kStopped;
  KdzCodec codec(workers);
  // An empty volume has a level of 0, which would store every value as 0; 1 keeps them.
  if (!codec.WriteVolume(output, voxels.get(), signedFlag, uint16_t(x), uint16_t(y), uint16_t(z),
                         uint16_t(std::max(level, 1)), uint16_t(lowCut), p)) {
    // Stopped while coding: the coder's "stopped" is the user's own stop, no failure to report.
    if (p.StopRequested()) return CopyResult::kStopped;
    const std::string text = KdzWriteFailureMessage(codec, output);  // with the cause and path
    p.ShowMessage(text, text);
    return CopyResult::kFailed;
  }
  return CopyHeaderIfAbsent(base, target, p) ? CopyResult::kDone : CopyResult::kFailed;
}

// False also covers a missing source and an existing target, so it does not by itself mean an
// error.
bool PngToJpeg(const std::string& png, const std::string& jpeg) {
  if (!platform::PathExists(png) || platform::PathExists(jpeg)) return false;
  int w = 0, h = 0;
  if (ReadPngInfo(png, &w, &h) == 0 || w <= 0 || h <= 0 || w + h > 10000) return false;
  std::vector<uint8_t> pixels(size_t(w) * size_t(h) * 4);
  if (!ReadPngImage(png, pixels.data(), w, h)) return false;
  return SaveJpegFile(jpeg, w, h, pixels.data(), "") != 0;
}

// Returns nothing: pictures are extras, and a missing one does not change the item's result. The
// two are independent, so an existing .cam does not hold back the .jpg.
void CopyCompanionPictures(const std::string& folder, const std::string& target) {
  PngToJpeg(JoinPath(folder, "still_pa.png"), target + ".jpg");
  const std::string cam = target + ".cam";
  if (platform::PathExists(cam)) return;
  // The camera picture is stored byte-complemented; it is coded beside the target first, so
  // that no plain JPEG ever stands under the .cam name.
  const std::string plain = target + ".cam-plain.jpg";
  if (!PngToJpeg(JoinPath(folder, "camera.png"), plain)) return;
  std::optional<std::string> bytes = platform::ReadFileBytes(plain, uint64_t(1) << 30);
  // Deleted before the result of the read is checked, so the plain picture goes even when reading
  // it failed.
  platform::DeleteFile(plain);
  if (!bytes) return;
  // The complement is its own inverse: the JPEG start bytes FF D8 are stored as 00 27, and
  // applying it again restores them.
  for (char& c : *bytes) c = static_cast<char>(~c);
  WriteWholeFile(cam, bytes->data(), bytes->size());
}

CopyResult CopyItem(const std::string& item, const std::string& target, const CopySettings& s,
                    CopyProgress& p) {
  const std::string ext = GetPathExtLower(item);
  const std::string base = GetPathWithoutExt(item);
  if (ext == "raw") {
    const CopyResult r = s.level == 0 ? CopyRawPlain(base, target, p) : ConvertRawToKdz(base, target, s, p);
    // The pictures are still copied after a failed volume; only a stop skips them.
    if (r != CopyResult::kStopped) CopyCompanionPictures(GetPathFolder(item), target);
    return r;
  }
  if (ext == "kdz") return CopyKdz(base, target, p);
  if (ext == "dcm") return CopyDicom(base, target, s, p);
  if (ext == "zvol") return ExportZvol(base, target, s, p);
  return CopyResult::kDone;
}

}  // namespace volmira
