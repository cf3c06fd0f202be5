#include "viewer/data/zero_run_coding.h"

#include <algorithm>
#include <cerrno>
#include <bit>
#include <cstring>
#include <functional>
#include <new>

#include "controls/message_helpers.h"
#include "controls/replace_file.h"
#include "controls/worker_slots.h"
#include "viewer/data/format_io.h"
#include "viewer/data/load_reporter.h"

namespace {

// Counts of a long run are 32-bit; a longer stretch of zeros becomes several runs.
constexpr uint64_t kLongestRun = 0xFFFFFFFFull;
constexpr uint64_t kOnes = 0x0101010101010101ull, kHighs = 0x8080808080808080ull;

uint8_t* PutRun(uint8_t* o, uint64_t n) {
  if (n < 256) {
    o[0] = 0;
    o[1] = uint8_t(n);
    return o + 2;
  }
  o[0] = 0;
  o[1] = 0;
  for (int i = 0; i < 4; ++i) o[2 + i] = uint8_t(n >> (8 * i));
  return o + 6;
}

// Label volumes are mostly long stretches of zeros and short ones of labels: both are
// scanned eight bytes at a time. In a little-endian word the lowest byte comes first.
constexpr bool kWordScan = std::endian::native == std::endian::little;

uint64_t Word(const uint8_t* p) {
  uint64_t w;
  std::memcpy(&w, p, 8);
  return w;
}

// The first index from i on whose byte is not zero, or n.
uint64_t SkipZeros(const uint8_t* d, uint64_t i, uint64_t n) {
  if constexpr (kWordScan) {
    for (; i + 8 <= n; i += 8)
      if (const uint64_t w = Word(d + i)) return i + uint64_t(std::countr_zero(w) >> 3);
  }
  while (i < n && d[i] == 0) ++i;
  return i;
}

// The first index from i on whose byte is zero, or n.
uint64_t SkipLabels(const uint8_t* d, uint64_t i, uint64_t n) {
  if constexpr (kWordScan) {
    for (; i + 8 <= n; i += 8) {
      const uint64_t w = Word(d + i);
      // Only bytes at or above the first zero byte can show up here, so its bit is the lowest.
      if (const uint64_t zero = (w - kOnes) & ~w & kHighs) return i + uint64_t(std::countr_zero(zero) >> 3);
    }
  }
  while (i < n && d[i] != 0) ++i;
  return i;
}

// Calls labels(at, count) for each stretch of non-zero bytes and zeros(at, count) for each run
// of zeros, in order.
template <class Labels, class Zeros>
void ForEachItem(const uint8_t* data, uint64_t n, Labels labels, Zeros zeros) {
  for (uint64_t i = 0; i < n;) {
    if (data[i] != 0) {
      const uint64_t j = SkipLabels(data, i + 1, n);
      labels(i, j - i);
      i = j;
    } else {
      const uint64_t j = std::min(SkipZeros(data, i + 1, n), i + kLongestRun);
      zeros(i, j - i);
      i = j;
    }
  }
}

}  // namespace

namespace {

// Codes n bytes into o (room for Bound(n)); the first run of two or more zeros found goes to
// *firstLongRun (n when there is none), and the run at `split` is written as two runs.
uint8_t* EncodeInto(const uint8_t* data, uint64_t n, uint64_t split, uint8_t* o, uint64_t* firstLongRun) {
  *firstLongRun = n;
  ForEachItem(
      data, n,
      [&](uint64_t at, uint64_t count) {
        if (count == 1) {
          *o++ = data[at];
        } else {
          std::memcpy(o, data + at, size_t(count));
          o += count;
        }
      },
      [&](uint64_t at, uint64_t count) {
        if (count >= 2 && *firstLongRun == n) *firstLongRun = at;
        if (at == split) {
          o = PutRun(o, count - 1);
          o = PutRun(o, 1);
        } else {
          o = PutRun(o, count);
        }
      });
  return o;
}

}  // namespace

