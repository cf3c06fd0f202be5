// The view records' lamps over the slot folders.
#include "viewer/settings/records_link.h"

namespace volmira {

// Attach also deletes a slot 00 left by an earlier opening, so the lamps are read after it and
// Restore starts dark.
void ViewRecordsLink::AttachToData() {
  viewSlots.Attach(host_.DataPath());
  Scan();
  if (view) view->RefreshButtons();
}

void ViewRecordsLink::ShowSlotThumbnail(int slot) {
  shownSlot = slot;
  if (view) view->ShowSlotThumbnail(slot);
}

void ViewRecordsLink::Scan() {
  sortLamp = viewSlots.SortNeeded();
  restoreLamp = viewSlots.Exists(0);
}

bool ViewRecordsLink::Save(int row, bool keepMemo) {
  // With bank 1, row 2 gives slot 10 * 1 + 2 + 1 = 13; a negative row gives slot 0.
  const bool ok = viewSlots.SaveSlot(SlotOf(row), keepMemo, host_);
  Scan();
  return ok;
}

bool ViewRecordsLink::Load(int row) {
  // SlotOf maps a negative row to slot 0, so without this test a load with no row would go for
  // slot 00.
  if (row < 0) return false;
  const bool ok = viewSlots.LoadSlot(SlotOf(row), host_);
  shownSlot = -1;
  Scan();
  return ok;
}

bool ViewRecordsLink::RestoreOriginal() {
  const bool ok = viewSlots.RestoreOriginal(host_);
  Scan();
  return ok;
}

bool ViewRecordsLink::Delete(int row) {
  const bool ok = viewSlots.DeleteSlot(SlotOf(row));
  shownSlot = -1;
  Scan();
  return ok;
}

bool ViewRecordsLink::Sort() {
  const bool ok = viewSlots.SortSlots(host_);
  Scan();
  return ok;
}

}  // namespace volmira
