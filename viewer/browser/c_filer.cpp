/*
 * Fills and runs the panel that lists the data sets of one folder. A fill searches the folder, has
 * the row texts written into temporary rows, then flattens them into one table that the list
 * control reads through pointers, so table and row count have to agree whenever the list may
 * paint. Row numbers last only until the next fill or sort; what must survive one is found again
 * by its path in column 9. Lamp, list and folder box events arrive through OnWidgetNotify and
 * OnCommand, while refreshes asked for during other work are left as bits in the host's request
 * word and served by OnViewerTick. OnInitDialog must have set up the controls before a fill.
 */
#include "viewer/browser/c_filer.h"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "controls/dpi_scaling.h"
#include "controls/folders.h"
#include "controls/message_helpers.h"
#include "controls/paths.h"
#include "controls/profile_access.h"
#include "controls/shell_program.h"
#include "controls/ui_fonts.h"
#include "controls/widget_notify.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/key_state.h"
#include "platform/message_box.h"
#include "viewer/browser/c_filer_box.h"
#include "viewer/browser/c_filer_kdz.h"
#include "viewer/browser/item_commands.h"
#include "viewer/browser/list_rows.h"
#include "viewer/data/dicom_header.h"
#include "viewer/data/side_files.h"
#include "viewer/data/view_settings.h"

