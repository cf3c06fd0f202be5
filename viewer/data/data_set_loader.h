#pragma once
// Opening a data set: the full open and the core load, the voxel readers with the
// second-wavelength differential, the side files read at load, the render parameters, the
// reload, the view settings, trim and segment labels, points, trimming and the exports.
//
// `DataSetLoader` holds what the main dialog owns for this: the open data set, the `RENDER`
// block, the view settings, the trim steps and lasso, the point lists and the loader's lamps
// and busy bits. It needs no window: the main dialog owns one, implements `LoadHost` and
// forwards its operations (`CDlg::LoadDataSet` -> LoadDataSet, ...) to it.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "gpu/render_block.h"
#include "viewer/data/load_host.h"
#include "viewer/data/point_files.h"
#include "viewer/data/trim_lasso.h"
#include "viewer/data/value_levels.h"
#include "viewer/data/view_settings.h"
#include "viewer/data/volume_data_set.h"

// `BusyBits` of the main dialog that the loader sets.
enum : uint32_t {
  kBusyLoading = 0x1,
  kBusyGpuTrim = 0x4,
  kBusyPoints = 0x20,
  kBusySurfaceMap = 0x40,
  kBusyReload = 0x800,
};
// `RedrawRequests` bit: recompute the segment statistics at the next tick.
inline constexpr uint32_t kRequestSegmentStats = 0x40;

// Empty when the loader opens `path`: a regular file (links followed) with the extension raw,
// kdz, zvol or dcm. Otherwise the message that refuses it, naming the path: a FIFO or a device
// is never opened, so that it can neither hold the viewer nor stand in for the data set.
std::string DataFileRefusal(const std::string& path, int languageJa);

class DataSetLoader {
 public:
  explicit DataSetLoader(LoadHost& host);

  // `CDlg::LoadDataSet`: 1 = the full open of data.dataPath (every caller), 0 = the core load.
  void LoadDataSet(int full);
  // Whether the last core load got past its checks of the path: one that did not changed
  // nothing, so the data set open before is still the one held.
  bool LoadBegan() const { return loadBegan_; }
  // `CDlg::ReloadDataSet`: the side files again for an open raw or kdz data set.
  void ReloadDataSet();
  // The second-wavelength file of the data set, or empty; sets data.extinction.
  std::string FindPartnerWavelengthFile();

  // Voxel readers: 1 on success, 0 on failure (the data set, or its partner, is then
  // emptied and the failure reported). A raw or dcm volume's reader reads a raw or dcm
  // partner beside it; ReadPartnerVolume reads any other afterwards.
  int ReadVolumeVoxels();
  int ReadPartnerVolume();
  int ReadPartnerVolumeBySlice();
  int ReadZvolVoxels();

  // Side files.
  int LoadSurfaceMask(int upload);
  void FillRenderParams();
  void LoadViewSettings();
  // The view settings and every side file the user changed; false when one could not be
  // written (each failure is said with its cause).
  bool SaveViewSettings();
  void LoadTrimFile();
  bool SaveTrimFile();
  void LoadSegmentFile();
  bool SaveSegmentFile();
  bool LoadPointFile(int list);
  bool SavePointFile();
  // Alt + click on projection pixel (px, py) (the caller maps the cursor).
  void AddPointAtPixel(int px, int py);
  void RemovePointAtPixel(int px, int py);

  // Trimming: the lasso in projection pixels and the trim step it makes.
  void TrackTrimLasso(int px, int py, int phase, bool invert);
  void ApplyTrim();
  void StepBackTrim();
  // A tool (a trace or a region turned into trimming) wrote the labels and the steps: the trim
  // lamp and its twins show the steps, as after any trim, and the trimming can be stored.
  void TrimLabelsReplaced();
  // Trimming switched off with no step to show again (the functions' reset): level 0, the
  // lamp and its twins off with the number 0. The labels stay until the next lasso.
  void HideTrimming();

