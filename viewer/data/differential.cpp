#include "viewer/data/differential.h"

#include <algorithm>
#include <atomic>
#include <cstddef>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "platform/cores.h"
#include "controls/worker_slots.h"
#include "viewer/data/vector_level.h"

namespace {

constexpr uint32_t kDebugZ = 82, kDebugY = 883, kDebugX = 407;

// Bound of the weighted primary: a damaged header's energies may give any ratio (even an
// infinite one), and a primary beyond this makes every difference -99 anyway.
constexpr double kPrimaryLimit = 1e9;

inline int64_t Primary(uint16_t p, double ratio) {
  if (ratio == 1.0) return p;
  const double a = p * ratio;
  return a >= kPrimaryLimit ? int64_t(kPrimaryLimit) : a > 0 ? static_cast<int64_t>(a) : 0;
}

// The whole-volume rule d = trunc((s - a) * 100.0 / a + 0.5), clamped, in the form
// trunc((200 (s - a) + a) / 2a): the same numbers (numerator and denominator are exact in
// double precision, and the rounding of one division never reaches an integer the exact
// quotient misses by at least 1 / 2a). The plain form, also for processors without AVX2.
void DiffRangePlain(const uint16_t* __restrict p, const uint16_t* __restrict s,
                    int8_t* __restrict d, size_t n, double ratio, uint16_t limit) {
  for (size_t i = 0; i < n; ++i) {
    const int a = static_cast<int>(Primary(p[i], ratio));
    const int nonzero = a != 0;
    const int partner = s[i] > limit ? 0 : s[i];
    const double num = 200.0 * (partner - a) + a;
    const double den = static_cast<double>(2 * a + 1 - nonzero);
    const double q = std::min(std::max(num / den, -100.0), 100.0);
    d[i] = static_cast<int8_t>(static_cast<int>(q) * nonzero);
  }
}

// The vector forms compute the same d exactly in 32-bit integers. With u = 200 s + a and
// D = 2a the rule is d = trunc(u / D - 100): f = floor(u / D) and r = u - f D give
// d = f - 100, plus 1 where f < 100 and r is not 0 (a negative quotient truncates upwards),
// at most 100. The quotient is estimated in single precision from a reciprocal (relative
// error below 4e-4, so within 1 of f while f <= 200) and set right by the sign and size of
// r. Two bounds keep every number within 32 bits: a weighted primary of 200 * 65535 or more
// gives -99 for every partner value (100 s / a <= 0.5), so it is capped there; and an
// estimate above 201 only says f > 200, which gives 100.
constexpr double kWeightedCap = 200.0 * 65535;

#if defined(__x86_64__)
#define VOLMIRA_DIFF_AVX512 __attribute__((target("avx512f,avx512vl,avx512bw,avx512dq")))
// GCC 12 warns inside its own AVX-512 headers about their deliberately undefined vectors.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

// trunc(p * ratio) of eight primaries, within [0, kWeightedCap]; a NaN product gives 0 as in
// Primary() (max returns its second operand when one is NaN).
VOLMIRA_DIFF_AVX512 inline __m256i WeightedAvx512(__m256i p, __m512d ratio) {
  __m512d w = _mm512_mul_pd(_mm512_cvtepi32_pd(p), ratio);
  w = _mm512_min_pd(_mm512_max_pd(w, _mm512_setzero_pd()), _mm512_set1_pd(kWeightedCap));
  return _mm512_cvttpd_epi32(w);
}

VOLMIRA_DIFF_AVX512 void DiffRangeAvx512(const uint16_t* __restrict p, const uint16_t* __restrict s,
                                         int8_t* __restrict d, size_t n, double ratio,
                                         uint16_t limit) {
  const bool unit = ratio == 1.0;
  const __m256i limit16 = _mm256_set1_epi16(static_cast<short>(limit));
  const __m512d r64 = _mm512_set1_pd(ratio);
  const __m512i one = _mm512_set1_epi32(1), hundred = _mm512_set1_epi32(100);
  const __m512i cap = _mm512_set1_epi32(201);
  size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    __m512i a = _mm512_cvtepu16_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i)));
    if (!unit)
      a = _mm512_inserti64x4(_mm512_castsi256_si512(WeightedAvx512(_mm512_castsi512_si256(a), r64)),
                             WeightedAvx512(_mm512_extracti64x4_epi64(a, 1), r64), 1);
    __m256i s16 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i));
    s16 = _mm256_maskz_mov_epi16(_mm256_cmple_epu16_mask(s16, limit16), s16);
    const __m512i sv = _mm512_cvtepu16_epi32(s16);
    const __m512i u = _mm512_add_epi32(_mm512_mullo_epi32(sv, _mm512_set1_epi32(200)), a);
    const __m512i den = _mm512_max_epi32(_mm512_add_epi32(a, a), one);
    const __m512 q = _mm512_mul_ps(_mm512_cvtepi32_ps(u), _mm512_rcp14_ps(_mm512_cvtepi32_ps(den)));
    __m512i f = _mm512_min_epi32(_mm512_cvttps_epi32(q), cap);
    __m512i rest = _mm512_sub_epi32(u, _mm512_mullo_epi32(f, den));
    const __mmask16 over = _mm512_cmplt_epi32_mask(rest, _mm512_setzero_si512());
    f = _mm512_mask_sub_epi32(f, over, f, one);
    rest = _mm512_mask_add_epi32(rest, over, rest, den);
    const __mmask16 under = _mm512_cmpge_epi32_mask(rest, den);
    f = _mm512_mask_add_epi32(f, under, f, one);
    rest = _mm512_mask_sub_epi32(rest, under, rest, den);
    const __mmask16 up = _mm512_cmplt_epi32_mask(f, hundred) & _mm512_test_epi32_mask(rest, rest);
    __m512i v = _mm512_sub_epi32(f, hundred);
    v = _mm512_min_epi32(_mm512_mask_add_epi32(v, up, v, one), hundred);
    v = _mm512_maskz_mov_epi32(_mm512_test_epi32_mask(a, a), v);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), _mm512_cvtepi32_epi8(v));
  }
  DiffRangePlain(p + i, s + i, d + i, n - i, ratio, limit);
}
#pragma GCC diagnostic pop

