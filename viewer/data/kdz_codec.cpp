#include "viewer/data/kdz_codec.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#ifdef __SSE2__
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "platform/files.h"
#include "controls/message_helpers.h"
#include "controls/paths.h"
#include "viewer/data/format_io.h"
#include "viewer/data/load_reporter.h"
#include "controls/replace_file.h"
#include "controls/worker_slots.h"

// The header and the slice table are read and written as they lie in memory.
static_assert(std::endian::native == std::endian::little, "kdz files are little-endian");

namespace {

constexpr char kIdentifier1[8] = "ZEMBRIK";
constexpr char kIdentifier2[8] = "KDZDATA";

constexpr const char* kMsgIdentifier1 = "第1識別子が ZEMBRIK と異なります.\r\n";
constexpr const char* kMsgIdentifier2 = "第2識別子が KDZDATA と異なります.\r\n";
constexpr const char* kMsgVersion = "このバージョンには対応していません.\r\n";
constexpr const char* kMsgSizeMismatch = "ボリュームサイズが一致しません.\r\n";
constexpr const char* kMsgSizeUnknown = "ボリュームサイズが不明です.\r\n";
constexpr const char* kMsgExtension = "ファイル拡張子がkdzと異なります.";
constexpr const char* kMsgReadOpen = "KDZファイルのリードオープンに失敗しました.";
constexpr const char* kMsgNoDestination = "Rawボリュームが割り当てられていません.";
constexpr const char* kMsgWriteOpen = "KDZファイルのライトオープンに失敗しました.";
// Messages of the file checks that the format's first readers did not make.
constexpr const char* kMsgTruncated = "KDZファイルが途中で切れています.";
constexpr const char* kMsgBadTable = "スライステーブルが壊れています.";
constexpr const char* kMsgReadFailed = "KDZファイルの読み込みに失敗しました.";
constexpr const char* kMsgWriteFailed = "KDZファイルの書き込みに失敗しました.";
constexpr const char* kMsgScaleZero = "スケールが 0 です.";
constexpr const char* kMsgNoMoreSlices = "読み込むスライスがありません.";
constexpr const char* kMsgNoMemory = "ERROR : Insufficient Memory";
constexpr const char* kMsgSourceFailed = "ボリュームの読み込みに失敗しました.";
constexpr const char* kMsgStopped = "中断しました.";

// One whole-volume coding at a time in a process; the same thread may nest (a pump that
// starts another load waits for nothing).
std::recursive_mutex& CodingMutex() {
  static std::recursive_mutex mutex;
  return mutex;
}

bool ReadAt(int fd, uint64_t offset, void* out, uint64_t size) {
  auto* bytes = static_cast<uint8_t*>(out);
  uint64_t done = 0;
  while (done < size) {
    const ssize_t got = ::pread(fd, bytes + done, size - done, off_t(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    done += uint64_t(got);
  }
  return true;
}

void TrimLineEnds(std::string& text) {
  while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.pop_back();
}

// Quantised value of every 16-bit source value for one header, kept per thread because
// workers code many slices with the same header.
struct Quantiser {
  bool identity = true;
  uint16_t scale = 0, offset = 0;
  uint8_t signedFlag = 2;
  uint16_t table[65536];

  const uint16_t* For(const KdzHeader& h) {
    const uint8_t flag = h.signedFlag ? 1 : 0;
    if (h.scale == scale && h.offset == offset && flag == signedFlag)
      return identity ? nullptr : table;
    scale = h.scale;
    offset = h.offset;
    signedFlag = flag;
    identity = scale == 1000 && offset == 0 && flag == 0;
    if (identity) return nullptr;
    for (uint32_t v = 0; v < 65536; ++v) {
      uint32_t s = (flag && v >= 32768) ? 0 : v;
      uint32_t n = 0;
      // Saturate: a bright voxel must not wrap round to a dark one. A step of 0 (which the
      // volume writers refuse) stores nothing rather than dividing by it.
      if (s >= offset && scale != 0) n = std::min<uint32_t>((s - offset) * 1000u / scale, 65535u);
      table[v] = uint16_t(n);
    }
    return table;
  }
};

std::atomic<int> vectorLimit{2};

// 2: AVX-512 with byte compression, 1: SSSE3, 0: runs of one-byte codes with SSE2 and every
// other code on its own; at most the limit set.
int VectorLevel() {
#if defined(__x86_64__)
  static const int level = __builtin_cpu_supports("avx512vbmi2") && __builtin_cpu_supports("avx512bw")
                               ? 2
                           : __builtin_cpu_supports("ssse3") ? 1
                                                             : 0;
  return std::min(level, vectorLimit.load(std::memory_order_relaxed));
#else
  return 0;
#endif
}

#if defined(__x86_64__)
bool HasSsse3() { return VectorLevel() >= 1; }

// Eight numbers that all code as one or two bytes: which of them take two bytes picks, from a
// table made once, the shuffle that lays their codes out in order (a two-byte code is the lane
// n + 51000 = (200 + (n - 200) / 256) << 8 | (n - 200) % 256, high byte first).
struct NumberWindow {
  alignas(16) uint8_t shuffle[16];
  uint8_t bytes = 0;
};

const NumberWindow* NumberWindows() {
  static const auto table = [] {
    auto t = std::make_unique<NumberWindow[]>(256);
    for (int m = 0; m < 256; ++m) {
      NumberWindow& w = t[m];
      std::memset(w.shuffle, 0x80, sizeof w.shuffle);
      int b = 0;
      for (int lane = 0; lane < 8; ++lane) {
        if (m & (1 << lane)) w.shuffle[b++] = uint8_t(2 * lane + 1);
        w.shuffle[b++] = uint8_t(2 * lane);
      }
      w.bytes = uint8_t(b);
    }
    return t;
  }();
  return table.get();
}

// Codes numbers eight at a time while all of them take one or two bytes; stops at the first
// window holding a 0 or a number of 13512 or more, which the caller codes one at a time.
template <bool kIdentity>
__attribute__((target("ssse3"))) void EncodeWindows(const uint16_t* values, size_t count,
                                                    const uint16_t* q, size_t& ii, uint8_t*& oo) {
  const NumberWindow* windows = NumberWindows();
  size_t i = ii;
  uint8_t* o = oo;
  const __m128i one = _mm_set1_epi16(1), top1 = _mm_set1_epi16(198);
  const __m128i first2 = _mm_set1_epi16(200), top2 = _mm_set1_epi16(13511 - 200);
  const __m128i lift = _mm_set1_epi16(short(51000)), zero = _mm_setzero_si128();
  // o <= code + 3 * i, so the 16 bytes stored stay inside the 3 * count bytes of the buffer.
  while (i + 8 <= count) {
    __m128i v;
    if constexpr (kIdentity) {
      v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(values + i));
    } else {
      alignas(16) uint16_t t[8];
      for (int j = 0; j < 8; ++j) t[j] = q[values[i + j]];
      v = _mm_load_si128(reinterpret_cast<const __m128i*>(t));
    }
    const __m128i literal = _mm_cmpeq_epi16(_mm_subs_epu16(_mm_sub_epi16(v, one), top1), zero);
    const __m128i two = _mm_cmpeq_epi16(_mm_subs_epu16(_mm_sub_epi16(v, first2), top2), zero);
    const unsigned twoMask = unsigned(_mm_movemask_epi8(_mm_packs_epi16(two, zero))) & 0xFF;
    const unsigned ok = unsigned(_mm_movemask_epi8(_mm_or_si128(literal, two)));
    const NumberWindow& w = windows[twoMask];
    const __m128i lanes = _mm_add_epi16(v, _mm_and_si128(two, lift));
    // A lane's bytes depend only on the lanes before it, so a window cut short is right up to
    // its first number of another kind.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o),
                     _mm_shuffle_epi8(lanes, _mm_load_si128(reinterpret_cast<const __m128i*>(w.shuffle))));
    if (ok != 0xFFFF) {
      const unsigned k = unsigned(__builtin_ctz(~ok)) / 2;
      o += k + unsigned(__builtin_popcount(twoMask & ((1u << k) - 1)));
      i += k;
      break;
    }
    o += w.bytes;
    i += 8;
  }
  ii = i;
  oo = o;
}
#endif

// Most voxels of a volume code as one or two bytes: the loops below take runs of them 8 or 16
// at a time and fall back to one code at a time only at the others. The output is the same.
template <bool kIdentity>
size_t EncodeImpl(const uint16_t* values, size_t count, const uint16_t* q, uint8_t* code,
                  bool zeroRuns) {
  auto n_at = [&](size_t i) -> uint32_t {
    if constexpr (kIdentity)
      return values[i];
    else
      return q[values[i]];
  };
  uint8_t* o = code;
  size_t i = 0;
#if defined(__x86_64__)
  const bool ssse3 = HasSsse3();
#endif
  while (i < count) {
#if defined(__x86_64__)
    if (ssse3) {
      EncodeWindows<kIdentity>(values, count, q, i, o);
      if (i >= count) break;
    } else
#endif
    {
#ifdef __SSE2__
    const __m128i one = _mm_set1_epi16(1), top = _mm_set1_epi16(198), zero = _mm_setzero_si128();
    // o <= code + 3 * i, so the 8 bytes stored stay inside the 3 * count bytes of the buffer.
    while (i + 8 <= count) {
      __m128i v;
      if constexpr (kIdentity) {
        v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(values + i));
      } else {
        alignas(16) uint16_t t[8];
        for (int j = 0; j < 8; ++j) t[j] = q[values[i + j]];
        v = _mm_load_si128(reinterpret_cast<const __m128i*>(t));
      }
      // 1 <= v <= 199: v - 1 (wrapping) saturates to 0 after subtracting 198.
      const __m128i literal = _mm_cmpeq_epi16(_mm_subs_epu16(_mm_sub_epi16(v, one), top), zero);
      const unsigned mask = unsigned(_mm_movemask_epi8(literal));
      _mm_storel_epi64(reinterpret_cast<__m128i*>(o), _mm_packus_epi16(v, v));
      if (mask == 0xFFFF) {
        o += 8;
        i += 8;
        continue;
      }
      const unsigned k = unsigned(__builtin_ctz(~mask)) / 2;
      o += k;
      i += k;
      break;
    }
    if (i >= count) break;
#endif
    }
    const uint32_t n = n_at(i);
    if (n >= 200) {
      if (n >= 13512) {
        o[0] = 255;
        o[1] = uint8_t(n);
        o[2] = uint8_t(n >> 8);
        o += 3;
      } else {
        const uint32_t m = n - 200;
        o[0] = uint8_t(200 + (m >> 8));
        o[1] = uint8_t(m);
        o += 2;
      }
      ++i;
    } else if (n != 0) {
      *o++ = uint8_t(n);
      ++i;
    } else if (!zeroRuns) {
      *o++ = 0;
      ++i;
    } else {
      const size_t limit = std::min(count, i + 1 + 65535);
      size_t j = i + 1;
      while (j < limit && n_at(j) == 0) ++j;
      const size_t r = j - i - 1;
      if (r == 0) {
        *o++ = 0;
      } else if (r <= 255) {
        o[0] = 254;
        o[1] = uint8_t(r);
        o += 2;
      } else {
        o[0] = 253;
        o[1] = uint8_t(r);
        o[2] = uint8_t(r >> 8);
        o += 3;
      }
      i = j;
    }
  }
  return size_t(o - code);
}

