#pragma once
// kdz: the system's compressed format for 16-bit volumes, and its codec.
//
// A kdz file is a 40-byte header, a table of Z + 1 absolute slice offsets and, slice by
// slice, a byte code: 0 is one zero, 1..199 one value in one byte, 200..252 one value in
// two bytes, 253/254 a run of zeros (16-bit or 8-bit count), 255 one value in three bytes.
// Values are quantised on writing ((v - offset) * 1000 / scale) and restored on reading
// (v' * scale / 1000 + offset). All numbers are little-endian.
//
// `KdzCodec` reads a whole volume or one slice after another, and writes a whole volume.
// Whole-volume coding runs on worker threads (at most 16, the caller passes
// min(PhysicalCoreCount, 16)); only one whole-volume coding runs at a time in a process.
// The file rules are strict: a slice table that does not fit the file is refused, a damaged
// slice is zeroed where its codes do not reach and reported, and a file is written to a
// temporary and renamed into place only when complete. All messages of the codec exist in
// Japanese only.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class LoadReporter;
namespace platform {
class ReplaceFile;
}

// Fills `values` with slice `slice`; false when it cannot.
using KdzSliceSource = std::function<bool(uint32_t slice, uint16_t* values)>;

// Told on the decoding worker `slot` (0 .. workers - 1) that slice `slice` is decoded into
// `values`, for work on the slice while it is in that worker's cache.
using KdzSliceDone = std::function<void(int slot, uint32_t slice, const uint16_t* values)>;

// The 40-byte header as it lies in the file.
struct KdzHeader {
  char identifier1[8];  // "ZEMBRIK"
  char identifier2[8];  // "KDZDATA"
  char version[4];      // "001": the only version a reader accepts
  char version2[4];     // "002" from the viewer, "001" from the converter; never examined
  uint16_t x;           // voxels per row
  uint16_t y;           // rows per slice
  uint16_t z;           // slices
  uint16_t scale;       // quantisation step in thousandths
  uint16_t offset;      // low cut, added back on decoding
  uint8_t signedFlag;   // 1: source values with bit 15 set were stored as 0
  uint8_t reserved[5];
};
static_assert(sizeof(KdzHeader) == 40);
static_assert(offsetof(KdzHeader, x) == 24 && offsetof(KdzHeader, scale) == 30 &&
              offsetof(KdzHeader, offset) == 32 && offsetof(KdzHeader, signedFlag) == 34);

inline constexpr int kKdzMaxWorkers = 16;
// The worker count of kdz coding for a machine of `physicalCoreCount` cores: 1 to 16.
int KdzWorkerCount(int physicalCoreCount);
// The widest vector code the slice coding may use, where the processor has it: 2 AVX-512,
// 1 SSSE3, 0 none (the default is the widest). Tests set it to check each against the rules.
void SetKdzVectorLimit(int level);
// Byte offset of the first slice's code: the end of the header and the slice table.
inline uint64_t KdzFirstSliceOffset(uint32_t z) { return 40 + 8 * (uint64_t(z) + 1); }

class KdzCodec {
 public:
  explicit KdzCodec(int workerCount = 1);
  ~KdzCodec();
  KdzCodec(const KdzCodec&) = delete;
  KdzCodec& operator=(const KdzCodec&) = delete;

  // Fills the header image: identifiers, "001", "002", the numbers, the signed flag as 0 or
  // 1 and five zero bytes.
  void InitHeader(int signedFlag, uint16_t x, uint16_t y, uint16_t z, uint16_t scale,
                  uint16_t offset);
  KdzHeader& header() { return header_; }
  const KdzHeader& header() const { return header_; }

  // Reads a whole kdz file into `destination` (x*y*z values). With x*y*z > 0 the file's
  // dimensions must match; with 0 they are taken from the file (see header()). The error
  // text always holds a failure; with `showMessages` it is also shown through the reporter,
  // which is pumped while the workers decode. `sliceDone`, when given, is called for every
  // slice that decoded whole.
  bool ReadVolume(const std::string& path, uint16_t* destination, uint32_t x, uint32_t y,
                  uint32_t z, bool showMessages, LoadReporter& reporter,
                  const KdzSliceDone& sliceDone = {});

  // Slice mode: opens and checks a file (against x, y, z when their product is positive)
  // and reads its slice table; failures are always shown. Then ReadSlice decodes the next
  // slice into x*y values on the calling thread and pumps when due; false after the last
  // slice, on a read error or a damaged slice: nothing is shown, the error text says which
  // (a damaged slice is still decoded, zeroed where its codes do not reach). Close ends
  // slice mode.
  bool Open(const std::string& path, uint32_t x, uint32_t y, uint32_t z, LoadReporter& reporter);
  bool ReadSlice(uint16_t* destination, LoadReporter& reporter);
  void Close();
  uint32_t currentSlice() const { return currentSlice_; }
  const std::vector<uint64_t>& sliceTable() const { return sliceTable_; }

  // Writes a whole volume of x*y*z values. Nothing is shown; the error text holds a failure.
  bool WriteVolume(const std::string& path, const uint16_t* volume, int signedFlag, uint16_t x,
                   uint16_t y, uint16_t z, uint16_t scale, uint16_t offset, LoadReporter& reporter);
  // The same with a header the caller has filled (its identifiers, versions, dimensions,
  // scale, offset and signed flag are written and used as they are). Without zero runs every
  // zero is written as the single code 0 (the converter's mode of largest output).
  bool WriteVolume(const std::string& path, const uint16_t* volume, const KdzHeader& header,
                   LoadReporter& reporter, bool zeroRuns = true);

