/*
 * Builds App's dialog and ties its controls to the density functions that work on two shared
 * members, data and maps. LoadDensityData fills data from a path; Extract then makes the vessel
 * mask, Thinning turns it into skeleton points, and the points become counts and colours in maps.
 * Each lamp's state doubles as permission: OnProgramNotify runs a step only while its lamp is lit,
 * and finishing one step lights the next. Results reach the viewer as a segment file followed by a
 * text command, so the file has to be written first.
 */
#include "plugins/App/app_dialog.h"

#include <cstdlib>

#include "controls/file_io.h"
#include "controls/jpeg_file.h"
#include "controls/message_helpers.h"
#include "controls/message_pump.h"
#include "controls/paths.h"
#include "controls/process_values.h"
#include "controls/profile_access.h"
#include "controls/text_format.h"
#include "controls/theme.h"
#include "controls/widget_notify.h"
#include "platform/clock.h"
#include "platform/device_context.h"
#include "platform/key_state.h"
#include "platform/window_capture.h"
#include "plugin_shell/config_folder.h"
#include "plugin_shell/line_fit.h"
#include "plugin_shell/plugin_helpers.h"
#include "plugin_shell/plugin_reporter.h"
#include "plugin_shell/plugin_state.h"
#include "plugin_shell/volume_header.h"
#include "plugins/vessel/density_colors.h"

