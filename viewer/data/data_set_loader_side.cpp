// Side files read at load, the render parameters, the reload, view settings, labels,
// points and trimming of the loader.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "controls/message_helpers.h"
#include "controls/paths.h"
#include "controls/text_format.h"
#include "platform/files.h"
#include "platform/memory.h"
#include "viewer/data/data_set_loader.h"
#include "viewer/data/depth_slices.h"
#include "viewer/data/side_files.h"
#include "viewer/data/value_levels.h"
#include "viewer/data/zero_run_coding.h"

using namespace side_files;

namespace {

// Labels read as zero without being written: their pages go back to the system, so an open
// neither spends the time of clearing a byte a voxel nor keeps the memory until labels are
// drawn.
void ZeroLabels(uint8_t* labels, uint64_t n) { platform::ZeroPages(labels, static_cast<size_t>(n)); }

}  // namespace

// LoadViewSettings and SaveViewSettings both build this from the data as they stand, so the text
// is parsed and formatted against the same sizes and depths. Anything read here has to be settled
// before either of them runs.
ViewSettingsContext DataSetLoader::SettingsContext() const {
  ViewSettingsContext ctx;
  ctx.width = data.width, ctx.height = data.height, ctx.depth = data.depth;
  ctx.depthTop = data.depthTop, ctx.depthBottom = data.depthBottom;
  ctx.hasPartner = data.hasPartner == 1;
  // Taken from the lamp and not from the data, so the kDiff lamp must already have its state for
  // this data set when the settings are read.
  ctx.thirdModeLampEnabled = lamps[LoadLamp::kDiff].enabled;
  ctx.saveBarPos = host_.options().SaveBarPos();
  ctx.limColor = limColor;
  return ctx;
}

// The order matters. The settings come first because the mask may override their surface window
// and depth reference, and the render block is filled last because it copies the slab, pivot and
// surface window that the readers before it leave behind.
void DataSetLoader::LoadSideFiles() {
  LoadViewSettings();
  LoadSurfaceMask(0);
  // The segment reader switches the two trim-to-segment lamps off and the trim reader may enable
  // them again. With the two calls swapped, a data set with a trim file would end with both lamps
  // disabled.
  LoadSegmentFile();
  LoadTrimFile();
  SetLamp(LoadLamp::kSkelton, SideFileExists(volmira::GetPathWithoutExt(data.dataPath) + ".thin"));
  host_.tracing().LoadTraces(0);
  host_.tracing().LoadTracks();
  PrepareRenderingAndPoints();
  host_.records().AttachToData();
  host_.SetProgress(0);
}

void DataSetLoader::PrepareRenderingAndPoints() {
  if (host_.mask().Visible()) host_.mask().PrepareMaskVolume();
  FillRenderParams();
  // The upload is handed the render block, so FillRenderParams has to run before it; otherwise it
  // would get the sizes and buffer pointers of the previous data set.
  if (host_.gpu().DeviceCount() > 0 && host_.options().UseGpu())
    host_.gpu().UploadVolume(data, render);
  host_.BuildDepthGain();
  host_.BuildDiffGain();
  SetLamp(LoadLamp::kEditUser, true);
  SetLamp(LoadLamp::kEditNode, true);
  LoadPointFile(0);
  LoadPointFile(1);
  host_.LoadAnnotations();
}

