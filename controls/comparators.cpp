/*
 * Orders counts largest first, by wrapped unsigned subtraction, and texts ascending by byte.
 */
#include "controls/comparators.h"

namespace volmira {

int CompareUIntDesc(uint32_t a, uint32_t b) { return static_cast<int32_t>(b - a); }

int CompareText(const std::string& a, const std::string& b) {
  int c = a.compare(b);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

}  // namespace volmira
