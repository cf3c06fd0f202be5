/*
 * Scans the volume for skeleton voxels not yet visited and grows a piece from each by
 * breadth-first search. The visited bit, kept in the caller's flags, puts every voxel in one piece
 * only. A piece's size is known only when its front runs empty, so its voxels are collected first
 * and marked afterwards.
 */
#include "plugins/vessel/debris_search.h"

#include <vector>

#include "plugins/vessel/thinning_volume.h"

namespace volmira::vessel {

uint64_t MarkDebris(uint8_t* flags, int width, int height, int depth, int sizeLimit) {
  const int64_t w = width, wh = int64_t(width) * height, n = wh * depth;
  const auto neighbours = DistanceOrderedNeighbours();
  std::vector<int64_t> piece, front, next;
  uint64_t debris = 0;
  for (int64_t seed = 0; seed < n; ++seed) {
    if ((flags[seed] & (kSkeletonBit | kVisitedBit)) != kSkeletonBit) continue;
    flags[seed] |= kVisitedBit;
    piece.assign(1, seed);
    front.assign(1, seed);
    // The whole piece, however deep: a generation limit would cut long vessels into pieces
    // whose remainder could be judged debris.
    while (!front.empty()) {
      next.clear();
      for (int64_t i : front) {
        const int x = int(i % w), y = int((i / w) % height), z = int(i / wh);
        for (int k = 1; k < 27; ++k) {
          const int nxp = x + neighbours[k][0], nyp = y + neighbours[k][1], nzp = z + neighbours[k][2];
          // Checked per axis before the index is formed: x = -1 would otherwise land on the last
          // voxel of the row before.
          if (nxp < 0 || nyp < 0 || nzp < 0 || nxp >= width || nyp >= height || nzp >= depth) continue;
          const int64_t j = nxp + w * nyp + wh * nzp;
          if ((flags[j] & (kSkeletonBit | kVisitedBit)) != kSkeletonBit) continue;
          // Set on discovery, so that two voxels of the front cannot both add this neighbour.
          flags[j] |= kVisitedBit;
          next.push_back(j);
        }
      }
      piece.insert(piece.end(), next.begin(), next.end());
      front.swap(next);
    }
    // Compared as signed numbers, so a limit of zero or less marks nothing. With limit 5 a piece
    // of 4 is debris and one of 5 stays.
    if (int64_t(piece.size()) < sizeLimit) {
      for (int64_t i : piece) flags[i] |= kDebrisBit;
      debris += piece.size();
    }
  }
  return debris;
}

}  // namespace volmira::vessel
