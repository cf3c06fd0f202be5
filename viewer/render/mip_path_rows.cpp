// The SSE2 and AVX2 paths of a turned view, and the trim pass of any view: a block of rows
// walked through every slice, each row's pixels made, then its words met one by one.
#include <algorithm>

#include "viewer/render/mip_rows.h"

namespace volmira::mip {

void MeetRowByRow(const BandWalk& w) {
  const Frame& f = w.f;
  const MipVolume& vol = w.job.volume;
  const int n = f.size, s = f.stride, level = f.level, columns = w.columns;
  for (int yb = w.y0; yb < w.y1; yb += kTurnedBlockRows * s) {
    const int ybEnd = std::min(w.y1, yb + kTurnedBlockRows * s);
    for (int z = w.zFirst; z <= w.zLast; z += s) {
      // The trim pass stamps the lasso whole.
      if (!f.trimPass && w.Abandoned()) return;
      float sliceU, sliceV;
      w.SliceTerms(z, &sliceU, &sliceV);
      for (int y = yb; y < ybEnd; y += s) {
        float rowU, rowV;
        w.RowTerms(y, &rowU, &rowV);
        PixelsOf(w.colU, w.colV, rowU, rowV, sliceU, sliceV, columns, n, w.pix, level);
        if (f.trimPass) {
          uint8_t* label = vol.trimMask + w.RowIndex(z, y);
          const int32_t outside = n * n;
          for (int x = 0; x < f.width; ++x) {
            const int32_t p = w.pix[x];
            if (p != outside && (f.lasso[p] & 1) && label[x] + 1 >= f.trimState)
              label[x] = static_cast<uint8_t>(f.trimState);
          }
        }
        ScatterWords(w.Values(z, y, w.gained), w.pix, w.colTag, RowSliceTag(y, z), columns, w.words, level);
      }
    }
  }
}

}  // namespace volmira::mip