// Returns 1 when a mask file was read, even a short one, and 0 without data, for a zvol or without
// a readable file. Both loads in this file pass upload = 0, as PrepareRenderingAndPoints calls
// UploadVolume after them.
int DataSetLoader::LoadSurfaceMask(int upload) {
  SetLamp(LoadLamp::kMask7418, false);
  const size_t count = data.sliceSize;
  uint16_t* map = data.surfaceMap.get();
  if (data.voxelCount == 0 || !map) return 0;
  if (IsZvol()) {
    std::fill(map, map + count, 0);
    SetLamp(LoadLamp::kMask7413, false);
    return 0;
  }
  // From here each return has to clear this bit again; the exits above leave before it is set.
  busyBits |= kBusySurfaceMap;
  const std::string path = volmira::GetPathWithoutExt(data.dataPath) + ".mask";
  const int64_t got = ReadSideFileInto(path, map, count * 2);
  // Without a mask there is no surface to measure from, so depths become absolute and the
  // below-surface lamps are disabled. This overrides a depth reference of 1 that the settings file
  // may just have set.
  if (got < 0) {
    data.surfaceWindow = 0;
    view.depthReference = 0;
    SetLamp(LoadLamp::kAbsoluteDepth, true);
    SetLamp(LoadLamp::kBelowSurface, false);
    EnableLamp(LoadLamp::kBelowSurface, false);
    EnableLamp(LoadLamp::kOptBelowSurface, false);
    host_.SetDepthReference(0);
    std::fill(map, map + count, 0);
    // A fixed date replaces the file time of the previous data set's mask. LoadPointFile uses the
    // same date for a missing point file.
    data.maskFileTime = LocalTimeStamp(2000, 1, 1);
    busyBits &= ~kBusySurfaceMap;
    return 0;
  }
  // Counted in bytes, two for each map value. A 4 x 4 slice needs 32 bytes; from a file of 4
  // bytes, values 0 and 1 are kept and bytes 4 to 31 are cleared.
  if (static_cast<uint64_t>(got) < count * 2) {
    // The part a short file does not reach would hold whatever the new buffer held.
    std::memset(reinterpret_cast<uint8_t*>(map) + got, 0, count * 2 - got);
    host_.ShowMessage(
        volmira::FormatText("マスクファイルが短すぎます（%lld / %llu バイト）。残りの表面は 0 です。\n%s",
                  static_cast<long long>(got), static_cast<unsigned long long>(count * 2), path.c_str()),
        volmira::FormatText("The mask file is too short (%lld of %llu bytes); the rest of the surface is 0.\n%s",
                  static_cast<long long>(got), static_cast<unsigned long long>(count * 2), path.c_str()));
  }
  data.maskFileTime = SideFileTime(path);
  EnableLamp(LoadLamp::kBelowSurface, true);
  EnableLamp(LoadLamp::kOptBelowSurface, true);
  if (upload != 0 && host_.options().UseGpu()) host_.gpu().UpdateMask(render);
  busyBits &= ~kBusySurfaceMap;
  SetLamp(LoadLamp::kMask7418, true);
  return 1;
}

// The block borrows raw pointers into the buffers that `data` owns. It must be filled again
// whenever those buffers are replaced or the dimensions, slab or pivot change.
void DataSetLoader::FillRenderParams() {
  render.smoothMode = host_.options().Smooth();
  render.width = static_cast<int32_t>(data.width);
  render.height = static_cast<int32_t>(data.height);
  render.depth = static_cast<int32_t>(data.depth);
  render.mipSize = static_cast<int32_t>(data.mipSize);
  render.residentSlices = 0;
  const double range = data.depthBottom - data.depthTop;
  // Without a depth range or slices there is nothing to divide by, so the slab becomes slice 0
  // alone.
  if (range == 0 || data.depth == 0) {
    render.rangeLow = render.rangeHigh = 0;
  } else {
    double top = data.slabTopDepth, bottom = data.slabBottomDepth;
    // Absolute depths are made relative to the top of the volume; below the surface they are
    // offsets already. With depths 2 to 12 over 10 slices, a slab of 4 to 7 gives offsets 2 and 5
    // and so slices 1 to 4, while a surface slab of 1 to 2 gives slices 0 to 1.
    if (data.surfaceWindow != 1) top -= data.depthTop, bottom -= data.depthTop;
    render.rangeLow = SliceOfDepthOffset(top, range, static_cast<int>(data.depth));
    render.rangeHigh = SliceOfDepthOffset(bottom, range, static_cast<int>(data.depth));
  }
  render.surfaceWindow = data.surfaceWindow;
  render.centerX = pivot[0], render.centerY = pivot[1], render.centerZ = pivot[2];
  std::copy(pivot, pivot + 3, pivotCopy);
  render.trimValue = render.labelFilterValue = render.runTrimPass = 0;
  render.sliceBuffer = data.gpuStaging.get();
  render.trimImage = data.lassoImage.get();
  render.mipImage = data.mipImage.get();
  render.mipSource = data.mipSource.get();
  render.surfaceMap = data.surfaceMap.get();
  render.depthGain = data.depthGain.get();
  render.diffGain = data.diffGainTable.data();
  render.viewAxis = 0;
}