namespace {

// Pieces below this are coded by one thread: starting workers would cost more.
constexpr uint64_t kSmallestPiece = uint64_t(1) << 20;

// The coded size of n bytes without the split of the exact-length case; the first run of
// two or more zeros goes to *firstLongRun (n when there is none).
uint64_t CodedSize(const uint8_t* data, uint64_t n, uint64_t* firstLongRun) {
  uint64_t size = 0;
  *firstLongRun = n;
  ForEachItem(
      data, n, [&](uint64_t, uint64_t count) { size += count; },
      [&](uint64_t at, uint64_t count) {
        if (count >= 2 && *firstLongRun == n) *firstLongRun = at;
        size += count < 256 ? 2 : 6;
      });
  return size;
}

// Large arrays are coded in pieces by up to `workers` threads: each piece starts at a
// non-zero byte, so no run of zeros crosses into the next piece and the pieces' codes joined
// are the code of the whole. The pieces are sized first, so that each knows where its code
// goes and only the code itself is ever written.
struct CodePieces {
  std::vector<uint64_t> starts;   // piece k covers data[starts[k], starts[k + 1])
  std::vector<uint64_t> offsets;  // and its code code[offsets[k], offsets[k + 1])
  uint64_t firstLongRun = 0;      // the first run of two or more zeros (n when none)
  int count() const { return int(starts.size()) - 1; }
  uint64_t size() const { return offsets.back(); }
};

void RunPieces(int pieces, const std::function<void(int)>& body,
               const std::function<void()>& whileWaiting = {}) {
  if (pieces == 1) body(0);
  else if (!volmira::RunWorkerSlots(pieces, body, whileWaiting)) throw std::bad_alloc();
}

// The workers worth starting for n bytes.
int PieceWorkers(uint64_t n, int workers) {
  return int(std::clamp<uint64_t>(n / kSmallestPiece, 1, uint64_t(std::max(workers, 1))));
}

CodePieces SizePieces(const uint8_t* data, uint64_t n, int workers) {
  CodePieces p;
  p.starts.push_back(0);
  for (int k = 1; k < workers; ++k) {
    const uint64_t at = SkipZeros(data, std::max(p.starts.back() + 1, n / workers * k), n);
    if (at >= n) break;
    p.starts.push_back(at);
  }
  p.starts.push_back(n);
  const int pieces = p.count();
  p.offsets.assign(pieces + 1, 0);
  std::vector<uint64_t> longRuns(pieces);
  RunPieces(pieces, [&](int k) {
    p.offsets[k + 1] = CodedSize(data + p.starts[k], p.starts[k + 1] - p.starts[k], &longRuns[k]);
  });
  p.firstLongRun = n;
  for (int k = 0; k < pieces; ++k) {
    if (p.firstLongRun == n && longRuns[k] < p.starts[k + 1] - p.starts[k])
      p.firstLongRun = p.starts[k] + longRuns[k];
    p.offsets[k + 1] += p.offsets[k];
  }
  return p;
}

// A coded file of exactly n bytes would be read back as the plain array. Unless the code is
// the array itself (no zeros), the first run of two or more zeros is then written as two
// runs, which the reader adds up like one.
bool NeedsSplit(const CodePieces& p, uint64_t n) { return p.size() == n && p.firstLongRun < n; }

// The code of n bytes into `code` (exactly its size); returns the size.
uint64_t EncodeWhole(const uint8_t* data, uint64_t n, int workers, std::unique_ptr<uint8_t[]>& code) {
  if (PieceWorkers(n, workers) == 1) {
    // Into an uninitialised buffer of the largest size: only the pages the code reaches are
    // ever touched.
    code.reset(new uint8_t[size_t(ZeroRunCoding::Bound(n))]);
    uint64_t firstLongRun = n;
    uint64_t size = uint64_t(EncodeInto(data, n, n, code.get(), &firstLongRun) - code.get());
    if (size == n && firstLongRun < n)
      size = uint64_t(EncodeInto(data, n, firstLongRun, code.get(), &firstLongRun) - code.get());
    return size;
  }
  CodePieces p = SizePieces(data, n, PieceWorkers(n, workers));
  if (NeedsSplit(p, n)) {
    code.reset(new uint8_t[size_t(ZeroRunCoding::Bound(n))]);
    return uint64_t(EncodeInto(data, n, p.firstLongRun, code.get(), &p.firstLongRun) - code.get());
  }
  code.reset(new uint8_t[size_t(std::max<uint64_t>(p.size(), 1))]);
  RunPieces(p.count(), [&](int k) {
    const uint64_t length = p.starts[k + 1] - p.starts[k];
    uint64_t longRun;
    EncodeInto(data + p.starts[k], length, length, code.get() + p.offsets[k], &longRun);
  });
  return p.size();
}

// Of the code of a large array only this much is held at a time by each piece: the pieces
// write their code into the file where it belongs, a stretch at a time.
constexpr uint64_t kStretch = uint64_t(1) << 18;

// The code of n bytes written through `file` by the pieces side by side; false when a write
// failed. Stretches, like pieces, end where a non-zero byte begins the next.
bool WritePieces(const uint8_t* data, const CodePieces& p, volmira::ReplaceFile& file,
                 const std::function<void()>& whileWaiting) {
  std::vector<char> failed(size_t(p.count()), 0);
  RunPieces(p.count(), [&](int k) {
    // Room for a stretch and for the zeros that run on past its end (6 bytes per 2^32).
    const uint64_t end = p.starts[k + 1];
    const std::unique_ptr<uint8_t[]> buffer(
        new uint8_t[size_t(ZeroRunCoding::Bound(kStretch) + 6 * ((end - p.starts[k]) / kLongestRun + 2))]);
    uint64_t offset = p.offsets[k];
    for (uint64_t at = p.starts[k]; at < end;) {
      const uint64_t stop = end - at > kStretch ? SkipZeros(data, at + kStretch, end) : end;
      uint64_t longRun;
      const uint64_t size = uint64_t(EncodeInto(data + at, stop - at, stop - at, buffer.get(), &longRun) - buffer.get());
      if (!file.WriteAt(offset, buffer.get(), size)) {
        failed[size_t(k)] = 1;
        return;
      }
      offset += size;
      at = stop;
    }
  }, whileWaiting);
  return std::find(failed.begin(), failed.end(), 1) == failed.end();
}

}  // namespace

