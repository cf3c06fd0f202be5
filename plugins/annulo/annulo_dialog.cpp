/*
 * Reshapes the trimmed region of a data set into a ring of a chosen area and hole shape and writes
 * the result for the viewer to load. ShowDataInfo checks the data, reads the region and lights the
 * save lamp; Save builds the ring from that region and lights the lamps of the two optional
 * outputs. `region` and `ring` carry the state between these steps, and a step whose input is
 * empty does nothing. The lamps double as buttons: a dark output lamp ignores clicks.
 */
#include "plugins/annulo/annulo_dialog.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "controls/jpeg_file.h"
#include "controls/message_helpers.h"
#include "controls/paths.h"
#include "controls/process_values.h"
#include "controls/profile_access.h"
#include "controls/text_format.h"
#include "controls/theme.h"
#include "controls/widget_notify.h"
#include "plugin_shell/line_fit.h"
#include "plugin_shell/plugin_reporter.h"
#include "plugin_shell/plugin_state.h"
#include "plugin_shell/volume_header.h"
#include "viewer/data/metaimage_sidecar.h"
#include "viewer/data/raw_volume_file.h"

namespace volmira::annulo {
namespace {

constexpr auto& Item = plugin::TemplateItem;

// The ids here must agree with those in BindProgramControls, which ties them to the members.
platform::DialogTemplate AnnuloTemplate() {
  platform::DialogTemplate t;
  t.position = {100, 100};
  t.clientSize = {480, 215};
  // Captions in a column of 100 pixels, their values and lamps beside them.
  t.controls = {Item(1018, 10, 26, 300, 20), Item(1019, 10, 50, 100, 18), Item(1003, 114, 50, 360, 18),
                Item(1020, 10, 70, 100, 18), Item(1004, 114, 70, 360, 18), Item(1021, 10, 90, 100, 18),
                Item(1005, 114, 90, 360, 18), Item(1022, 10, 110, 100, 18), Item(1007, 114, 110, 360, 18),
                Item(1030, 10, 130, 100, 18), Item(1023, 10, 150, 100, 18), Item(1024, 10, 172, 100, 18),
                Item(kRingAreaId, 114, 172, 190, 18), Item(1015, 310, 172, 100, 18),
                Item(kSaveLampId, 410, 150, 60, 22), Item(1025, 10, 194, 100, 18),
                Item(kNoCompLampId, 114, 194, 70, 18), Item(kCsvLampId, 190, 194, 70, 18)};
  // Steps of 58 with a width of 54 leave gaps of 4. The fifth hole lamp ends at 114 + 232 + 54 =
  // 400, just left of the save lamp at 410.
  for (int i = 0; i < 4; ++i) t.controls.push_back(Item(1026 + i, 114 + 58 * i, 130, 54, 18));
  for (int i = 0; i < kHoleShapes; ++i)
    t.controls.push_back(Item(kHoleLampId + i, 114 + 58 * i, 150, 54, 18));
  return t;
}

plugin::PluginFrame AnnuloFrame() {
  plugin::PluginFrame f;
  f.version = 0.21;
  f.captionJ = "ドーナツ形トリマー";
  f.captionE = "Ring Trimmer";
  f.captionC = 5;
  return f;
}

const ColorRef kErrorText = RgbColor(255, 100, 100);

// A picture larger than this is refused rather than allocated (4 bytes a pixel).
constexpr uint64_t kMaxPicturePixels = uint64_t(1) << 26;

// The index is the hole shape itself: it is added to kHoleLampId, passed to BuildRingTrim and
// stored in the profile, so changing the order here would mislabel stored choices.
const char* const kHoleEn[kHoleShapes] = {"Same", "MinD", "Equiv", "MaxD", "None"};
const char* const kHoleJa[kHoleShapes] = {"元形状", "最小径", "等面積", "最大径", "なし"};

}  // namespace

AnnuloDialog::AnnuloDialog() : PluginDialog(AnnuloTemplate(), AnnuloFrame()) {}

void AnnuloDialog::BindProgramControls() {
  BindControl(1018, heading);
  BindControl(1019, folderCaption);
  BindControl(1003, folderLine);
  BindControl(1020, nameCaption);
  BindControl(1004, nameLine);
  BindControl(1021, sizeCaption);
  BindControl(1005, sizeLine);
  BindControl(1022, areaCaption);
  BindControl(1007, areaLine);
  BindControl(1030, diameterCaption);
  for (int i = 0; i < 4; ++i) BindControl(1026 + i, diameters[i]);
  BindControl(1023, holeCaption);
  for (int i = 0; i < kHoleShapes; ++i) BindControl(kHoleLampId + i, holeLamps[i]);
  BindControl(1024, ringAreaCaption);
  BindControl(kRingAreaId, ringArea);
  BindControl(1015, diameterLine);
  BindControl(kSaveLampId, saveLamp);
  BindControl(1025, optionCaption);
  BindControl(kNoCompLampId, noCompLamp);
  BindControl(kCsvLampId, csvLamp);
}

void AnnuloDialog::InitProgram() {
  for (CSta* label : {&heading, &folderCaption, &folderLine, &nameCaption, &nameLine, &sizeCaption,
                      &sizeLine, &areaCaption, &areaLine, &diameterCaption, &holeCaption,
                      &ringAreaCaption, &optionCaption}) {
    plugin::SetupCaption(*label);
    label->textFormat = platform::kDtLeft;  // static texts and the data lines
  }
  for (CSta& d : diameters) {
    d.Setup(RgbColor(176, 176, 176), "");
    d.fitWidthPercent = 44;
  }
  diameterLine.Setup(RgbColor(255, 255, 0), "");
  diameterLine.fitWidthPercent = 44;
  // A stored shape outside the five lamps takes the default.
  holeShape = LoadProfileInt("config", "LedInner", kHoleEquiv);
  if (holeShape < 0 || holeShape >= kHoleShapes) holeShape = kHoleEquiv;
  for (int i = 0; i < kHoleShapes; ++i) holeLamps[i].Create("", "", i == holeShape, kHoleEn[i], 4);
  ringArea.SetupDouble("config", "RingArea", 200, 1, 10000, 0);
  // The output lamps start dark, as there is neither a region nor a ring yet.
  saveLamp.Create("", "", 0, "Save", 0x10004);
  noCompLamp.Create("", "", 0, "NoComp", 0x10006);
  csvLamp.Create("", "", 0, "CSV", 0x10006);
  // Needs ringArea.value, so it comes after SetupDouble.
  ShowDiameter();
}

void AnnuloDialog::SetCaptions() {
  SetItemTextJpEn(this, 1018, "TRIMMING AREA SHAPE CHANGER", "トリミング領域形状変更プラグイン");
  SetItemTextJpEn(this, 1019, "Folder", "フォルダ");
  SetItemTextJpEn(this, 1020, "Data", "データ名");
  SetItemTextJpEn(this, 1021, "Size", "サイズ");
  SetItemTextJpEn(this, 1022, "Trimmed area", "カット領域");
  SetItemTextJpEn(this, 1030, "Diameter", "中空直径");
  SetItemTextJpEn(this, 1023, "Hole size", "中空領域");
  SetItemTextJpEn(this, 1024, "Area ｍｍ²", "領域面積 ｍｍ²");
  SetItemTextJpEn(this, 1025, "Option", "オプション出力");
  for (int i = 0; i < kHoleShapes; ++i) SetLedTextJpEn(holeLamps[i], kHoleEn[i], kHoleJa[i]);
  SetLedTextJpEn(saveLamp, "Save", "領域保存");
  SetLedTextJpEn(noCompLamp, "NoComp", "無圧縮");
}

void AnnuloDialog::SaveProgramSettings() {
  // The same section and key that InitProgram reads; the value is the lamp index.
  SaveProfileInt("config", "LedInner", holeShape);
  ringArea.SaveProfile();
}

void AnnuloDialog::SetLamp(CLed& lamp, int state) {
  // The state is more than display: OnProgramNotify tests it to decide whether a click on an
  // output lamp counts.
  lamp.state = state;
  lamp.Draw();
}

void AnnuloDialog::ShowAreaText(const std::string& text, ColorRef color) {
  // Drawn at once in its colour; the label's next texts have the theme's colour again.
  const ColorRef normal = areaLine.textColor;
  areaLine.SetColor(1, color);
  areaLine.SetText(text);
  areaLine.SetColor(1, normal);
}

void AnnuloDialog::ShowDiameter() {
  diameterLine.SetTextF("D = %.1f mm", RingAreaDiameter(ringArea.value));
}

// Fills the size members and the size line before any check, so they show what the header gave
// even when the result is false. True means that the size is known, the data file holds it and the
// voxel size is positive.
bool AnnuloDialog::ReadVolumeHeader() {
  MetaImageSidecar header;
  header.Read(MetaImageSidecar::PathFor(dataPath));
  width = header.width;
  height = header.height;
  depth = header.depth;
  // Taken from the header lines below and not from the parsed header, so that no key but
  // qimVoxelSize counts. It starts at 0, which the check further down refuses.
  voxelSize = 0;
  for (const std::string& line : header.lines) {
    // The key ends at the first blank, equals sign or tab and is compared in lower case.
    // "qimVoxelSize = 0.125" gives the key "qimvoxelsize" and the value 0.125; if the key occurs
    // twice, the later line wins.
    std::string key = line.substr(0, line.find_first_of(" =\t"));
    // The parameter is unsigned char because tolower is undefined for negative char values, which
    // bytes outside ASCII can have.
    std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return std::tolower(c); });
    const size_t eq = line.find('=');
    if (key == "qimvoxelsize" && eq != std::string::npos) voxelSize = std::atof(line.c_str() + eq + 1);
  }
  sizeLine.SetText(LanguageJa
                       ? FormatText("%u  %u  %u      解像度：%.3f mm", width, height, depth, voxelSize)
                       : FormatText("%u  %u  %u       %.3f mm resolution", width, height, depth, voxelSize));
  if (!header.HasDimensions()) return false;
  // The region is sized by the header only once the data file is known to hold it.
  if (!RawVolumeFile::HoldsVolume(dataPath, width, height, depth, plugin::Reporter())) return false;
  if (voxelSize <= 0) {
    // Without a voxel size the ring's area has no size in pixels.
    ShowAreaText(LanguageJa ? "ヘッダに qimVoxelSize がありません." : "The header has no qimVoxelSize.",
                 kErrorText);
    return false;
  }
  return true;
}

