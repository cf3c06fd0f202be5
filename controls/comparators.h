// Sort comparators: negative, zero or positive as for qsort.
#pragma once

#include <cstdint>
#include <string>

namespace volmira {

// Descending: the second minus the first as a signed 32-bit number (differences of 2^31 or
// more wrap; the callers sort small counts).
int CompareUIntDesc(uint32_t a, uint32_t b);
// Case-sensitive order of the texts' code units (UTF-8 bytes).
int CompareText(const std::string& a, const std::string& b);

}  // namespace volmira