// The voxels stay in memory and the side files are read anew. Trim labels, segment labels and
// points are replaced by what the files hold, so changes that were not saved are lost; a caller
// that wants them kept has to save first.
void DataSetLoader::ReloadDataSet() {
  const std::string ext = volmira::GetPathExtLower(data.dataPath);
  if ((ext != "raw" && ext != "kdz") || data.width == 0 || data.height == 0 || data.depth == 0 ||
      data.sliceSize == 0 || data.mipSize == 0 || data.voxelCount == 0)
    return;
  // Held until the last line. There is no return in between, and one added later would have to
  // clear the bit itself.
  busyBits |= kBusyReload;
  host_.ClearOverlays();
  host_.tracing().ClearTraceList();
  host_.ForgetViewLinkPartner();
  SetLamp(LoadLamp::kViewLink, false);
  host_.ArrangeRibbon();
  host_.mask().ClearPreview(1);
  SetLamp(LoadLamp::kMask7413, false);
  host_.Pump();
  sliceSweep = 0;
  gpuFrameShown = 0;
  // A date far ahead drops the time of the settings read before. LoadViewSettings replaces it when
  // a settings file exists; without one it stays.
  data.viewSettingsTime = LocalTimeStamp(2999, 12, 31);
  browserSettingsWatch = 0;
  ApplyPartnerControls();
  ResetDisplayModeAndPivot();
  host_.SetInfoText("DataInfo", "");
  // Widened before the multiplication, since the square of a mipSize of 65536 or more would wrap
  // to a small number in 32 bits.
  const size_t n2 = static_cast<size_t>(data.mipSize) * data.mipSize;
  // Zeros that take no memory until the projection and the tone map write them.
  platform::ZeroPages(data.mipImage.get(), n2 * sizeof(uint16_t));
  platform::ZeroPages(data.filteredImage.get(), n2 * sizeof(uint16_t));
  // Three values a pixel: the voxel coordinates that AddPointAtPixel reads. All zero means that
  // nothing was hit, so a click on a cleared pixel adds no point.
  platform::ZeroPages(data.mipSource.get(), 3 * n2 * sizeof(uint16_t));
  for (auto& bits : data.displayBits) platform::ZeroPages(bits.get(), n2 * sizeof(uint32_t));
  // The same order as in LoadSideFiles and for the same reasons: the settings before the mask, the
  // segments before the trimming, the render block after them all.
  LoadViewSettings();
  LoadSurfaceMask(0);
  LoadSegmentFile();
  LoadTrimFile();
  PrepareRenderingAndPoints();
  SetLamp(LoadLamp::kTrackerRemake, true);
  busyBits &= ~kBusyReload;
}

// `view` is the meeting place: the trim values go in, defaults and then file lines are laid over
// it, and the result is copied out to the data, the trim steps, the pivot and the lamps.
// SaveViewSettings makes the same copies the other way, so a setting kept outside `view` needs a
// line in both.
void DataSetLoader::LoadViewSettings() {
  const ViewSettingsContext ctx = SettingsContext();
  // Trim values are not among the defaults: they keep what the trim steps hold.
  view.trimCounter = trim.counter, view.trimLevel = trim.level;
  view.trimLamp = trim.lampOn, view.trimCaption = trim.caption;
  view.lassoLamp = lamps[LoadLamp::kLasso].on;
  // Defaults go in before the file is applied, so a setting whose line is missing or malformed
  // keeps its default: a bare "ZoomRatio" leaves the zoom at 0.
  SetViewDefaults(view, ctx, *viewPanels);
  const std::string path = ViewSettingsPath(data.dataPath, host_.DataFolder());
  bool levelsRead = false;
  if (SideFileExists(path)) {
    data.viewSettingsTime = SideFileTime(path);
    levelsRead = ApplyViewSettingsLines(ReadSideFileLines(path), view, ctx, *viewPanels);
  } else {
    // Without a file the view starts from the front, and the cube with it: a cube kept from
    // the data set before would name the wrong side. The derived values follow too.
    ApplyViewSettingsLines({}, view, ctx, *viewPanels);
  }
  // The levels come from the first source that has them: the settings file, then the counter
  // filled while the voxels were read, then a pass over the volume. A reload finds the counter
  // already dropped, so without levels in the file it takes the pass.
  if (levelsRead) {
    std::copy(view.percentiles, view.percentiles + 5, data.valueLevels.begin());
  } else {
    if (levelCounter_) {
      uint16_t levels[5];
      levelCounter_->Levels(levels);
      std::copy(levels, levels + 5, data.valueLevels.begin());
    } else {
      ComputeValuePercentiles(data);
    }
    std::copy(data.valueLevels.begin(), data.valueLevels.end(), view.percentiles);
  }
  levelCounter_.reset();  // the volume may change from here on
  data.userDescription = view.description;
  data.slabTopDepth = view.currentSlab[0];
  data.slabBottomDepth = view.currentSlab[1];
  // Any reference other than 1 counts as absolute depth, which keeps surfaceWindow at 0 or 1.
  data.surfaceWindow = view.depthReference == 1 ? 1 : 0;
  std::copy(view.pivot, view.pivot + 3, pivot);
  std::copy(view.pivot, view.pivot + 3, pivotCopy);
  // The settings may speak of trim steps whose label file is gone. LoadTrimFile runs after this
  // and clears the steps in that case.
  trim.counter = static_cast<uint16_t>(view.trimCounter);
  trim.level = static_cast<uint16_t>(view.trimLevel);
  trim.lampOn = view.trimLamp;
  trim.caption = view.trimCaption;
  SetLampCaption(LoadLamp::kTrim, std::to_string(trim.caption));
  SetLamp(LoadLamp::kTrim, trim.lampOn);
  SetLamp(LoadLamp::kLasso, view.lassoLamp);
  SyncTrimLamps();
  SetLamp(LoadLamp::kNode, view.nodeLamp);
  SetLamp(LoadLamp::kTrace, view.traceLamp);
  SetLamp(LoadLamp::kCenter, view.pivotCentered);
  host_.ViewSettingsApplied();
  host_.SetDepthReference(view.depthReference);
  host_.SetInfoText("DataInfo", "");
}

