// CRec ("VIEW SETTING MANAGER"): the floating panel of the view records. Ten rows show the
// slots of one bank (1..10, 11..20, 21..30) of the open data set with their date, time and
// memo; each row saves, deletes and loads its slot, and a pointer over a row shows the slot's
// picture in the preview. The slots themselves are `ViewRecordsLink`'s.
#pragma once

#include <array>
#include <string>

#include "controls/c_led.h"
#include "controls/c_sta.h"
#include "controls/panel_handlers.h"
#include "platform/dialog.h"
#include "platform/native_controls.h"
#include "viewer/settings/records_link.h"

namespace volmira {

// What the panel needs of the main window beyond the slots.
class RecordsPanelHost {
 public:
  virtual ~RecordsPanelHost() = default;
  // The data browser's Rec lamp follows the panel.
  virtual void SetRecLamp(bool /*on*/) {}
  // The browser's thumbnail of its selected row, after a slot's picture changed.
  virtual void RefreshBrowserThumbnail() {}
  // The preview window: a picture on a background colour; an empty path hides it.
  virtual void ShowPreview(const std::string& /*jpegPath*/, uint32_t /*background*/) {}
  virtual bool ShiftHeld() const { return false; }
};

inline constexpr int kRecordRows = 10;

class CRec : public platform::Dialog, public RecordsView {
 public:
  CRec(ViewRecordsLink& records, RecordsPanelHost& host, platform::Window* owner);
  ~CRec() override;

  void SetCaptions();
  // Every row of the bank, the Restore and the Sort lamps from the slot folders.
  void RefreshButtons() override;
  void UpdateRow(int row);
  // The row's picture in the preview (-1 hides it) with its memo plate highlighted.
  void ShowSlotThumbnail(int row) override;
  void OnWidgetNotify(int id, int event);
  // The memo editor: started on a row with a slot, committed with Enter, dropped with Esc,
  // a right click, or about 5 s without a key (`MemoTick`, every 500 ms).
  void StartMemoEdit(int row);
  void EndMemoEdit(bool commit);
  void MemoTick();
  void ShowPanel(bool show);

  CLed closeLamp;                                // 9500
  std::array<CLed, 3> bankLamps;                 // 9510..9512
  CLed sortLamp;                                 // 9513
  CLed restoreLamp;                              // 9503
  std::array<CSta, kRecordRows> numberLabels;    // 9520 + r
  std::array<CLed, kRecordRows> saveLamps;       // 9530 + r
  std::array<CLed, kRecordRows> deleteLamps;     // 9540 + r
  std::array<CSta, kRecordRows> dateLabels;      // 9550 + r
  std::array<CSta, kRecordRows> timeLabels;      // 9560 + r
  std::array<CLed, kRecordRows> loadLamps;       // 9570 + r
  std::array<CLed, kRecordRows> memoPlates;      // 9580 + r, lamp plates that take clicks
  platform::EditWindow memoEditor;               // 9502
  int hoverRow = -1, lastLoadedRow = -1, editedRow = -1, memoKeepAlive = -1, highlighted = -1;

 protected:
  bool OnInitDialog() override;
  void DoDataExchange() override;
  bool PreTranslateMessage(platform::Message& message) override;
  void OnPaint() override;
  void OnLButtonDown(unsigned, platform::Point at) override { PanelBeginDrag(*this, drag_, at); }
  void OnLButtonUp(unsigned, platform::Point) override { PanelEndDrag(drag_); }
  void OnMouseMove(unsigned flags, platform::Point point) override;
  platform::LResult OnWidgetNotify(platform::WParam wParam, platform::LParam lParam) override;

 private:
  bool Usable() const;
  void Lamp(CLed& lamp, bool on, int scheme = -1);
  void Scan();
  void SaveRow(int row, bool keepMemo);
  void ColorLoadLamps();

  ViewRecordsLink& records_;
  RecordsPanelHost& host_;
  CSta title_;  // 9501
  PanelDrag drag_;
};

}  // namespace volmira