  // The same with each slice handed in by `source` into x*y values, for volumes that are not
  // in memory (a raw file read slice by slice). The source is called on the worker threads,
  // each call for its own slice; false from it ends the write and leaves no file.
  bool WriteVolume(const std::string& path, const KdzSliceSource& source, const KdzHeader& header,
                   LoadReporter& reporter, bool zeroRuns = true);

  // Slice-at-a-time writing, for pipelines that yield slices in order: CreateForSlices fills
  // the header (low cut 0) and starts the file through a temporary; EncodeSliceInPlace codes
  // the next x*y values and appends them; FinishSlices writes the slice table and puts the
  // file in place once all z slices are in. AbandonSlices (or destruction before Finish)
  // leaves no file and the earlier one as it was. Nothing is shown; the error text says why.
  bool CreateForSlices(const std::string& path, int signedFlag, uint16_t x, uint16_t y,
                       uint16_t z, uint16_t scale);
  bool EncodeSliceInPlace(const uint16_t* values);
  bool FinishSlices();
  void AbandonSlices();
  uint32_t slicesWritten() const { return slicesWritten_; }

  // With stored values on, ReadVolume and ReadSlice leave the values as the file codes them
  // (not restored by scale and low cut) and WriteVolume codes the values as they are (not
  // quantised) while writing the header's scale and low cut: a part of a kdz copied so keeps
  // every code, where restoring and quantising again would lose a step (truncating twice).
  void SetStoredValues(bool on) { storedValues_ = on; }

  const std::string& errorText() const { return errorText_; }
  // The errno of the last write's failure to create or write its file; 0 when it did not fail
  // so (it was stopped, its source or memory failed, or it succeeded).
  int writeError() const { return writeError_; }
  int workerCount() const { return workerCount_; }

  // The slice coding for callers with their own loops. EncodeSlice quantises `count` values
  // as the header says (signed flag, offset, scale; quantised values saturate at 65535, and a
  // scale of 0 stores every value as 0) and
  // writes their code into `code`, which holds at least 3 * count bytes; it returns the
  // number of code bytes.
  static size_t EncodeSlice(const uint16_t* values, size_t count, const KdzHeader& header,
                            uint8_t* code, bool zeroRuns = true);
  // Decodes `length` code bytes into `count` values. Codes beyond `count` values are ignored.
  // False when the slice is damaged: its codes end before `count` values or a code is cut off
  // by the end of the slice; the values the codes do not reach are then 0.
  static bool DecodeSlice(const uint8_t* code, size_t length, uint16_t* values, size_t count,
                          uint16_t scale, uint16_t offset);

 private:
  struct OpenFile;
  bool OpenAndCheck(const std::string& path, uint32_t x, uint32_t y, uint32_t z);
  bool ReadSliceTable();
  void Fail(const std::string& text, bool show, LoadReporter& reporter);
  // Slice k of the volume being written: a pointer into memory, or the scratch buffer filled
  // by a source; nullptr when the source failed.
  using SliceAt = std::function<const uint16_t*(uint32_t k, uint16_t* scratch)>;
  bool WriteSlices(const std::string& path, const KdzHeader& header, LoadReporter& reporter,
                   bool zeroRuns, bool needsScratch, const SliceAt& sliceAt);

  int workerCount_;
  KdzHeader header_{};
  std::vector<uint64_t> sliceTable_;
  uint32_t currentSlice_ = 0;
  std::unique_ptr<OpenFile> file_;
  std::unique_ptr<uint8_t[]> sliceCode_;  // slice mode: one slice's code
  uint64_t maxSliceCode_ = 0;             // the longest slice's code in the table
  std::string errorText_;
  int writeError_ = 0;
  // Slice-at-a-time writing.
  std::unique_ptr<platform::ReplaceFile> sliceOut_;
  std::vector<uint64_t> writeTable_;
  std::unique_ptr<uint8_t[]> writeCode_;
  uint32_t slicesWritten_ = 0;
  bool storedValues_ = false;
};

// The message of a failed write of `path` in the user's language: what failed, its cause and
// the path when the file could not be created or written (a full disk, a read-only folder),
// else the codec's own text.
std::string KdzWriteFailureMessage(const KdzCodec& codec, const std::string& path);

// Brightness levels of a volume for choosing scale and low cut before writing: the levels
// above which fewer than 1 %, 0.1 %, 0.01 % and 0.001 % of a sample lie, and the maximum.
// Values of 32768 and more count as 0. The sample is counted on up to `workers` threads.
void ComputeLevelPercentiles(const uint16_t* volume, uint32_t x, uint32_t y, uint32_t z,
                             uint16_t levels[5], int workers = 1);

// Name of the next numbered output of a raw/kdz conversion of `path`: <folder>/<title>_<n>.kdz
// for a raw file, <folder>/<stem>_<n>_<wavelength>.raw for a kdz file whose title ends in
// "_" and a wavelength of 500..999; n is one more than the highest of 1..98 that exists.
// Empty for any other extension.
std::string NextNumberedOutputName(const std::string& path);
