// The AVX-512 paths of a turned view that meet one row at a time: sixteen columns' pixels and
// words a step, each word then met in turn with the band's.
#include <algorithm>

#include "viewer/render/mip_avx512.h"
#include "viewer/render/mip_rows.h"

#if defined(__x86_64__)
namespace volmira::mip {

VOLMIRA_MIP_AVX512_BEGIN

namespace {

// One row's pixels and words sixteen columns at a time, each word then met in turn with the
// band's (even columns first, as in the AVX2 form). With `ReadBack` the pixels and words are
// read back from memory one by one; otherwise the compiler takes them lane by lane out of the
// vectors, several shuffles a word (which of the two is faster depends on the processor and
// on what shares its core). Returns the columns done.
template <bool ReadBack>
VOLMIRA_MIP_AVX512 int ScatterRowAvx512(const uint16_t* vals, const float* colU, const float* colV,
                                        float rowU, float rowV, float sliceU, float sliceV,
                                        const uint64_t* colTag, uint64_t rowTag, int count, int n,
                                        uint64_t* words) {
  const __m512 ru = _mm512_set1_ps(rowU), rv = _mm512_set1_ps(rowV);
  const __m512 su = _mm512_set1_ps(sliceU), sv = _mm512_set1_ps(sliceV);
  const __m512i nv = _mm512_set1_epi32(n), outside = _mm512_set1_epi32(n * n);
  const __m512i row = _mm512_set1_epi64(static_cast<long long>(rowTag));
  alignas(64) uint64_t key[16];
  alignas(64) int32_t at[16];
  int i = 0;
  for (; i + 16 <= count; i += 16) {
    __m256i half[2];
    __m512i k[2];
    SixteenColumns(vals, colU, colV, ru, rv, su, sv, colTag, row, nv, outside, i, half, k);
    _mm256_store_si256(reinterpret_cast<__m256i*>(at), half[0]);
    _mm256_store_si256(reinterpret_cast<__m256i*>(at + 8), half[1]);
    _mm512_store_si512(key, k[0]);
    _mm512_store_si512(key + 8, k[1]);
    if constexpr (ReadBack) asm volatile("" : : "r"(at), "r"(key) : "memory");
    for (int c : {0, 2, 4, 6, 8, 10, 12, 14, 1, 3, 5, 7, 9, 11, 13, 15}) {
      uint64_t& w = words[at[c]];
      w = key[c] > w ? key[c] : w;
    }
  }
  return i;
}

}  // namespace

void MeetRowsAvx512(const BandWalk& w, bool readBack) {
  const Frame& f = w.f;
  const int n = f.size, s = f.stride, columns = w.columns;
  for (int yb = w.y0; yb < w.y1; yb += kTurnedBlockRows * s) {
    const int ybEnd = std::min(w.y1, yb + kTurnedBlockRows * s);
    for (int z = w.zFirst; z <= w.zLast; z += s) {
      if (w.Abandoned()) return;
      float sliceU, sliceV;
      w.SliceTerms(z, &sliceU, &sliceV);
      for (int y = yb; y < ybEnd; y += s) {
        float rowU, rowV;
        w.RowTerms(y, &rowU, &rowV);
        const uint16_t* vals = w.Values(z, y, w.gained);
        const uint64_t rowTag = RowSliceTag(y, z);
        const int done =
            readBack ? ScatterRowAvx512<true>(vals, w.colU, w.colV, rowU, rowV, sliceU, sliceV, w.colTag, rowTag,
                                              columns, n, w.words)
                     : ScatterRowAvx512<false>(vals, w.colU, w.colV, rowU, rowV, sliceU, sliceV, w.colTag, rowTag,
                                               columns, n, w.words);
        w.MeetRest(vals, done, rowU, rowV, sliceU, sliceV, rowTag);
      }
    }
  }
}

VOLMIRA_MIP_AVX512_END

}  // namespace volmira::mip
#endif