// The two-byte leads among 64 code bytes that start at a code, given which bytes are 200 or
// more: a run of such bytes always begins at a code start (the byte before it is a one-byte
// code or the second byte of a two-byte code), so its leads are the bytes at an even
// distance from its start, which one addition carries along each run.
inline uint64_t TwoByteLeads(uint64_t high) {
  constexpr uint64_t kEven = 0x5555555555555555ull;
  const uint64_t runStarts = high & ~(high << 1);
  const uint64_t evenRuns = ((high + (runStarts & kEven)) ^ high) & high;
  return (evenRuns & kEven) | (high & ~evenRuns & ~kEven);
}

#if defined(__x86_64__)
// Real volumes code mostly as a mix of one- and two-byte codes. A window of eight code bytes
// is laid out by a byte shuffle from a table made once, one code to a 16-bit lane (one-byte
// code c as c; two-byte code a b as a << 8 | b, from which 51000 = (200 << 8) - 200 is taken).
struct CodeWindow {
  alignas(16) uint8_t shuffle[16];
  uint8_t values = 0;
};

// The eight values of one window: its codes shuffled into lanes, two-byte lanes lowered.
template <bool kIdentity>
__attribute__((target("ssse3"), always_inline)) inline void EmitWindow(__m128i c, __m128i shuffle,
                                                                        const uint16_t* map, uint16_t* o) {
  const __m128i lanes = _mm_shuffle_epi8(c, shuffle);
  const __m128i two = _mm_cmpgt_epi16(_mm_xor_si128(lanes, _mm_set1_epi16(short(0x8000))),
                                      _mm_set1_epi16(short((51200 - 1) ^ 0x8000)));
  const __m128i v = _mm_sub_epi16(lanes, _mm_and_si128(two, _mm_set1_epi16(short(51000))));
  if constexpr (kIdentity) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o), v);
  } else {
    alignas(16) uint16_t t[8];
    _mm_store_si128(reinterpret_cast<__m128i*>(t), v);
    for (int j = 0; j < 8; ++j) o[j] = map[t[j]];
  }
}

