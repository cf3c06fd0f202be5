#pragma once
// viewer/data: the open data set and the file formats of volumes and side files.
//
// What lives here: `VolumeDataSet` (this header), the kdz codec (kdz_codec.h), the zvol
// container and its profile.json (zvol_header.h, profile_json.h), the DICOM header walk
// (dicom_header.h), MetaImage headers (metaimage.h), zero-run coded label files
// (zero_run_coding.h), the hemoglobin table and value levels (hemoglobin_table.h,
// value_levels.h), and, above them, the data-set loader with its side files, view settings,
// points, trimming and exports. Nothing here opens a window: messages and pumping go through
// the caller's `LoadReporter` (load_reporter.h). Callers: the viewer's main dialog, the data
// browser and the plug-in programs.
//
// The one open data set of the viewer: dimensions, per-voxel arrays, projection and display
// buffers, gain tables and the metadata of the data set's header.
//
// The per-voxel arrays grow and are reused by the next data set, never shrunk; the
// projection, display, lasso, staging, surface-map and depth-gain buffers are released and
// allocated again at every open. Only the loader changes dimensions or buffers; everybody
// else reads the fields or changes contents.

#include <array>
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>

#include "gpu/render_block.h"

struct VolumeDataSet {
  // Dimensions. voxelCount 0 means that no data set is open.
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t depth = 0;
  uint64_t voxelCount = 0;  // width*height*depth in 64 bits
  uint32_t sliceSize = 0;   // width*height in 32 bits
  uint32_t mipSize = 0;     // side of the square projection image: the volume diagonal

  std::string dataPath;  // raw, kdz, zvol or dcm file of the data set

  // Per-voxel arrays of `capacity` entries (at least voxelCount + 1 while a data set is open).
  uint64_t capacity = 0;
  std::unique_ptr<uint16_t[]> voxels;
  std::unique_ptr<int8_t[]> diffPercent;     // -100..100, meaningful only while hasPartner
  bool differencePagesMade = false;          // diffPercent's pages exist (MakeDifferencePages)
  std::unique_ptr<uint8_t[]> trimMask;       // entry voxelCount: the labels' unsaved flag
  std::unique_ptr<uint8_t[]> segmentLabels;  // entry voxelCount: the labels' unsaved flag

  // Released and allocated again at every open.
  std::unique_ptr<GpuVoxel[]> gpuStaging;  // stagingSlices * sliceSize packed voxels
  uint32_t stagingSlices = 0;              // PhysicalCoreCount at the open
  // The sizes the open buffers were made for (mipSize^2, sliceSize, depth).
  size_t openImage = 0;
  uint32_t openSlice = 0, openDepth = 0;
  std::unique_ptr<uint16_t[]> surfaceMap;  // sliceSize: surface slice per column
  // The voxels as the display shows them when the thinning marks are on (null: the voxels).
  std::unique_ptr<uint16_t[]> displayVoxels;
  const uint16_t* ShownVoxels() const { return displayVoxels ? displayVoxels.get() : voxels.get(); }
  std::unique_ptr<uint16_t[]> lassoImage;  // mipSize^2
  // Released, allocated again and zeroed at every open.
  std::unique_ptr<uint16_t[]> mipImage;        // mipSize^2
  std::unique_ptr<uint16_t[]> filteredImage;   // mipSize^2
  std::unique_ptr<uint16_t[]> mipSource;       // 3 * mipSize^2: x, y, z of the winning voxel
  std::unique_ptr<uint32_t[]> displayBits[2];  // mipSize^2 BGRA pixels each
  std::unique_ptr<float[]> depthGain;          // depth entries

  std::array<float, 256> diffGainTable{};                // index diffPercent + 128
  std::array<std::array<uint32_t, 256>, 3> colorMaps{};  // built once by the main dialog

  int signedVoxels = 1;  // a stored value with bit 15 set reads as 0
  uint64_t voxelOffset = 0;  // dcm: where the first voxel lies in the file
  int32_t renderState = 0;
  int surfaceWindow = 0;
  int hasPartner = 0;
  int64_t viewSettingsTime = 0;  // seconds since the epoch
  int64_t maskFileTime = 0;      // seconds since the epoch

  // Extinction coefficients: own wavelength (deoxy, oxy), partner wavelength (deoxy, oxy).
  std::array<double, 4> extinction{};

  // Metadata of the header.
  double voxelSize = 0;  // mm
  std::string studyTime, scanTime, reconTime, watchTime;
  std::string waveLength;
  std::string waveEnergy;
  std::string qualityLevel = "0";
  std::string waterTemp;
  std::string sonicSpeed;
  std::array<std::string, 3> description;
  std::string userDescription;
  double depthTop = 0;  // mm of the first slice
  double depthBottom = 0;
  double diffGainRatio = 1;
  double slabTopDepth = 0;
  double slabBottomDepth = 0;
  std::array<uint16_t, 5> valueLevels{};  // 1 %, 0.1 %, 0.01 %, 0.001 %, maximum

  // Trim bookkeeping.
  uint16_t trimState = 0;
  uint16_t trimStepCount = 0;
  uint16_t trimShowLevel = 0;
  int trimShowInverted = 0;
  uint16_t trimPassPending = 0;

  // Sets the three dimensions and derives voxelCount, sliceSize and mipSize.
  void SetDimensions(uint32_t w, uint32_t h, uint32_t d);
  // Marks the data set closed (voxelCount 0); buffers stay for reuse.
  void MarkClosed() { voxelCount = 0; }
  // Grows the four per-voxel arrays to voxelCount + 1 entries when they are smaller (grown
  // label arrays read as zero and take memory only where written); keeps them (and their
  // stale contents) otherwise. False when memory runs out (then capacity is 0 and the arrays
  // are released). With `workers` above 1 a grown voxel array (and, `withDifference`, the
  // difference array) has its pages made on that many threads at once, before the read: one
  // reading thread otherwise takes a fresh volume's page faults one after another, which
  // costs more than the read on some machines.
  bool GrowVoxelArrays(int workers = 1, bool withDifference = false);
  // The difference array's pages made on the workers unless that was done since it grew.
  void MakeDifferencePages(int workers);
  // Releases and allocates the per-open buffers for the current dimensions; the projection
  // and display buffers and the depth gains are zeroed. False when memory runs out.
  bool AllocateOpenBuffers(uint32_t physicalCoreCount);
  // Bytes that GrowVoxelArrays and AllocateOpenBuffers ask for at the current dimensions.
  uint64_t VoxelArrayBytes() const { return voxelCount + 1 > capacity ? 5 * (voxelCount + 1) : 0; }
  uint64_t OpenBufferBytes(uint32_t physicalCoreCount) const;
  // Bytes of the projection and display images AllocateOpenBuffers makes: as wide as the
  // volume's diagonal, whatever the volume holds.
  uint64_t ImageBufferBytes() const;
  // Whether those images are in proportion to the data: at most the larger of 256 MiB and
  // eight times the voxel arrays. A volume thin as a line, a few kilobytes of file, would ask
  // for gigabytes of images that its voxels never fill.
  bool ImagesInProportion() const;
  // Every metadata field back to its value before a header is read.
  void ResetMetadata();
  // After a load: a depth range that is empty or reversed becomes 0 .. depth * 0.1 mm.
  void FixDepthRange();
};

// Side of the square projection image for the dimensions: the square root of
// d^2 + h^2 + w^2 formed in unsigned 32-bit arithmetic, truncated.
uint32_t ComputeMipSize(uint32_t width, uint32_t height, uint32_t depth);
