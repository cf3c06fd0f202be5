// The grey preview of a CT slice: 0 .. 1000 (or -1000 .. 1000 with the CT offset) shown as
// black to white.
#pragma once

#include <cstdint>
#include <vector>

#include "plugins/tomsel/dicom_series.h"

namespace volmira::tomsel {

inline uint8_t PreviewGrey(int16_t v, bool ctOffset) {
  const int g = ctOffset ? (int(v) + 1000) * 256 / 2000 : int(v) * 256 / 1000;
  return uint8_t(g < 0 ? 0 : g > 255 ? 255 : g);
}

// The slice's grey bytes, rows top-down; false (nothing made) for a slice without pixels or
// one larger than the preview.
bool MakePreview(const DicomSlice& slice, bool ctOffset, std::vector<uint8_t>& grey);

}  // namespace volmira::tomsel