// Returns true when there is nothing to save and false when at least one file could not be
// written.
bool DataSetLoader::SaveViewSettings() {
  if (data.dataPath.empty() || platform::IsFolder(data.dataPath)) return true;
  // The mark is cleared whichever way the user answers, so the same mask is not asked about at the
  // next save.
  if (host_.mask().HasUnsavedMask()) {
    if (host_.AskYesNo("作成したマスクが保存されていません。保存しますか？",
                       "The mask you created was not saved. Do you want to save?"))
      host_.mask().SaveSkinMask();
    host_.mask().ClearUnsavedMark();
  }
  host_.ViewSettingsToSave();
  const std::string path = ViewSettingsPath(data.dataPath, host_.DataFolder());
  // The settings of a zvol lie in a folder under the data folder that may not exist yet. A failure
  // to create it is not reported here; the write that follows then fails and is reported with its
  // path.
  if (IsZvol()) {
    std::error_code ec;
    std::filesystem::create_directories(volmira::GetPathFolder(path), ec);
  }
  view.currentSlab[0] = data.slabTopDepth;
  view.currentSlab[1] = data.slabBottomDepth;
  view.trimCounter = trim.counter, view.trimLevel = trim.level;
  view.trimLamp = trim.lampOn, view.trimCaption = trim.caption;
  view.lassoLamp = lamps[LoadLamp::kLasso].on;
  view.description = data.userDescription;
  std::copy(pivot, pivot + 3, view.pivot);
  std::copy(data.valueLevels.begin(), data.valueLevels.end(), view.percentiles);
  const std::vector<std::string> lines = FormatViewSettingsLines(view, SettingsContext(), *viewPanels);
  bool saved = WriteSideFileLines(path, lines);
  // errno belongs to the write just above; a call put between the two could change it and the
  // message would name the wrong cause.
  if (!saved) ShowWriteFailure(path, errno, "表示設定を保存できません:", "Cannot write the view settings:");
  data.viewSettingsTime = SideFileTime(path);
  // `&=` does not short-circuit, so the remaining files are still written after one has failed.
  saved &= SavePointFile();
  saved &= SaveTrimFile();
  saved &= SaveSegmentFile();
  saved &= host_.SaveAnnotations();
  host_.CaptureThumbnail(volmira::GetPathWithoutExt(data.dataPath) + ".jpg");
  host_.browser().RefreshRow(data.dataPath);
  return saved;
}

void DataSetLoader::ShowWriteFailure(const std::string& path, int error, const std::string& japanese,
                                     const std::string& english) {
  host_.ShowMessage(volmira::WriteFailureMessage(japanese, path, error),
                    volmira::WriteFailureMessage(english, path, error));
}

