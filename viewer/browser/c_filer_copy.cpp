// The data browser's copy queue: the Copy lamp, one marked item a periodic tick, and the
// progress in the row's mark cell. The copying itself is copy_items.h's.
#include <algorithm>

#include "controls/message_helpers.h"
#include "controls/message_pump.h"
#include "controls/paths.h"
#include "platform/files.h"
#include "platform/message_box.h"
#include "viewer/browser/c_filer.h"

namespace volmira {

namespace {
// Indexed by the low-cut slider. Level 0 means raw output and has no cut, so its -1 is raised to 0
// in CopySettingsNow; level 3, for example, cuts at 20 per mille.
constexpr int kLowCutPerMille[8] = {-1, 0, 10, 20, 33, 50, 70, 100};
}

// The queue's side of the copy steps: marks in the copied row, the browser's stop flag.
class RowCopyProgress : public CopyProgress {
 public:
  RowCopyProgress(CFiler& filer, int row) : f_(filer), row_(row) {}
  void ShowMessage(const std::string& japanese, const std::string& english) override {
    platform::MessageBox(&f_, LanguageJa ? japanese : english, ApplicationTitle(), platform::kMbOk);
  }
  void Pump() override { PumpMessages(); }
  // copyStop changes while a copy is running only because Pump lets the click on the Copy lamp
  // through, so a copy step has to pump before it asks.
  bool StopRequested() override { return f_.copyStop != 0; }
  void ShowMark(const std::string& text) override {
    // Stopped: the Copy lamp has cleared the marks. The same text is not drawn again (a
    // volume of many slices shows each percentage once).
    if (f_.copyStop || f_.Cell(row_, 1) == text) return;
    f_.SetCell(row_, 1, text);
    f_.list.DrawRows(-1, -1, row_, -1);
  }
  void ShowInfo(const std::string& group, const std::string& text) override { f_.host_.SetInfoText(group, text); }

 private:
  CFiler& f_;
  int row_;
};

// A negative copyQueuePosition means the queue is idle. The first press only arms the queue and
// CopyQueueTick does the work; a press during a run clears the waiting marks and raises copyStop.
void CFiler::OnCopyLamp() {
  if (!copyLamp.state) return;
  if (copyQueuePosition < 0) {
    SetLedTextJpEn(copyLamp, "Stop", "中断");
    copyLamp.SetColorScheme(2, 0);
    copyLamp.Draw();
    // A stop pressed between two ticks leaves the flag set, because the next tick finds no mark
    // and returns early; it must not stop the new run.
    copyStop = 0;
    copyQueuePosition = 0;
    return;
  }
  for (int r = 0; r < rowCount; ++r) {
    // Finished rows keep their "☆"; waiting marks and progress numbers go.
    if (Cell(r, 1).empty() || Cell(r, 1) == "☆") continue;
    SetCell(r, 1, "");
    list.DrawRows(-1, -1, r, -1);
  }
  copyStop = 1;
}

CopySettings CFiler::CopySettingsNow() const {
  CopySettings s;
  // Keeps the index inside the eight entries of the table.
  s.level = std::clamp(lowCut.index, 0, 7);
  s.lowCutPerMille = std::max(0, kLowCutPerMille[s.level]);
  s.workers = std::min(host_.CopyWorkerCount(), 16);
  s.zvolFactor = host_.ZvolValueFactor();
  s.ja = Ja();
  return s;
}

// Handles one marked row a call, searching from copyQueuePosition downwards, and goes idle when no
// "★" is left.
void CFiler::CopyQueueTick() {
  if (copyQueuePosition < 0) return;
  int row = std::max(0, copyQueuePosition);
  while (row < rowCount && Cell(row, 1) != "★") ++row;
  if (row >= rowCount) {
    copyQueuePosition = -1;
    UpdateMarkState();
    return;
  }
  copyQueuePosition = row;
  const int top = list.topRow;
  // Scrolls the row into view without running past the end: with 30 rows, 10 visible and row 25,
  // topRow becomes min(25, 20) = 20.
  if (row < list.topRow) list.topRow = row;
  else if (row >= list.topRow + list.visibleRows) list.topRow = std::min(row, std::max(0, rowCount - list.visibleRows));
  if (list.topRow != top) list.Paint(-1);
  const CopyResult result = CopyQueuedItem();
  // An item that finished just as the stop came also loses its mark, like the rows OnCopyLamp
  // cleared.
  if (result == CopyResult::kStopped || copyStop) {
    SetCell(row, 1, "");
  } else {
    // A failed item keeps its mark, so that the next run tries it again.
    SetCell(row, 1, result == CopyResult::kDone ? "☆" : "★");
  }
  list.DrawRows(-1, -1, row, -1);
  // Moves past the row even after a failure, so a failed item is not tried again within the same
  // run.
  copyQueuePosition = row + 1;
  if (copyQueuePosition >= rowCount) {
    copyQueuePosition = -1;
    UpdateMarkState();
  }
  copyStop = 0;
}

// Works on the row in copyQueuePosition, which CopyQueueTick sets just before the call.
CopyResult CFiler::CopyQueuedItem() {
  const int row = copyQueuePosition;
  const std::string item = Cell(row, 9);
  host_.BusyBits() |= kBrowserBusyCopying;
  const std::string destination = destLabel.caption;
  const std::string target = CopyTargetBase(item, destination);
  // "/out//" becomes "/out", while a lone "/" is kept.
  std::string d = destination;
  while (d.size() > 1 && d.back() == '/') d.pop_back();
  if (!platform::IsFolder(d)) platform::CreateFolder(d);
  RowCopyProgress progress(*this, row);
  const CopySettings settings = CopySettingsNow();
  const std::string ext = GetPathExtLower(item), base = GetPathWithoutExt(item);
  // The branches store their result instead of returning, so the busy bit is cleared after each of
  // them.
  CopyResult result;
  if (ext == "zvol") result = ExportZvolItem(base, target, target);
  else if (ext == "dcm") result = CopyDicomItem(base, target, target);
  else result = CopyItem(item, target, settings, progress);
  host_.BusyBits() &= ~kBrowserBusyCopying;
  return result;
}

CopyResult CFiler::ExportZvolItem(const std::string& base, const std::string& target, const std::string&) {
  RowCopyProgress progress(*this, copyQueuePosition);
  const CopyResult r = ExportZvol(base, target, CopySettingsNow(), progress);
  host_.SetInfoText("-Copying", "");
  return r;
}

CopyResult CFiler::CopyDicomItem(const std::string& base, const std::string& target, const std::string&) {
  RowCopyProgress progress(*this, copyQueuePosition);
  return CopyDicom(base, target, CopySettingsNow(), progress);
}

bool CFiler::WriteDicomMhd(const std::string& base, const std::string& target) {
  // The qualification selects the free function; without it the member would call itself
  // endlessly.
  return volmira::WriteDicomMhd(base, target);
}

}  // namespace volmira