namespace volmira::app {
namespace {

constexpr double kVersion = 0.29;
using plugin::UnitItem;

// Captions: id, Japanese, English.
struct Label {
  uint32_t id;
  const char* ja;
  const char* en;
};
// The row number is also the index into CDlg::labels: BindProgramControls binds labels[i] to the
// id in row i, and SetCaptions writes the same row's text to it. Rows can change places, but a new
// row needs a larger count here, in labels and in both loops.
constexpr Label kLabels[12] = {
    {1004, "フォルダ", "Folder"},          {1007, "データ名", "Data"},
    {1009, "サイズ", "Size"},              {1040, "対象血管領域抽出", "Vessel extraction"},
    {1022, "白画素値", "White level"},     {1021, "対白画素値比", "Ratio to white level"},
    {1063, "抽出画素最小値", "Low-cut value"}, {1041, "血管領域細線化", "Thinnig vessel region"},
    {1031, "孤立点除去 - サイズ", "Delete debris ─ size"}, {1042, "血管密度ヒートマップ", "Vascular density map"},
    {1037, "加算平均半径", "Averaging radius"}, {1044, "色相変化範囲", "Color gradation range"},
};

// Dialog units; the four groups are the template's frames, their controls inside them.
constexpr platform::Rect kGroupFrames[4] = {
    {9, 21, 309, 70}, {9, 75, 309, 110}, {9, 115, 309, 147}, {9, 153, 309, 375}};

// The ids are the only link between this layout and the dialog's members. A control added here
// also needs a BindControl line in BindProgramControls, or a row in kLabels if it is a plain
// caption.
platform::DialogTemplate AppTemplate() {
  platform::DialogTemplate t;
  t.position = {100, 100};
  // The frames end at 309 across and 375 down, so this size leaves 9 units free on the right and 7
  // below.
  t.clientSize = {plugin::UnitsAcross(318), plugin::UnitsDown(382)};
  const platform::DialogControl items[] = {
      UnitItem(1003, 60, 11, 200, 9),
      // the data set
      UnitItem(1011, 48, 24, 214, 8), UnitItem(1004, 14, 32, 32, 8), UnitItem(1005, 48, 32, 214, 8),
      UnitItem(1007, 14, 42, 32, 8), UnitItem(1008, 48, 42, 214, 8), UnitItem(1009, 14, 52, 32, 8),
      UnitItem(1010, 48, 52, 214, 8), UnitItem(1014, 266, 44, 38, 10), UnitItem(1012, 266, 57, 38, 10),
      // the vessel region
      UnitItem(1040, 14, 78, 116, 8), UnitItem(1022, 134, 78, 60, 8), UnitItem(1023, 196, 78, 50, 8),
      UnitItem(1016, 266, 77, 38, 10), UnitItem(1021, 14, 88, 82, 8), UnitItem(1020, 98, 88, 160, 9),
      UnitItem(1063, 14, 99, 82, 8), UnitItem(1061, 98, 98, 44, 10), UnitItem(1024, 148, 100, 110, 7),
      UnitItem(1025, 266, 97, 38, 10),
      // thinning
      UnitItem(1041, 14, 118, 116, 8), UnitItem(1018, 266, 117, 38, 10), UnitItem(1030, 14, 129, 11, 9),
      UnitItem(1031, 28, 129, 100, 8), UnitItem(1033, 130, 128, 30, 10), UnitItem(1013, 14, 139, 240, 7),
      UnitItem(1029, 266, 133, 38, 10),
      // the density map
      UnitItem(1042, 14, 156, 116, 8), UnitItem(1046, 176, 156, 44, 8), UnitItem(1019, 222, 155, 38, 10),
      UnitItem(1026, 266, 155, 38, 10), UnitItem(1037, 14, 168, 82, 8), UnitItem(1036, 98, 167, 206, 9),
      UnitItem(1044, 14, 179, 82, 8), UnitItem(1038, 98, 178, 206, 9), UnitItem(1035, 14, 191, 200, 175),
      UnitItem(1039, 218, 191, 40, 175), UnitItem(1045, 262, 193, 42, 8), UnitItem(1032, 262, 203, 42, 8),
      UnitItem(1047, 262, 213, 42, 8), UnitItem(1049, 264, 340, 40, 10), UnitItem(1048, 264, 354, 40, 10),
  };
  t.controls.assign(std::begin(items), std::end(items));
  return t;
}

plugin::PluginFrame AppFrame() {
  plugin::PluginFrame f;
  f.version = kVersion;
  f.titleFontHeight = 18;
  f.savesLanguage = true;
  // A right release on the close lamp detaches the dialog from the viewer; the title handed over
  // by LinkTitle then turns grey.
  f.closeLampRight = plugin::CloseLampRight::LeaveLink;
  f.shiftCtrlCommands = true;  // Shift or Ctrl at a background click, as sorvel
  f.captionJ = "血管密度解析";
  f.captionE = "Vascular density";
  f.captionC = 2;
  // The frames are kept as edges while UnitRect takes a width and a height: {9, 21, 309, 70}
  // becomes 300 across and 49 down.
  for (const platform::Rect& g : kGroupFrames)
    f.groupFrames.push_back(plugin::UnitRect(g.left, g.top, g.right - g.left, g.bottom - g.top));
  return f;
}

// Reads LanguageJa at each call, so a change of language shows only once SetCaptions has run
// again.
std::string Pick(const char* ja, const char* en) { return LanguageJa ? ja : en; }

}  // namespace

// Both arguments are built before the base class and the members exist, which is why they come
// from free functions and not from methods of CDlg.
CDlg::CDlg() : plugin::PluginDialog(AppTemplate(), AppFrame()) {}

void CDlg::BindProgramControls() {
  BindControl(1003, title);
  for (int i = 0; i < 12; ++i) BindControl(kLabels[i].id, labels[i]);
  BindControl(1005, folderLower);
  BindControl(1011, folderUpper);
  BindControl(1008, dataName);
  BindControl(1010, sizeLine);
  BindControl(1023, whiteLine);
  BindControl(1013, thinText);
  BindControl(1045, values[0]);
  BindControl(1032, values[1]);
  BindControl(1047, values[2]);
  BindControl(1020, threshold);
  BindControl(1024, progress);
  BindControl(1036, radius);
  BindControl(1038, colourRange);
  BindControl(1061, lowCut);
  BindControl(1033, debrisSize);
  BindControl(1012, showPlain);
  BindControl(1014, showGrayRed);
  BindControl(1016, showRegion);
  BindControl(1018, showSkeleton);
  BindControl(1025, extract);
  BindControl(1029, thinning);
  BindControl(1030, debrisLamp);
  BindControl(1019, loadThin);
  BindControl(1026, saveThin);
  BindControl(1049, circle);
  BindControl(1048, capture);
  BindControl(1035, mapPicture);
  BindControl(1039, barPicture);
  BindControl(1046, head);  // "Map data"
}

void CDlg::InitProgram() {
  title.Setup(-1, "");
  plugin::SetupCaption(head);
  for (auto& l : labels) plugin::SetupCaption(l);
  folderLower.Setup(0x78C8C8, "");
  folderUpper.Setup(0x78C8C8, "");
  dataName.Setup(0x00FFFF, "");
  for (CSta* s : {&folderUpper, &folderLower, &dataName}) plugin::NarrowWhenTooWide(*s);
  sizeLine.Setup(0x78C8C8, "");
  whiteLine.Setup(-1, "");
  thinText.Setup(0x64C8FF, "");
  for (auto& v : values) v.Setup(0x00FFFF, "---");
  // A percentage of the white level, from 0 to 100; ShowLowCutFromSlider turns it into the grey
  // value that Extract uses.
  threshold.SetupDouble("config", "Threshold", 50, 0, 100, 0x1000003);
  progress.SetupInt("", "", 0, 0, 100, kBarNoText | 4, 0);
  progress.ApplyTheme(RgbColor(255, 255, 128));  // light yellow on either theme
  radius.SetupDouble("config", "SatRadius", 50, 10, 200, 0x1000003);
  colourRange.SetupInt("config", "SatColor", 50, 100, 0, 100);
  // The saved text lasts only until a data set loads, since LoadDensityData then overwrites it
  // with the value worked out from threshold.
  lowCut.Setup("config", "EdtThres0", "", 1);
  debrisSize.Create("config", "DelIsolatedSize", 5, 0, 15, 0);
  showPlain.Create("", "", 0, "", 4);
  showGrayRed.Create("", "", 0, "", 2);
  showGrayRed.ShowWindow(platform::kSwHide);
  showGrayRed.EnableWindow(false);
  showRegion.Create("", "", 0, "", 3);
  showSkeleton.Create("", "", 0, "", 7);
  debrisLamp.Create("config", "DelIsolatedArea", 1, kCheckMark, 4);
  circle.Create("config", "Circle", 0, "", 4);
  extract.Create("", "", 0, "", 0x10003);
  loadThin.Create("", "", 0, "", 0x10003);
  saveThin.Create("", "", 0, "", 0x10003);
  thinning.Create("", "", 0, "", 0x10007);
  capture.Create("", "", 0, "", 0x10004);
  // The map picture is square.
  platform::Rect r = mapPicture.GetClientRect();
  // The window rectangle is in screen coordinates and a child is moved in its parent's, hence the
  // conversion. The width is passed for the height too, which makes the picture square and keeps
  // its top left corner.
  platform::Rect placed = ScreenToClient(mapPicture.GetWindowRect());
  mapPicture.MoveWindow(placed.left, placed.top, r.Width(), r.Width());
  mapPicture.paint = [this] {
    // With no colours yet there is no pixel array to hand to DrawMapInSquare, so the square is
    // filled with black.
    if (maps.colours.empty()) {
      platform::DeviceContext dc(&mapPicture);
      dc.FillRect(mapPicture.GetClientRect(), 0);
    } else {
      vessel::DrawMapInSquare(&mapPicture, maps.colours.data(), maps.width, maps.height);
    }
  };
  barPicture.paint = [this] { DrawColourBar(); };
}

void CDlg::SetCaptions() {
  title.SetText(Pick("血管密度解析ツール", "VASCULAR DENSITY ANALYZER"));
  for (int i = 0; i < 12; ++i) labels[i].SetText(LanguageJa ? kLabels[i].ja : kLabels[i].en);
  head.SetText(Pick("マップデータ", "Map data"));
  showPlain.SetText(Pick("表示", "Show"));
  showGrayRed.SetText(Pick("赤白", "Gray Red"));
  showRegion.SetText(Pick("表示", "Show"));
  showSkeleton.SetText(Pick("表示", "Show"));
  extract.SetText(Pick("領域抽出", "Extract"));
  thinning.SetText(Pick("血管細線化", "Thinning"));
  loadThin.SetText(Pick("読込", "Load"));
  saveThin.SetText(Pick("保存", "Save"));
  circle.SetText(Pick("同心円", "Circle"));
  capture.SetText(Pick("キャプチャ", "Capture"));
}

void CDlg::Send(const std::string& command) {
  lastCommand = command;
  SendViewerCommand(command);
}

// Sets the state as well as the look. OnProgramNotify tests that state, so turning a step's lamp
// off also makes clicks on it do nothing.
void CDlg::Light(CLed& lamp, bool on) {
  lamp.state = on ? 1 : 0;
  lamp.Draw();
}

// Keeps the four display lamps exclusive: the loop compares addresses, so just the lamp passed in
// is lit and the other three go dark.
void CDlg::ShowMode(CLed& lit, const char* command) {
  for (CLed* l : {&showPlain, &showGrayRed, &showRegion, &showSkeleton}) Light(*l, l == &lit);
  Send(command);
}

void CDlg::LoadData() {
  LoadDensityData();
  ShowMode(showPlain, kShowPlainCommand);
}

// Checks the path completely before touching data, so a refused path leaves the old volume,
// captions and data.dataPath in place. After that the order matters: the header gives the size for
// maps, and the white level gives the low-cut value.
void CDlg::LoadDensityData() {
  // Goes first because message boxes and PumpMessages below can let clicks in; with these lamps
  // off, such a click starts nothing on a half-loaded set. Extract is lit again only on the last
  // line.
  for (CLed* l : {&extract, &thinning, &saveThin, &capture}) Light(*l, false);
  // A file that is gone or no data set is said; what the data set before it showed stays,
  // with nothing left to run on the path.
  std::string why;
  // A missing file is tested first, so it gets this short text and not a complaint about its
  // header.
  if (!FileExists(dataPath)) why = "File open error";
  else if (const std::string text = plugin::NotDataSetText(dataPath, plugin::VolumeExtensions::Any); !text.empty())
    why = text + "\n" + dataPath;
  if (!why.empty()) {
    Light(loadThin, false);
    ShowMessage(why);
    return;
  }
  // So is a file that does not hold the volume its header names (the check says why).
  if (!plugin::DataFileHoldsHeaderVolume(dataPath, plugin::Reporter())) {
    Light(loadThin, false);
    return;
  }
  plugin::ShowFolderOnTwoLines(folderUpper, folderLower, GetPathFolder(dataPath));
  dataName.SetText(GetPathFileName(dataPath, true));
  data.dataPath = dataPath;
  LoadDensityHeader(data, &plugin::Reporter());
  sizeLine.SetText(FormatText("%d  %d  %d   ( %.3fmm )", int(data.width), int(data.height),
                              int(data.depth), data.voxelSize));
  // Load is offered only when a skeleton file lies beside the data: for scan.raw that is
  // scan.thin.
  Light(loadThin, FileExists(data.SidePath("thin")));
  maps.Allocate(int(data.width), int(data.height));
  mapPicture.Invalidate();
  // Lets the new name and size appear before the search for the white level starts.
  PumpMessages();
  // A header too large for its file has said so already.
  if (!FindWhiteLevel(data, plugin::Reporter()) && data.voxels()) ShowMessage("File open error");
  whiteLine.SetText(FormatText("%d", data.whiteLevel));
  ShowLowCutFromSlider();
  thinText.SetText("");
  Light(extract, true);
}

// Low cut = white level × percentage / 100, written without decimals: 2000 at 50 % gives "1000".
// It needs data.whiteLevel, so on loading it has to follow FindWhiteLevel.
void CDlg::ShowLowCutFromSlider() {
  lowCut.SetWindowText(FormatText("%.0f", data.whiteLevel * threshold.value / 100));
  lowCut.SetSel(-1, -1);
}

// Uses the number in the edit field, not the slider, so a typed value counts exactly. atoi stops
// at the first character that is no digit: "1000.7" gives 1000, and an empty field gives 0.
void CDlg::RunExtract() {
  plugin::BusyScope busy;
  const int low = std::atoi(lowCut.GetWindowText().c_str());
  if (!ExtractVesselMask(data, low, plugin::Reporter(), [this](int p) {
        progress.SetDouble(p);
        PumpMessages();
      })) {
    ShowMessage("File open error");
    return;
  }
  // Has to come before the command below, which makes the viewer load this file.
  WriteSegmentFile(data, plugin::Reporter());
  platform::Sleep(100);
  // The lamps are set here rather than through ShowMode because that would send the show command
  // alone; the viewer must load the new segments before it shows them, and both go in one command.
  for (CLed* l : {&showPlain, &showGrayRed, &showRegion, &showSkeleton}) Light(*l, l == &showRegion);
  Send(std::string("load segment|") + kShowRegionCommand);
  progress.SetDouble(0);
}

// Works on the mask that Extract left in data, and OnProgramNotify allows it only after an
// extraction. The debris lamp and size are read at this moment, so changing them later has no
// effect until the next run.
void CDlg::RunThinning() {
  plugin::BusyScope busy;
  ThinVesselSkeleton(data, debrisLamp.state != 0, debrisSize.index, [this](const std::string& t) {
    thinText.SetText(t);
    PumpMessages();
  });
  // The segment file now holds the skeleton as well, so the viewer has to load it again.
  WriteSegmentFile(data, plugin::Reporter());
  for (CLed* l : {&showPlain, &showGrayRed, &showRegion, &showSkeleton}) Light(*l, l == &showSkeleton);
  Send(std::string("load segment|") + kShowSkeletonCommand);
}

// Recounts from data.points, by sectors in Circle mode and otherwise within discs of the chosen
// radius, then colours the result. Call it whenever the points, the radius or the mode change; a
// new colour range needs only ColourDensityMap.
void CDlg::ComputeDensityMap() {
  plugin::BusyScope busy;
  if (circle.state) ComputeSectorDensity(data.points, maps);
  else ComputeDiscDensity(data.points, radius.value, plugin::PhysicalCoreCount, maps, [] { PumpMessages(); });
  ColourDensityMap();
}

void CDlg::ColourDensityMap() {
  // The app:: prefix is needed: inside the class the plain name finds this method, which hides the
  // free function.
  app::ColourDensityMap(maps, radius.value, colourRange.intValue[0], colourRange.intValue[1]);
  // Draws at once instead of waiting for a paint message; paint is set in InitProgram, which must
  // have run.
  mapPicture.paint();
  Light(capture, true);
}

void CDlg::DrawColourBar() {
  vessel::DrawDensityColourBar(&barPicture, colourRange.intValue[0], colourRange.intValue[1],
                               titleFont, WindowBackgroundColor);
}

// Looks for the viewer's folder at each call, so one created while the dialog is open is used from
// the next capture on.
std::string CDlg::CaptureFolder() {
  const std::string viewer = plugin::ViewerDataFolder(plugin::ConfigFolder) + "/capture";
  return FileExists(viewer) ? viewer : plugin::ProgramFolder;
}

std::string CDlg::Capture() {
  // Six pixels come off each side, so the picture is 12 narrower and 12 lower than the client
  // area.
  platform::Rect r = GetClientRect();
  std::vector<uint32_t> pixels;
  int w = 0, h = 0;
  if (!platform::CaptureWindowPixels(*this, platform::Rect{r.left + 6, r.top + 6, r.right - 6, r.bottom - 6},
                                     pixels, &w, &h))
    return "";
  const std::string path = CaptureFolder() + "/" + plugin::MakeTimeStamp() + ".jpg";
  if (!SaveJpegFile(path, w, h, reinterpret_cast<const uint8_t*>(pixels.data()), "")) return "";
  return path;
}

// Controls that react to more than a release are handled first and return; the check on code then
// drops everything but releases for the rest.
void CDlg::OnProgramNotify(platform::Window* control, platform::LParam code) {
  if (control == &threshold) {
    if (code == kNotifyPress || code == kNotifyRelease) ShowLowCutFromSlider();
    return;
  }
  if (control == &lowCut) {
    // Works the slider back from typed text: 600 at a white level of 2000 gives 30 %. The tick
    // test skips changes made before the first timer tick, the button test leaves the slider alone
    // while the mouse holds it, and the last one keeps zero out of the division.
    if (plugin::TimerTicks > 0 && !platform::IsKeyDown(platform::kVkLButton) && data.whiteLevel > 0) {
      threshold.SetDouble(std::atof(lowCut.GetWindowText().c_str()) * 100 / data.whiteLevel);
    }
    return;
  }
  if (control == &colourRange) {
    ColourDensityMap();
    DrawColourBar();
    return;
  }
  if (code != kNotifyRelease) return;
  if (control == &showPlain) return ShowMode(showPlain, kShowPlainCommand);
  if (control == &showGrayRed) return ShowMode(showGrayRed, kShowGrayRedCommand);
  if (control == &showRegion) return ShowMode(showRegion, kShowRegionCommand);
  if (control == &showSkeleton) return ShowMode(showSkeleton, kShowSkeletonCommand);
  // Reached on release only, so dragging the radius costs one recount and not one per step.
  if (control == &radius) return ComputeDensityMap();
  if (control == &debrisLamp) return Light(debrisLamp, !debrisLamp.state);
  if (control == &circle) {
    // The lamp changes first because ComputeDensityMap reads its state to choose the way of
    // counting.
    Light(circle, !circle.state);
    return ComputeDensityMap();
  }
  if (control == &extract && extract.state) {
    // Off during the run: the progress callback pumps messages, and a second click arriving there
    // must not start another extraction. Thinning guards itself the same way.
    Light(extract, false);
    RunExtract();
    Light(extract, true);
    Light(thinning, true);
  } else if (control == &thinning && thinning.state) {
    Light(thinning, false);
    RunThinning();
    Light(saveThin, true);
    Light(thinning, true);
    // Comes last, as it needs the points that RunThinning has just made.
    ComputeDensityMap();
  } else if (control == &saveThin && saveThin.state) {
    // Stays off until the next Thinning, so the same skeleton is not written twice.
    Light(saveThin, false);
    WriteThinFile(data, plugin::Reporter());
  } else if (control == &loadThin && loadThin.state) {
    // Stays off until a data set is loaded again. The points come from the file, so the map needs
    // neither Extract nor Thinning.
    Light(loadThin, false);
    ReadThinFile(data, plugin::Reporter());
    ComputeDensityMap();
  } else if (control == &capture && capture.state) {
    lastCapture = Capture();
  }
}

void CDlg::SaveProgramSettings() {
  // The key must match the one given to lowCut.Setup in InitProgram, or the text would not be
  // found at the next start.
  SaveProfileText("config", "EdtThres0", lowCut.GetWindowText());
  threshold.SaveProfile();
  debrisLamp.SaveProfile();
  debrisSize.SaveProfile();
  radius.SaveProfile();
  colourRange.SaveProfile();
}

}  // namespace volmira::app
