/*
 * Turns a range of CT slices into a volume of equal cubes on disk, a .raw of unsigned 16-bit
 * samples with a text .mhd header beside it. WriteDicomRaw checks the job first, resamples the
 * range into memory, writes it plane by plane and leaves the header for last. The size comes from
 * ComputeOutputSize, whose all-zero result means a range or pixel spacing it cannot use and ends
 * the job as MixedSizes. The functions share no state, and the series is only read.
 */
#include "plugins/tomsel/raw_writer.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "controls/paths.h"
#include "controls/text_format.h"
#include "platform/replace_file.h"
#include "viewer/data/side_files.h"

namespace volmira::tomsel {

bool IsPlainFileName(const std::string& name) {
  // Both kinds of slash are refused on every platform, because the name is joined to the folder to
  // form the output paths. "../ct" fails on its slash, while "a..b" passes.
  return !name.empty() && name.find('/') == std::string::npos &&
         name.find('\\') == std::string::npos && name != "." && name != "..";
}

OutputSize ComputeOutputSize(const std::vector<DicomSlice>& series, int start, int end) {
  OutputSize o;
  if (start < 0 || end < start || end >= int(series.size())) return o;
  const DicomSlice& s = series[size_t(start)];
  if (s.pixelSpacing[0] <= 0) return o;
  o.columns = s.columns;
  o.rows = s.rows;
  // Both end slices count, hence the + 1, and the fraction is cut off: 99 gaps of 1.25 mm at 0.5
  // mm pixels come to 248.5, so 248 slices.
  o.slices = int((end - start) * s.spacingBetweenSlices / s.pixelSpacing[0] + 1);
  return o;
}

// One s serves all three axes because the voxels are cubes, and MET_USHORT has to match the type
// CtVoxel returns. The field of view is rounded to whole mm: 251 cubes of 0.5 mm are 125.5,
// printed as 126.
std::vector<std::string> CtHeaderLines(int w, int y, int z, double s, const std::string& dt) {
  return {"ObjectType = Image",
          "NDims = 3",
          FormatText("DimSize = %d %d %d", w, y, z),
          "ElementType = MET_USHORT",
          FormatText("ElementSpacing = %.3f %.3f %.3f", s, s, s),
          "ElementByteOrderMSB = False",
          FormatText("qimVoxelSize = %.3f", s),
          FormatText("qimFovSize = %.0f %.0f %.0f", w * s, y * s, z * s),
          FormatText("qimDimSize = %d %d %d", w, y, z),
          FormatText("qimDepthRange = %.0f %.0f", 0.0, z * s),
          FormatText("qimSonicSpeed = %.1f", 1500.0),
          FormatText("qimWaterTemp = %.1f", 0.0),
          FormatText("qimSubRegion = %.3f %.3f %.3f %.3f", 0.0, 0.0, 0.0, 0.0),
          "qimWaveLength = 800",
          "qimStudyTime = " + dt,
          "qimScanTime = " + dt,
          "qimReconTime = " + dt,
          "qimDescription0 = CT",
          "qimDescription1 = ",
          "qimDescription2 = ",
          "qimOperatorName = ",
          "qimPatientId = ",
          "qimPatientName = ",
          "qimStudyId = "};
}

RawWriteResult WriteDicomRaw(const std::vector<DicomSlice>& series, const RawExport& job,
                             std::string* rawPath) {
  std::error_code error;
  if (job.folder.empty() || !std::filesystem::is_directory(job.folder, error))
    return RawWriteResult::NoFolder;
  if (!IsPlainFileName(job.name)) return RawWriteResult::BadName;
  const OutputSize o = ComputeOutputSize(series, job.start, job.end);
  if (o.slices <= 0 || uint64_t(o.columns) * uint64_t(o.rows) == 0) return RawWriteResult::MixedSizes;
  // The resampling reads a full plane from a slice through a bare pointer, so a slice with too few
  // samples would be read past its end. ComputeOutputSize has already checked the range that is
  // indexed here.
  for (int k = job.start; k <= job.end; ++k) {
    const DicomSlice& s = series[size_t(k)];
    if (s.columns != o.columns || s.rows != o.rows ||
        s.pixels.size() != size_t(o.columns) * size_t(o.rows))
      return RawWriteResult::MixedSizes;
  }

  const size_t W = size_t(o.columns), H = size_t(o.rows), D = size_t(o.slices);
  const size_t plane = W * H;
  // The whole volume is held at once, since with Y and Z exchanged each plane of the file needs a
  // row from every resampled slice.
  std::vector<int16_t> volume(D * plane);
  for (size_t z = 0; z < D; ++z) {
    // Maps output slice z back to a source slice, rounded down, so that the last z lands on
    // job.end. For slices 0 to 100 and D = 251, z = 4 gives 1.6 and so g = 1. A single output
    // slice is set apart because D - 1 would be a zero divisor.
    const int g = D == 1 ? job.start
                         : int(double(z) * (job.end - job.start) / double(D - 1) + job.start);
    // Taps beyond the range repeat its edge slice, so nothing outside the job is mixed in. At g =
    // job.end, b, c and e are the same slice and weigh 0.8 together.
    const int16_t* a = series[size_t(std::max(g - 1, job.start))].pixels.data();
    const int16_t* b = series[size_t(g)].pixels.data();
    const int16_t* c = series[size_t(std::min(g + 1, job.end))].pixels.data();
    const int16_t* e = series[size_t(std::min(g + 2, job.end))].pixels.data();
    int16_t* out = volume.data() + z * plane;
    for (size_t i = 0; i < plane; ++i)
      out[i] = int16_t(0.3 * b[i] + 0.2 * a[i] + 0.3 * c[i] + 0.2 * e[i]);
  }

  const std::string base = JoinPath(job.folder, job.name);
  const size_t planes = job.exchangeYZ ? H : D;
  const size_t rowsPerPlane = job.exchangeYZ ? D : H;
  std::vector<uint16_t> buffer(rowsPerPlane * W);
  platform::ReplaceFile file(base + ".raw");
  bool written = file.Open() != nullptr;
  // Tenths of the planes; a run of fewer than ten planes counts each plane as a tenth.
  const size_t tenth = std::max<size_t>(planes / 10, 1);
  for (size_t i = 0; i < planes && written; ++i) {
    // The cap matters when the planes do not divide by ten: with 25 planes a tenth is 2, and plane
    // 24 would otherwise report 120 %.
    if (job.progress) job.progress(FormatText("%d %%", int(std::min<size_t>(10 * (i / tenth), 100))));
    for (size_t r = 0; r < rowsPerPlane; ++r) {
      // Exchanged, plane i of the file gathers row i of each resampled slice r; otherwise it is
      // resampled slice i unchanged.
      const int16_t* row = job.exchangeYZ ? volume.data() + r * plane + i * W
                                          : volume.data() + i * plane + r * W;
      for (size_t x = 0; x < W; ++x) buffer[r * W + x] = CtVoxel(row[x], job.ctOffset);
    }
    written = file.Write(buffer.data(), buffer.size() * 2);
  }
  // A failed write ends the loop and also skips Commit.
  written = written && file.Commit();
  if (!written) return RawWriteResult::WriteFailed;
  volume = {};
  const DicomSlice& first = series[size_t(job.start)];
  const int y = int(job.exchangeYZ ? D : H), z = int(job.exchangeYZ ? H : D);
  // Written after the commit, so a volume that failed gets no new header. The y and z passed here
  // are already exchanged, to match the order of the planes in the file.
  if (!side_files::WriteSideFileLines(base + ".mhd",
                                      CtHeaderLines(int(W), y, z, first.pixelSpacing[0], first.studyDateTime),
                                      "UTF-8"))
    return RawWriteResult::WriteFailed;
  if (rawPath) *rawPath = base + ".raw";
  return RawWriteResult::Written;
}

}  // namespace volmira::tomsel
