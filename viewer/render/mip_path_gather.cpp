// The gathering AVX-512 path of a turned view: rows whose pixels lie apart met side by side,
// eight columns' words gathered, met and scattered at once.
#include <algorithm>

#include "viewer/render/mip_avx512.h"
#include "viewer/render/mip_rows.h"

#if defined(__x86_64__)
namespace volmira::mip {

VOLMIRA_MIP_AVX512_BEGIN

namespace {

// A row's pixels lie on a line, each coordinate rising or falling with the column, so the
// columns of eight that share a pixel are neighbours (the spare word aside, which nobody
// reads): the running maximum along each such run, the last column of a run holding the
// run's. Returns the columns that are the last of their run, the eighth always.
VOLMIRA_MIP_AVX512 inline __m512i RunMaxima(__m256i at, __m512i key, __mmask8* last) {
  const __m256i none = _mm256_set1_epi32(-1);
  const __m512i zero = _mm512_setzero_si512();
  const __mmask8 same1 = _mm256_cmpeq_epi32_mask(at, _mm256_alignr_epi32(at, none, 7));
  *last = static_cast<__mmask8>(~(same1 >> 1));
  if (same1 == 0) return key;
  key = _mm512_mask_max_epu64(key, same1, key, _mm512_alignr_epi64(key, zero, 7));
  const __mmask8 same2 = _mm256_cmpeq_epi32_mask(at, _mm256_alignr_epi32(at, none, 6));
  if (same2 == 0) return key;  // no run of three
  key = _mm512_mask_max_epu64(key, same2, key, _mm512_alignr_epi64(key, zero, 6));
  const __mmask8 same4 = _mm256_cmpeq_epi32_mask(at, _mm256_alignr_epi32(at, none, 4));
  return _mm512_mask_max_epu64(key, same4, key, _mm512_alignr_epi64(key, zero, 4));
}

// K rows whose pixels are never the same (RowsApart) met with the band's words, eight
// columns at a time: the word at the end of each run of one pixel is gathered, met and
// scattered (a run that goes on past the eight meets the word again in the next eight, after
// this scatter). One row's gathers wait for its scatters before them, so rows side by side
// keep the processor busy. The maximum of the words does not depend on the order they are met
// in, so the words are those of one column after another. Returns the columns done.
template <int K>
VOLMIRA_MIP_AVX512 int ScatterRowsAvx512(const uint16_t* const* vals, const float* colU,
                                         const float* colV, const float* rowU, const float* rowV,
                                         float sliceU, float sliceV, const uint64_t* colTag,
                                         const uint64_t* rowTag, int count, int n, uint64_t* words) {
  __m512 ru[K], rv[K];
  __m512i tag[K];
  for (int r = 0; r < K; ++r) {
    ru[r] = _mm512_set1_ps(rowU[r]);
    rv[r] = _mm512_set1_ps(rowV[r]);
    tag[r] = _mm512_set1_epi64(static_cast<long long>(rowTag[r]));
  }
  const __m512 su = _mm512_set1_ps(sliceU), sv = _mm512_set1_ps(sliceV);
  const __m512i nv = _mm512_set1_epi32(n), outside = _mm512_set1_epi32(n * n);
  int i = 0;
  for (; i + 16 <= count; i += 16) {
    __m256i at[K][2];
    __m512i key[K][2];
    for (int r = 0; r < K; ++r)
      SixteenColumns(vals[r], colU, colV, ru[r], rv[r], su, sv, colTag, tag[r], nv, outside, i, at[r], key[r]);
    for (int h = 0; h < 2; ++h) {
      __mmask8 last[K];
      __m512i word[K];
      for (int r = 0; r < K; ++r) {
        key[r][h] = RunMaxima(at[r][h], key[r][h], &last[r]);
        word[r] = _mm512_mask_i32gather_epi64(key[r][h], last[r], at[r][h], words, 8);
      }
      for (int r = 0; r < K; ++r)
        _mm512_mask_i32scatter_epi64(words, last[r], at[r][h], _mm512_max_epu64(key[r][h], word[r]), 8);
    }
  }
  return i;
}

}  // namespace

void MeetRowsGathered(const BandWalk& w) {
  const Frame& f = w.f;
  const int n = f.size, s = f.stride, columns = w.columns;
  for (int yb = w.y0; yb < w.y1; yb += kTurnedBlockRows * s) {
    const int ybEnd = std::min(w.y1, yb + kTurnedBlockRows * s);
    // The block's rows in kMetRows groups, row j of each group together, where their pixels lie
    // apart; the rows left over one at a time.
    const int group = (ybEnd - yb + s - 1) / s / kMetRows;
    const bool together = RowsApart(f, group);
    const int ySingle = together ? yb + kMetRows * group * s : yb;
    for (int z = w.zFirst; z <= w.zLast; z += s) {
      if (w.Abandoned()) return;
      float sliceU, sliceV;
      w.SliceTerms(z, &sliceU, &sliceV);
      for (int j = 0; together && j < group; ++j) {
        const uint16_t* vals[kMetRows];
        float rowU[kMetRows], rowV[kMetRows];
        uint64_t rowTag[kMetRows];
        for (int r = 0; r < kMetRows; ++r) {
          const int y = yb + (j + r * group) * s;
          w.RowTerms(y, &rowU[r], &rowV[r]);
          rowTag[r] = RowSliceTag(y, z);
          vals[r] = w.Values(z, y, w.gained + r * columns, w.sampled + r * columns);
        }
        const int done = ScatterRowsAvx512<kMetRows>(vals, w.colU, w.colV, rowU, rowV, sliceU, sliceV, w.colTag,
                                                     rowTag, columns, n, w.words);
        for (int r = 0; r < kMetRows; ++r) w.MeetRest(vals[r], done, rowU[r], rowV[r], sliceU, sliceV, rowTag[r]);
      }
      for (int y = ySingle; y < ybEnd; y += s) {
        float rowU, rowV;
        w.RowTerms(y, &rowU, &rowV);
        const uint16_t* vals = w.Values(z, y, w.gained);
        const uint64_t rowTag = RowSliceTag(y, z);
        const int done = ScatterRowsAvx512<1>(&vals, w.colU, w.colV, &rowU, &rowV, sliceU, sliceV, w.colTag, &rowTag,
                                              columns, n, w.words);
        w.MeetRest(vals, done, rowU, rowV, sliceU, sliceV, rowTag);
      }
    }
  }
}

VOLMIRA_MIP_AVX512_END

}  // namespace volmira::mip
#endif