// The shuffles of fixed eight-byte windows: indexed by the window's two-byte leads and, in bit
// 8, whether its first byte ends the previous window's last code; each code of the window
// goes to a lane (a lead's second byte may be the ninth byte).
const CodeWindow* FixedWindows() {
  static const auto table = [] {
    auto t = std::make_unique<CodeWindow[]>(512);
    for (int m = 0; m < 512; ++m) {
      CodeWindow& w = t[m];
      std::memset(w.shuffle, 0x80, sizeof w.shuffle);
      int j = (m >> 8) & 1, lane = 0;
      while (j < 8) {
        if (m & (1 << j)) {
          w.shuffle[2 * lane] = uint8_t(j + 1);
          w.shuffle[2 * lane + 1] = uint8_t(j);
          j += 2;
        } else {
          w.shuffle[2 * lane] = uint8_t(j);
          j += 1;
        }
        ++lane;
      }
      w.values = uint8_t(lane);
    }
    return t;
  }();
  return table.get();
}

// 64 code bytes at a time with SSSE3: the block's leads as in TwoByteLeads, then eight fixed
// windows, each written where the codes before it end, so that no window waits for the one
// before. Stops before a lead of 253 or more, as DecodeBlocks does; lanes past the codes
// taken are written over later.
template <bool kIdentity>
__attribute__((target("ssse3,popcnt"))) void DecodeBlocksSsse3(const uint8_t*& pp, const uint8_t* end,
                                                               uint16_t*& op, uint16_t* oend,
                                                               const uint16_t* map) {
  const CodeWindow* windows = FixedWindows();
  const uint8_t* p = pp;
  uint16_t* o = op;
  const __m128i first2 = _mm_set1_epi8(char(200)), first3 = _mm_set1_epi8(char(253));
  // The last window reads 16 bytes from byte 56.
  while (end - p >= 72 && oend - o >= 64) {
    uint64_t high = 0, long3 = 0;
    for (int q = 0; q < 4; ++q) {
      const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * q));
      high |= uint64_t(unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(c, first2), c)))) << (16 * q);
      long3 |= uint64_t(unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(c, first3), c)))) << (16 * q);
    }
    const uint64_t leads = TwoByteLeads(high);
    const uint64_t longLeads = leads & long3;
    const uint64_t taken = longLeads ? (longLeads & (0 - longLeads)) - 1 : ~0ull;
    const uint64_t seconds = leads << 1;
    const uint64_t starts = ~seconds & taken;
    const int takenBytes = taken == ~0ull ? 64 : __builtin_ctzll(~taken);
    uint16_t* w = o;
    for (int j = 0; 8 * j < takenBytes; ++j) {
      const unsigned index = unsigned((leads >> (8 * j)) & 0xFF) | unsigned(((seconds >> (8 * j)) & 1) << 8);
      const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 8 * j));
      EmitWindow<kIdentity>(c, _mm_load_si128(reinterpret_cast<const __m128i*>(windows[index].shuffle)), map, w);
      w += __builtin_popcountll((starts >> (8 * j)) & 0xFF);
    }
    o = w;
    if (taken != ~0ull) {  // the block stopped at a long code
      p += takenBytes;
      break;
    }
    // A two-byte code in the last byte takes the next block's first byte as its second.
    p += 64 + (leads >> 63);
  }
  pp = p;
  op = o;
}
#endif

#if defined(__x86_64__)
// 64 code bytes at a time with AVX-512: the leads as in TwoByteLeads; the leads and one-byte
// codes are packed in order by byte compression, one code to a 16-bit lane. A lead of 253 or
// more, or a lead in the last byte, ends the block before it; the caller decodes a long code
// on its own.
#define VOLMIRA_KDZ_AVX512 __attribute__((target("avx512f,avx512bw,avx512vbmi2,bmi,popcnt")))
// GCC 12 warns inside its own AVX-512 headers about their deliberately undefined vectors.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

// v * scale / 1000 + offset in 16-bit lanes, 0 staying 0; numbers below 2^14 only, so that the
// product is below 2^30 and (y * 274877907) >> 38 is y / 1000 exactly.
VOLMIRA_KDZ_AVX512 inline __m256i MapHalf(__m256i half, __m512i scale, __m512i offset) {
  const __m512i magic = _mm512_set1_epi64(274877907);
  const __m512i highHalves = _mm512_set1_epi64(int64_t(0xFFFFFFFF00000000ull));
  const __m512i y = _mm512_mullo_epi32(_mm512_cvtepu16_epi32(half), scale);
  const __m512i even = _mm512_srli_epi64(_mm512_mul_epu32(y, magic), 38);
  const __m512i odd = _mm512_and_si512(
      _mm512_srli_epi64(_mm512_mul_epu32(_mm512_srli_epi64(y, 32), magic), 6), highHalves);
  return _mm512_cvtepi32_epi16(_mm512_add_epi32(_mm512_or_si512(even, odd), offset));
}

