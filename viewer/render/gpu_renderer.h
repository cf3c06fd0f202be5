// The viewer's GPU side in one object for the main dialog: the library loaded from the program
// folder (the CUDA build, else the CPU-backed one, else none: no device), the link that uploads
// the data set and the tables, the render path and the driver note.
#pragma once

#include <string>

#include "viewer/render/gpu_host.h"
#include "viewer/render/gpu_library.h"
#include "viewer/render/gpu_render_path.h"
#include "viewer/render/gpu_upload.h"
#include "viewer/render/tone_map.h"

namespace volmira {

class GpuRenderer {
 public:
  explicit GpuRenderer(GpuViewerHost& host, const std::string& programFolder = ExecutableFolder())
      : link_(library_, host), path_(library_, host) {
    library_.OpenFromFolder(programFolder);
  }

  // Devices of the loaded library: 0 switches the GPU choice off.
  int DeviceCount() const { return library_.DeviceCount(); }
  // At the viewer's close: release the device side and reset the device.
  void Shutdown() {
    if (DeviceCount() > 0) library_.DeviceReset();
  }

  const GpuLibrary& library() const { return library_; }
  GpuUploader& link() { return link_; }
  GpuRenderPath& path() { return path_; }
  DriverNote& driverNote() { return driverNote_; }

 private:
  GpuLibrary library_;
  GpuUploader link_;
  GpuRenderPath path_;
  DriverNote driverNote_;
};

}  // namespace volmira