void AnnuloDialog::ShowDataInfo() {
  // Goes dark before anything is checked, so every early return below leaves saving disabled.
  SetLamp(saveLamp, 0);
  // A ring of another data set must not be written beside this one.
  SetLamp(noCompLamp, 0);
  SetLamp(csvLamp, 0);
  ring.reset();
  // Emptied as well, so that Save cannot build a ring from the former region with the new path and
  // voxel size.
  region.reset();
  // A file that is gone or no data set is said; the lines of the data set before it stay.
  if (!dataPath.empty()) {
    const std::string why = FileExists(dataPath)
                                ? plugin::NotDataSetText(dataPath, plugin::VolumeExtensions::Any)
                                : plugin::MissingDataText();
    if (!why.empty()) return ShowAreaText(why, kErrorText);
    // So is a file that does not hold the volume its header names (the check says why).
    if (!plugin::DataFileHoldsHeaderVolume(dataPath, plugin::Reporter())) return;
  }
  plugin::ShowFolderOnOneLine(folderLine, GetPathFolder(dataPath));
  nameLine.SetText(GetPathFileName(dataPath, false));
  areaLine.SetText("");
  if (!ReadVolumeHeader()) return;
  ShowAreaText(LanguageJa ? "データ取得中" : "Reading Data...", RgbColor(255, 255, 0));
  // Read into a local and moved to `region` after success; a failed read leaves `region` empty.
  RingRegion read;
  switch (ReadTrimAndUser(dataPath, width, height, depth, read, plugin::Reporter())) {
    case RegionSource::Missing:
    case RegionSource::Unreadable:
      ShowAreaText(LanguageJa ? "トリミングを行ってから実行してください．"
                              : "Perform trimming first, then execute this plugin module.",
                   kErrorText);
      return;
    case RegionSource::TrimFile:
    case RegionSource::UserPoint:
      break;
  }
  // Must run before the move below, which may leave `read` without its contents. The area is the
  // voxel count times the squared voxel size: 6400 voxels at 0.125 mm give 100.0 mm².
  areaLine.SetTextF("%.1f mm × %.1f mm   ( %.1f mm² )", (read.maxX - read.minX) * voxelSize,
                    (read.maxY - read.minY) * voxelSize, voxelSize * voxelSize * read.count);
  region = std::move(read);
  SetLamp(saveLamp, 1);
}

