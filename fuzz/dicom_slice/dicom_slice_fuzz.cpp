// A CT slice file as the CT import reads a series folder holding it (no decompression tool:
// a compressed slice ends the scan) and as the volume cutter sizes a DICOM volume. Shorter
// inputs are padded with zeros to the smallest slice file the import takes.
#include "fuzz/support/fuzz_support.h"
#include "plugins/cubrio/cut_source.h"
#include "plugins/tomsel/dicom_series.h"

VOLMIRA_FUZZ_TARGET(dicom_slice) {
  using namespace volmira::fuzz;
  const std::string folder = WorkSubfolder("dicom_slice/series");
  const std::string path = folder + "/slice_001.dcm";
  WritePadded(path, data, size, size_t(volmira::tomsel::kMinSliceFile));

  volmira::tomsel::SeriesScan scan;
  scan.folder = folder;
  scan.workFolder = WorkSubfolder("dicom_slice/work");
  volmira::tomsel::ScanDicomSeries(scan);

  volmira::cubrio::CutSource source;
  std::string base;
  if (source.SetDataPath(path, base, false)) source.ReadVolumeInfo();
  return 0;
}
