// What the AVX-512 paths of a turned view share: the target and sixteen columns' pixels and
// words.
#pragma once

#if defined(__x86_64__)
#include <immintrin.h>

#include <cstdint>

#define VOLMIRA_MIP_AVX512 __attribute__((target("avx512f,avx512vl,avx512bw,avx512dq")))
// Around AVX-512 code: GCC 12 warns inside its own AVX-512 headers about their deliberately
// undefined vectors.
#define VOLMIRA_MIP_AVX512_BEGIN                                 \
  _Pragma("GCC diagnostic push")                                 \
  _Pragma("GCC diagnostic ignored \"-Wmaybe-uninitialized\"") \
  _Pragma("GCC diagnostic ignored \"-Wuninitialized\"")
#define VOLMIRA_MIP_AVX512_END _Pragma("GCC diagnostic pop")

namespace volmira::mip {

VOLMIRA_MIP_AVX512_BEGIN

// Sixteen columns of a row from column i: their words' indexes (n * n, the spare word, for a
// column outside the image) in two halves of eight, and their packed words. The sums are
// those of the AVX2 form, (colU + rowU) + sliceU, so the pixels are the same.
VOLMIRA_MIP_AVX512 inline void SixteenColumns(const uint16_t* vals, const float* colU, const float* colV,
                                              __m512 ru, __m512 rv, __m512 su, __m512 sv,
                                              const uint64_t* colTag, __m512i rowTag, __m512i nv,
                                              __m512i outside, int i, __m256i at[2], __m512i key[2]) {
  const __m512i iu = _mm512_cvttps_epi32(_mm512_add_ps(_mm512_add_ps(_mm512_loadu_ps(colU + i), ru), su));
  const __m512i iv = _mm512_cvttps_epi32(_mm512_add_ps(_mm512_add_ps(_mm512_loadu_ps(colV + i), rv), sv));
  // Truncation outside the integers gives 0x80000000, which the unsigned test refuses too.
  const __mmask16 inside = _mm512_cmplt_epu32_mask(iu, nv) & _mm512_cmplt_epu32_mask(iv, nv);
  const __m512i index = _mm512_mask_add_epi32(outside, inside, _mm512_mullo_epi32(iv, nv), iu);
  at[0] = _mm512_castsi512_si256(index);
  at[1] = _mm512_extracti64x4_epi64(index, 1);
  const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(vals + i));
  key[0] = _mm512_ternarylogic_epi64(_mm512_slli_epi64(_mm512_cvtepu16_epi64(_mm256_castsi256_si128(v)), 48),
                                     _mm512_loadu_si512(colTag + i), rowTag, 0xFE);
  key[1] = _mm512_ternarylogic_epi64(_mm512_slli_epi64(_mm512_cvtepu16_epi64(_mm256_extracti128_si256(v, 1)), 48),
                                     _mm512_loadu_si512(colTag + i + 8), rowTag, 0xFE);
}
VOLMIRA_MIP_AVX512_END

}  // namespace volmira::mip
#endif
