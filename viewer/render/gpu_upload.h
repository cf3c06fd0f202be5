// The viewer's link to the GPU library's device volume: the upload of the open data set (packed
// slice by slice into the staging buffer on worker threads and sent in batches of the staging
// size), the read-back of the trim labels the same way, and the table uploads. A failing call
// falls back to the CPU while the GPU path is in use.
#pragma once

#include "gpu/render_block.h"
#include "viewer/data/load_host.h"
#include "viewer/data/volume_data_set.h"
#include "viewer/render/gain_tables.h"
#include "viewer/render/gpu_host.h"
#include "viewer/render/gpu_library.h"

namespace volmira {

class GpuUploader : public GpuLink {
 public:
  GpuUploader(const GpuLibrary& lib, GpuViewerHost& host) : lib_(lib), host_(host) {}

  int DeviceCount() override { return lib_.DeviceCount(); }
  void UploadVolume(VolumeDataSet& data, RENDER& render) override { UploadVolumeToGpu(data, render); }
  void UpdateMask(RENDER& render) override;

  // `CDlg::UploadVolumeToGpu`: (re)creates the device side and uploads the resident slices;
  // says which slices are left out when the device is short. A failing call falls back to the
  // CPU and leaves no slice resident.
  VolmiraGpuStatus UploadVolumeToGpu(VolumeDataSet& data, RENDER& render);
  // `CDlg::UploadSliceBatches`: packs and sends the resident slices, data.stagingSlices at a time.
  VolmiraGpuStatus UploadSliceBatches(VolumeDataSet& data, RENDER& render);
  // The trim read-back: every resident slice's labels into data.trimMask, a batch at a time.
  VolmiraGpuStatus ReadTrimLabels(VolumeDataSet& data, RENDER& render);
  // `CudaUpdateTrimVol`, `CudaUpdateDepGain`, `CudaUpdateDifGain`.
  VolmiraGpuStatus LowerTrimLabels(RENDER& render, uint8_t label);
  VolmiraGpuStatus UploadDepthGain(RENDER& render);
  VolmiraGpuStatus UploadDiffGain(RENDER& render);

 private:
  VolmiraGpuStatus Checked(VolmiraGpuStatus status);
  GpuStagingJob StagingJob(VolumeDataSet& data, const RENDER& render) const;

  const GpuLibrary& lib_;
  GpuViewerHost& host_;
  bool firstUpload_ = true;
};

}  // namespace volmira
