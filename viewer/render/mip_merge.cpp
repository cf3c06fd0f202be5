// The merge of the band images into the render's image and sources.
#include <algorithm>
#include <cstring>
#include <vector>

#include "controls/worker_slots.h"
#include "viewer/render/mip_avx512.h"
#include "viewer/render/mip_projection.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace volmira {

namespace {

#if defined(__x86_64__)
VOLMIRA_MIP_AVX512_BEGIN
// MergePackedRow eight columns a step: the largest word of each column over `count` rows of
// words, unpacked into values and (column, row, slice) triples. Returns the columns done.
VOLMIRA_MIP_AVX512 int MergeWordsAvx512(const uint64_t* const* rows, int count, int n, uint16_t* outV,
                                        uint16_t* outS) {
  // Entry j of eight triples: 16-bit word j % 3 of lane j / 3.
  alignas(64) static const uint16_t kTriples[32] = {0,  1,  2,  4,  5,  6,  8,  9,  10, 12, 13,
                                                    14, 16, 17, 18, 20, 21, 22, 24, 25, 26, 28,
                                                    29, 30, 0,  0,  0,  0,  0,  0,  0,  0};
  const __m512i triples = _mm512_load_si512(kTriples);
  const __m512i low16 = _mm512_set1_epi64(0xFFFF);
  int c = 0;
  for (; c + 8 <= n; c += 8) {
    __m512i k = _mm512_loadu_si512(rows[0] + c);
    for (int b = 1; b < count; ++b) k = _mm512_max_epu64(k, _mm512_loadu_si512(rows[b] + c));
    const __m512i value = _mm512_srli_epi64(k, 48);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(outV + c), _mm512_cvtepi64_epi16(value));
    // A pixel that no voxel reached names (0, 0, 0).
    const __mmask8 reached = _mm512_test_epi64_mask(value, value);
    const __m512i inverse = _mm512_xor_si512(k, _mm512_set1_epi64(-1));
    const __m512i x = _mm512_and_si512(inverse, low16);
    const __m512i y = _mm512_and_si512(_mm512_srli_epi64(inverse, 32), low16);
    const __m512i z = _mm512_and_si512(_mm512_srli_epi64(inverse, 16), low16);
    const __m512i triple = _mm512_maskz_mov_epi64(
        reached, _mm512_or_si512(x, _mm512_or_si512(_mm512_slli_epi64(y, 16), _mm512_slli_epi64(z, 32))));
    _mm512_mask_storeu_epi16(outS + 3 * static_cast<size_t>(c), 0xFFFFFF, _mm512_permutexvar_epi16(triples, triple));
  }
  return c;
}
VOLMIRA_MIP_AVX512_END
#endif

// One image row from bands that hold packed words (every band of a render holds the same
// kind): the largest word over the bands, unpacked. False when the row's bands are not packed.
bool MergePackedRow(MipWorkspace& ws, int row, int n, std::vector<const uint64_t*>& from,
                    std::vector<uint64_t>& keys, uint16_t* outV, uint16_t* outS, int level) {
  from.clear();
  for (int b = 0; b < ws.bandCount(); ++b) {
    const MipWorkspace::Band& band = ws.band(b);
    if (row < band.rowFirst || row >= band.rowEnd) continue;
    if (!band.packed) return false;
    from.push_back(band.words() + static_cast<size_t>(row) * n);
  }
  if (from.empty()) return false;
  keys.resize(n);
  int done = 0;
#if defined(__x86_64__)
  if (level >= 2) done = MergeWordsAvx512(from.data(), static_cast<int>(from.size()), n, outV, outS);
#else
  (void)level;
#endif
  for (int c = done; c < n; ++c) {
    uint64_t k = from[0][c];
    for (size_t b = 1; b < from.size(); ++b) k = std::max(k, from[b][c]);
    keys[c] = k;
  }
  for (int c = done; c < n; ++c) {
    const uint64_t k = keys[c];
    const uint16_t v = static_cast<uint16_t>(k >> 48);
    // A pixel that no voxel reached names (0, 0, 0).
    const uint16_t keep = v ? 0xFFFF : 0;
    outV[c] = v;
    outS[3 * c] = static_cast<uint16_t>(~k) & keep;
    outS[3 * c + 1] = static_cast<uint16_t>(~(k >> 32)) & keep;
    outS[3 * c + 2] = static_cast<uint16_t>(~(k >> 16)) & keep;
  }
  return true;
}

}  // namespace