std::vector<uint8_t> ZeroRunCoding::Encode(const uint8_t* data, uint64_t n, int workers) {
  std::unique_ptr<uint8_t[]> code;
  const uint64_t size = EncodeWhole(data, n, workers, code);
  return std::vector<uint8_t>(code.get(), code.get() + size);
}

void ZeroRunCoding::Decode(const uint8_t* code, uint64_t length, uint8_t* target, uint64_t n) {
  std::memset(target, 0, size_t(n));
  uint64_t position = 0;
  uint64_t p = 0;
  while (p < length && position < n) {
    const uint8_t b = code[p];
    if (b != 0) {
      target[position++] = b;
      ++p;
    } else if (p + 1 < length && code[p + 1] != 0) {
      position += code[p + 1];
      p += 2;
    } else if (p + 6 <= length) {
      uint64_t c = 0;
      for (int i = 0; i < 4; ++i) c |= uint64_t(code[p + 2 + i]) << (8 * i);
      position += c;
      p += 6;
    } else {
      break;  // a run cut off by the end of the file: nothing more to place
    }
  }
}

bool ReadLabelFile(const std::string& path, uint8_t* labels, uint64_t n, LoadReporter& reporter) {
  const int64_t size = format_io::FileSize(path);
  if (size < 0) return false;
  bool ok = false;
  try {
    if (uint64_t(size) == n) {
      ok = format_io::ReadFileInto(path, labels, n, &reporter);
    } else {
      std::vector<uint8_t> code;
      ok = format_io::ReadWholeFile(path, code, &reporter);
      if (ok) ZeroRunCoding::Decode(code.data(), code.size(), labels, n);
    }
  } catch (const std::bad_alloc&) {
    ok = false;
  }
  if (!ok) {
    std::memset(labels, 0, size_t(n));
    reporter.ShowMessage(path + " を読み込めません.", "Cannot read " + path + ".");
  }
  return ok;
}

bool WriteLabelFile(const std::string& path, const uint8_t* labels, uint64_t n,
                    LoadReporter& reporter, int workers) {
  std::string error;
  bool ok = false;
  int cause = 0;
  try {
    const CodePieces pieces =
        PieceWorkers(n, workers) > 1 ? SizePieces(labels, n, PieceWorkers(n, workers)) : CodePieces{};
    if (pieces.count() > 1 && !NeedsSplit(pieces, n)) {
      volmira::ReplaceFile file(path);
      ok = file.Open() && WritePieces(labels, pieces, file, [&] { reporter.PumpIfDue(); }) && file.Commit();
      if (!ok) cause = errno;
    } else {
      // One piece, or the split of the exact length: the code is made whole and written.
      std::unique_ptr<uint8_t[]> code;
      const uint64_t size = EncodeWhole(labels, n, workers, code);
      ok = format_io::WriteFileReplacing(path, code.get(), size, &reporter, error);
      if (!ok) cause = errno;
    }
  } catch (const std::bad_alloc&) {
    ok = false;
    cause = ENOMEM;
  }
  if (!ok) {
    // With its cause, as the other outputs' failures are said.
    reporter.ShowMessage(volmira::WriteFailureMessage("ファイルを書き込めません.", path, cause),
                         volmira::WriteFailureMessage("The file cannot be written.", path, cause));
    return false;
  }
  return true;
}

bool ApplyThinFile(const std::string& path, const uint16_t* voxels, uint64_t n,
                   std::unique_ptr<uint16_t[]>& display, LoadReporter& reporter) {
  const int64_t size = format_io::FileSize(path);
  if (size <= 0) return false;
  std::vector<uint8_t> code, marks;
  std::unique_ptr<uint16_t[]> shown;
  bool ok = false;
  try {
    ok = format_io::ReadWholeFile(path, code, &reporter);
    marks.resize(static_cast<size_t>(n));
    shown.reset(new uint16_t[size_t(n) + 1]);
  } catch (const std::bad_alloc&) {
    ok = false;
  }
  if (!ok) {
    reporter.ShowMessage(path + " を読み込めません.", "Cannot read " + path + ".");
    return false;
  }
  ZeroRunCoding::Decode(code.data(), code.size(), marks.data(), n);
  for (uint64_t i = 0; i < n; ++i) shown[size_t(i)] = marks[size_t(i)] ? 30000 : voxels[i];
  shown[size_t(n)] = 0;
  display = std::move(shown);
  return true;
}