VOLMIRA_KDZ_AVX512 inline __m512i MapWords(__m512i v, __m512i scale, __m512i offset) {
  const __m512i mapped =
      _mm512_inserti64x4(_mm512_castsi256_si512(MapHalf(_mm512_castsi512_si256(v), scale, offset)),
                         MapHalf(_mm512_extracti64x4_epi64(v, 1), scale, offset), 1);
  return _mm512_maskz_mov_epi16(_mm512_test_epi16_mask(v, v), mapped);
}

template <bool kIdentity>
VOLMIRA_KDZ_AVX512 void DecodeBlocks(const uint8_t*& pp, const uint8_t* end, uint16_t*& op,
                                     uint16_t* oend, uint32_t scale, uint32_t offset) {
  const uint8_t* p = pp;
  uint16_t* o = op;
  const __m512i first2 = _mm512_set1_epi8(char(200)), first3 = _mm512_set1_epi8(char(253));
  const __m512i lift = _mm512_set1_epi16(short(51000));
  const __m512i scaleV = _mm512_set1_epi32(int(scale)), offsetV = _mm512_set1_epi32(int(offset));
  // Up to 64 values are stored whole; those past the block's own are written over later (or
  // zeroed at the end of the slice).
  while (end - p >= 64 && oend - o >= 64) {
    const __m512i c = _mm512_loadu_si512(p);
    const uint64_t leads = TwoByteLeads(_mm512_cmpge_epu8_mask(c, first2));
    const uint64_t longLeads = leads & _mm512_cmpge_epu8_mask(c, first3);
    const uint64_t stops = longLeads | (leads & (1ull << 63));
    const uint64_t taken = stops ? (stops & (0 - stops)) - 1 : ~0ull;
    const uint64_t starts = ~(leads << 1) & taken;
    const uint64_t lows = ~leads & taken;
    const __m512i hi = _mm512_maskz_compress_epi8(starts, _mm512_maskz_mov_epi8(leads, c));
    const __m512i lo = _mm512_maskz_compress_epi8(lows, c);
    const int values = __builtin_popcountll(starts);
    for (int half = 0; half < 2; ++half) {
      if (half == 1 && values <= 32) break;
      const __m256i h = half ? _mm512_extracti64x4_epi64(hi, 1) : _mm512_castsi512_si256(hi);
      const __m256i l = half ? _mm512_extracti64x4_epi64(lo, 1) : _mm512_castsi512_si256(lo);
      const __m512i hw = _mm512_cvtepu8_epi16(h);
      __m512i w = _mm512_or_si512(_mm512_cvtepu8_epi16(l), _mm512_slli_epi16(hw, 8));
      w = _mm512_mask_sub_epi16(w, _mm512_test_epi16_mask(hw, hw), w, lift);
      if constexpr (!kIdentity) w = MapWords(w, scaleV, offsetV);
      _mm512_storeu_si512(o + 32 * half, w);
    }
    o += values;
    p += __builtin_popcountll(taken);
    if (longLeads & (taken + 1)) break;  // the block stopped at a long code
  }
  pp = p;
  op = o;
}
#pragma GCC diagnostic pop
#endif

// Stored values of every 16-bit number, for one scale and low cut (the one- and two-byte codes
// hold numbers below 13712; the vector paths look up whole lanes).
const uint16_t* ShortCodeValues(uint32_t scale, uint32_t offset) {
  thread_local uint32_t tableScale = 0, tableOffset = 0;
  thread_local std::unique_ptr<uint16_t[]> table;
  if (!table || tableScale != scale || tableOffset != offset) {
    // Every 16-bit lane: the block decoder's lanes past the codes it takes may hold anything.
    if (!table) table = std::make_unique<uint16_t[]>(65536);
    table[0] = 0;  // a zero code is 0 whatever the low cut
    for (uint32_t v = 1; v < 65536; ++v) table[v] = uint16_t(v * scale / 1000 + offset);
    tableScale = scale;
    tableOffset = offset;
  }
  return table.get();
}

template <bool kIdentity>
bool DecodeImpl(const uint8_t* p, size_t length, uint16_t* out, size_t count, uint32_t scale,
                uint32_t offset) {
  const uint8_t* const end = p + length;
  uint16_t* o = out;
  uint16_t* const oend = out + count;
  const uint16_t* small = kIdentity ? nullptr : ShortCodeValues(scale, offset);
  auto map = [&](uint32_t v) -> uint16_t {
    if constexpr (kIdentity)
      return uint16_t(v);
    else
      return uint16_t(v * scale / 1000 + offset);
  };
  bool cut = false;
  [[maybe_unused]] const int level = VectorLevel();
  // Codes left to the narrower paths after a block stopped early: long codes close together
  // (zero runs in a noisy background) end blocks after a few bytes, where the narrower paths
  // do better for a while.
  int narrowCodes = 0;
  while (p < end && o < oend) {
#if defined(__x86_64__)
    if (level >= 1 && narrowCodes == 0) {
      const uint8_t* const before = p;
      if (level >= 2)
        DecodeBlocks<kIdentity>(p, end, o, oend, scale, offset);
      else
        DecodeBlocksSsse3<kIdentity>(p, end, o, oend, small);
      if (p >= end || o >= oend) break;
      if (p - before < 32) narrowCodes = 16;
    } else
#endif
    {
    if (narrowCodes > 0) --narrowCodes;
#ifdef __SSE2__
    const __m128i first2 = _mm_set1_epi8(char(200)), zero = _mm_setzero_si128();
    // 16 code bytes and 16 values of room: the one-byte codes up to the first other one.
    while (end - p >= 16 && oend - o >= 16) {
      const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      const unsigned mask = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(c, first2), c)));
      const unsigned k = mask ? unsigned(__builtin_ctz(mask)) : 16u;
      if constexpr (kIdentity) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm_unpacklo_epi8(c, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 8), _mm_unpackhi_epi8(c, zero));
      } else {
        for (unsigned j = 0; j < k; ++j) o[j] = small[p[j]];
      }
      p += k;
      o += k;
      if (k < 16) break;
    }
    if (p >= end || o >= oend) break;