// Copies the whole lamp, its caption and enabled state included, so it has to come after the last
// change to kTrim.
void DataSetLoader::SyncTrimLamps() {
  lamps[LoadLamp::kMaskTrim] = lamps[LoadLamp::kTrim];
  host_.LampChanged(LoadLamp::kMaskTrim);
}

// Resets the steps, the labels and the lamps together. The byte behind the last label is not
// touched here; LoadTrimFile has cleared it before the call.
void DataSetLoader::ClearTrim() {
  SetLamp(LoadLamp::kTrim, false);
  SetLampCaption(LoadLamp::kTrim, "0");
  SyncTrimLamps();
  if (data.trimMask) ZeroLabels(data.trimMask.get(), data.voxelCount);
  trim.Clear();
  data.trimPassPending = 0;
}

// The label array is one byte longer than the volume. That byte, at index voxelCount, is nonzero
// while the labels hold changes not yet in the file: for 64 voxels, labels 0 to 63 and the mark at
// 64.
void DataSetLoader::LoadTrimFile() {
  if (data.voxelCount == 0 || !data.trimMask) return;
  // A lasso half drawn on the data before is forgotten with it (its image may be new).
  lasso.Bind(data.lassoImage.get(), data.mipSize);
  lasso.Discard();
  uint8_t* labels = data.trimMask.get();
  const uint64_t n = data.voxelCount;
  // Drops the mark left by the previous data set, or its labels would count as unsaved changes of
  // this one.
  labels[n] = 0;
  const std::string path = volmira::GetPathWithoutExt(data.dataPath) + ".trim";
  // zvol data keep no trim labels; a file beside them is left alone (reading never deletes).
  if (!SideFileExists(path) || IsZvol()) {
    ClearTrim();
    return;
  }
  host_.SetInfoText("Reading", Text("トリムデータ読込中", "Reading trimming data."));
  SyncTrimLamps();
  // The array may be reused from the data set before, so its labels must be gone before the file
  // is laid over it.
  ZeroLabels(labels, n);
  // The labels are read whatever the lamp's caption: a caption of "0" left over from the
  // settings does not make the labels worthless.
  if (ReadLabelFile(path, labels, n, host_)) {
    EnableLamp(LoadLamp::kTrimToSegSave, true);
    EnableLamp(LoadLamp::kTrimToSegAdd, true);
  }
  labels[n] = 0;
  host_.SetInfoText("-Reading", "");
}

// Does nothing, and counts as success, unless the byte behind the labels is set. One step switched
// off has counter 1 and level 0 and is written; once that step is taken back the counter is 0 and
// the file is deleted.
bool DataSetLoader::SaveTrimFile() {
  if (IsZvol() || data.voxelCount == 0 || !data.trimMask || data.trimMask[data.voxelCount] == 0)
    return true;
  host_.SetInfoText("Reading", Text("トリムデータ出力中", "Outputting trimming data."));
  const std::string path = volmira::GetPathWithoutExt(data.dataPath) + ".trim";
  // Only when every step was taken back are the labels worthless; trimming merely switched
  // off (level 0) keeps its steps.
  bool saved = true;
  if (trim.counter == 0) {
    saved = RemoveSideFile(path);
    if (!saved) ShowWriteFailure(path, errno, "トリムデータを削除できません:", "Cannot delete the trimming data:");
  } else {
    saved = WriteLabelFile(path, data.trimMask.get(), data.voxelCount, host_);
  }
  // Labels not written stay marked: the next save tries again.
  if (saved) data.trimMask[data.voxelCount] = 0;
  host_.SetInfoText("-Reading", "");
  return saved;
}