__attribute__((target("avx2"))) inline __m128i WeightedAvx2(__m128i p, __m256d ratio) {
  __m256d w = _mm256_mul_pd(_mm256_cvtepi32_pd(p), ratio);
  w = _mm256_min_pd(_mm256_max_pd(w, _mm256_setzero_pd()), _mm256_set1_pd(kWeightedCap));
  return _mm256_cvttpd_epi32(w);
}

// Eight differences of the rule above, as 32-bit lanes.
__attribute__((target("avx2"))) inline __m256i DiffAvx2(__m256i a, __m256i sv) {
  const __m256i one = _mm256_set1_epi32(1), hundred = _mm256_set1_epi32(100);
  const __m256i u = _mm256_add_epi32(_mm256_mullo_epi32(sv, _mm256_set1_epi32(200)), a);
  const __m256i den = _mm256_max_epi32(_mm256_add_epi32(a, a), one);
  const __m256 q = _mm256_mul_ps(_mm256_cvtepi32_ps(u), _mm256_rcp_ps(_mm256_cvtepi32_ps(den)));
  __m256i f = _mm256_min_epi32(_mm256_cvttps_epi32(q), _mm256_set1_epi32(201));
  __m256i rest = _mm256_sub_epi32(u, _mm256_mullo_epi32(f, den));
  const __m256i over = _mm256_cmpgt_epi32(_mm256_setzero_si256(), rest);  // all ones: -1
  f = _mm256_add_epi32(f, over);
  rest = _mm256_add_epi32(rest, _mm256_and_si256(over, den));
  const __m256i under = _mm256_cmpgt_epi32(rest, _mm256_sub_epi32(den, one));
  f = _mm256_sub_epi32(f, under);
  rest = _mm256_sub_epi32(rest, _mm256_and_si256(under, den));
  const __m256i up = _mm256_andnot_si256(_mm256_cmpeq_epi32(rest, _mm256_setzero_si256()),
                                         _mm256_cmpgt_epi32(hundred, f));
  __m256i v = _mm256_min_epi32(_mm256_sub_epi32(_mm256_sub_epi32(f, hundred), up), hundred);
  return _mm256_andnot_si256(_mm256_cmpeq_epi32(a, _mm256_setzero_si256()), v);
}