#endif
#if defined(__x86_64__)
    // A two-byte code ends the narrow stretch: the blocks are best at those.
    if (level >= 1 && *p >= 200 && *p < 253) {
      narrowCodes = 0;
      continue;
    }
#endif
    }
    const uint32_t c = *p;
    if (c < 200) {
      if constexpr (kIdentity)
        *o++ = uint16_t(c);
      else
        *o++ = small[c];
      ++p;
    } else if (c < 253) {
      if (end - p < 2) {
        cut = true;
        break;
      }
      *o++ = map(((c - 200) << 8) + p[1] + 200);
      p += 2;
    } else if (c == 254) {
      if (end - p < 2) {
        cut = true;
        break;
      }
      const size_t run = std::min<size_t>(size_t(p[1]) + 1, size_t(oend - o));
      std::memset(o, 0, run * sizeof *o);
      o += run;
      p += 2;
    } else {
      if (end - p < 3) {
        cut = true;
        break;
      }
      const uint32_t v = uint32_t(p[1]) | (uint32_t(p[2]) << 8);
      if (c == 253) {
        const size_t run = std::min<size_t>(size_t(v) + 1, size_t(oend - o));
        std::memset(o, 0, run * sizeof *o);
        o += run;
      } else {
        *o++ = map(v);
      }
      p += 3;
    }
  }
  const bool complete = o == oend && !cut;
  if (o < oend) std::memset(o, 0, size_t(oend - o) * sizeof *o);
  return complete;
}

}  // namespace

struct KdzCodec::OpenFile {
  int fd = -1;
  uint64_t size = 0;
  ~OpenFile() {
    if (fd >= 0) ::close(fd);
  }
};

void SetKdzVectorLimit(int level) { vectorLimit.store(std::clamp(level, 0, 2)); }

int KdzWorkerCount(int physicalCoreCount) {
  return std::clamp(physicalCoreCount, 1, kKdzMaxWorkers);
}

KdzCodec::KdzCodec(int workerCount) : workerCount_(std::clamp(workerCount, 1, kKdzMaxWorkers)) {}

KdzCodec::~KdzCodec() = default;

void KdzCodec::InitHeader(int signedFlag, uint16_t x, uint16_t y, uint16_t z, uint16_t scale,
                          uint16_t offset) {
  std::memset(&header_, 0, sizeof header_);
  std::memcpy(header_.identifier1, kIdentifier1, 8);
  std::memcpy(header_.identifier2, kIdentifier2, 8);
  std::memcpy(header_.version, "001", 4);
  std::memcpy(header_.version2, "002", 4);
  header_.x = x;
  header_.y = y;
  header_.z = z;
  header_.scale = scale;
  header_.offset = offset;
  header_.signedFlag = signedFlag ? 1 : 0;
}

size_t KdzCodec::EncodeSlice(const uint16_t* values, size_t count, const KdzHeader& header,
                             uint8_t* code, bool zeroRuns) {
  thread_local std::unique_ptr<Quantiser> quantiser;
  if (!quantiser) quantiser = std::make_unique<Quantiser>();
  const uint16_t* q = quantiser->For(header);
  return q ? EncodeImpl<false>(values, count, q, code, zeroRuns)
           : EncodeImpl<true>(values, count, nullptr, code, zeroRuns);
}

bool KdzCodec::DecodeSlice(const uint8_t* code, size_t length, uint16_t* values, size_t count,
                           uint16_t scale, uint16_t offset) {
  if (scale == 1000 && offset == 0) return DecodeImpl<true>(code, length, values, count, 1000, 0);
  return DecodeImpl<false>(code, length, values, count, scale, offset);
}

void KdzCodec::Fail(const std::string& text, bool show, LoadReporter& reporter) {
  errorText_ = text;
  TrimLineEnds(errorText_);
  if (show) reporter.ShowMessage(errorText_, errorText_);
}

