// The loader of the viewer on a data file whose bytes a target wrote: the full open a user
// starts from the data browser or "load data".
#pragma once

#include <cstdint>
#include <string>

#include "viewer/data/data_set_loader.h"
#include "fuzz/support/fuzz_support.h"

namespace volmira::fuzz {

// One loader and host for the whole process; each open starts from a fresh data set.
struct LoaderFixture {
  QuietLoadHost host;
  DataSetLoader loader{host};
  LoaderFixture() { loader.workerCount = loader.physicalCoreCount = 1; }
  // Opens `path` as the viewer does (kdz, raw, dcm and zvol by their extension).
  void Open(const std::string& path);
};

LoaderFixture& Loader();
// The loader with the small data set open, for the side-file targets: their file is written
// beside it, then the loader's own reading entry runs.
LoaderFixture& LoaderOnSmallDataSet();

// DimSize's three numbers from MetaImage text when they multiply to at most `limit`
// voxels (0 otherwise): the size of the raw file a header target writes beside its header,
// so that headers of many sizes get past the size check to the volume's reading.
uint64_t SmallDimSizeProduct(const std::string& mhdText, uint64_t limit);

}  // namespace volmira::fuzz
