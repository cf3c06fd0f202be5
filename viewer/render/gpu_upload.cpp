/*
 * Moves the volume, its trim labels and the tables between the viewer's data set and the GPU
 * library. An upload sets up the device side, then alternates packing into the staging buffer with
 * sending it; the trim read-back fetches each batch before unpacking it. One buffer serves all
 * batches, so these steps must not overlap. Checked and the end of UploadVolumeToGpu switch the
 * viewer to the CPU on failure, but only while the GPU is in use.
 */
#include "viewer/render/gpu_upload.h"

#include <algorithm>
#include <cstdio>

#include "controls/worker_slots.h"

namespace volmira {

VolmiraGpuStatus GpuUploader::Checked(VolmiraGpuStatus status) {
  // The status is returned unchanged after a fall-back too, so the caller can still see the
  // failure.
  if (status != VOLMIRA_GPU_OK && host_.GpuInUse()) FallBackToCpu(host_);
  return status;
}

void GpuUploader::UpdateMask(RENDER& render) { Checked(lib_.UpdateMask(&render)); }

VolmiraGpuStatus GpuUploader::UploadDepthGain(RENDER& render) {
  return Checked(lib_.UpdateDepGain(&render));
}

VolmiraGpuStatus GpuUploader::UploadDiffGain(RENDER& render) {
  return Checked(lib_.UpdateDifGain(&render));
}

VolmiraGpuStatus GpuUploader::LowerTrimLabels(RENDER& render, uint8_t label) {
  return Checked(lib_.UpdateTrimVol(&render, label));
}

GpuStagingJob GpuUploader::StagingJob(VolumeDataSet& data, const RENDER& render) const {
  GpuStagingJob job;
  job.voxels = data.ShownVoxels();
  job.diffPercent = data.hasPartner ? data.diffPercent.get() : nullptr;
  job.trimMask = data.trimMask.get();
  job.sliceSize = size_t(data.width) * data.height;
  job.residentSlices = render.residentSlices;
  job.staging = data.gpuStaging.get();
  return job;
}

VolmiraGpuStatus GpuUploader::UploadVolumeToGpu(VolumeDataSet& data, RENDER& render) {
  // Each upload after the first releases the previous device side before RenderInit1 sets up the
  // new one.
  if (!firstUpload_) lib_.RenderFinish(&render);
  firstUpload_ = false;
  const bool ja = host_.LanguageJa();
  host_.SetInfoText("Reading", ja ? "データをGPUに転送しています" : "initializing GPU...");
  render.sliceBuffer = data.gpuStaging.get();
  VolmiraGpuStatus status = lib_.RenderInit1(&render);
  if (status == VOLMIRA_GPU_OK) status = UploadSliceBatches(data, render);
  if (status == VOLMIRA_GPU_OK && host_.GpuInUse() && render.residentSlices <= 0 && render.depth > 0) {
    // Not one slice fits on the device: the GPU would show nothing at all.
    status = VOLMIRA_GPU_OUT_OF_MEMORY;
  } else if (status == VOLMIRA_GPU_OK && host_.GpuInUse() && render.residentSlices < render.depth) {
    // The message numbers slices from 1: with 7 of 10 resident it names slices 8 to 10.
    char text[512];
    std::snprintf(text, sizeof text,
                  ja ? "GPUメモリの不足により深部側のスライス%d～%dは表示されません。\n"
                       "ボリューム全体を表示するにはCPUモードを使用してください。"
                     : "Slices %d to %d are not displayed because the amount of GPU memory is "
                       "insufficient. \nUse CPU mode to view the entire volume.",
                  render.residentSlices + 1, render.depth);
    host_.ShowMessage(text);
  }
  host_.SetInfoText("-Reading", "");
  if (status != VOLMIRA_GPU_OK) {
    lib_.RenderFinish(&render);
    // With 0 here, UploadSliceBatches and ReadTrimLabels return at once without a library call.
    render.residentSlices = 0;
    if (host_.GpuInUse()) FallBackToCpu(host_);
  }
  return status;
}

// Returns the status without going through Checked, because UploadVolumeToGpu does the release and
// the fall-back itself.
VolmiraGpuStatus GpuUploader::UploadSliceBatches(VolumeDataSet& data, RENDER& render) {
  const int batch = int(data.stagingSlices);
  const int resident = render.residentSlices;
  if (resident <= 0) return VOLMIRA_GPU_OK;
  if (batch < 1 || !data.gpuStaging) return VOLMIRA_GPU_BAD_ARGUMENT;
  GpuStagingJob job = StagingJob(data, render);
  render.sliceBuffer = job.staging;
  for (job.batchStart = 0; job.batchStart < resident; job.batchStart += batch) {
    RunWorkerSlots(batch, [&job](int k) { PackGpuSlices(job, k); });
    // The last batch may be short: 7 resident slices in batches of 3 are sent as 3, 3 and 1.
    VolmiraGpuStatus s =
        lib_.SetSlice(&render, job.batchStart, std::min(batch, resident - job.batchStart));
    if (s != VOLMIRA_GPU_OK) return s;
  }
  return VOLMIRA_GPU_OK;
}

VolmiraGpuStatus GpuUploader::ReadTrimLabels(VolumeDataSet& data, RENDER& render) {
  const int batch = int(data.stagingSlices);
  const int resident = render.residentSlices;
  if (resident <= 0) return VOLMIRA_GPU_OK;
  if (batch < 1 || !data.gpuStaging || !data.trimMask) return VOLMIRA_GPU_BAD_ARGUMENT;
  GpuStagingJob job = StagingJob(data, render);
  render.sliceBuffer = job.staging;
  for (job.batchStart = 0; job.batchStart < resident; job.batchStart += batch) {
    const int count = std::min(batch, resident - job.batchStart);
    // A non-zero status ends the read-back; the labels of earlier batches are already unpacked by
    // then.
    if (VolmiraGpuStatus s = lib_.GetSlice(&render, job.batchStart, count)) return Checked(s);
    RunWorkerSlots(count, [&job](int k) { UnpackTrimFromGpu(job, k); });
  }
  return VOLMIRA_GPU_OK;
}

}  // namespace volmira
