// The carrying AVX-512 path of a turned view: each column's word carried through the slices
// while its pixel stays, so that a view whose slices move a voxel little across the image
// meets the image about once a pixel, not once a voxel.
#include <algorithm>

#include "viewer/render/mip_avx512.h"
#include "viewer/render/mip_rows.h"

#if defined(__x86_64__)
namespace volmira::mip {

VOLMIRA_MIP_AVX512_BEGIN

namespace {

// One row met with the words carried for its columns through the slices before: where a
// column's pixel is the one carried, the larger word stays carried; where it moved, the
// carried word is left in `listAt`/`listKey` (not for the spare word) and the column's own
// is carried on. The words met with the image in the end are the maxima of the same words, so
// the image is that of one voxel after another. Returns the words left; `count` is a multiple
// of 16.
VOLMIRA_MIP_AVX512 int CarryRowAvx512(const uint16_t* vals, const float* colU, const float* colV,
                                      float rowU, float rowV, float sliceU, float sliceV,
                                      const uint64_t* colTag, uint64_t rowTag, int count, int n,
                                      int32_t* carryAt, uint64_t* carryKey, int32_t* listAt,
                                      uint64_t* listKey) {
  const __m512 ru = _mm512_set1_ps(rowU), rv = _mm512_set1_ps(rowV);
  const __m512 su = _mm512_set1_ps(sliceU), sv = _mm512_set1_ps(sliceV);
  const __m512i nv = _mm512_set1_epi32(n), outside = _mm512_set1_epi32(n * n);
  const __m512i row = _mm512_set1_epi64(static_cast<long long>(rowTag));
  int left = 0;
  for (int i = 0; i < count; i += 16) {
    __m256i half[2];
    __m512i key[2];
    SixteenColumns(vals, colU, colV, ru, rv, su, sv, colTag, row, nv, outside, i, half, key);
    const __m512i at = _mm512_inserti64x4(_mm512_castsi256_si512(half[0]), half[1], 1);
    const __m512i held = _mm512_loadu_si512(carryAt + i);
    const __mmask16 same = _mm512_cmpeq_epi32_mask(at, held);
    const __mmask16 moved = static_cast<__mmask16>(~same) & _mm512_cmpneq_epi32_mask(held, outside);
    const __m512i heldKey0 = _mm512_loadu_si512(carryKey + i), heldKey1 = _mm512_loadu_si512(carryKey + i + 8);
    if (moved) {
      _mm512_storeu_si512(listAt + left, _mm512_maskz_compress_epi32(moved, held));
      const __mmask8 low = static_cast<__mmask8>(moved), high = static_cast<__mmask8>(moved >> 8);
      _mm512_storeu_si512(listKey + left, _mm512_maskz_compress_epi64(low, heldKey0));
      const int lowCount = __builtin_popcount(low);
      _mm512_storeu_si512(listKey + left + lowCount, _mm512_maskz_compress_epi64(high, heldKey1));
      left += lowCount + __builtin_popcount(high);
    }
    _mm512_storeu_si512(carryAt + i, at);
    _mm512_storeu_si512(carryKey + i, _mm512_mask_max_epu64(key[0], static_cast<__mmask8>(same), key[0], heldKey0));
    _mm512_storeu_si512(carryKey + i + 8,
                        _mm512_mask_max_epu64(key[1], static_cast<__mmask8>(same >> 8), key[1], heldKey1));
  }
  return left;
}

}  // namespace

void MeetRowsCarried(const BandWalk& w) {
  const Frame& f = w.f;
  MipWorkspace::Band& band = w.band;
  const int n = f.size, s = f.stride, columns = w.columns;
  const int carried = columns / 16 * 16;
  int32_t* carryAt = band.carryAt.data();
  uint64_t* carryKey = band.carryKey.data();
  int32_t* listAt = band.listAt.data();
  uint64_t* listKey = band.listKey.data();
  for (int yb = w.y0; yb < w.y1; yb += kCarriedBlockRows * s) {
    const int ybEnd = std::min(w.y1, yb + kCarriedBlockRows * s);
    const size_t held = static_cast<size_t>((ybEnd - yb + s - 1) / s) * carried;
    std::fill(carryAt, carryAt + held, n * n);
    std::fill(carryKey, carryKey + held, uint64_t{0});
    for (int z = w.zFirst; z <= w.zLast; z += s) {
      if (w.Abandoned()) return;
      float sliceU, sliceV;
      w.SliceTerms(z, &sliceU, &sliceV);
      for (int y = yb, k = 0; y < ybEnd; y += s, ++k) {
        float rowU, rowV;
        w.RowTerms(y, &rowU, &rowV);
        const uint16_t* vals = w.Values(z, y, w.gained);
        const uint64_t rowTag = RowSliceTag(y, z);
        const size_t at = static_cast<size_t>(k) * carried;
        const int left = CarryRowAvx512(vals, w.colU, w.colV, rowU, rowV, sliceU, sliceV, w.colTag, rowTag, carried,
                                        n, carryAt + at, carryKey + at, listAt, listKey);
        MeetWords(listAt, listKey, left, w.words);
        w.MeetRest(vals, carried, rowU, rowV, sliceU, sliceV, rowTag);
      }
    }
    MeetWords(carryAt, carryKey, static_cast<int>(held), w.words);
  }
}

VOLMIRA_MIP_AVX512_END

}  // namespace volmira::mip
#endif
