/*
 * Lays out and runs a dialog whose ten rows stand for numbered slots, turning clicks and pointer
 * moves into calls on the shared ViewRecordsLink and then redrawing from what the link reports.
 * Widget events arrive as a control id and an event number. RefreshButtons and UpdateRow set the
 * lamp states, and those states in turn gate the clicks, so a change to a slot needs a redraw
 * after it. hoverRow, lastLoadedRow and highlighted steer the preview, while editedRow and
 * memoKeepAlive track the single memo editor, which is moved over the plate being edited.
 */
#include "viewer/settings/c_rec.h"

#include <vector>

#include "controls/label_fit.h"
#include "controls/message_helpers.h"
#include "controls/process_values.h"
#include "controls/profile_access.h"
#include "controls/text_format.h"
#include "platform/key_state.h"
#include "platform/messages.h"
#include "viewer/settings/panel_template.h"

namespace volmira {

namespace {

constexpr int kRecLeftUp = 514, kRecRightUp = 517, kRecMove = 512;
constexpr uint32_t kMemoGrey = 0x3C3C3C, kMemoLit = 0x3C643C, kPreviewGreen = 0x3CA03C;

// Rows are 12 units apart and 9 high: row 0 starts at 30 and row 9 at 138, ending at 147 within
// the panel's 159.
int RowY(int r) { return 30 + 12 * r; }

// Template 178 (300 x 159 units): the top strip and ten rows.
const std::vector<PanelPlace>& RecPlaces() {
  static const std::vector<PanelPlace> places = [] {
    // The memo editor 9502 is parked at -100, outside the panel, until an edit moves it over a
    // plate.
    std::vector<PanelPlace> p = {{9500, 286, 3, 10, 8},   {9501, 6, 3, 150, 9},   {9503, 6, 16, 78, 9},
                                 {9510, 150, 16, 30, 9},  {9511, 183, 16, 30, 9}, {9512, 216, 16, 30, 9},
                                 {9513, 256, 16, 36, 9},  {9502, -100, -100, 136, 9}};
    for (int r = 0; r < kRecordRows; ++r) {
      const int y = RowY(r);
      p.push_back({9520 + r, 6, y, 14, 9});
      p.push_back({9530 + r, 22, y, 24, 9});
      p.push_back({9540 + r, 48, y, 22, 9});
      p.push_back({9550 + r, 72, y, 34, 9});
      p.push_back({9560 + r, 108, y, 22, 9});
      p.push_back({9570 + r, 132, y, 24, 9});
      p.push_back({9580 + r, 158, y, 136, 9});
    }
    return p;
  }();
  return places;
}

// The memo label is filled and framed in exactly this colour (a lamp's colours from a hue
// would be a lighter tint of it).
void SetPlate(CLed& plate, uint32_t rgb) {
  // The red, green and blue bytes are taken from the top down: 0x3C643C gives 60, 100, 60.
  const ColorRef c = RgbColor(int(rgb >> 16 & 255), int(rgb >> 8 & 255), int(rgb & 255));
  plate.offColor = plate.onColor = plate.frameColor = c;
  if (plate.IsCreated()) plate.Draw();
}

}  // namespace

CRec::CRec(ViewRecordsLink& records, RecordsPanelHost& host, platform::Window* owner)
    : platform::Dialog(PanelTemplate("VIEW SETTING MANAGER", 500, 500, 300, 159, RecPlaces()), owner),
      records_(records),
      host_(host) {
  // The link keeps the panel as its RecordsView, the interface behind RefreshButtons and
  // ShowSlotThumbnail.
  records_.view = this;
}

CRec::~CRec() {
  // Cleared only while it still points here, so destroying an old panel does not detach a newer
  // one registered since.
  if (records_.view == this) records_.view = nullptr;
}

void CRec::DoDataExchange() {
  BindControl(9500, closeLamp);
  BindControl(9501, title_);
  BindControl(9503, restoreLamp);
  BindControl(9513, sortLamp);
  BindControl(9502, memoEditor);
  for (int i = 0; i < 3; ++i) BindControl(uint32_t(9510 + i), bankLamps[size_t(i)]);
  // Row controls are numbered 9520 + 10 * column + row. OnWidgetNotify takes the ids apart by that
  // pattern, so they have to stay in step with it and with RecPlaces.
  for (int r = 0; r < kRecordRows; ++r) {
    const size_t i = size_t(r);
    BindControl(uint32_t(9520 + r), numberLabels[i]);
    BindControl(uint32_t(9530 + r), saveLamps[i]);
    BindControl(uint32_t(9540 + r), deleteLamps[i]);
    BindControl(uint32_t(9550 + r), dateLabels[i]);
    BindControl(uint32_t(9560 + r), timeLabels[i]);
    BindControl(uint32_t(9570 + r), loadLamps[i]);
    BindControl(uint32_t(9580 + r), memoPlates[i]);
  }
}

bool CRec::OnInitDialog() {
  platform::Dialog::OnInitDialog();
  SetConstantAlpha(222);  // seen through where the desktop composites windows
  drag_ = PanelDrag{};
  closeLamp.Create("", "", 1, "\u00d7", 0x80002, 22, -2);
  title_.Setup(-1, "VIEW SETTING MANAGER");
  // The bank indexes bankLamps and kBanks, so a stored value outside 0..2 is clamped: 7 would open
  // the last bank.
  records_.bank = std::clamp(LoadProfileInt("config", "IniBank", 0), 0, 2);
  static const char* kBanks[3] = {"1\uff5e10", "11\uff5e20", "21\uff5e30"};
  for (int i = 0; i < 3; ++i) bankLamps[size_t(i)].Create("", "", i == records_.bank, kBanks[i], 4);
  restoreLamp.Create("", "", 0, "Restore to original", 0x10005);
  sortLamp.Create("", "", 0, "Sort", 0x10003);
  for (int r = 0; r < kRecordRows; ++r) {
    const size_t i = size_t(r);
    numberLabels[i].Setup(-1, "");
    dateLabels[i].Setup(-1, "");
    timeLabels[i].Setup(-1, "");
    saveLamps[i].Create("", "", 1, "Save", 0x10006);
    deleteLamps[i].Create("", "", 0, "Del", 0x110002);
    loadLamps[i].Create("", "", 0, "Load", 0x110005);
    // A label's light text on its dark fill, not a push button's dark one.
    memoPlates[i].Create("", "", 0, "", kLedAnyRelease | kLedReportMove);
    SetPlate(memoPlates[i], kMemoGrey);
  }
  memoEditor.MoveWindow(-100, -100, PanelDuX(136), PanelDuY(9));
  memoEditor.ShowWindow(platform::kSwHide);
  NarrowLabelsToFit(*this);
  SetCaptions();
  RefreshButtons();
  return true;
}

void CRec::SetCaptions() {
  const bool ja = LanguageJa != 0;
  if (title_.IsCreated()) title_.SetText(ja ? "表示状態の保存と復元" : "VIEW SETTING MANAGER");
  // OnInitDialog creates this lamp together with the sort and row lamps, so one check stands for
  // them all and the method may be called before the dialog exists.
  if (!restoreLamp.IsCreated()) return;
  SetLedTextJpEn(restoreLamp, "Restore to original", "復元前の状態に戻す");
  SetLedTextJpEn(sortLamp, "Sort", "整列");
  for (int r = 0; r < kRecordRows; ++r) {
    SetLedTextJpEn(saveLamps[size_t(r)], "Save", "保存");
    SetLedTextJpEn(deleteLamps[size_t(r)], "Del", "削除");
    SetLedTextJpEn(loadLamps[size_t(r)], "Load", "復元");
  }
}

void CRec::ShowPanel(bool show) {
  ShowWindow(show ? platform::kSwShow : platform::kSwHide);
  if (show) RefreshButtons();
}

bool CRec::Usable() const { return records_.viewSlots.Usable(); }

// The state is kept even when the lamp has no window yet. A negative scheme leaves the colours
// alone; only the Load lamps are given one, to mark the loaded slot.
void CRec::Lamp(CLed& lamp, bool on, int scheme) {
  lamp.state = on ? 1 : 0;
  if (scheme >= 0) lamp.SetColorScheme(scheme, 0);
  if (lamp.IsCreated()) lamp.Draw();
}

void CRec::Scan() { Lamp(sortLamp, Usable() && records_.sortLamp); }

// DICOM and zvol data sets, and no data set at all, get no slots: every lamp stays dark.
void CRec::RefreshButtons() {
  if (!IsCreated()) return;
  if (!Usable()) {
    for (int r = 0; r < kRecordRows; ++r) {
      const size_t i = size_t(r);
      numberLabels[i].SetText(std::to_string(records_.SlotOf(r)));
      Lamp(saveLamps[i], false);
      Lamp(deleteLamps[i], false);
      Lamp(loadLamps[i], false, 5);
      dateLabels[i].SetText("");
      timeLabels[i].SetText("");
      memoPlates[i].SetText("");
      memoPlates[i].ShowWindow(platform::kSwHide);
    }
    Lamp(restoreLamp, false);
    Lamp(sortLamp, false);
    return;
  }
  for (int r = 0; r < kRecordRows; ++r) UpdateRow(r);
  // Slot 0 lies outside the 1..30 of the banks; it is the one whose presence lights Restore.
  Lamp(restoreLamp, records_.viewSlots.Exists(0));
  Scan();
}

// A row outside 0..9 is ignored. An empty slot still shows its number and keeps its Save lamp lit,
// since saving is what fills it.
void CRec::UpdateRow(int row) {
  if (!IsCreated() || row < 0 || row >= kRecordRows) return;
  const size_t i = size_t(row);
  const int n = records_.SlotOf(row);
  const ViewSlots& slots = records_.viewSlots;
  numberLabels[i].SetText(std::to_string(n));
  Lamp(saveLamps[i], Usable());
  if (!Usable() || !slots.Exists(n)) {
    Lamp(deleteLamps[i], false);
    Lamp(loadLamps[i], false, 5);  // the mark of the slot last loaded goes with the slot
    dateLabels[i].SetText("");
    timeLabels[i].SetText("");
    memoPlates[i].SetText("");
    memoPlates[i].ShowWindow(platform::kSwHide);
    return;
  }
  Lamp(deleteLamps[i], true);
  // Slots count from 1 but selectedSlot from 0, so slot 12 gets the mark, scheme 4, when
  // selectedSlot is 11.
  Lamp(loadLamps[i], true, n - 1 == slots.selectedSlot ? 4 : 5);
  const std::string stamp = slots.TimeStamp(n);  // YYMMDDhhmm
  // The stamp is cut by position: 2612151500 becomes 26/12/15 and 15:00. The length check keeps
  // each substr inside the text.
  if (stamp.size() >= 10) {
    dateLabels[i].SetText(FormatText("%2s/%2s/%2s", stamp.substr(0, 2).c_str(), stamp.substr(2, 2).c_str(),
                                     stamp.substr(4, 2).c_str()));
    timeLabels[i].SetText(stamp.substr(6, 2) + ":" + stamp.substr(8, 2));
  }
  // Shown without activation, so redrawing a row does not take the focus from another window.
  memoPlates[i].ShowWindow(platform::kSwShowNA);
  memoPlates[i].SetText(slots.Memo(n));
  // A memo deleted (Del's right click, Save's without the memo) leaves an empty caption, which
  // SetText does not draw: the deleted text would stay on the plate.
  memoPlates[i].Draw();
}

// Loading changes only which slot carries the mark, so the lamps are recoloured without reading
// the slots again. All rows are visited because the mark also has to leave the row that had it.
void CRec::ColorLoadLamps() {
  for (int r = 0; r < kRecordRows; ++r) {
    CLed& l = loadLamps[size_t(r)];
    l.SetColorScheme(records_.SlotOf(r) - 1 == records_.viewSlots.selectedSlot ? 4 : 5, 1);
  }
}

void CRec::ShowSlotThumbnail(int row) {
  // The former plate turns grey before anything else, so at most one plate is lit and highlighted
  // names it.
  if (highlighted >= 0) SetPlate(memoPlates[size_t(highlighted)], kMemoGrey);
  highlighted = -1;
  if (row < 0 || row >= kRecordRows) {
    host_.ShowPreview("", 0);
    return;
  }
  highlighted = row;
  SetPlate(memoPlates[size_t(row)], kMemoLit);
  host_.ShowPreview(records_.viewSlots.SlotFolder(records_.SlotOf(row)) + "/0.jpg", kPreviewGreen);
}

// The Save lamp is dark while the slot is being written and lit again before UpdateRow fills in
// the new date, time and memo. The row must be 0..9, which OnWidgetNotify ensures by its id range.
void CRec::SaveRow(int row, bool keepMemo) {
  CLed& save = saveLamps[size_t(row)];
  Lamp(save, false);
  records_.Save(row, keepMemo);
  Lamp(save, true);
  UpdateRow(row);
  Scan();
  host_.RefreshBrowserThumbnail();
}

// wParam carries the sending widget's Window pointer and lParam the event. A null sender is
// ignored, and the result is 0 either way.
platform::LResult CRec::OnWidgetNotify(platform::WParam wParam, platform::LParam lParam) {
  auto* w = reinterpret_cast<platform::Window*>(wParam);
  if (w) OnWidgetNotify(int(w->Id()), int(lParam));
  return 0;
}

void CRec::OnWidgetNotify(int id, int event) {
  const bool left = event == kRecLeftUp;
  if (id == 9500) {
    if (left) ShowWindow(platform::kSwHide), host_.SetRecLamp(false);
    return;
  }
  if (id >= 9510 && id <= 9512) {
    records_.bank = id - 9510;
    SelectRadioLamps(bankLamps.data(), 3, records_.bank);
    RefreshButtons();
    return;
  }
  if (id == 9513) {
    if (left && sortLamp.state) records_.Sort(), RefreshButtons();
    return;
  }
  if (id == 9503) {
    if (left && restoreLamp.state) {
      records_.RestoreOriginal();
      RefreshButtons();
    }
    return;
  }
  // Id 9547 leaves 47, hence row 7 and kind 4, Del. The range test that follows keeps foreign ids
  // away from the row arrays.
  const int row = (id - 9500) % 10, kind = (id - 9500) / 10;
  if (id < 9520 || id > 9589 || row < 0) return;
  const size_t i = size_t(row);
  switch (kind) {
    case 3:  // Save
      if (!saveLamps[i].state) return;
      if (left) SaveRow(row, true);
      // A right release saves without the memo. Shift with a left release runs both saves in turn,
      // the second one dropping the memo that the first kept.
      if (event == kRecRightUp || (left && host_.ShiftHeld())) SaveRow(row, false);
      return;
    case 4:  // Del
      if (event == kRecMove) {
        // hoverRow remembers the row already shown, so a stream of move events asks for its
        // picture once.
        if (deleteLamps[i].state && row != hoverRow) hoverRow = row, ShowSlotThumbnail(row);
        return;
      }
      if (!deleteLamps[i].state) return;
      if (left) {
        records_.Delete(row);
        // The previewed picture may be that of the slot just deleted, so the hover is forgotten
        // and the preview hidden before the row is redrawn as empty.
        hoverRow = -1;
        ShowSlotThumbnail(-1);
        UpdateRow(row);
        Scan();
        host_.RefreshBrowserThumbnail();
      } else if (event == kRecRightUp) {
        records_.viewSlots.DeleteMemo(records_.SlotOf(row));
        UpdateRow(row);
        Scan();
      }
      return;
    case 7:  // Load
      if (event == kRecMove) {
        // lastLoadedRow stops the preview from popping up again under a pointer resting on the
        // lamp just clicked. After loading row 3, moves over its Load lamp do nothing until a memo
        // plate has been hovered, which resets the field to -1.
        if (loadLamps[i].state && row != hoverRow && row != lastLoadedRow) hoverRow = row, ShowSlotThumbnail(row);
        return;
      }
      if (!left || !loadLamps[i].state) return;
      records_.Load(row);
      hoverRow = -1;
      ShowSlotThumbnail(-1);
      lastLoadedRow = row;
      ColorLoadLamps();
      Lamp(restoreLamp, records_.restoreLamp);
      Scan();
      return;
    case 8:  // the memo plate
      if (event == kRecMove && loadLamps[i].state && row != hoverRow) {
        hoverRow = row;
        ShowSlotThumbnail(row);
        lastLoadedRow = -1;
      }
      if (left) StartMemoEdit(row);
      return;
    default:
      return;
  }
}

// Moves that reach the panel itself either drag it or end the hover once the pointer has left the
// plates.
void CRec::OnMouseMove(unsigned, platform::Point point) {
  if (drag_.Active()) {
    PanelDragMove(*this, drag_);
    return;
  }
  if (hoverRow < 0) return;
  for (int r = 0; r < kRecordRows; ++r) {
    const CLed& plate = memoPlates[size_t(r)];
    if (!plate.IsCreated() || !loadLamps[size_t(r)].state) continue;
    platform::Rect rect = ScreenToClient(plate.GetWindowRect());
    // Each plate counts as two thirds of its height taller at both ends: 18 pixels grow by 12
    // above and below. This bridges the gaps between rows, so the preview does not flicker when
    // the pointer crosses them.
    const int grow = rect.Height() * 2 / 3;
    rect.top -= grow, rect.bottom += grow;
    if (rect.Contains(point)) return;
  }
  hoverRow = -1;
  ShowSlotThumbnail(-1);
}

void CRec::StartMemoEdit(int row) {
  // Only one edit runs at a time, and a dark Load lamp means that the row has no slot to hold a
  // memo.
  if (row < 0 || row >= kRecordRows || editedRow >= 0 || !loadLamps[size_t(row)].state) return;
  editedRow = row;
  CLed& plate = memoPlates[size_t(row)];
  const platform::Rect rect = ScreenToClient(plate.GetWindowRect());
  memoEditor.MoveWindow(rect.left, rect.top - 1, rect.Width(), rect.Height());
  memoEditor.SetWindowText(plate.caption);
  plate.ShowWindow(platform::kSwHide);
  memoEditor.ShowWindow(platform::kSwShow);
  memoEditor.SetFocus();
  memoEditor.SetSel(0, -1);
  memoKeepAlive = 10;
}

void CRec::EndMemoEdit(bool commit) {
  if (editedRow < 0) return;
  CLed& plate = memoPlates[size_t(editedRow)];
  const std::string text = memoEditor.GetWindowText();
  // The plate takes the new text only after the write succeeded, so a failed write leaves the old
  // memo showing. Unchanged text is not written at all.
  if (commit && text != plate.caption &&
      records_.viewSlots.WriteMemo(records_.SlotOf(editedRow), text))
    plate.SetText(text);
  memoEditor.ShowWindow(platform::kSwHide);
  memoEditor.MoveWindow(-100, -100, PanelDuX(136), PanelDuY(9));
  plate.ShowWindow(platform::kSwShowNA);
  // Cleared last, because the plate and the slot above are looked up through editedRow. The -1
  // below makes MemoTick idle again.
  editedRow = -1;
  memoKeepAlive = -1;
}

// Each tick of a running edit pulls the focus back to the editor. Starting from 10, nine ticks
// count down to 1 and return; the tenth reaches 0 and drops the edit.
void CRec::MemoTick() {
  if (memoKeepAlive < 0) return;
  if (memoKeepAlive > 0) {
    --memoKeepAlive;
    memoEditor.SetFocus();
    if (memoKeepAlive > 0) return;
  }
  EndMemoEdit(false);
}

bool CRec::PreTranslateMessage(platform::Message& message) {
  const bool editing = editedRow >= 0;
  if (message.message == platform::kWmKeyDown) {
    const unsigned key = unsigned(message.wParam);
    // Enter and Esc are swallowed even when nothing is being edited, so they never reach the
    // dialog's default handling, which would take them as OK and Cancel.
    if (key == platform::kVkReturn || key == platform::kVkEscape) {
      if (editing) EndMemoEdit(key == platform::kVkReturn);
      return true;
    }
    // Any other key restarts the countdown, so an edit does not expire during typing.
    if (editing) memoKeepAlive = 10;
  }
  // Both halves of the right click are consumed, which keeps the edit control's context menu from
  // opening; the release is what ends the edit.
  if (editing && message.message == platform::kWmRButtonDown) return true;
  if (editing && message.message == platform::kWmRButtonUp) {
    EndMemoEdit(false);
    return true;
  }
  return platform::Dialog::PreTranslateMessage(message);
}

void CRec::OnPaint() { PaintPanelBackground(*this, {}); }

}  // namespace volmira
