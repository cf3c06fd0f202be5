// viewer/browser: the data browser (CFiler), its item box (CFilerBox) and the low-cut dialog
// of the conversions (CFilerKdz).
//
// The browser lists the data sets of one data folder: data_search.h finds them, the row
// texts come from viewer/data/header_columns.h and list_rows.h, the geometry and titles from
// list_layout.h, the folder history from folder_history.h, and the commands on one item
// (rename, delete, memo) from item_commands.h; none of these needs a window. CFiler puts them
// on the panel and speaks to the viewer only through BrowserHost, which the main dialog
// implements; the loader reaches the browser through its BrowserLink.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "viewer/browser/list_rows.h"

namespace volmira {

// The bits of the viewer's words that the browser sets and serves.
inline constexpr uint32_t kBrowserBusyListFill = 0x10000;   // BusyBits: a list fill runs
inline constexpr uint32_t kBrowserBusyCopying = 0x100;      // BusyBits: the copy queue copies
inline constexpr uint32_t kBrowserRequestRender = 0x1;      // RedrawRequests
inline constexpr uint32_t kBrowserRequestRepaint = 0x20;
inline constexpr uint32_t kBrowserRequestRefresh = 0x10000;
inline constexpr uint32_t kBrowserRequestStopSearch = 0x20000;

class BrowserHost {
 public:
  virtual ~BrowserHost() = default;
  // The viewer's process-wide words.
  virtual uint32_t& BusyBits() = 0;
  virtual uint32_t AllBusyBits() const = 0;  // with the loader's own
  virtual uint32_t& RedrawRequests() = 0;
  virtual int& StopRequested() = 0;
  virtual std::string DataFolder() const = 0;    // the settings folder (dir_list.txt lives here)
  virtual std::string SettingsFile() const = 0;  // <data folder>/<program name>.ini
  virtual std::string TextEditor() const = 0;
  virtual bool TimerStarted() const = 0;  // the main window's timer has ticked

  // The open data set.
  virtual std::string DataPath() const = 0;
  virtual bool DataSetOpen() const = 0;  // voxels were read for DataPath()
  virtual void SetDataPath(const std::string& path) = 0;
  // The full open of the path (the open data set's view settings are written first).
  virtual void OpenDataSet(const std::string& path) = 0;
  virtual void SaveViewSettings() = 0;
  // The view settings' watch: set after the settings file went to the editor.
  virtual int& SettingsWatch() = 0;
  virtual int64_t ViewSettingsTime() const = 0;
  // Reads the view settings again, recomputes the slab and asks for a render.
  virtual void ReloadViewSettings() = 0;
  // The open data set's memo became `text`: the information panel shows it.
  virtual void SetDescription(const std::string& text) = 0;
  virtual void RefreshDataInfo() = 0;

  // The main window's browser lamp.
  virtual void SetBrowserLamp(bool on) = 0;
  // The Rec lamp: the view-records window shown or hidden.
  virtual void ShowRecordsPanel(bool /*show*/) {}
  // The conversions of the open data set.
  virtual void CompressRawToKdz() = 0;
  virtual void ExpandKdzToRaw() = 0;
  virtual void ExportSliceJpegs() = 0;

  // The preview window: shows the picture (empty: back to the view); its state 0 none,
  // 1 a picture, 2 the camera picture.
  virtual void ShowPreviewImage(const std::string& picture, uint32_t background) = 0;
  virtual int PreviewState() const = 0;
  // Caption lines over a shown preview.
  virtual void DrawPreviewCaptions(const std::vector<PreviewLine>& lines) = 0;

  // The copy queue: a line of the information panel's group, the kdz coding threads, and
  // the factor of a zvol's float voxels (0.1 while the preferences' "-10db" lamp is lit).
  virtual void SetInfoText(const std::string& group, const std::string& text) = 0;
  virtual int CopyWorkerCount() const = 0;
  virtual double ZvolValueFactor() const = 0;
};

}  // namespace volmira
