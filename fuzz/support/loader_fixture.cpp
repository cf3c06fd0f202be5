/*
 * Keeps two separate loaders for the life of the process, one reopened on each path a target
 * passes and one opened once on the small data set, and works out voxel counts from header text.
 */
#include "fuzz/support/loader_fixture.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "viewer/data/metaimage.h"

namespace volmira::fuzz {

void LoaderFixture::Open(const std::string& path) {
  loader.data.dataPath = path;
  loader.LoadDataSet(1);
  if (Verbose())
    std::fprintf(stderr, "opened %s: %u x %u x %u\n", path.c_str(), loader.data.width,
                 loader.data.height, loader.data.depth);
}

LoaderFixture& Loader() {
  static LoaderFixture* fixture = new LoaderFixture;
  return *fixture;
}

LoaderFixture& LoaderOnSmallDataSet() {
  static LoaderFixture* fixture = [] {
    auto* f = new LoaderFixture;
    f->Open(SmallDataSet());
    if (f->loader.data.voxelCount == 0) std::abort();
    return f;
  }();
  return *fixture;
}

uint64_t SmallDimSizeProduct(const std::string& mhdText, uint64_t limit) {
  std::istringstream in(mhdText);
  std::string line;
  uint64_t product = 0;
  while (std::getline(in, line)) {
    const std::vector<std::string> w = SplitMhdWords(line);
    // The numbers are words 2 to 4, so "DimSize = 16 12 8" gives 1536; a later valid DimSize line
    // replaces an earlier one.
    if (w.size() != 5 || w[0] != "DimSize") continue;
    product = 1;
    for (int i = 2; i < 5; ++i) {
      char* end = nullptr;
      const unsigned long long v = std::strtoull(w[size_t(i)].c_str(), &end, 10);
      // Capping each factor first keeps the product from wrapping: with a limit of 1 << 20 it
      // stays within 1 << 40.
      if (end == w[size_t(i)].c_str() || v == 0 || v > limit) return 0;
      product *= v;
      if (product > limit) return 0;
    }
  }
  return product;
}

}  // namespace volmira::fuzz