// Opens the file into file_ and checks the 40 header bytes; the failed checks are collected
// in the error text. False (and the file closed) on any failure.
bool KdzCodec::OpenAndCheck(const std::string& path, uint32_t x, uint32_t y, uint32_t z) {
  auto file = std::make_unique<OpenFile>();
  file->fd = platform::OpenRegularFile(path);
  struct stat st;
  if (file->fd < 0 || ::fstat(file->fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    errorText_ = kMsgReadOpen;
    return false;
  }
  file->size = uint64_t(st.st_size);
  if (file->size < sizeof(KdzHeader) || !ReadAt(file->fd, 0, &header_, sizeof header_)) {
    errorText_ = kMsgTruncated;
    return false;
  }
  std::string errors;
  if (std::memcmp(header_.identifier1, kIdentifier1, 8) != 0) errors += kMsgIdentifier1;
  if (std::memcmp(header_.identifier2, kIdentifier2, 8) != 0) errors += kMsgIdentifier2;
  char version[5] = {};
  std::memcpy(version, header_.version, 4);
  if (std::atoi(version) != 1) errors += kMsgVersion;
  if (uint64_t(x) * y * z > 0 && (x != header_.x || y != header_.y || z != header_.z))
    errors += kMsgSizeMismatch;
  if (uint32_t(header_.x) * header_.y == 0 || header_.z == 0) errors += kMsgSizeUnknown;
  if (!errors.empty()) {
    errorText_ = errors;
    TrimLineEnds(errorText_);
    return false;
  }
  file_ = std::move(file);
  return true;
}

// Reads the slice table and refuses one that does not describe this file: the first slice
// must start right after the table, offsets must increase, no slice may be longer than the
// largest code of a slice (3 bytes a value), and the last must end inside the file.
bool KdzCodec::ReadSliceTable() {
  const uint32_t z = header_.z;
  const uint64_t sliceValues = uint64_t(header_.x) * header_.y;
  sliceTable_.assign(size_t(z) + 1, 0);
  const uint64_t tableBytes = 8 * (uint64_t(z) + 1);
  if (file_->size < KdzFirstSliceOffset(z) ||
      !ReadAt(file_->fd, sizeof(KdzHeader), sliceTable_.data(), tableBytes)) {
    errorText_ = kMsgTruncated;
    return false;
  }
  if (sliceTable_[0] != KdzFirstSliceOffset(z)) {
    errorText_ = kMsgBadTable;
    return false;
  }
  maxSliceCode_ = 0;
  for (uint32_t k = 0; k < z; ++k) {
    if (sliceTable_[k + 1] <= sliceTable_[k] ||
        sliceTable_[k + 1] - sliceTable_[k] > 3 * sliceValues) {
      errorText_ = kMsgBadTable;
      return false;
    }
    maxSliceCode_ = std::max(maxSliceCode_, sliceTable_[k + 1] - sliceTable_[k]);
  }
  if (sliceTable_[z] > file_->size) {
    errorText_ = kMsgTruncated;
    return false;
  }
  return true;
}

bool KdzCodec::ReadVolume(const std::string& path, uint16_t* destination, uint32_t x, uint32_t y,
                          uint32_t z, bool showMessages, LoadReporter& reporter,
                          const KdzSliceDone& sliceDone) {
  std::lock_guard<std::recursive_mutex> coding(CodingMutex());
  errorText_.clear();
  file_.reset();
  if (volmira::GetPathExtLower(path) != "kdz") {
    Fail(kMsgExtension, showMessages, reporter);
    return false;
  }
  if (!destination) {
    Fail(format_io::FileSize(path) < 0 ? kMsgReadOpen : kMsgNoDestination, showMessages, reporter);
    return false;
  }
  if (!OpenAndCheck(path, x, y, z) || !ReadSliceTable()) {
    file_.reset();
    Fail(errorText_, showMessages, reporter);
    return false;
  }

  const uint32_t depth = header_.z;
  const uint64_t sliceValues = uint64_t(header_.x) * header_.y;
  const int fd = file_->fd;
  const int workers = std::min<int>(workerCount_, int(depth));
  std::atomic<uint32_t> nextSlice{0};
  std::atomic<uint32_t> damagedCount{0};
  std::atomic<uint32_t> firstDamaged{depth};
  std::atomic<bool> readFailed{false};
  std::atomic<bool> stop{false};
  auto body = [&](int slot) {
    // As long as the longest slice's code, which the file holds: a small file whose header
    // claims huge slices asks for no more than its own size.
    auto code = std::make_unique_for_overwrite<uint8_t[]>(size_t(maxSliceCode_));
    for (uint32_t k; !stop.load(std::memory_order_relaxed) &&
                     (k = nextSlice.fetch_add(1, std::memory_order_relaxed)) < depth;) {
      uint16_t* out = destination + uint64_t(k) * sliceValues;
      const uint64_t length = sliceTable_[k + 1] - sliceTable_[k];
      bool ok = ReadAt(fd, sliceTable_[k], code.get(), length);
      if (!ok) {
        readFailed = true;
        std::memset(out, 0, size_t(sliceValues) * sizeof *out);
      } else {
        ok = DecodeSlice(code.get(), size_t(length), out, size_t(sliceValues),
                         storedValues_ ? 1000 : header_.scale, storedValues_ ? 0 : header_.offset);
        if (ok && sliceDone) sliceDone(slot, k, out);
      }
      if (!ok) {
        damagedCount.fetch_add(1);
        uint32_t seen = firstDamaged.load();
        while (k < seen && !firstDamaged.compare_exchange_weak(seen, k)) {
        }
      }
    }
  };
  currentSlice_ = 0;
  reporter.Progress(0);
  const bool ran = volmira::RunWorkerSlots(workers, body, [&] {
    reporter.Progress(int(uint64_t(std::min(nextSlice.load(), depth)) * 100 / depth));
    reporter.PumpIfDue();
    if (reporter.StopRequested()) stop = true;
  });
  currentSlice_ = depth;
  file_.reset();
  if (reporter.StopRequested()) stop = true;
  // A stopped read leaves a partial volume: a failure, so that nobody writes it out.
  if (stop) {
    Fail(kMsgStopped, false, reporter);
    return false;
  }
  // Workers take slices from one counter, so the slices are all decoded as long as one
  // worker could start; a worker short of memory or a thread leaves its share to the others.
  if (nextSlice.load() < depth) {
    Fail(ran ? kMsgReadFailed : kMsgNoMemory, showMessages, reporter);
    return false;
  }
  if (readFailed) {
    Fail(kMsgReadFailed, showMessages, reporter);
    return false;
  }
  if (damagedCount > 0) {
    char text[256];
    std::snprintf(text, sizeof text,
                  "壊れたスライスがあります (%u 枚, 最初はスライス %u). ファイルが壊れているため開きませんでした.",
                  damagedCount.load(), firstDamaged.load());
    Fail(text, showMessages, reporter);
    return false;
  }
  return true;
}

bool KdzCodec::Open(const std::string& path, uint32_t x, uint32_t y, uint32_t z,
                    LoadReporter& reporter) {
  errorText_.clear();
  file_.reset();
  currentSlice_ = 0;
  if (!OpenAndCheck(path, x, y, z) || !ReadSliceTable()) {
    file_.reset();
    Fail(errorText_, true, reporter);
    return false;
  }
  try {
    sliceCode_ = std::make_unique_for_overwrite<uint8_t[]>(size_t(maxSliceCode_));
  } catch (const std::bad_alloc&) {
    file_.reset();
    Fail(kMsgNoMemory, true, reporter);
    return false;
  }
  return true;
}

bool KdzCodec::ReadSlice(uint16_t* destination, LoadReporter& reporter) {
  if (!file_ || currentSlice_ >= header_.z) {
    errorText_ = kMsgNoMoreSlices;
    return false;
  }
  const uint32_t k = currentSlice_++;
  const size_t sliceValues = size_t(header_.x) * header_.y;
  const uint64_t length = sliceTable_[k + 1] - sliceTable_[k];
  bool ok = ReadAt(file_->fd, sliceTable_[k], sliceCode_.get(), length);
  if (!ok) {
    std::memset(destination, 0, sliceValues * sizeof *destination);
    Fail(kMsgReadFailed, false, reporter);
    return false;
  }
  ok = DecodeSlice(sliceCode_.get(), size_t(length), destination, sliceValues,
                   storedValues_ ? 1000 : header_.scale, storedValues_ ? 0 : header_.offset);
  reporter.PumpIfDue();
  if (!ok) {
    char text[256];
    std::snprintf(text, sizeof text, "スライス %u が壊れています. ファイルが壊れているため読み込みを止めました.", k);
    Fail(text, false, reporter);
    return false;
  }
  return true;
}

void KdzCodec::Close() {
  file_.reset();
  sliceCode_.reset();
}

bool KdzCodec::WriteVolume(const std::string& path, const uint16_t* volume, int signedFlag,
                           uint16_t x, uint16_t y, uint16_t z, uint16_t scale, uint16_t offset,
                           LoadReporter& reporter) {
  InitHeader(signedFlag, x, y, z, scale, offset);
  const KdzHeader header = header_;
  return WriteVolume(path, volume, header, reporter, true);
}

bool KdzCodec::WriteVolume(const std::string& path, const uint16_t* volume, const KdzHeader& header,
                           LoadReporter& reporter, bool zeroRuns) {
  if (!volume) {
    header_ = header;
    Fail(kMsgNoDestination, false, reporter);
    return false;
  }
  const uint64_t sliceValues = uint64_t(header.x) * header.y;
  return WriteSlices(
      path, header, reporter, zeroRuns, false,
      [&](uint32_t k, uint16_t*) -> const uint16_t* { return volume + uint64_t(k) * sliceValues; });
}

bool KdzCodec::WriteVolume(const std::string& path, const KdzSliceSource& source,
                           const KdzHeader& header, LoadReporter& reporter, bool zeroRuns) {
  return WriteSlices(path, header, reporter, zeroRuns, true,
                     [&](uint32_t k, uint16_t* scratch) -> const uint16_t* {
                       return source(k, scratch) ? scratch : nullptr;
                     });
}

bool KdzCodec::WriteSlices(const std::string& path, const KdzHeader& header, LoadReporter& reporter,
                           bool zeroRuns, bool needsScratch, const SliceAt& sliceAt) {
  std::lock_guard<std::recursive_mutex> coding(CodingMutex());
  errorText_.clear();
  writeError_ = 0;
  header_ = header;
  const uint32_t depth = header_.z;
  const uint64_t sliceValues = uint64_t(header_.x) * header_.y;
  if (sliceValues == 0 || depth == 0) {
    Fail(kMsgSizeUnknown, false, reporter);
    return false;
  }
  if (header_.scale == 0) {
    Fail(kMsgScaleZero, false, reporter);
    return false;
  }
  // The quantisation the values go through: the header's, or none for stored values.
  KdzHeader quantising = header_;
  if (storedValues_) {
    quantising.scale = 1000;
    quantising.offset = 0;
    quantising.signedFlag = 0;
  }
  volmira::ReplaceFile out(path);
  out.Open();
  if (!out.ok()) {
    writeError_ = errno;
    Fail(kMsgWriteOpen, false, reporter);
    return false;
  }
  sliceTable_.assign(size_t(depth) + 1, 0);
  if (!out.Write(&header_, sizeof header_) ||
      !out.Write(sliceTable_.data(), sliceTable_.size() * 8)) {
    writeError_ = errno;
    Fail(kMsgWriteFailed, false, reporter);
    return false;
  }
  sliceTable_[0] = KdzFirstSliceOffset(depth);

  // Workers encode slices into a ring of 4 * workers code buffers (their pages are taken only
  // as far as codes are written). Whichever worker finishes the next slice to be written
  // becomes the writer and writes every slice that is ready in order, so encoding and writing
  // overlap and this thread only waits (and pumps).
  const int workers = std::min<int>(workerCount_, int(depth));
  const uint32_t ringSize = uint32_t(4 * workers);
  std::vector<std::unique_ptr<uint8_t[]>> ring(ringSize);
  try {
    for (auto& buffer : ring)
      buffer = std::make_unique_for_overwrite<uint8_t[]>(size_t(3 * sliceValues));
  } catch (const std::bad_alloc&) {
    Fail(kMsgNoMemory, false, reporter);
    return false;
  }
  std::vector<size_t> lengths(ringSize, 0);
  std::vector<char> ready(ringSize, 0);
  std::mutex mutex;
  std::condition_variable progress;
  uint32_t nextClaim = 0, written = 0;
  bool writerBusy = false, failed = false, sourceFailed = false, memoryFailed = false;
  bool stopped = false;

  auto writeReadySlices = [&](std::unique_lock<std::mutex>& lock) {
    writerBusy = true;
    while (!failed && written < depth && ready[written % ringSize]) {
      const uint32_t k = written;
      const uint32_t b = k % ringSize;
      const size_t length = lengths[b];
      lock.unlock();
      const bool ok = out.Write(ring[b].get(), length);
      const int error = ok ? 0 : errno;  // this thread's: the one that waits has its own
      sliceTable_[k + 1] = sliceTable_[k] + length;
      lock.lock();
      ready[b] = 0;
      written = k + 1;
      if (!ok) {
        failed = true;
        writeError_ = error;
      }
      progress.notify_all();
    }
    writerBusy = false;
  };
  std::vector<std::thread> threads;
  threads.reserve(size_t(workers));
  for (int w = 0; w < workers; ++w) {
    try {
      threads.emplace_back([&] {
        std::unique_ptr<uint16_t[]> scratch;  // a slice of a source that is not in memory
        try {
          if (needsScratch)
            scratch = std::make_unique_for_overwrite<uint16_t[]>(size_t(sliceValues));
        } catch (const std::bad_alloc&) {
        }
        std::unique_lock<std::mutex> lock(mutex);
        if (needsScratch && !scratch) {
          memoryFailed = failed = true;
          progress.notify_all();
          return;
        }
        for (;;) {
          progress.wait(
              lock, [&] { return failed || nextClaim >= depth || nextClaim < written + ringSize; });
          if (failed || nextClaim >= depth) return;
          const uint32_t k = nextClaim++;
          const uint32_t b = k % ringSize;
          lock.unlock();
          const uint16_t* values = sliceAt(k, scratch.get());
          const size_t length =
              values ? EncodeSlice(values, size_t(sliceValues), quantising, ring[b].get(), zeroRuns)
                     : 0;
          lock.lock();
          if (!values) {
            sourceFailed = failed = true;
            progress.notify_all();
            return;
          }
          lengths[b] = length;
          ready[b] = 1;
          if (!writerBusy && k == written) writeReadySlices(lock);
        }
      });
    } catch (const std::system_error&) {
      if (threads.empty()) {
        std::lock_guard<std::mutex> lock(mutex);
        failed = true;
      }
      break;  // the threads that did start code every slice
    }
  }
  reporter.Progress(0);
  {
    std::unique_lock<std::mutex> lock(mutex);
    while (!failed && written < depth) {
      if (!progress.wait_for(lock, std::chrono::milliseconds(5),
                             [&] { return failed || written >= depth; })) {
        const uint32_t done = written;
        lock.unlock();
        reporter.Progress(int(uint64_t(done) * 100 / depth));
        reporter.PumpIfDue();
        const bool stop = reporter.StopRequested();
        lock.lock();
        if (stop) {
          stopped = failed = true;
          progress.notify_all();
        }
      }
    }
  }
  for (auto& t : threads) t.join();
  // A stop asked for while the last slices were coded still counts.
  if (!stopped && reporter.StopRequested()) stopped = true;
  const bool ok = !failed;

  // The temporary is discarded with `out`: a stopped write leaves no file.
  if (stopped) {
    Fail(kMsgStopped, false, reporter);
    return false;
  }
  if (sourceFailed || memoryFailed) {
    Fail(sourceFailed ? kMsgSourceFailed : kMsgNoMemory, false, reporter);
    return false;
  }
  if (!ok || !out.WriteAt(sizeof(KdzHeader), sliceTable_.data(), sliceTable_.size() * 8) ||
      !out.Commit()) {
    if (ok) writeError_ = errno;
    Fail(kMsgWriteFailed, false, reporter);
    return false;
  }
  return true;
}

// Slice-at-a-time writing.

bool KdzCodec::CreateForSlices(const std::string& path, int signedFlag, uint16_t x, uint16_t y,
                               uint16_t z, uint16_t scale) {
  AbandonSlices();
  errorText_.clear();
  writeError_ = 0;
  if (uint32_t(x) * y == 0 || z == 0) {
    errorText_ = kMsgSizeUnknown;
    TrimLineEnds(errorText_);
    return false;
  }
  if (scale == 0) {
    errorText_ = kMsgScaleZero;
    return false;
  }
  InitHeader(signedFlag, x, y, z, scale, 0);
  auto out = std::make_unique<volmira::ReplaceFile>(path);
  out->Open();
  writeTable_.assign(size_t(z) + 1, 0);
  if (!out->ok()) {
    writeError_ = errno;
    errorText_ = kMsgWriteOpen;
    return false;
  }
  if (!out->Write(&header_, sizeof header_) ||
      !out->Write(writeTable_.data(), writeTable_.size() * 8)) {
    writeError_ = errno;
    errorText_ = kMsgWriteFailed;
    return false;
  }
  try {
    writeCode_ = std::make_unique_for_overwrite<uint8_t[]>(3 * size_t(x) * y);
  } catch (const std::bad_alloc&) {
    errorText_ = kMsgNoMemory;
    return false;
  }
  writeTable_[0] = KdzFirstSliceOffset(z);
  slicesWritten_ = 0;
  sliceOut_ = std::move(out);
  return true;
}

bool KdzCodec::EncodeSliceInPlace(const uint16_t* values) {
  if (!sliceOut_) return false;
  if (slicesWritten_ >= header_.z) return true;  // a full file takes no more slices
  const size_t count = size_t(header_.x) * header_.y;
  const size_t length = EncodeSlice(values, count, header_, writeCode_.get());
  if (!sliceOut_->Write(writeCode_.get(), length)) {
    writeError_ = errno;
    errorText_ = kMsgWriteFailed;
    AbandonSlices();
    return false;
  }
  writeTable_[slicesWritten_ + 1] = writeTable_[slicesWritten_] + length;
  ++slicesWritten_;
  return true;
}

bool KdzCodec::FinishSlices() {
  if (!sliceOut_) return false;
  bool ok = slicesWritten_ == header_.z;
  if (!ok) errorText_ = kMsgWriteFailed;
  ok = ok && sliceOut_->WriteAt(sizeof(KdzHeader), writeTable_.data(), writeTable_.size() * 8) &&
       sliceOut_->Commit();
  if (!ok && errorText_.empty()) {
    writeError_ = errno;
    errorText_ = kMsgWriteFailed;
  }
  AbandonSlices();
  return ok;
}

std::string KdzWriteFailureMessage(const KdzCodec& codec, const std::string& path) {
  if (codec.writeError() == 0) return codec.errorText();
  return volmira::WriteFailureMessage(volmira::LanguageJa ? "KDZファイルを書き込めません." : "The KDZ file cannot be written.",
                                      path, codec.writeError());
}

void KdzCodec::AbandonSlices() {
  if (sliceOut_) sliceOut_->Abandon();
  sliceOut_.reset();
  writeCode_.reset();
}
