// The view records as the loader and the main window reach them: the viewSlots of the open data
// set bound at every open, and the actions of the panel's lamps with the lamp states they
// leave (Sort lit when sorting would change something, Restore lit while slot 00 exists).
#pragma once

#include "viewer/data/load_host.h"
#include "viewer/settings/records_slots.h"

namespace volmira {

// The window that shows the slots (`CRec`), told when they change under it.
class RecordsView {
 public:
  virtual ~RecordsView() = default;
  virtual void RefreshButtons() = 0;
  virtual void ShowSlotThumbnail(int row) = 0;
};

class ViewRecordsLink : public RecordsLink {
 public:
  explicit ViewRecordsLink(RecordsHost& host) : host_(host) {}

  // `CRec::AttachToData`: called by the loader after every open.
  void AttachToData() override;
  void ShowSlotThumbnail(int slot) override;

  // The lamps of row r of bank b are slot 10 b + r + 1.
  int SlotOf(int row) const { return row < 0 ? 0 : 10 * bank + row + 1; }
  bool Save(int row, bool keepMemo);
  bool Load(int row);
  bool RestoreOriginal();
  bool Delete(int row);
  bool Sort();

  ViewSlots viewSlots;
  int bank = 0;  // [config] IniBank, 0..2
  bool sortLamp = false, restoreLamp = false;
  int shownSlot = -1;  // the row whose picture the preview shows; -1 none
  RecordsView* view = nullptr;

 private:
  void Scan();
  RecordsHost& host_;
};

}  // namespace volmira
