// A DICOM file opened by the viewer (shorter inputs padded with zeros to the smallest file
// it takes, so that their headers are read).
#include "fuzz/support/loader_fixture.h"
#include "viewer/data/dicom_header.h"

VOLMIRA_FUZZ_TARGET(dicom_viewer) {
  using namespace volmira::fuzz;
  const std::string path = WorkSubfolder("dicom_viewer") + "/scan.dcm";
  WritePadded(path, data, size, DicomInfo::kMinimumFileSize);
  Loader().Open(path);
  return 0;
}