void MergeMipRows(const MipJob& job, int slot) {
  const RENDER& r = *job.render;
  MipWorkspace& ws = *job.workspace;
  const int n = r.mipSize;
  const int bands = slot < 0 ? 1 : std::max(job.workerCount, 1);
  const int part = slot < 0 ? 0 : slot;
  // The rows some band reached cost a merge, the others only a clear: each slot takes its
  // share of both, so that a view whose bands all fall on a few image rows (along y, or at
  // the stride) does not leave those rows to one or two slots.
  int reachedFirst = n, reachedEnd = 0;
  for (int b = 0; b < ws.bandCount(); ++b) {
    const MipWorkspace::Band& band = ws.band(b);
    if (band.rowFirst >= band.rowEnd) continue;
    reachedFirst = std::min(reachedFirst, band.rowFirst);
    reachedEnd = std::max(reachedEnd, band.rowEnd);
  }
  reachedEnd = std::min(reachedEnd, n);
  if (reachedFirst >= reachedEnd) reachedFirst = reachedEnd = 0;
  const int reached = reachedEnd - reachedFirst, others = n - reached;
  std::vector<uint64_t> keys;
  std::vector<const uint64_t*> from;
  // The vector level of the render's path (the merge is the same for every path).
  const int level = MipPathVectorLevel(job.path != MipPath::kAuto && MipPathAvailable(job.path) ? job.path
                                       : MipPathAvailable(ForcedMipPath())                   ? ForcedMipPath()
                                                                                             : DefaultMipPath());
  auto rowOfOther = [&](int k) { return k < reachedFirst ? k : k + reached; };
  const int firstOther = BandFirstRow(part, bands, others), endOther = BandEndRow(part, bands, others);
  const int firstReached = reachedFirst + BandFirstRow(part, bands, reached);
  const int endReached = reachedFirst + BandEndRow(part, bands, reached);
  for (int k = firstOther; k < endOther; ++k) {
    const int row = rowOfOther(k);
    std::memset(r.mipImage + static_cast<size_t>(row) * n, 0, n * sizeof(uint16_t));
    std::memset(r.mipSource + 3 * static_cast<size_t>(row) * n, 0, 3 * n * sizeof(uint16_t));
  }
  for (int row = firstReached; row < endReached; ++row) {
    uint16_t* outV = r.mipImage + static_cast<size_t>(row) * n;
    uint16_t* outS = r.mipSource + 3 * static_cast<size_t>(row) * n;
    bool filled = false;
    if (MergePackedRow(ws, row, n, from, keys, outV, outS, level)) continue;
    for (int b = 0; b < ws.bandCount(); ++b) {
      MipWorkspace::Band& band = ws.band(b);
      if (row < band.rowFirst || row >= band.rowEnd) continue;
      const uint16_t* v = band.value.get() + static_cast<size_t>(row) * n;
      const uint16_t* s = band.source.get() + 3 * static_cast<size_t>(row) * n;
      int c = 0;
      if (!filled) {
        std::memcpy(outV, v, n * sizeof(uint16_t));
        for (; c < n; ++c) {
          // A pixel that no voxel reached names (0, 0, 0).
          const uint16_t keep = v[c] ? 0xFFFF : 0;
          outS[3 * c] = s[3 * c] & keep;
          outS[3 * c + 1] = s[3 * c + 1] & keep;
          outS[3 * c + 2] = s[3 * c + 2] & keep;
        }
        filled = true;
        continue;
      }
      // Bands come in row order: a later band wins only when strictly greater.
#if defined(__SSE2__)
      const __m128i flip = _mm_set1_epi16(static_cast<short>(0x8000));
      for (; c + 8 <= n; c += 8) {
        const __m128i a = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(v + c)), flip);
        const __m128i o = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(outV + c)), flip);
        int mask = _mm_movemask_epi8(_mm_cmpgt_epi16(a, o));
        while (mask) {
          const int k = c + (__builtin_ctz(mask) >> 1);
          mask &= ~(3 << (2 * (k - c)));
          outV[k] = v[k];
          std::memcpy(outS + 3 * k, s + 3 * k, 3 * sizeof(uint16_t));
        }
      }
#endif
      for (; c < n; ++c)
        if (v[c] > outV[c]) {
          outV[c] = v[c];
          std::memcpy(outS + 3 * c, s + 3 * c, 3 * sizeof(uint16_t));
        }
    }
    if (!filled) {
      std::memset(outV, 0, n * sizeof(uint16_t));
      std::memset(outS, 0, 3 * n * sizeof(uint16_t));
    }
  }
}

}  // namespace volmira
