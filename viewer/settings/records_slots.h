// The view records' slots: saved view states of one data set, each a folder
// "<data folder>/<data name>.#NN" beside the data (NN 00..30) holding copies of the data's
// view settings and side files as "1.<ext>", a picture of the view (0.jpg) and a one-line
// memo (0.txt). Slot 00 keeps the state from before the first load since the data set was
// opened. No window here: the panel (`CRec`) shows the slots and calls these.
//
// Every change goes through a temporary folder or temporary files and is switched in only
// when every copy succeeded, so a failure leaves the slot and the data's side files as they
// were; the failure is reported through the host.
#pragma once

#include <cstdint>
#include <string>

namespace volmira {

// What the slot operations need of the viewer.
class RecordsHost {
 public:
  virtual ~RecordsHost() = default;
  virtual std::string DataPath() const { return {}; }
  // The active tracing tool's results to their files (while the tracing lamp is on).
  virtual void SaveToolResults() {}
  // `CDlg::SaveViewSettings`: the data's view settings file is written.
  virtual void SaveViewSettings() {}
  // The view with every overlay as a JPEG; false when nothing was written.
  virtual bool CaptureView(const std::string& /*jpegPath*/) { return false; }
  // `CDlg::ReloadDataSet` and the render request that follows it.
  virtual void ReloadDataSet() {}
  virtual void ShowMessage(const std::string& /*japanese*/, const std::string& /*english*/) {}
};

inline constexpr int kSlotCount = 30;  // slots 01..30; 00 is the state before the first load

class ViewSlots {
 public:
  // Binds to the data set of `dataPath` and removes its slot 00. False when no slot can be
  // kept for it (no name, or a DICOM or zvol data set).
  bool Attach(const std::string& dataPath);
  bool Usable() const;
  const std::string& dataFolder() const { return folder_; }
  const std::string& dataName() const { return name_; }
  const std::string& dataExt() const { return ext_; }

  std::string SlotFolder(int n) const;
  // The slot holds a saved state (its 1.ini).
  bool Exists(int n) const;
  // YYMMDDhhmm of the slot's 1.ini, empty when none.
  std::string TimeStamp(int n) const;
  // The first line of the slot's memo (UTF-8, else CP932); empty when none.
  std::string Memo(int n) const;
  bool WriteMemo(int n, const std::string& text);
  bool DeleteMemo(int n);

  // The current state into slot n (0..30); with keepMemo the slot's memo stays.
  bool SaveSlot(int n, bool keepMemo, RecordsHost& host);
  // Slot n's files back beside the data and the data set reloaded; `selectedSlot` = n - 1.
  bool RestoreSlot(int n, RecordsHost& host);
  bool DeleteSlot(int n);
  // True when the existing slots 01..30 are not numbered 01.. without gaps in time order.
  bool SortNeeded() const;
  // Renumbers the slots 01..n, oldest first; the selected slot follows.
  bool SortSlots(RecordsHost& host);
  // The Load lamp: the state before the first load kept as slot 00, then slot n restored.
  bool LoadSlot(int n, RecordsHost& host);
  // "Restore to original": slot 00 restored and removed.
  bool RestoreOriginal(RecordsHost& host);

  int selectedSlot = -1;  // index 0..29 of the slot last loaded; -1 none or 00

 private:
  int64_t IniTime(int n) const;
  std::string SidePath(const std::string& ext) const;
  std::string StagingFolder(const char* role) const;
  std::string folder_, name_, ext_;
};

// Extensions of the data's files that never enter a slot (lower case).
bool IsExcludedFromSlots(const std::string& lowerExt);

}  // namespace volmira