namespace volmira {

namespace {

constexpr int kCloseId = 3099, kListId = 3001, kFolderBoxId = 3002, kFolderId = 3003,
              kUpdateId = 3004, kToId = 3005, kLabelId = 3006, kCopyId = 3007, kStopId = 3008,
              kRecId = 3012, kLowCutId = 3020;
// The order is that of hideOldData: index 0 is the month lamp, 1 the week and 2 the day, while -1
// stands for no restriction. The ids are not consecutive, so they cannot be computed from the
// index.
constexpr int kPeriodIds[3] = {3010, 3011, 3013};
constexpr int kLeftUp = 514, kRightUp = 517;
// The folder box's dropped-down list: its own dark olive, not the box's black.
constexpr ColorRef kFolderListText = RgbColor(208, 208, 208), kFolderListBack = RgbColor(80, 80, 0);
const ColorRef kPreviewBackground = RgbColor(160, 160, 0);

// Position and size in unscaled units; FilerDialogTemplate turns them into pixels, and
// LayoutControls and LayoutList later move most of the controls to fit the real window.
struct Place {
  int id;
  platform::ControlKind kind;
  int x, y, w, h;
};
// Copy and Stop share one rectangle on purpose; OnInitDialog hides Stop. Every id here needs its
// BindControl line in DoDataExchange.
constexpr Place kPlaces[] = {
    {kCloseId, platform::ControlKind::Static, 970, 2, 24, 24},
    {kFolderId, platform::ControlKind::Static, 4, 4, 60, 26},
    {kFolderBoxId, platform::ControlKind::ComboBox, 68, 4, 640, 26},
    {kUpdateId, platform::ControlKind::Static, 712, 4, 60, 26},
    {kToId, platform::ControlKind::Static, 4, 34, 60, 22},
    {kLabelId, platform::ControlKind::Static, 68, 34, 560, 22},
    {kCopyId, platform::ControlKind::Static, 712, 34, 60, 22},
    {kStopId, platform::ControlKind::Static, 712, 34, 60, 22},
    {3010, platform::ControlKind::Static, 780, 34, 24, 22},
    {3011, platform::ControlKind::Static, 806, 34, 24, 22},
    {3013, platform::ControlKind::Static, 832, 34, 24, 22},
    {kLowCutId, platform::ControlKind::Static, 640, 37, 48, 18},  // clear of Copy, 2.1 lamps left of it
    {kRecId, platform::ControlKind::Static, 780, 4, 48, 26},
    {kListId, platform::ControlKind::Static, 0, 62, 1000, 600},
};

bool IsFolder(const std::string& path) { return !path.empty() && FolderExists(path); }

// Whole components: "/data2/x.raw" does not lie inside "/data".
bool IsInsideFolder(const std::string& path, std::string folder) {
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  // A folder that is not known holds nothing. Without this test the comparison of zero characters
  // below would succeed for an empty path.
  if (folder.empty()) return false;
  // The root needs its own test: its one character is already the slash, so the general rule would
  // look for a second slash and refuse "/x.raw".
  if (folder == "/") return !path.empty() && path[0] == '/';
  return path.compare(0, folder.size(), folder) == 0 &&
         (path.size() == folder.size() || path[folder.size()] == '/');
}

}  // namespace

// Builds the dialog in memory, with the sizes scaled by the DpiStep in force at the call, so a
// later change of DpiStep does not reach a dialog already made.
platform::DialogTemplate FilerDialogTemplate() {
  platform::DialogTemplate t;
  t.title = "Data";
  const int s = DpiStep;
  t.position = {200, 200};
  t.clientSize = {ScaleByDpiStep(1000, s), ScaleByDpiStep(600, s)};
  t.style = platform::kWsPopup | platform::kWsThickFrame;
  for (const Place& p : kPlaces) {
    platform::DialogControl c;
    c.id = static_cast<uint32_t>(p.id);
    c.kind = p.kind;
    // The right and bottom edges are scaled as x + w and y + h, not as a scaled width added to a
    // scaled x, so that controls meeting in the table still meet after rounding.
    c.rect = platform::Rect{ScaleByDpiStep(p.x, s), ScaleByDpiStep(p.y, s), ScaleByDpiStep(p.x + p.w, s),
                            ScaleByDpiStep(p.y + p.h, s)};
    t.controls.push_back(c);
  }
  return t;
}

CFiler::CFiler(BrowserHost& host, platform::Window* owner)
    : platform::Dialog(FilerDialogTemplate(), owner), host_(host) {
  // The position in this list is the value of the low-cut control, which OnInitDialog creates with
  // the range 0 to 7; adding or removing a text means changing that range too.
  lowCutTexts = {"raw", "0", "10", "20", "33", "50", "70", "100"};
  titles.assign(kListColumns, std::string());
}

// The window goes while the lamps, the list and the table are still alive, since members are
// destroyed after this body; its last messages can still reach them.
CFiler::~CFiler() {
  if (IsCreated()) DestroyWindow();
}

bool CFiler::Ja() const { return LanguageJa != 0; }
// The stored setting is an offset from 50, and the fonts and rows take percentages of the sum: at
// 0 the row height is 50 * 44 / 100 = 22 and the list font 18. A setting of -50 or less gives
// sizes of zero or below, which is why callers test for a positive font height.
int CFiler::ListFontBase() const { return LoadProfileInt("Filer", "FlsFontSize", 0) + 50; }

// The table is stored row after row, so row 2, column 9 is at 2 * kListColumns + 9. Anything out
// of range reads as empty text, and callers rely on it: they pass selectedRow even when it is -1
// for no selection.
std::string CFiler::Cell(int row, int column) const {
  if (row < 0 || row >= rowCount || column < 0 || column >= kListColumns) return {};
  return cells[static_cast<size_t>(row) * kListColumns + column];
}

// Ignores a row that is out of range, but the column must be valid. Nothing is redrawn; the caller
// paints the row or calls UpdateMarkState after a change in column 1.
void CFiler::SetCell(int row, int column, const std::string& text) {
  if (row < 0 || row >= rowCount) return;
  cells[static_cast<size_t>(row) * kListColumns + column] = text;
}

// Compares the whole path text exactly, so another spelling of the same file is not found. The -1
// for a path not listed is used directly as "no row selected".
int CFiler::RowOfPath(const std::string& path) const {
  for (int r = 0; r < rowCount; ++r)
    if (Cell(r, 9) == path) return r;
  return -1;
}

std::string CFiler::FolderText() const { return folderBox.IsCreated() ? folderBox.GetItemText(-1) : ""; }

void CFiler::DoDataExchange() {
  BindControl(kCloseId, closeLamp);
  BindControl(kFolderBoxId, folderBox);
  BindControl(kFolderId, folderLamp);
  BindControl(kUpdateId, updateLamp);
  BindControl(kToId, toLamp);
  BindControl(kLabelId, destLabel);
  BindControl(kCopyId, copyLamp);
  BindControl(kStopId, stopLamp);
  for (int i = 0; i < 3; ++i) BindControl(kPeriodIds[i], periodLamps[i]);
  BindControl(kLowCutId, lowCut);
  BindControl(kRecId, recLamp);
  BindControl(kListId, list);
}

// The order counts: the saved sort, the table pointers and the label must be in place before
// LayoutList, which measures the label, sorts and paints; SetCaptions comes after it because the
// titles depend on the column widths.
bool CFiler::OnInitDialog() {
  platform::Dialog::OnInitDialog();
  SetConstantAlpha(244);  // seen through where the desktop composites windows
  drag_ = PanelDrag{};
  closeLamp.Create("", "", 1, "\u00d7", 0x80002, 22, -2);
  sizeIsFov = LoadProfileInt("Filer", "SizeIsFov", 0) != 0;
  const int b = ListFontBase();
  folderBox.Setup("Filer", "CmbDataDir", b * 36 / 100);
  folderBox.SetListColors(kFolderListText, kFolderListBack);
  folderLamp.Create("", "", 1, "追加", 0x10004, 16);
  updateLamp.Create("", "", 1, "更新", 0x10004, 16);
  recLamp.Create("Filer", "Rec", 0, "Rec", 7, 16);
  // A hand-edited settings file could hold any number, and this one indexes reverseSort and the
  // list's columns.
  lastSortCol = std::clamp(LoadProfileInt("Filer", "LastSortCol", 8), 0, kListColumns - 1);
  list.sortColumn = lastSortCol;
  std::vector<std::string> tokens;
  SplitTokens(LoadProfileText("Filer", "ReverseSort", ""), " ", tokens, kListColumns);
  // One number per column, separated by blanks: "0 0 1" reverses column 2 and leaves the columns
  // after it as they were. SaveSettings writes the same form.
  for (size_t i = 0; i < tokens.size() && i < reverseSort.size(); ++i) reverseSort[i] = std::atoi(tokens[i].c_str());
  // The list gets the addresses of these members, not copies, so a refill or new titles are
  // visible to it at once. They must not be moved or replaced by other objects while the list
  // exists.
  list.titles = &titles;
  list.cells = &cells;
  list.rowCount = &rowCount;
  // The list watches the host's busy word itself through this pointer, so the host has to return
  // the same object for as long as the list lives.
  list.busy = reinterpret_cast<const int*>(&host_.BusyBits());
  list.watchColumn = 8;
  list.focusOnHover = 1;
  list.ignoreEnter = 1;  // a key never makes the cursor row the open one
  toLamp.Create("", "", 1, "コピー先", 0x10003);
  const int labelFont = b * 38 / 100;
  if (labelFont > 0) destLabel.fontHeight = labelFont;
  destLabel.fitWidthPercent = 44;  // a long folder narrows to the label, whole
  destLabel.SetupProfileText("Filer", "CopyDstDir", host_.DataFolder());
  destLabel.SetColor(1, RgbColor(255, 200, 100));
  copyLamp.Create("", "", 0, "コピー", 0x90003);
  // Anything below -1 becomes no restriction and anything above 2 becomes the day, so that the
  // value fits the three lamps.
  hideOldData = std::clamp(LoadProfileInt("Filer", "HideOldData", -1), -1, 2);
  const char* periodCaptions[3] = {"M", "W", "D"};
  for (int i = 0; i < 3; ++i) periodLamps[i].Create("", "", i == hideOldData, periodCaptions[i], 0x80003);
  stopLamp.Create("", "", 1, "STOP", 0x90002);
  stopLamp.ShowWindow(platform::kSwHide);
  lowCut.Create("Filer", "NumLowCutLv", 0, 0, 7, 3, &lowCutTexts);
  SetToolTips();
  LayoutList();
  SetCaptions();
  return true;
}

// ---- Layout ----

void CFiler::LayoutList() {
  // Recomputes column widths, titles and the list's place from the settings, then sorts and
  // repaints. It must run again after a change of font size, shown columns, window size or
  // sizeIsFov, as each of them feeds the widths.
  if (!list.IsCreated()) return;
  ListLayoutInput in;
  in.fontSize = ListFontBase() - 50;
  in.nameWidth = LoadProfileInt("Filer", "FlsNameWidth", 0);
  for (int i = 0; i < 12; ++i)
    in.showColumn[i] = LoadProfileInt("Filer", FormatText("ShowCol%d", i), DefaultShowColumn(i)) != 0;
  in.sizeIsFov = sizeIsFov != 0;
  in.clientWidth = GetClientRect().Width();
  in.dpiStep = DpiStep;
  widths = ListColumnWidths(in);
  flags = ListColumnFlags(widths);
  const int b = ListFontBase();
  titles = ListTitles(Ja(), markCount == rowCount, widths[8], widths[21], b);
  list.Setup(kListColumns, widths.data(), flags.data(), b * 44 / 100, b * 36 / 100);
  const platform::Rect label = destLabel.GetWindowRect();
  const platform::Rect window = ClientToScreen(GetClientRect());
  // The list starts just under the destination label, with 4 % more than the label's bottom edge
  // as a gap: a bottom edge at 56 puts it at 56 * 104 / 100 = 58.
  const int y = (label.bottom - window.top) * 104 / 100;
  const int height = std::max(1, GetClientRect().Height() - y);
  list.MoveWindow(0, y, std::min(list.totalWidth + 1, GetClientRect().Width()), height);
  list.headerHeight = list.rowHeight + 2;
  list.clientHeight = height;
  // Counts whole rows below the header: with a height of 542 and rows of 22 the header takes 24,
  // and (542 - 24 - 1) / 22 = 23 rows fit. At least one is kept for a window that is nearly
  // closed.
  list.visibleRows = std::max(1, (height - list.headerHeight - 1) / list.rowHeight);
  ScrollToRow(lastSortCol);
}

void CFiler::ApplyListFont() {
  // The size the list's fonts take; the label's differs at start-up (38 %) from here (36 %).
  const int s = ListFontBase() * 36 / 100;
  if (folderBox.IsCreated()) {
    CreateScaledFont(folderBox.font, s, 0, "Yu Gothic UI Semibold", true);
    folderBox.SetFont(folderBox.font);
  }
  // A height of zero or less would be no usable font, so the label then keeps its old one.
  // Otherwise the font is dropped here and the label is drawn again by LayoutControls below.
  if (s > 0) {
    destLabel.fontHeight = s;
    destLabel.font.Delete();
  }
  LayoutList();
  if (list.IsCreated()) list.Paint(-1);
  LayoutControls();
}

// Takes a column, not a row: sorts by it in its remembered direction, then centres the view on the
// selected row. A negative key asks for the reversed order. The top row is worked out after the
// sort, from the selection as it then stands, so callers set selectedRow first.
void CFiler::ScrollToRow(int column) {
  const int key = reverseSort[static_cast<size_t>(column)] ? -column : column;
  list.sortColumn = column;
  list.Sort(key, 8, 11);
  list.topRow = CenteredTopRow(list.selectedRow, list.visibleRows, rowCount);
  list.Paint(-1);
}

// Fits the controls to the window's width, using the close lamp's width u as the unit. With u = 24
// and a width of 1000, xEnd is 1000 - 52 - 120 = 828; Update and Copy go to 830, the low cut to
// 778, and the period lamps to 895, 921 and 948.
void CFiler::LayoutControls() {
  if (!closeLamp.IsCreated()) return;
  const int u = closeLamp.GetClientRect().Width();
  const platform::Rect w = GetWindowRect();
  const platform::Rect client = ClientToScreen(GetClientRect());
  const int width = w.Width();
  const int xEnd = width - 218 * u / 100 - 5 * u;
  const int clientLeft = client.left - w.left, clientTop = client.top - w.top;
  // The x values are counted from the window's outer edge, because xEnd comes from the full width,
  // so the frame is subtracted here; the y values are already in client coordinates.
  auto place = [&](platform::Window& c, int x, int y) {
    const platform::Rect r = c.GetClientRect();
    c.MoveWindow(x - clientLeft, y, r.Width(), r.Height());
  };
  auto top = [&](platform::Window& c) { return ScreenToClient(c.GetWindowRect()).top; };
  place(closeLamp, width - 218 * u / 100, std::max(0, clientTop - 15 * u / 100));
  const platform::Rect box = ScreenToClient(folderBox.GetWindowRect());
  folderBox.MoveWindow(box.left, box.top, std::max(20, xEnd - clientLeft - box.left), box.Height());
  const int boxMiddle = box.top + box.Height() / 2;
  place(updateLamp, xEnd + 4 * u / 40, boxMiddle - folderLamp.GetClientRect().Height() / 2);
  const int toTop = top(toLamp);
  place(copyLamp, xEnd + 4 * u / 40, toTop);
  place(stopLamp, xEnd + 4 * u / 40, toTop);
  for (int k = 0; k < 3; ++k) place(periodLamps[k], xEnd + (28 * u + 11 * u * k) / 10, toTop);
  place(lowCut, xEnd - 21 * u / 10, toTop + u / 8);
  place(recLamp, xEnd + 27 * u / 10, top(updateLamp));
  const platform::Rect label = ScreenToClient(destLabel.GetWindowRect());
  // Taken at the first layout and kept. Measuring the label again each time would feed the result
  // of one layout into the next.
  if (labelOffset_ < 0) {
    labelOffset_ = label.left - box.left;
    labelHeight_ = label.Height();
  }
  destLabel.MoveWindow(label.left, label.top,
                       std::max(10, (xEnd - clientLeft - box.left) - 4 * u - labelOffset_), labelHeight_);
  destLabel.Draw();
  Invalidate(false);
}

// Sets the texts that depend on the language, and is called again when it changes. The titles need
// the widths that LayoutList has computed.
void CFiler::SetCaptions() {
  SetLedTextJpEn(folderLamp, "Folder", "フォルダ");
  SetLedTextJpEn(updateLamp, "Update", "更新");
  SetLedTextJpEn(toLamp, "To :", "コピー先");
  SetLedTextJpEn(copyLamp, "Copy", "コピー");
  SetLedTextJpEn(recLamp, "Rec", "記録");
  SetLedTextJpEn(stopLamp, "STOP", "中断");
  const char* en[3] = {"M", "W", "D"};
  const char* jp[3] = {"月", "週", "日"};
  for (int i = 0; i < 3; ++i) SetLedTextJpEn(periodLamps[i], en[i], jp[i]);
  titles = ListTitles(Ja(), markCount == rowCount, widths[8], widths[21], ListFontBase());
  list.DrawHeader();
}

// Counts the marks afresh from column 1 instead of keeping a running number, so it is right after
// a click, a mark-all or a fill alike. The Copy lamp is lit, and the low cut coloured, while at
// least one row is marked. Call it after each change of a mark.
void CFiler::UpdateMarkState() {
  markCount = 0;
  for (int r = 0; r < rowCount; ++r) markCount += Cell(r, 1) == "★";
  titles[1] = markCount == rowCount ? "★" : "☆";
  list.DrawHeader();
  copyLamp.state = markCount > 0;
  lowCut.colorIndex = markCount > 0 ? 3 : 0;
  lowCut.Draw();
  SetLedTextJpEn(copyLamp, "Copy", "コピー");
  copyLamp.offColor = RgbColor(110, 100, 85);
  copyLamp.onColor = RgbColor(255, 220, 160);
  copyLamp.frameColor = RgbColor(180, 160, 100);
  copyLamp.Draw();
}

// May be called again after a change of language or preference: the tip window is made once, a
// control without a text is added, and one whose text differs is updated.
void CFiler::SetToolTips() {
  if (!toolTipCreated_) {
    toolTipCreated_ = toolTip_.Create(this, platform::kTtsAlwaysTip | platform::kTtsBalloon);
    toolTip_.SetMaxTipWidth(512);
  }
  struct Tip {
    platform::Window* control;
    const char *title, *description, *hint;
  };
  const Tip tips[] = {
      {&closeLamp, "非表示", "データリストを非表示にします", ""},
      {&folderBox, "履歴から選択", "過去に開いたフォルダの中から選択します", "右クリックするとリストの中からコピー先を選択できます"},
      {&folderLamp, "データフォルダ選択．右クリックで開く", "データフォルダをセットします。選択したフォルダはリストに追加されます",
       "右クリックすると現在選択しているフォルダをエクスプローラで開きます"},
      {&updateLamp, "リスト更新", "ファイルリストを更新します", "フォルダにデータが追加または削除された時に実行してください"},
      {&toLamp, "コピー先フォルダ指定．右クリックで開く", "コピー先フォルダを選択します。選択したフォルダはリストに追加されます",
       "右クリックすると現在のコピー先フォルダをエクスプローラで開きます"},
      {&copyLamp, "コピー実行", "★マークのついたデータを指定したフォルダにコピーします", ""},
      {&periodLamps[0], "月限定表示", "一か月間内に撮像されたデータのみを表示します", ""},
      {&periodLamps[1], "週限定表示", "一週間内に撮像されたデータのみを表示します", ""},
      {&periodLamps[2], "日限定表示", "本日撮像されたデータのみを表示します", ""},
  };
  const int mode = LoadProfileInt("Prf", "ToolTip", 2);
  for (const Tip& t : tips) {
    std::string description = t.description;
    if (*t.hint) description += std::string("\n") + t.hint;
    if (description.empty()) description = t.title;
    // Setting 2, the default, shows the description with its hint on a second line; any other
    // value shows just the short title.
    const std::string text = mode == 2 ? description : t.title;
    if (toolTip_.GetText(t.control).empty())
      toolTip_.AddTool(t.control, text);
    else if (toolTip_.GetText(t.control) != text)
      toolTip_.UpdateTipText(text, t.control);
  }
  toolTip_.Activate(Ja());  // the tips exist in Japanese only
}

// ---- Folder history ----

void CFiler::LoadFolderHistory() {
  history.Load(JoinPath(host_.DataFolder(), "dir_list.txt"), FolderText(), IsFolder);
}

void CFiler::PushFolderHistory(const std::string& folder) { history.Push(folder); }

void CFiler::ValidateFolderHistory() {
  // Read before the box is emptied, since emptying it loses the selection. A folder that has gone
  // is not selected again.
  const std::string selected = FolderText();
  folderBox.ResetContent();
  for (const std::string& f : history.Offered(LoadProfileInt("Filer", "FlsSort", 0) != 0, IsFolder))
    folderBox.AddString(f);
  if (IsFolder(selected)) folderBox.FindItem(selected);
}

void CFiler::FillFolderCombo() {
  LoadFolderHistory();
  ValidateFolderHistory();
}

// ---- Search and fill ----

void CFiler::FillList(const std::string& given) {
  // Empty means the folder shown in the box. A folder that does not exist leaves the list as it
  // was, since nothing has been cleared yet at the return below.
  const std::string folder = given.empty() ? FolderText() : given;
  if (!IsFolder(folder)) return;
  PushFolderHistory(folder);
  // Set until the end of this method. OnListEvent ignores the list while it is set, and a period
  // lamp asks for a stop instead of a refresh, so a return added further down would have to clear
  // it too.
  host_.BusyBits() |= kBrowserBusyListFill;
  SearchSettings settings;
  settings.recursive = LoadProfileInt("Filer", "FlsRecursive", 1) != 0;
  settings.hideOldData = hideOldData;
  settings.now = std::time(nullptr);
  settings.languageJa = Ja();
  SearchHooks hooks;
  uint32_t& requests = host_.RedrawRequests();
  // Reads the host's word at each call, so a stop asked for while the search runs is seen by it.
  hooks.stopRequested = [&requests] { return (requests & kBrowserRequestStopSearch) != 0; };
  hooks.message = [this](const std::string& text) { platform::MessageBox(this, text, ApplicationTitle(), platform::kMbOk); };
  hooks.found = [this](int n) { updateLamp.SetText(FormatText("%d", n)); };
  // A stop left over from before must not end this search at its start.
  requests &= ~kBrowserRequestStopSearch;
  const int count = FindDataSets(search, folder, settings, hooks);
  if (requests & kBrowserRequestStopSearch) {
    // The list is searched again at the next periodic tick, with the settings then in force.
    requests &= ~kBrowserRequestStopSearch;
    requests |= kBrowserRequestRefresh;
  }
  // Emptied together with the row count before a message box can open, because the list may paint
  // behind it from this same table.
  cells.clear();
  rowCount = 0;
  if (count == 0) {
    if (hideOldData != -1)
      platform::MessageBox(this,
                           Ja() ? "期間制限を適用しているためデータが表示されていない可能性があります．"
                                : "Data may not be displayed because period restrictions are enabled.",
                           ApplicationTitle(), platform::kMbOk);
  } else {
    std::vector<DataListRow> rows(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) rows[i].cells[9] = search.found[i];
    // While this is set, FormatDataRow and FormatDicomRow write into these local rows, and
    // RefreshRow draws nothing. It is cleared right after the call, since the rows end with this
    // block.
    filling_ = &rows;
    WriteMhdSidecar(rows, *this);
    filling_ = nullptr;
    cells.reserve(static_cast<size_t>(count) * kListColumns);
    // Appends the rows one after another, which is the order Cell computes with. The count is set
    // after the texts are in, so that it never promises rows the table lacks.
    for (const DataListRow& r : rows) cells.insert(cells.end(), r.cells.begin(), r.cells.end());
    rowCount = count;
  }
  UpdateMarkState();
  // The old numbers mean nothing in the new table. A caller that wants the open set selected looks
  // it up by path afterwards.
  list.selectedRow = -1;
  list.topRow = 0;
  list.hoverRow = -1;
  SetLedTextJpEn(updateLamp, "Update", "更新");
  host_.BusyBits() &= ~kBrowserBusyListFill;
}

void CFiler::RefreshList(const std::string& folder) {
  // A folder given (the command link's "load data") is the one the box shows from now on,
  // added at the top of the box when it is not in it.
  if (!folder.empty() && IsFolder(folder) && FolderText() != folder && folderBox.FindItem(folder) < 0) {
    folderBox.InsertString(0, folder);
    folderBox.SetCurSel(0);
  }
  updateLamp.state = 0;
  updateLamp.Draw();
  RefillList(folder);
  updateLamp.state = 1;
  updateLamp.Draw();
}

// The selection is restored between the fill, which drops it, and the sort, which centres the view
// on it.
void CFiler::RefillList(const std::string& folder) {
  FillList(folder);
  list.selectedRow = RowOfPath(host_.DataPath());
  ScrollToRow(lastSortCol);
}

// Follows a data set opened elsewhere; one that is not in the list clears the selection.
void CFiler::SelectDataRow(const std::string& dataPath) {
  list.selectedRow = RowOfPath(dataPath);
  ScrollToRow(lastSortCol);
}

// Has an effect during a fill and none otherwise, as there are no temporary rows to write to.
void CFiler::FormatDataRow(int row, const std::string& path) {
  if (filling_) FormatZvolRow(*filling_, row, path, *this);
}

void CFiler::FormatDicomRow(int row, const std::string& path) {
  // The namespace is needed: the member of the same name would otherwise hide the free function.
  if (filling_) volmira::FormatDicomRow((*filling_)[static_cast<size_t>(row)], path);
}

void CFiler::SetUpdateCaption(const std::string& caption) { updateLamp.SetText(caption); }

void CFiler::RefreshRow(int row) {
  // During a fill the table is empty or old, so drawing a row would show the wrong one.
  if (!filling_ && list.IsCreated()) list.DrawRows(-1, -1, row, 2);
}

// Looks for the thumbnail of one listed set again. The search works on a copy of the row, of which
// just column 2 is taken back, and a plain link object stands in for this browser so that no
// callback reaches the list.
void CFiler::RefreshRow(const std::string& dataPath) {
  const int row = RowOfPath(dataPath);
  if (row < 0) return;
  std::vector<DataListRow> one(1);
  for (int c = 0; c < kListColumns; ++c) one[0].cells[c] = Cell(row, c);
  DataListLink quiet;
  FindThumbnailPath(one, 0, false, quiet);
  SetCell(row, 2, one[0].cells[2]);
  RefreshRow(row);
}

// ---- Periodic work ----

void CFiler::OnViewerTick() {
  const std::string path = host_.DataPath();
  // The watch is on after the settings file of the open set went to the editor. A modification
  // time later than the one the host holds means it was saved there; ReloadViewSettings has to
  // bring that time up to date, or the reload would repeat at each tick.
  if (host_.SettingsWatch() && !path.empty()) {
    const auto times = platform::GetFileTimes(ViewSettingsPath(path, host_.DataFolder()));
    if (times && times->modified > host_.ViewSettingsTime()) {
      host_.ReloadViewSettings();
      host_.RedrawRequests() |= kBrowserRequestRender;
      RefreshList("");
    }
  }
  if (host_.RedrawRequests() & kBrowserRequestRefresh) {
    // Cleared before the refill, not after: a fill that is stopped sets this bit again to ask for
    // the next one, and clearing it afterwards would lose that request.
    host_.RedrawRequests() &= ~kBrowserRequestRefresh;
    RefreshList("");
  }
  CopyQueueTick();
}

// ---- Preview ----

void CFiler::ShowPreview(int row) {
  // No row means the preview goes back to the view. OnListEvent uses this with -1 when the pointer
  // leaves the watched column or stands on the selected row.
  if (row < 0 || row >= rowCount) {
    host_.ShowPreviewImage("", kPreviewBackground);
    return;
  }
  const PreviewChoice choice = ChoosePreviewPicture(Cell(row, 9), host_.PreviewState() == 2);
  if (choice.keep) return;
  if (choice.picture.empty()) {
    host_.ShowPreviewImage("", kPreviewBackground);
    return;
  }
  std::string picture = choice.picture;
  std::string privateFolder;
  if (GetPathExtLower(picture) == "cam") {
    // A folder of this viewer's own: two viewers never share the decoded picture.
    const char* tmp = std::getenv("TMPDIR");
    std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/volmira-camera-XXXXXX";
    // mkdtemp replaces the X characters in place, so it needs a writable buffer with a closing
    // zero.
    std::vector<char> buffer(templ.begin(), templ.end());
    buffer.push_back('\0');
    if (!mkdtemp(buffer.data())) return;
    privateFolder = buffer.data();
    picture = privateFolder + "/camera.jpg";
    if (!DecodeCameraPicture(choice.picture, picture)) {
      platform::RemoveFolderTree(privateFolder);
      return;
    }
  }
  host_.ShowPreviewImage(picture, kPreviewBackground);
  // The folder goes as soon as the call returns, so the host must have read the picture by then
  // and cannot come back to the file.
  if (!privateFolder.empty()) platform::RemoveFolderTree(privateFolder);
  std::vector<DataListRow> one(1);
  for (int c = 0; c < kListColumns; ++c) one[0].cells[c] = Cell(row, c);
  const std::vector<PreviewLine> lines = PreviewCaptionLines(picture, one[0]);
  if (!lines.empty()) host_.DrawPreviewCaptions(lines);
}

// Gives the hovered row, or -1 when there is none or when it is the selected one.
int CFiler::PreviewKeyRow() const {
  if (!list.IsCreated() || list.hoverRow < 0 || list.hoverRow == list.selectedRow) return -1;
  return list.hoverRow;
}

// ---- Events ----

platform::LResult CFiler::OnWidgetNotify(platform::WParam wParam, platform::LParam lParam) {
  // The sending control comes as a pointer in wParam and the event in lParam. A null pointer
  // becomes id 0, which no case below matches.
  auto* control = reinterpret_cast<platform::Window*>(wParam);
  OnControlEvent(control ? static_cast<int>(control->Id()) : 0, static_cast<int>(lParam));
  return 0;
}

void CFiler::OnControlEvent(int id, int event) {
  if (id == kStopId) {
    // Sets a flag and returns; the running work has to look at StopRequested to end. Without busy
    // bit 0x1 nothing is set, so no stop is left waiting for later work.
    if (event == kLeftUp && stopLamp.state && (host_.AllBusyBits() & 0x1)) host_.StopRequested() = 1;
    return;
  }
  switch (id) {
    case kCloseId:
      if (event == kLeftUp) Hide();
      break;
    case kFolderId:
      if (event == kLeftUp) ChooseDataFolder();
      if (event == kRightUp) OpenFolder(FolderText());
      break;
    case kToId:
      if (event == kLeftUp && toLamp.state) ChooseCopyDestination();
      if (event == kRightUp && toLamp.state) OpenFolder(destLabel.caption);
      break;
    case kUpdateId:
      if (event == kRightUp) OpenInEditor(host_.SettingsFile());
      if (event == kLeftUp) {
        // The open set's view settings are written before the folder is read again, and the folder
        // history is loaded anew from its file before the list is filled.
        host_.SaveViewSettings();
        FillFolderCombo();
        RefreshList("");
      }
      break;
    case kCopyId:
      if (event == kLeftUp) OnCopyLamp();
      break;
    case kListId:
      OnListEvent(event);
      break;
    case kRecId:
      if (event == kLeftUp) {
        recLamp.state = !recLamp.state;
        recLamp.Draw();
        host_.ShowRecordsPanel(recLamp.state != 0);
      }
      break;
    case 3010:
    case 3011:
    case 3013: {
      if (event != kLeftUp) break;
      const int i = id == 3010 ? 0 : id == 3011 ? 1 : 2;
      // A click on the lit lamp removes the restriction, a click on another one moves it: with W
      // lit, W gives -1 and all three go dark, while D gives 2.
      hideOldData = periodLamps[i].state ? -1 : i;
      for (int k = 0; k < 3; ++k) {
        periodLamps[k].state = k == hideOldData;
        periodLamps[k].Draw();
      }
      // A running search works with a copy of the old setting, so it is told to stop, and FillList
      // then turns the stop into a refresh. Either way the new fill starts at a tick and not
      // inside this click.
      host_.RedrawRequests() |= (host_.BusyBits() & kBrowserBusyListFill) ? kBrowserRequestStopSearch
                                                                          : kBrowserRequestRefresh;
      break;
    }
    default:
      break;
  }
}

void CFiler::OnListEvent(int event) {
  // Marks, opening, sorting, previews and the item box all wait while the viewer or the loader is
  // busy.
  if (host_.AllBusyBits() != 0) return;
  switch (event) {
    case 513:
    case 515: {
      if (list.clickedColumn == 1) {
        const int r = list.clickedRow;
        if (r < 0 || r >= rowCount) return;
        // Both an empty cell and "☆" count as unmarked; a marked cell becomes empty.
        const std::string mark = Cell(r, 1);
        SetCell(r, 1, mark.empty() || mark == "☆" ? "★" : "");
        list.DrawRows(-1, -1, r, -1);
        UpdateMarkState();
        return;
      }
      const std::string path = Cell(list.selectedRow, 9);
      // The set open is not opened again; one whose open failed is (it was mended, or it is
      // there now).
      if (path.empty() || (path == host_.DataPath() && host_.DataSetOpen())) return;
      host_.OpenDataSet(path);
      host_.RedrawRequests() |= kBrowserRequestRender;
      return;
    }
    case 516: {
      const int c = list.sortColumn;
      list.sortColumn = lastSortCol;  // the list took the clicked title as its sort column
      // These two titles switch what the size columns show, which changes their widths, so the
      // whole layout is done again instead of a sort.
      if (c == 13 || c == 14) {
        sizeIsFov = !sizeIsFov;
        LayoutList();
      } else if (c == 1) {
        // With no mark at all each row is marked; with even one, the marks are all cleared.
        const std::string mark = markCount == 0 ? "★" : "";
        for (int r = 0; r < rowCount; ++r) SetCell(r, 1, mark);
        UpdateMarkState();
        list.Paint(-1);
      } else if (c != 2 && c >= 0 && c < kListColumns) {
        // A second click on the sorted column reverses it. Another column is sorted in the
        // direction it last had: from column 8 to 9 and back, 8 keeps its direction.
        if (c == lastSortCol) reverseSort[static_cast<size_t>(c)] = !reverseSort[static_cast<size_t>(c)];
        lastSortCol = c;
        list.DrawHeader();
        ScrollToRow(c);
      }
      return;
    }
    case 519: {
      // After a new selection the last previewed row no longer counts, so the row under the
      // pointer is judged again.
      if (list.selectedRow != lastSelectedRow_) {
        lastSelectedRow_ = list.selectedRow;
        lastPreviewRow_ = -1;
      }
      const int row = list.pointerInWatched ? list.hoverRow : -1;
      // The event comes repeatedly while the pointer rests; without this the same picture would be
      // loaded each time.
      if (row == lastPreviewRow_) return;
      lastPreviewRow_ = row;
      ShowPreview(row == list.selectedRow ? -1 : row);
      return;
    }
    case 517: {
      const int row = list.keyRow;
      if (row < 0 || row >= rowCount) return;
      // Kept for RenameItem, DeleteItem and SetMemo, which take their row from here and not from
      // the selection.
      rightClickedRow_ = row;
      const std::string path = Cell(row, 9);
      if (path.size() >= 5 && path.compare(path.size() - 5, 5, ".zvol") == 0) return;
      const std::string ext = GetPathExtLower(path);
      CFilerBox box(this);
      box.memo = ReadMemo(path);
      box.dataName = GetPathFileName(path, false);
      box.extension = ext;
      box.folder = GetPathFolder(path);
      box.startInMemo = list.clickedColumn == 21;
      const bool convertible = ext == "raw" || ext == "kdz";
      // The row of the open set, by its path: the selection may be left on a row by an open
      // from elsewhere (a drop, the sequencer).
      const bool openSet = path == host_.DataPath();
      // The conversions and the slice export work on the voxels of the open set, so they are
      // offered for that row alone, and just for raw and kdz. The header entry needs no open set.
      box.usable[2] = openSet && convertible;
      box.usable[3] = convertible;
      box.DoModal();
      const int command = box.command;
      switch (command) {
        case 0: RenameItem(box.dataName); break;
        case 1: DeleteItem(); break;
        case 2:
          if (box.sliceExport) host_.ExportSliceJpegs();
          else if (openSet && ext == "raw") host_.CompressRawToKdz();
          else if (openSet && ext == "kdz") host_.ExpandKdzToRaw();
          break;
        case 3: OpenInEditor(FindHeaderFile(path)); break;
        case 4:
          // Saved first, so that the editor shows the settings in force and not an older file; the
          // watch then lets OnViewerTick load what the user changes. For a set that is not open
          // the file is simply edited.
          if (openSet) {
            host_.SaveViewSettings();
            host_.SettingsWatch() = 1;
          }
          OpenInEditor(GetPathWithoutExt(path) + ".ini");
          break;
        case 5: SetMemo(box.memo); break;
        default: break;
      }
      return;
    }
    default:
      return;
  }
}

// ---- Item commands ----

void CFiler::SetMemo(const std::string& text) {
  // Writes the memo to the set's file first and changes the list after that, so a failed write
  // leaves the shown text as it was. For the open set WriteMemo also gets a callback that saves
  // its view settings.
  const int row = rightClickedRow_;
  if (row < 0 || row >= rowCount) return;
  const std::string path = Cell(row, 9);
  const bool open = path == host_.DataPath();
  if (!WriteMemo(path, text, open ? std::function<void()>([this] { host_.SaveViewSettings(); })
                                  : std::function<void()>())) {
    platform::MessageBox(this, (Ja() ? "メモを書き込めません:\n" : "The memo could not be written:\n") +
                                   GetPathWithoutExt(path) + ".ini",
                         ApplicationTitle(), platform::kMbOk);
    return;
  }
  std::array<std::string, 3> d;
  const std::string base = GetPathWithoutExt(path);
  const std::string header = FindHeaderFile(path);
  if (FileExists(header)) {
    // Column 21 joins the three descriptions with the memo, so they are read again from the header
    // file. The prefix "qimDescription0 = " is 18 characters long, and what follows it is the
    // text: "qimDescription1 = left" gives d[1] = "left".
    for (const std::string& line : side_files::ReadSideFileLines(header, "UTF-8N"))
      for (int k = 0; k < 3; ++k)
        if (line.compare(0, 18, FormatText("qimDescription%d = ", k)) == 0) d[k] = line.substr(18);
  } else if (FileExists(base + ".dcm")) {
    DicomInfo info;
    if (info.Parse(base + ".dcm")) d = {info.studyDescription, info.seriesDescription, info.contentDescription};
  }
  SetCell(row, 21, JoinListField(d[0], d[1], d[2], text));
  list.DrawRows(-1, -1, row, -1);
  if (open) host_.SetDescription(text);
}

void CFiler::RenameItem(const std::string& newName) {
  const int row = rightClickedRow_;
  if (row < 0 || row >= rowCount) return;
  const std::string path = Cell(row, 9);
  const RenameResult r = RenameDataItem(path, newName, Ja());
  // Message and success are separate answers: a rename may report something and still have been
  // done, so the row is updated by r.renamed alone.
  if (!r.message.empty()) platform::MessageBox(this, r.message, ApplicationTitle(), platform::kMbOk);
  if (!r.renamed) return;
  SetCell(row, 8, newName);
  SetCell(row, 9, r.newPath);
  list.DrawRows(-1, -1, row, -1);
  // The host must follow the file to its new path, or the open set would no longer be found in the
  // list.
  if (path == host_.DataPath()) {
    host_.SetDataPath(r.newPath);
    host_.RefreshDataInfo();
  }
}

void CFiler::DeleteItem() {
  const int row = rightClickedRow_;
  if (row < 0 || row >= rowCount) return;
  // The refill after a deletion renumbers the rows, so the selected set is remembered by its path
  // and looked up again.
  const std::string remembered = Cell(list.selectedRow, 9);
  const std::string path = Cell(row, 9);
  if (!FileExists(path)) return;
  DeleteDataFiles(path);
  if (path != remembered) {
    const int r = RowOfPath(remembered);
    if (r >= 0) {
      list.selectedRow = r;
      // Centres the row without running past either end: row 40 of 50 with 23 visible asks for 40
      // - 11 = 29 and gets 27, the last full page.
      list.topRow = std::clamp(r - list.visibleRows / 2, 0, std::max(0, rowCount - list.visibleRows));
      list.Paint(-1);
    }
  }
}

// Asks, deletes, reports what could not be deleted and refills the list, in this order; the list
// is read again even after a partial failure, so it shows what is really left.
void CFiler::DeleteDataFiles(const std::string& path) {
  const DeletePlan plan = PlanDataItemDeletion(path, Ja());
  if (platform::MessageBox(this, plan.confirmation, ApplicationTitle(), platform::kMbOkCancel) != platform::kIdOk)
    return;
  const std::vector<std::string> failed = DeleteDataItem(path, plan);
  if (!failed.empty()) {
    std::string text = Ja() ? "削除できなかったものがあります:" : "These could not be deleted:";
    for (const std::string& f : failed) text += "\n" + f;
    platform::MessageBox(this, text, ApplicationTitle(), platform::kMbOk);
  }
  // Taken before FillList, which sets the top row to 0. When the selected row was the top one, the
  // view starts one row earlier.
  const int firstShown = list.topRow == list.selectedRow ? std::max(0, list.topRow - 1) : list.topRow;
  FillList("");
  if (plan.onlyClickedFile) {
    ScrollToRow(lastSortCol);
    return;
  }
  // Sorts as ScrollToRow does but without centring, so the view stays where the user was working.
  const int key = reverseSort[static_cast<size_t>(lastSortCol)] ? -lastSortCol : lastSortCol;
  list.Sort(key, 8, 11);
  list.topRow = std::max(0, firstShown);
  list.Paint(-1);
  // With the whole item gone the host must not keep its path. When just the clicked file was
  // deleted, the return above leaves the path alone.
  if (path == host_.DataPath()) host_.SetDataPath("");
}

// ---- The conversions' question ----

bool CFiler::ConfirmConversion(const std::string& japanese, const std::string& english,
                               const std::string& name, int* lowCutValue) {
  CFilerKdz dialog;
  dialog.japanese = japanese;
  dialog.english = english;
  dialog.name = name;
  // Anything but OK refuses the conversion and leaves *lowCutValue untouched; a caller with no use
  // for the value passes null.
  if (dialog.DoModal() != platform::kIdOk) return false;
  if (lowCutValue) *lowCutValue = dialog.Value();
  return true;
}

// ---- Folder choice ----

void CFiler::ChooseDataFolder() {
  std::string folder = FolderText();
  folderLamp.state = 0;
  folderLamp.Draw();
  // Off while the chooser is open and set back below on every way out, be it a choice, a cancel or
  // the refused root folder.
  list.focusOnHover = 0;
  if (BrowseForFolder(folder, 0, "desktop", Ja() ? "QIMデータを格納しているフォルダを選択してください"
                                                 : "Select the folder where the QIM data is stored.",
                      Ja() ? "フォルダ選択" : "Folder selector")) {
    if (folder == "/") {
      platform::MessageBox(this,
                           Ja() ? "システムのルートフォルダ / はデータフォルダに設定できません"
                                : "The root folder of the system cannot be set as a data folder.",
                           ApplicationTitle(), platform::kMbOk);
    } else {
      // The folder enters the history first and the box is rebuilt from it, so that it is there to
      // be selected.
      PushFolderHistory(folder);
      ValidateFolderHistory();
      folderBox.FindItem(folder);
      FillList(folder);
      ScrollToRow(lastSortCol);
    }
  }
  folderLamp.state = 1;
  folderLamp.Draw();
  list.focusOnHover = 1;
  list.ignoreEnter = 1;  // a key never makes the cursor row the open one
}

void CFiler::ChooseCopyDestination() {
  std::string folder = destLabel.caption;
  // Besides looking dark, the lamp ignores clicks in this state, as OnControlEvent tests it, so a
  // second chooser cannot be opened from it.
  toLamp.state = 0;
  toLamp.Draw();
  if (BrowseForFolder(folder, 1, "desktop",
                      Ja() ? "コピー先のフォルダを選択してください" : "Select a distination folder for copying data.",
                      Ja() ? "フォルダ選択" : "Folder selector") &&
      !folder.empty()) {
    destLabel.SetText(folder);
    PushFolderHistory(folder);
    ValidateFolderHistory();
  }
  toLamp.state = 1;
  toLamp.Draw();
}

// A right click borrows the folder box to pick the copy destination. The data folder is remembered
// here and the box shows the current destination while the list is down; OnFolderCloseUp or
// OnFolderSelChange puts the data folder back.
void CFiler::OnFolderDropDown() {
  if (!folderBox.rightClick) return;
  pickModeDataFolder = FolderText();
  folderBox.FindItem(destLabel.caption);
}

void CFiler::OnFolderCloseUp() {
  if (!folderBox.rightClick) return;
  // A new choice is kept for the selection change that follows it; closed without one (Escape,
  // a click elsewhere) the destination stays and no change follows.
  const std::string chosen = FolderText();
  // With data folder /a and destination /b, picking /c leaves /c pending here and returns the box
  // to /a; the selection change that follows puts /c on the label.
  if (!chosen.empty() && chosen != destLabel.caption) pendingCopyDestination = chosen;
  folderBox.rightClick = 0;
  folderBox.FindItem(pickModeDataFolder);
  folderBox.Invalidate();
}

void CFiler::OnFolderSelChange() {
  // Covers the other order of messages, where the change comes before the list closes. Clearing
  // rightClick makes the later close-up do nothing.
  if (folderBox.rightClick) {
    // The pick mode: the chosen entry becomes the copy destination, the data folder stays.
    pendingCopyDestination = FolderText();
    folderBox.rightClick = 0;
    if (!pickModeDataFolder.empty()) folderBox.FindItem(pickModeDataFolder);
  }
  // Must return before the fill below: the box is back on the data folder, and its list has not
  // changed.
  if (!pendingCopyDestination.empty()) {
    destLabel.SetText(pendingCopyDestination);
    pendingCopyDestination.clear();
    return;
  }
  FillList("");
  list.selectedRow = RowOfPath(host_.DataPath());
  ScrollToRow(lastSortCol);
  list.SetFocus();
}

bool CFiler::OnCommand(unsigned id, unsigned code, platform::WindowHandle control) {
  if (id == kFolderBoxId) {
    if (code == platform::kCbnDropDown) OnFolderDropDown();
    if (code == platform::kCbnCloseUp) OnFolderCloseUp();
    if (code == platform::kCbnSelChange) OnFolderSelChange();
    return true;
  }
  return platform::Dialog::OnCommand(id, code, control);
}

void CFiler::OpenInEditor(const std::string& path) {
  const std::string editor = host_.TextEditor();
  if (!OpenInTextEditor(editor, path))
    platform::MessageBox(this, TextEditorFailure(editor, path, Ja()), ApplicationTitle(), platform::kMbOk);
}

void CFiler::OpenFolder(const std::string& folder) {
  // The quotes keep a folder with blanks in its name one argument. A folder that does not exist is
  // ignored without a message.
  if (IsFolder(folder)) RunShellProgram("Explorer.exe", "\"" + folder + "\"");
}

// ---- Window ----

void CFiler::Hide() {
  // The window is only hidden, so its list and settings stay for the next time; the main window's
  // lamp is switched off to match.
  ShowWindow(platform::kSwHide);
  host_.SetBrowserLamp(false);
}

// Closing hides the panel instead of destroying it; the destructor does that.
void CFiler::OnClose() { Hide(); }

bool CFiler::PreTranslateMessage(platform::Message& message) {
  // The panel's own handling comes first and may consume the message; mouse moves are then passed
  // to the tips, which are active in Japanese alone.
  if (PanelPreTranslateMessage(message)) return true;
  if (message.message == platform::kWmMouseMove && Ja() && toolTipCreated_) toolTip_.RelayEvent(message);
  return platform::Dialog::PreTranslateMessage(message);
}

void CFiler::OnLButtonDown(unsigned, platform::Point at) { PanelBeginDrag(*this, drag_, at); }
void CFiler::OnLButtonUp(unsigned, platform::Point) { PanelEndDrag(drag_); }
void CFiler::OnMouseMove(unsigned, platform::Point) { PanelDragMove(*this, drag_); }
void CFiler::OnRButtonDblClk(unsigned, platform::Point) { Hide(); }

void CFiler::OnPaint() {
  platform::DeviceContext dc(this);
  dc.FillRect(GetClientRect(), WindowBackgroundColor);
  host_.RedrawRequests() |= kBrowserRequestRepaint;
}

void CFiler::OnSize(unsigned, int width, int height) {
  // Sizes that arrive before the main timer runs, or with a zero side, are ignored. Otherwise just
  // a flag is set, so that a drag of the frame does not lay out the controls at each step.
  if (host_.TimerStarted() && width * height != 0) relayout = 1;
}

void CFiler::OnShowWindow(bool show, unsigned) {
  if (!show) return;
  list.hoverRow = -1;
  std::string folder = FolderText();
  // An empty box takes the saved folder or, with none saved, the folder of the open data set.
  if (folder.empty()) folder = LoadProfileText("Filer", "CmbDataDir", GetPathFolder(host_.DataPath()));
  if (folderBox.GetCurSel() < 0 && folderBox.FindItem(folder) < 0 && IsFolder(folder)) {
    folderBox.InsertString(0, folder);
    folderBox.SetCurSel(0);
  }
  // The list is read anew each time the panel appears, since files may have changed while it was
  // hidden; the open set's row is then selected again by path.
  FillList("");
  for (int r = 0; r < rowCount; ++r)
    if (Cell(r, 9) == host_.DataPath()) list.selectedRow = r;
  host_.RedrawRequests() |= kBrowserRequestRepaint;
}

void CFiler::SaveSettings() {
  folderBox.SaveProfile();
  SaveProfileText("Filer", "CopyDstDir", destLabel.caption);
  recLamp.profile.Set("Filer", "Rec");
  recLamp.SaveProfile();
  lowCut.SaveProfile();
  SaveProfileInt("Filer", "SizeIsFov", sizeIsFov);
  SaveProfileInt("Filer", "LastSortCol", lastSortCol);
  SaveProfileInt("Filer", "HideOldData", hideOldData);
  std::string reverse;
  // Written as "0 0 1" with the last blank removed, the form OnInitDialog splits again.
  for (int f : reverseSort) reverse += FormatText("%d ", f);
  while (!reverse.empty() && reverse.back() == ' ') reverse.pop_back();
  SaveProfileText("Filer", "ReverseSort", reverse);
  history.Save(JoinPath(host_.DataFolder(), "dir_list.txt"));
  const std::string selected = FolderText();
  const std::string path = host_.DataPath();
  // When the open set lies outside the folder shown, its own folder is remembered instead: with
  // /data in the box and /other/scan/x.raw open, /other/scan is saved. This comes after the box
  // has saved its own value under the same key, or that would overwrite it.
  if (!path.empty() && !IsInsideFolder(path, selected))
    SaveProfileText("Filer", "CmbDataDir", GetPathFolder(path));
}

}  // namespace volmira
