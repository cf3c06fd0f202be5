#pragma once
// CFiler: the data browser panel. A floating panel of the main window with the folder box,
// the button row (Folder, Update, "To :", Copy, STOP, the period lamps M/W/D, the low-cut
// spinner, Rec), the copy-destination label and the data list of 22 columns.
//
// It implements the loader's BrowserLink (preview, list refresh, one row's thumbnail mark,
// the conversions' low-cut question) and the row filler's DataListLink; everything it needs
// of the viewer goes through BrowserHost (browser_host.h).
#include <array>
#include <string>
#include <vector>

#include "controls/c_cmb.h"
#include "controls/c_lcc.h"
#include "controls/c_led.h"
#include "controls/c_num.h"
#include "controls/c_sta.h"
#include "controls/panel_handlers.h"
#include "platform/dialog.h"
#include "platform/tooltip.h"
#include "viewer/browser/browser_host.h"
#include "viewer/browser/copy_items.h"
#include "viewer/browser/data_search.h"
#include "viewer/browser/folder_history.h"
#include "viewer/browser/list_layout.h"
#include "viewer/data/header_columns.h"
#include "viewer/data/load_host.h"

namespace volmira {

platform::DialogTemplate FilerDialogTemplate();

class CFiler : public platform::Dialog, public BrowserLink, public DataListLink {
 public:
  CFiler(BrowserHost& host, platform::Window* owner);
  ~CFiler() override;

  // --- BrowserLink ---
  void ShowPreview(int row) override;
  void RefreshList(const std::string& folder) override;
  void RefreshRow(const std::string& dataPath) override;
  void SelectDataRow(const std::string& dataPath) override;
  bool ConfirmConversion(const std::string& japanese, const std::string& english,
                         const std::string& name, int* lowCut) override;
  // --- DataListLink (the row filler's callbacks) ---
  void FormatDataRow(int row, const std::string& dataPath) override;
  void FormatDicomRow(int row, const std::string& dataPath) override;
  void SetUpdateCaption(const std::string& caption) override;
  void RefreshRow(int row) override;

  void SaveSettings();
  void LayoutList();
  // After a change of FlsFontSize: the folder box, the list and the destination label take the
  // new size, and the panel is laid out again.
  void ApplyListFont();
  // The folder searched again (empty: the folder box's), the open data set's row selected,
  // the rows sorted and the list scrolled to it and repainted.
  void RefillList(const std::string& folder);
  void LayoutControls();
  void UpdateMarkState();
  void ScrollToRow(int column);
  void SetCaptions();
  void SetToolTips();
  void FillFolderCombo();
  void LoadFolderHistory();
  void PushFolderHistory(const std::string& folder);
  void ValidateFolderHistory();
  void FillList(const std::string& folder);
  // Every 500 ms: the settings watch, the requested refresh and one item of the copy queue.
  void OnViewerTick();
  // The copy queue (c_filer_copy.cpp): the Copy lamp starts and stops it; each tick copies
  // the next marked row's item into the copy destination.
  void OnCopyLamp();
  void CopyQueueTick();
  CopyResult CopyQueuedItem();
  CopyResult ExportZvolItem(const std::string& base, const std::string& target, const std::string& target2);
  CopyResult CopyDicomItem(const std::string& base, const std::string& target, const std::string& target2);
  bool WriteDicomMhd(const std::string& base, const std::string& target);
  CopySettings CopySettingsNow() const;
  // A control's notification; the list's events go to OnListEvent.
  void OnControlEvent(int id, int event);
  void OnListEvent(int event);
  void RenameItem(const std::string& newName);
  void DeleteItem();
  void SetMemo(const std::string& text);
  void DeleteDataFiles(const std::string& path);
  void OnFolderSelChange();
  void OnFolderDropDown();
  void OnFolderCloseUp();
  // The row the preview key shows: the row under the pointer, -1 when none or the current.
  int PreviewKeyRow() const;
  void RepaintList() { list.Paint(-1); }

  std::string Cell(int row, int column) const;
  int RowOfPath(const std::string& path) const;  // the first row with that path, -1 none
  std::string FolderText() const;                // the folder box's selection

  // Controls.
  CLcc list;
  CCmb folderBox;
  CLed closeLamp, folderLamp, updateLamp, toLamp, copyLamp, stopLamp, recLamp;
  std::array<CLed, 3> periodLamps;
  CSta destLabel;
  CNum lowCut;

  // The list's data.
  std::vector<std::string> titles;
  std::vector<std::string> cells;  // rowCount x 22, row after row
  int rowCount = 0;
  std::array<int, kListColumns + 1> widths{};
  std::array<unsigned, kListColumns + 1> flags{};
  std::array<int, kListColumns> reverseSort{};
  int lastSortCol = 8;
  int sizeIsFov = 0;
  int relayout = 0;  // 0 none, 1 size changed, 2 due
  int markCount = 0;
  int hideOldData = -1;
  FolderHistory history;
  DataSearch search;
  std::vector<std::string> lowCutTexts;
  std::string pendingCopyDestination;
  std::string pickModeDataFolder;
  int copyQueuePosition = -1;  // the next row the queue examines; -1 idle
  int copyStop = 0;            // set by the Copy lamp while the queue runs

 protected:
  bool OnInitDialog() override;
  void DoDataExchange() override;
  void OnOK() override {}
  void OnCancel() override {}
  bool PreTranslateMessage(platform::Message& message) override;
  bool OnCommand(unsigned id, unsigned code, platform::WindowHandle control) override;
  platform::LResult OnWidgetNotify(platform::WParam wParam, platform::LParam lParam) override;
  void OnLButtonDown(unsigned flags, platform::Point point) override;
  void OnLButtonUp(unsigned flags, platform::Point point) override;
  void OnMouseMove(unsigned flags, platform::Point point) override;
  void OnRButtonDblClk(unsigned flags, platform::Point point) override;
  void OnPaint() override;
  void OnSize(unsigned type, int width, int height) override;
  void OnShowWindow(bool show, unsigned status) override;
  void OnClose() override;

 private:
  void SetCell(int row, int column, const std::string& text);
  friend class RowCopyProgress;
  void OpenInEditor(const std::string& path);
  void OpenFolder(const std::string& folder);
  void ChooseDataFolder();
  void ChooseCopyDestination();
  void Hide();
  bool Ja() const;
  int ListFontBase() const;

  BrowserHost& host_;
  PanelDrag drag_;
  platform::ToolTip toolTip_;
  bool toolTipCreated_ = false;
  std::vector<DataListRow>* filling_ = nullptr;  // the rows of a fill in progress
  int lastPreviewRow_ = -1;
  int lastSelectedRow_ = -1;
  int rightClickedRow_ = -1;
  int labelOffset_ = -1, labelHeight_ = -1;
};

}  // namespace volmira