void DataSetLoader::LoadSegmentFile() {
  if (data.voxelCount == 0 || !data.segmentLabels) return;
  // One more than the voxels, so the unsaved mark behind the labels is cleared in the same call.
  ZeroLabels(data.segmentLabels.get(), data.voxelCount + 1);
  // A volume container has no segment file, but its empty labels still replace the set
  // before's in the statistics and its trim-to-segment lamps.
  const std::string path = volmira::GetPathWithoutExt(data.dataPath) + ".seg";
  if (!IsZvol() && SideFileExists(path)) {
    host_.SetInfoText("Reading", Text("セグメントデータ読込中", "Reading segment data."));
    // A failed read may have filled part of the array, so it is emptied again instead of showing
    // half a file.
    if (!ReadLabelFile(path, data.segmentLabels.get(), data.voxelCount, host_))
      ZeroLabels(data.segmentLabels.get(), data.voxelCount);
    data.segmentLabels[data.voxelCount] = 0;
  }
  host_.SetInfoText("-Reading", "");
  // Runs with or without a segment file. LoadTrimFile, called next, enables the lamps again if it
  // reads labels.
  for (LoadLamp lamp : {LoadLamp::kTrimToSegSave, LoadLamp::kTrimToSegAdd}) {
    SetLamp(lamp, false);
    EnableLamp(lamp, false);
  }
  redrawRequests |= kRequestSegmentStats;
}

// Unlike the trim file, the segment file is not deleted when the labels are all zero; the zeros
// are written.
bool DataSetLoader::SaveSegmentFile() {
  if (IsZvol() || data.voxelCount == 0 || !data.segmentLabels ||
      data.segmentLabels[data.voxelCount] == 0)
    return true;
  host_.SetInfoText("Reading", Text("セグメントデータ出力中", "Outputting segment data."));
  const bool saved = WriteLabelFile(volmira::GetPathWithoutExt(data.dataPath) + ".seg", data.segmentLabels.get(),
                                    data.voxelCount, host_);
  if (saved) data.segmentLabels[data.voxelCount] = 0;
  host_.SetInfoText("-Reading", "");
  return saved;
}

// List 0 holds the user's points and list 1 the imported nodes. Returns whether a file was read.
bool DataSetLoader::LoadPointFile(int list) {
  if (IsZvol()) return false;
  busyBits |= kBusyPoints;
  PointList& target = points[list];
  target.points.clear();
  const std::string path = PointFilePath(data.dataPath, list);
  // The dimensions are passed so that points outside the volume are left out: x = 0x100 in a 4 x 4
  // x 4 volume is not taken.
  const bool found = ReadPointFile(path, list, data.width, data.height, data.depth, target);
  if (!found) target.fileTime = LocalTimeStamp(2000, 1, 1);
  host_.options().ShowPointCount(list, static_cast<int>(target.points.size()));
  if (found) {
    SetLamp(LoadLamp::kUserPoints, !points[0].points.empty());
    SetLamp(LoadLamp::kImportedNodes, !points[1].points.empty());
  }
  busyBits &= ~kBusyPoints;
  return found;
}

// Saves the user's points, list 0; the imported nodes are not written back. WriteUserPointFile
// leaves an unchanged list's file alone and deletes the file once the user has removed the last
// point.
bool DataSetLoader::SavePointFile() {
  if (IsZvol() || data.dataPath.empty()) return true;
  const std::string path = PointFilePath(data.dataPath, 0);
  if (!WriteUserPointFile(path, points[0])) {
    ShowWriteFailure(path, errno, "ユーザーポイントを保存できません:", "Cannot write the user points:");
    return false;
  }
  // An empty list may have no file, so the time is taken when there are points.
  if (!points[0].points.empty()) points[0].fileTime = SideFileTime(path);
  return true;
}

void DataSetLoader::AddPointAtPixel(int px, int py) {
  const uint32_t n = data.mipSize;
  if (px < 0 || py < 0 || static_cast<uint32_t>(px) >= n || static_cast<uint32_t>(py) >= n ||
      !data.mipSource || (busyBits & kBusyLoading))
    return;
  // Three values a pixel, row by row: pixel (2, 1) of an image 4 wide starts at 3 * (1 * 4 + 2) =
  // 18.
  const uint16_t* source = data.mipSource.get() + 3 * (static_cast<size_t>(py) * n + px);
  // A pixel that hit nothing holds zeros, so voxel (0, 0, 0) cannot be picked. The sum is made in
  // int and does not wrap at 16 bits.
  if (source[0] + source[1] + source[2] == 0) return;
  SetLamp(LoadLamp::kNode, true);
  SetLamp(LoadLamp::kNd0Show, true);
  view.nd0Show = 1;
  // The size goes into the low four bits and the colour into the next four: size 8 and colour 2
  // give 0x28, saved as "08 02".
  PointRecord p{source[0], source[1], source[2],
                static_cast<uint16_t>((view.node0Size & 15) | ((view.node0Color & 15) << 4))};
  points[0].points.push_back(p);
  host_.options().ShowPointCount(0, static_cast<int>(points[0].points.size()));
  SetLamp(LoadLamp::kUserPoints, true);
  host_.RedrawView();
}

