/*
 * Reads a folder of DICOM slices into pixel arrays, in natural name order. ScanDicomSeries first
 * collects the files with usable headers, then takes them one by one: ReadSlicePixels reads plain
 * slices directly, while DecompressSlice runs a tool on compressed ones in worker threads, some
 * slices ahead. A slice that fails is noted in the result and the scan goes on; a missing tool or
 * a stop request ends it. Decompressed files live in a private folder that is removed at the end.
 */
#include "plugins/tomsel/dicom_series.h"

#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <future>
#include <map>
#include <system_error>

#include "controls/paths.h"
#include "controls/text_format.h"
#include "platform/files.h"
#include "platform/process.h"
#include "plugins/tomsel/compare_natural.h"

namespace volmira::tomsel {

namespace fs = std::filesystem;

std::string FindDecompressTool(const std::string& programFolder) {
  const std::string beside = JoinPath(programFolder, "dcmdjpeg");
  // A copy beside the program goes before one that FindProgram finds.
  if (!programFolder.empty() && access(beside.c_str(), X_OK) == 0) return beside;
  return platform::FindProgram("dcmdjpeg");
}

std::string MissingToolMessage() {
  return "圧縮データの読み込みには以下のファイルが必要です.\ndcmdjpeg\n";
}

bool ReadSlicePixels(const std::string& path, const DicomSliceHeader& h,
                     std::vector<int16_t>& pixels, std::string& reason) {
  if (h.bitsAllocated != 16) {
    reason = FormatText("%d bits a sample cannot be read", h.bitsAllocated);
    return false;
  }
  // Negative sizes become 0 instead of huge unsigned numbers.
  const uint64_t count = uint64_t(std::max(h.columns, 0)) * uint64_t(std::max(h.rows, 0));
  if (count == 0 || count > kMaxSlicePixels) {
    reason = FormatText("an image of %d x %d pixels cannot be read", h.columns, h.rows);
    return false;
  }
  std::error_code error;
  const uint64_t size = fs::file_size(path, error);
  // 64-bit sums: an offset and a length near 2^32 must not wrap.
  if (error || uint64_t(h.pixelDataOffset) + count * 2 > size || h.pixelDataLength < count * 2) {
    reason = "the pixel data are shorter than the image";
    return false;
  }
  std::FILE* f = platform::OpenRegularStream(path);
  if (!f) {
    reason = "the file cannot be opened";
    return false;
  }
  pixels.assign(count, 0);
  const bool ok = std::fseek(f, long(h.pixelDataOffset), SEEK_SET) == 0 &&
                  std::fread(pixels.data(), 2, count, f) == count;
  std::fclose(f);
  if (!ok) {
    reason = "the pixel data cannot be read";
    return false;
  }
  if (h.bigEndian) {
    // 0x1234 becomes 0x3412; the shift works in int, and the cast drops the bits above 16.
    for (int16_t& v : pixels) v = int16_t(uint16_t(v) << 8 | uint16_t(v) >> 8);
  }
  return true;
}

namespace {

// ": " and the start of what a tool wrote to its standard error, on one line ("" when
// it wrote nothing).
std::string ToolMessage(const std::string& path) {
  std::FILE* f = platform::OpenRegularStream(path);
  if (!f) return "";
  char buffer[512];
  const size_t n = std::fread(buffer, 1, sizeof buffer, f);
  std::fclose(f);
  std::string text(buffer, n);
  for (char& c : text)
    if (c == '\n' || c == '\r' || c == '\t') c = ' ';
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text.empty() ? "" : ": " + text;
}

}  // namespace

bool DecompressSlice(const std::string& toolPath, const std::string& input,
                     const std::string& output, int timeoutMs, std::string& reason) {
  std::error_code error;
  // A leftover output would pass the check for a regular file below.
  fs::remove(output, error);
  // The tool says why it refuses a slice on its standard error, kept beside its output.
  const std::string said = output + ".err";
  const auto pid = platform::StartProcess({toolPath, "-q", input, output}, {}, said);
  if (!pid) {
    reason = "dcmdjpeg cannot be started";
    return false;
  }
  const int status = platform::WaitProcessFor(*pid, timeoutMs);
  if (status == platform::kProcessTimedOut) {
    reason = FormatText("dcmdjpeg did not end within %d ms and was stopped", timeoutMs);
  } else if (status != 0) {
    reason = FormatText("dcmdjpeg failed (exit status %d)", status) + ToolMessage(said);
  } else if (!fs::is_regular_file(output, error)) {
    reason = "dcmdjpeg wrote no output";
  } else {
    fs::remove(said, error);
    return true;
  }
  // ToolMessage has read the text by now, so it may go. After a success the output stays instead,
  // for the caller to remove.
  fs::remove(said, error);
  fs::remove(output, error);
  return false;
}

namespace {

// The window stays alive while a slice is decoded (a tool may take until its time limit).
bool WaitForJob(std::future<bool>& done, const std::function<void()>& waiting) {
  while (waiting && done.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready) waiting();
  // Without a waiting callback get() itself blocks until the job ends; a future gives its result
  // just once.
  return done.get();
}

std::string DateTimeText(const DicomSliceHeader& h) {
  // Zero-filled, so that a time of 93005 reads as 093005.
  return FormatText("%06d %06d", h.studyDate, h.studyTime);
}

}  // namespace

SeriesResult ScanDicomSeries(const SeriesScan& scan) {
  SeriesResult result;
  std::vector<std::string> names;
  std::error_code error;
  for (fs::directory_iterator it(scan.folder, error), end; !error && it != end; it.increment(error)) {
    if (it->is_regular_file(error)) names.push_back(it->path().filename().string());
  }
  SortNatural(names);
  // The count is of regular files, not of slices.
  if (scan.listed) scan.listed(int(names.size()));

  // A private folder per run: no other run (or program) shares its decompressed slices.
  std::string work;
  // The folder is made for the first compressed slice, so a plain series needs none; an empty
  // result means that it could not be made.
  auto workFile = [&](const std::string& name) {
    if (work.empty()) {
      std::string pattern = JoinPath(scan.workFolder.empty() ? fs::temp_directory_path().string()
                                                             : scan.workFolder,
                                     "tomsel-XXXXXX");
      if (mkdtemp(pattern.data())) work = pattern;
    }
    return work.empty() ? std::string() : JoinPath(work, name + ".dcm");
  };

  // The usable files and their headers first (16 KiB each), so that the slices ahead can
  // be decompressed while the present one is taken.
  struct Candidate {
    std::string name, path;
    DicomSliceHeader header;
  };
  std::vector<Candidate> candidates;
  for (const std::string& name : names) {
    Candidate c{name, fs::absolute(JoinPath(scan.folder, name), error).string(), {}};
    const uint64_t size = fs::file_size(c.path, error);
    if (error || int64_t(size) < kMinSliceFile || int64_t(size) > kMaxSliceFile) continue;
    // h refers to c.header, so the tests after ReadDicomFile see what it has filled in.
    const DicomSliceHeader& h = c.header;
    if (!ReadDicomFile(c.header, c.path) || h.pixelSpacing[0] * h.pixelSpacing[1] == 0 ||
        h.sliceThickness == 0) {
      // A slice in an encoding no reader takes is said; other files are no slices.
      if (!h.refusal.empty()) result.failures.push_back(name + ": " + h.refusal);
      continue;
    }
    candidates.push_back(std::move(c));
  }

  {
    // One tool process a worker for the compressed slices ahead; the slices are still taken
    // one after another in name order.
    struct Job {
      std::string output, reason;
      // Declared last and so destroyed first: the future of std::async waits for its task, which
      // still uses the strings above.
      std::future<bool> done;
    };
    // A map keeps its elements in place when more are added; the running tasks hold references to
    // theirs.
    std::map<size_t, Job> jobs;
    const size_t ahead = size_t(std::max(scan.parallel, 1));
    auto launch = [&](size_t upTo) {
      // Jobs already in the map are passed over, so each call starts what has newly come within
      // reach: with 4 ahead and all slices compressed, slice 0 starts 0 to 3 and slice 1 adds 4.
      for (size_t j = 0; j < candidates.size() && j < upTo; ++j) {
        if (!candidates[j].header.compressed || jobs.count(j)) continue;
        Job& job = jobs[j];
        job.output = workFile(candidates[j].name);
        if (job.output.empty()) continue;
        job.done = std::async(std::launch::async, [&job, &scan, in = candidates[j].path] {
          return DecompressSlice(scan.toolPath, in, job.output, scan.toolTimeoutMs, job.reason);
        });
      }
    };
    for (size_t i = 0; i < candidates.size(); ++i) {
      if (scan.stop && scan.stop()) {
        result.stopped = true;
        break;
      }
      const Candidate& c = candidates[i];
      // A copy, because the header of the decompressed file replaces it below.
      DicomSliceHeader h = c.header;
      DicomSlice slice;
      slice.name = c.name;
      slice.columns = h.columns;
      slice.rows = h.rows;
      slice.pixelSpacing[0] = h.pixelSpacing[0];
      slice.pixelSpacing[1] = h.pixelSpacing[1];
      slice.spacingBetweenSlices = h.spacingBetweenSlices;
      slice.sliceLocation = h.sliceLocation;
      slice.studyDateTime = DateTimeText(h);

      std::string source = c.path;
      std::string reason;
      if (h.compressed) {
        if (scan.toolPath.empty()) {
          result.toolMissing = true;
          // Without the tool the series would have holes, so the slices taken so far are dropped
          // too.
          result.slices.clear();
          break;
        }
        launch(i + ahead);
        // ahead is at least 1, so launch has entered slice i, if only with an empty output.
        Job& job = jobs[i];
        source = job.output;
        if (source.empty()) {
          reason = "no working folder";
        } else if (!WaitForJob(job.done, scan.waiting)) {
          // Read after get() has returned, when the worker no longer writes it.
          reason = job.reason;
        } else {
          DicomSliceHeader out;
          if (!ReadDicomFile(out, source) || out.compressed) {
            reason = "the output of dcmdjpeg cannot be read";
          } else if (out.columns != h.columns || out.rows != h.rows) {
            reason = "the output of dcmdjpeg has another image size";
          } else {
            // Pixel offset, length and byte order must come from the file that is read.
            h = out;
          }
        }
      }
      if (reason.empty() && ReadSlicePixels(source, h, slice.pixels, reason)) {
        slice.bigEndian = h.bigEndian;
        result.slices.push_back(std::move(slice));
        // slice has been moved from, so the callback gets the stored one; spacings worked out from
        // the locations are not in it yet.
        if (scan.shown) scan.shown(result.slices.back(), int(result.slices.size()) - 1);
      } else {
        result.failures.push_back(c.name + ": " + reason);
      }
      // Removed at once, whether the slice was taken or not, so that decompressed files do not
      // pile up.
      if (source != c.path && !source.empty()) fs::remove(source, error);
    }
    // Jobs still running are waited for as they go out of scope, before their folder goes.
  }
  if (!work.empty()) fs::remove_all(work, error);

  auto& s = result.slices;
  // The first slice decides for all: without a spacing there, each gets the distance to its
  // successor and the last repeats the one before. Locations 10, 12.5 and 15 give 2.5 three times;
  // a single slice keeps 0.
  if (!s.empty() && s[0].spacingBetweenSlices == 0) {
    double last = 0;
    for (size_t j = 0; j + 1 < s.size(); ++j) {
      last = std::abs(s[j + 1].sliceLocation - s[j].sliceLocation);
      s[j].spacingBetweenSlices = last;
    }
    s.back().spacingBetweenSlices = last;
  }
  return result;
}

}  // namespace volmira::tomsel