// Lights exactly the chosen lamp. A ring already built stays as it is; the new shape takes effect
// at the next Save.
void AnnuloDialog::SelectHole(int shape) {
  holeShape = shape;
  for (int i = 0; i < kHoleShapes; ++i) SetLamp(holeLamps[i], i == shape);
}

void AnnuloDialog::Save() {
  if (!region) return;
  // Dark while the work runs, so a click arriving meanwhile finds state 0 and is ignored.
  SetLamp(saveLamp, 0);
  // Replaces the former ring and is kept even when the write below fails, so the optional outputs
  // always use the latest ring built.
  ring = BuildRingTrim(*region, holeShape, ringArea.value, voxelSize);
  // The radii are in pixels: a radius of 40 at 0.125 mm shows as 40 * 2 * 0.125 = 10.0.
  for (int i = 0; i < 4; ++i) diameters[i].SetTextF("%.1f", ring->radii[i] * 2 * voxelSize);
  // The viewer is told to load the trim just when the write succeeded. The thread count is held
  // between 1 and 16.
  if (WriteRingTrim(dataPath, *ring, plugin::Reporter(), std::clamp(plugin::PhysicalCoreCount, 1, 16)))
    SendViewerCommand("load trim|create mip");
  SetLamp(saveLamp, 1);
  SetLamp(noCompLamp, 1);
  SetLamp(csvLamp, 1);
}