__attribute__((target("avx2"))) void DiffRangeAvx2(const uint16_t* __restrict p, const uint16_t* __restrict s,
                                                   int8_t* __restrict d, size_t n, double ratio,
                                                   uint16_t limit) {
  const bool unit = ratio == 1.0;
  const __m128i limit16 = _mm_set1_epi16(static_cast<short>(limit));
  const __m256d r64 = _mm256_set1_pd(ratio);
  size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    __m256i half[2];
    for (int h = 0; h < 2; ++h) {
      const __m128i pv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 8 * h));
      __m256i a = _mm256_cvtepu16_epi32(pv);
      if (!unit)
        a = _mm256_set_m128i(WeightedAvx2(_mm256_extracti128_si256(a, 1), r64),
                             WeightedAvx2(_mm256_castsi256_si128(a), r64));
      __m128i s16 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + 8 * h));
      s16 = _mm_and_si128(s16, _mm_cmpeq_epi16(_mm_min_epu16(s16, limit16), s16));  // 0 above
      const __m256i sv = _mm256_cvtepu16_epi32(s16);
      half[h] = DiffAvx2(a, sv);
    }
    // Values within -100..100: the saturating packs keep them; the permute undoes the
    // interleave of the 128-bit lanes.
    const __m256i words = _mm256_permute4x64_epi64(_mm256_packs_epi32(half[0], half[1]), 0xD8);
    const __m128i bytes = _mm_packs_epi16(_mm256_castsi256_si128(words), _mm256_extracti128_si256(words, 1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), bytes);
  }
  DiffRangePlain(p + i, s + i, d + i, n - i, ratio, limit);
}
#endif

std::atomic<int> vectorLimit{2};

void DiffRange(const uint16_t* p, const uint16_t* s, int8_t* d, size_t n, double ratio,
               uint16_t limit) {
#if defined(__x86_64__)
  switch (volmira::VectorLevelWithin(vectorLimit)) {
    case 2: return DiffRangeAvx512(p, s, d, n, ratio, limit);
    case 1: return DiffRangeAvx2(p, s, d, n, ratio, limit);
    default: break;
  }
#endif
  DiffRangePlain(p, s, d, n, ratio, limit);
}

}  // namespace

int DefaultWorkerCount() {
  static const int count = std::clamp(platform::CountCores().physical, 1, 36);
  return count;
}

std::pair<uint32_t, uint32_t> WorkerBand(int k, int n, uint32_t total) {
  const int rows = static_cast<int>(total);
  return {uint32_t(volmira::BandFirstRow(k, n, rows)), uint32_t(volmira::BandEndRow(k, n, rows))};
}

void MakeDifferential(const uint16_t* primary, const uint16_t* partner, int8_t* diff,
                      uint32_t width, uint32_t height, uint32_t depth, double ratio, int workers,
                      DiffDebugSample* debug, uint32_t firstSlice, uint16_t partnerLimit) {
  const uint64_t slice = static_cast<uint64_t>(width) * height;
  if (workers <= 1) {
    DiffRange(primary, partner, diff, slice * depth, ratio, partnerLimit);
  } else {
    volmira::RunWorkerSlots(workers, [&](int k) {
      const auto [z0, z1] = WorkerBand(k, workers, depth);
      const uint64_t begin = z0 * slice, end = z1 * slice;
      DiffRange(primary + begin, partner + begin, diff + begin, end - begin, ratio, partnerLimit);
    });
  }
  const uint64_t z = kDebugZ;
  if (debug && z >= firstSlice && z < uint64_t(firstSlice) + depth && height > kDebugY && width > kDebugX) {
    const uint64_t i = (z - firstSlice) * slice + uint64_t(kDebugY) * width + kDebugX;
    const int a = static_cast<int>(Primary(primary[i], ratio));
    const int s = partner[i] > partnerLimit ? 0 : partner[i];
    const int raw = a != 0 ? static_cast<int>((s - a) * 100.0 / a + 0.5) : 0;
    *debug = {true, a, s, raw, std::clamp(raw, -100, 100)};
  }
}

void MakeSliceDifferential(const uint16_t* primary, const uint16_t* partner, int8_t* diff,
                           uint32_t width, uint32_t height, double ratio, int workers) {
  volmira::RunWorkerSlots(workers, [&](int k) {
    const auto [y0, y1] = WorkerBand(k, workers, height);
    const uint64_t begin = static_cast<uint64_t>(y0) * width, end = static_cast<uint64_t>(y1) * width;
    for (uint64_t i = begin; i < end; ++i) {
      const int64_t a = Primary(primary[i], ratio);
      if (a > 0)
        diff[i] = static_cast<int8_t>(std::clamp<int64_t>((partner[i] - a) * 100 / a, -100, 100));
    }
  });
}


void SetDiffVectorLimit(int level) { vectorLimit.store(std::clamp(level, 0, 2)); }
