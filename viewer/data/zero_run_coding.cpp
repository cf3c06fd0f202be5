#include "viewer/data/zero_run_coding.h"

#include <cstring>
#include <new>

#include "viewer/data/format_io.h"
#include "viewer/data/load_reporter.h"

namespace {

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

}  // namespace

std::vector<uint8_t> ZeroRunCoding::Encode(const uint8_t* data, uint64_t n) {
  std::vector<uint8_t> code(size_t(Bound(n)));
  uint8_t* const start = code.data();
  uint8_t* o = start;
  uint64_t firstLongRun = n;  // position of the first run of two or more zeros
  uint64_t firstLongRunLength = 0;
  for (uint64_t i = 0; i < n;) {
    if (data[i] != 0) {
      *o++ = data[i++];
      continue;
    }
    uint64_t j = i + 1;
    // Counts of a long run are 32-bit; a longer stretch of zeros becomes several runs.
    while (j < n && data[j] == 0 && j - i < 0xFFFFFFFFull) ++j;
    if (j - i >= 2 && firstLongRun == n) {
      firstLongRun = i;
      firstLongRunLength = j - i;
    }
    o = PutRun(o, j - i);
    i = j;
  }
  code.resize(size_t(o - start));
  // A coded file of exactly n bytes would be read back as the plain array. Unless the code is
  // the array itself (no zeros), write the first run of two or more zeros as two runs, which
  // the reader adds up like one.
  if (code.size() == n && firstLongRunLength >= 2) {
    std::vector<uint8_t> split(size_t(Bound(n)));
    o = split.data();
    for (uint64_t i = 0; i < n;) {
      if (data[i] != 0) {
        *o++ = data[i++];
        continue;
      }
      uint64_t j = i + 1;
      while (j < n && data[j] == 0 && j - i < 0xFFFFFFFFull) ++j;
      if (i == firstLongRun) {
        o = PutRun(o, j - i - 1);
        o = PutRun(o, 1);
      } else {
        o = PutRun(o, j - i);
      }
      i = j;
    }
    split.resize(size_t(o - split.data()));
    return split;
  }
  return code;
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
                    LoadReporter& reporter) {
  std::string error;
  bool ok = false;
  try {
    const std::vector<uint8_t> code = ZeroRunCoding::Encode(labels, n);
    ok = format_io::WriteFileReplacing(path, code.data(), code.size(), &reporter, error);
  } catch (const std::bad_alloc&) {
    ok = false;
  }
  if (!ok) {
    reporter.ShowMessage(path + " に書き込めません.", "Cannot write " + path + ".");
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