  // Exports and conversions beside the data.
  void ExportProcessedVolume();
  bool CompressRawToKdz();
  bool ExpandKdzToRaw();
  bool ExportSliceJpegs();
  // N of the processed export's N.raw / N.mhd; empty when every number up to 99 is taken.
  std::string MakeExportName() const;

  VolumeDataSet data;
  RENDER render{};
  ViewSettings view;
  ViewSettingsPanels* viewPanels = &defaultViewPanels_;
  TrimSteps trim;
  TrimLasso lasso;
  TrimPassDriver* trimDriver = nullptr;  // the render driver; without one no pass runs
  PointList points[2];
  LampBoard lamps;
  uint32_t busyBits = 0;
  uint32_t redrawRequests = 0;
  int pivot[3] = {0, 0, 0};
  int pivotCopy[3] = {0, 0, 0};
  int tracerDisplayMode = 0;
  int sliceSweep = 0;
  int gpuFrameShown = 0;
  int browserSettingsWatch = 0;
  int workerCount;         // difference workers (WorkerCount)
  int physicalCoreCount;   // GPU staging slices and kdz workers
  std::string limColor;    // [config] LimColor

 private:
  void CoreLoad();
  void EmptyDataSet();
  void DropPartner(const std::string& japanese, const std::string& english);
  void DropStoppedPartner();  // a stop ended the partner's read: said, and taken
  void ApplyPartnerControls();
  void LoadSideFiles();
  void ResetDisplayModeAndPivot();
  void PrepareRenderingAndPoints();
  bool OutputIsFree(const std::string& output);
  // "<what>\n<cause>\n<path>" in the user's language.
  void ShowWriteFailure(const std::string& path, int error, const std::string& japanese,
                        const std::string& english);
  bool CopyCompanions(const std::string& output);
  void SetLamp(LoadLamp lamp, bool on);
  void EnableLamp(LoadLamp lamp, bool enabled);
  void SetLampCaption(LoadLamp lamp, const std::string& caption);
  void Progress(const char* japanese, const char* english, int percent, int multiple);
  void ShowDifferenceDebug(const struct DiffDebugSample& sample);
  bool PartnerSizeMatches(const std::string& path, const std::string& ext);
  // The slice reader of raw and dcm files: the primary's slices into the voxels (when
  // `primary`) and the partner's through the ring into the difference (when `partner`), the
  // work behind the reader done by follower threads.
  int ReadSlices(std::FILE* primary, std::FILE* partner, const std::string& partnerPath);
  uint32_t SliceFollowerCount(bool withPartner) const;
  bool MakePartnerRing();  // false when memory runs out
  ViewSettingsContext SettingsContext() const;
  void SyncTrimLamps();
  void ClearTrim();
  bool IsZvol() const;
  // Clears the stop request at the end of a load's reading and of the load, telling the user
  // of a stop that came too late to stop anything.
  void EndStopOfLoad();
  std::string Text(const char* japanese, const char* english) const;

  LoadHost& host_;
  ViewSettingsPanels defaultViewPanels_;
  std::string partnerPath_;
  uint64_t partnerVoxelOffset_ = 0;  // dcm partner: where its voxels lie
  std::unique_ptr<uint16_t[]> partnerRing_;  // the partner's slices on their way to the difference
  uint64_t partnerRingValues_ = 0;
  uint32_t partnerRingSlices_ = 0;  // the ring's slots at this open
  bool partnerPending_ = false;     // the voxel reader left the partner to ReadPartnerVolume
  int lastPercent_ = -1;
  bool loadBegan_ = false;
  bool stopTaken_ = false;  // a reader of this load stopped at the stop request
  bool readWhole_ = false;  // this load's readers came to their end with a data set
  // The value levels' sample, counted by the volume reader as it went; used once by the view
  // settings of the same open instead of a pass of its own. Its tables are kept for the next.
  ValueLevelTables levelTables_;
  std::unique_ptr<ValueLevelCounter> levelCounter_;
};
