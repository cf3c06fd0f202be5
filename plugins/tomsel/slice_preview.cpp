/*
 * Maps a slice's samples to grey bytes after checking its size.
 */
#include "plugins/tomsel/slice_preview.h"

#include <algorithm>

namespace volmira::tomsel {

bool MakePreview(const DicomSlice& slice, bool ctOffset, std::vector<uint8_t>& grey) {
  // Negative sizes become 0, and 64 bits hold any product of two ints.
  const uint64_t count = uint64_t(std::max(slice.columns, 0)) * uint64_t(std::max(slice.rows, 0));
  if (count == 0 || count > kMaxSlicePixels || slice.pixels.size() != count) return false;
  grey.resize(count);
  for (size_t i = 0; i < count; ++i) grey[i] = PreviewGrey(slice.pixels[i], ctOffset);
  return true;
}

}  // namespace volmira::tomsel