void DataSetLoader::RemovePointAtPixel(int px, int py) {
  const uint32_t n = data.mipSize;
  // A point can be removed while both node lamps are on, that is, while the points are shown;
  // AddPointAtPixel switches both on.
  if (!lamps[LoadLamp::kNode].on || !lamps[LoadLamp::kNd0Show].on || points[0].points.empty() ||
      px < 0 || py < 0 || static_cast<uint32_t>(px) >= n || static_cast<uint32_t>(py) >= n)
    return;
  // The points are projected with the current rotation and pivot, so the click is compared with
  // where they appear on the screen. A negative index means that none matched.
  const int found = FindNearestProjectedPoint(points[0].points, view.rotation, pivot, n, px, py,
                                              data.width, data.height, data.depth);
  if (found < 0) return;
  points[0].points.erase(points[0].points.begin() + found);
  host_.options().ShowPointCount(0, static_cast<int>(points[0].points.size()));
  SetLamp(LoadLamp::kUserPoints, !points[0].points.empty());
  host_.RedrawView();
}

void DataSetLoader::TrackTrimLasso(int px, int py, int phase, bool invert) {
  if (data.voxelCount == 0 || !data.lassoImage) return;
  // Bound again at each call, because an open in between may have changed the image buffer or its
  // size.
  lasso.Bind(data.lassoImage.get(), data.mipSize);
  if (lasso.Track(px, py, phase, invert) == TrimLasso::Outcome::kClosed) {
    data.trimPassPending = 1;
    ApplyTrim();
  }
}

namespace {
// Takes the place of the render driver so that trim steps are still counted without one; the
// labels then stay as they are.
class NoTrimPass : public TrimPassDriver {
 public:
  void RunTrimPass(uint16_t) override {}
};
}  // namespace

void DataSetLoader::ApplyTrim() {
  NoTrimPass none;
  TrimPassDriver& driver = trimDriver ? *trimDriver : none;
  if (!trim.Apply(data.trimMask.get(), data.voxelCount, driver)) return;
  // Replaces the request set by TrackTrimLasso with what the step itself still needs.
  data.trimPassPending = trim.passPending ? 1 : 0;
  SetLampCaption(LoadLamp::kTrim, std::to_string(trim.caption));
  SetLamp(LoadLamp::kTrim, true);
  SyncTrimLamps();
  EnableLamp(LoadLamp::kTrimToSegSave, true);
  EnableLamp(LoadLamp::kTrimToSegAdd, true);
  host_.RedrawView();
  host_.SetInfoText("DataInfo", "");
  host_.SetInfoText("Matrix", "");
}

void DataSetLoader::TrimLabelsReplaced() {
  data.trimPassPending = 0;  // the labels are complete; no render pass stamps them
  // The tool wrote the labels in main memory, so a copy on the GPU has to be brought up to date
  // with the current step count.
  if (trimDriver && trimDriver->GpuInUse()) trimDriver->UpdateGpuTrimLabels(trim.counter);
  SetLampCaption(LoadLamp::kTrim, std::to_string(trim.caption));
  SetLamp(LoadLamp::kTrim, trim.lampOn);
  SyncTrimLamps();
  EnableLamp(LoadLamp::kTrimToSegSave, true);
  EnableLamp(LoadLamp::kTrimToSegAdd, true);
}

// trim.counter and the labels are left alone, so a later SaveTrimFile still sees steps and does
// not delete the file for this.
void DataSetLoader::HideTrimming() {
  trim.level = 0;
  trim.lampOn = false;
  trim.caption = 0;
  SetLampCaption(LoadLamp::kTrim, "0");
  SetLamp(LoadLamp::kTrim, false);
  SyncTrimLamps();
}

// The lamps are refreshed whether or not a step was taken back. With trimming switched off there
// is nothing to take back and the counter stays.
void DataSetLoader::StepBackTrim() {
  NoTrimPass none;
  trim.StepBack(data.trimMask.get(), data.voxelCount, trimDriver ? *trimDriver : none);
  SetLampCaption(LoadLamp::kTrim, std::to_string(trim.caption));
  SetLamp(LoadLamp::kTrim, trim.lampOn);
  SyncTrimLamps();
}
