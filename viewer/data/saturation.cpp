/*
 * Converts a relative signal difference to saturation and back, the way back giving whole percent.
 */
#include "viewer/data/saturation.h"

#include <algorithm>

namespace volmira {

// The lower limit keeps e + 1 at 0.01 or more, so the division stays finite.
double DiffToSaturation(double ratio, const Extinction& x) {
  const double e = std::min(std::max(ratio, -0.99), 0.99);
  const double r = e / (e + 1);
  return (x.b * r + (x.a - x.b)) / ((x.b - x.d) * r + (x.d - x.b - (x.c - x.a)));
}

// d reduces to (c - a) * s + a, the primary's counterpart of n.
int SaturationToDiff(double s, const Extinction& x) {
  const double n = (x.d - x.b) * s + x.b;
  const double d = ((x.c - x.a) - (x.d - x.b)) * s + ((x.a - x.b) + n);
  if (d == 0) return 0;
  const double q = (n / d - 1) * 100;
  if (!(q < 128)) return 127;  // also an infinite or undefined quotient
  if (q < -127) return -127;
  return static_cast<int>(q);
}

}  // namespace volmira
