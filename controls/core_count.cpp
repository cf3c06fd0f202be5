/*
 * Takes both numbers from one platform count, so they belong to the same snapshot.
 */
#include "controls/core_count.h"

#include "platform/cores.h"

namespace volmira {

int CountPhysicalCores(int& physicalCores) {
  platform::CoreCounts counts = platform::CountCores();
  physicalCores = counts.physical;
  return counts.logical;
}

}  // namespace volmira