void AnnuloDialog::SaveOptionFiles() {
  // The ring exists after a Save for the current data set; ShowDataInfo drops it when the data
  // changes.
  if (!ring) return;
  SetLamp(noCompLamp, 0);
  WriteRingTrimFiles(dataPath, *ring);
  SetLamp(noCompLamp, 1);
}

void AnnuloDialog::SaveCsv() {
  if (!ring) return;
  SetLamp(csvLamp, 0);
  WriteRingTrimCsv(dataPath, *ring, plugin::Reporter(), std::clamp(plugin::PhysicalCoreCount, 1, 16));
  SetLamp(csvLamp, 1);
}

void AnnuloDialog::OnProgramNotify(platform::Window* control, platform::LParam code) {
  // Comes before the release test, so any notification from the area field refreshes the diameter
  // line.
  if (control == &ringArea) return ShowDiameter();
  if (code != kNotifyRelease) return;
  for (int i = 0; i < kHoleShapes; ++i)
    if (control == &holeLamps[i]) return SelectHole(i);
  if (control == &saveLamp && saveLamp.state) Save();
  else if (control == &noCompLamp && noCompLamp.state) SaveOptionFiles();
  else if (control == &csvLamp && csvLamp.state) SaveCsv();
}

void AnnuloDialog::OnProgramDropFiles(const std::vector<std::string>& paths) {
  // Just the first of several dropped files is shown.
  if (!paths.empty()) DrawDroppedPicture(paths[0]);
}

void AnnuloDialog::DrawDroppedPicture(const std::string& path) {
  int w = 0, h = 0;
  // Anything but a JPEG is not a picture to show: the drop is ignored.
  if (ReadJpegHeader(path, &w, &h, nullptr, 0) <= 0 || w <= 0 || h <= 0) return;
  std::vector<uint32_t> pixels;
  // Multiplied in 64 bits, since two large sides could overflow an int. 8192 x 8192 is exactly the
  // limit and still passes; a larger picture leaves `pixels` empty, which the next test reports
  // like a failed read.
  if (uint64_t(w) * uint64_t(h) <= kMaxPicturePixels) pixels.resize(size_t(w) * size_t(h));
  if (pixels.empty() ||
      ReadJpegFile(path, reinterpret_cast<uint8_t*>(pixels.data()), pixels.size() * 4, true, 1) != 1) {
    plugin::Reporter().ShowMessage("画像を読み込めません.\n" + path, "The picture cannot be read.\n" + path);
    return;
  }
  picture_.DrawPixelsToWindow(w, h, pixels.data(), this, true);
}

}  // namespace volmira::annulo
