// The view records' slot folders: save, restore, delete and renumber, each switched in only
// once every copy is complete.
#include "viewer/settings/records_slots.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <ctime>
#include <filesystem>
#include <optional>
#include <vector>

#include "controls/folders.h"
#include "controls/paths.h"
#include "controls/text_files.h"
#include "controls/text_format.h"
#include "controls/time_stamp.h"
#include "platform/files.h"

namespace volmira {
namespace fs = std::filesystem;

namespace {

// Side files that a restore replaces even when the slot has none of them.
constexpr std::array<const char*, 9> kRestoreReplaced = {"ann",   "mask",  "user", "node", "trace",
                                                         "trval", "track", "trim", "seg"};

std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// Regular files of a folder, by name (a folder that cannot be read lists nothing).
std::vector<std::string> FileNames(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code fe;
    if (it->is_regular_file(fe)) names.push_back(it->path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

bool Rename(const std::string& from, const std::string& to) {
  std::error_code ec;
  fs::rename(from, to, ec);
  return !ec;
}

void RemoveTree(const std::string& path) {
  std::error_code ec;
  fs::remove_all(path, ec);
}

void ReportFailure(RecordsHost& host, const std::string& what) {
  host.ShowMessage("表示状態を保存または復元できませんでした。\n" + what,
                   "The view state could not be saved or restored.\n" + what);
}

int64_t LocalTimeOf2000() {
  std::tm t{};
  t.tm_year = 100;
  t.tm_mon = 0;
  t.tm_mday = 1;
  t.tm_isdst = -1;
  return static_cast<int64_t>(std::mktime(&t));
}

}  // namespace

bool IsExcludedFromSlots(const std::string& lowerExt) {
  static const std::array<const char*, 7> kExcluded = {"kdz", "raw", "rgval", "jpg",
                                                       "mhd", "mhd_bak", "cam"};
  return std::any_of(kExcluded.begin(), kExcluded.end(),
                     [&](const char* e) { return lowerExt == e; });
}

bool ViewSlots::Attach(const std::string& dataPath) {
  folder_ = GetPathFolder(dataPath);
  name_ = GetPathFileName(dataPath, false);
  ext_ = GetPathExtLower(dataPath);
  selectedSlot = -1;
  if (!Usable()) return false;
  // Slot 00 belongs to one opening of the data set only.
  if (platform::PathExists(SlotFolder(0))) DeleteFolderGuarded(SlotFolder(0));
  return true;
}

bool ViewSlots::Usable() const {
  // Without a name the slot pattern would name hidden files and folders of the data folder.
  return !name_.empty() && !folder_.empty() && ext_ != "dcm" && ext_ != "zvol";
}

std::string ViewSlots::SlotFolder(int n) const {
  return FormatText("%s/%s.#%02d", folder_.c_str(), name_.c_str(), n);
}

bool ViewSlots::Exists(int n) const {
  return Usable() && platform::PathExists(SlotFolder(n) + "/1.ini");
}

std::string ViewSlots::TimeStamp(int n) const {
  return Exists(n) ? MakeFileTimeStamp(SlotFolder(n) + "/1.ini") : std::string();
}

int64_t ViewSlots::IniTime(int n) const {
  const auto t = platform::GetFileTimes(SlotFolder(n) + "/1.ini");
  return t ? t->modified : 0;
}

std::string ViewSlots::Memo(int n) const {
  if (!Usable()) return {};
  std::optional<LineArray> lines;
  if (ReadTextLines(SlotFolder(n) + "/0.txt", lines, "") <= 0 || !lines || lines->empty())
    return {};
  return lines->front();
}

bool ViewSlots::WriteMemo(int n, const std::string& text) {
  return Exists(n) && WriteTextFile(SlotFolder(n) + "/0.txt", {text}, 1, "");
}

bool ViewSlots::DeleteMemo(int n) {
  return Usable() && platform::DeleteFile(SlotFolder(n) + "/0.txt");
}

// Hidden, and no longer than any name of the data folder, so that it can be made wherever a
// slot can.
std::string ViewSlots::StagingFolder(const char* role) const {
  return FormatText("%s/.vs%s%d", folder_.c_str(), role, static_cast<int>(getpid()));
}

std::string ViewSlots::SidePath(const std::string& ext) const {
  return folder_ + "/" + name_ + "." + ext;
}

bool ViewSlots::SaveSlot(int n, bool keepMemo, RecordsHost& host) {
  if (!Usable() || n < 0 || n > kSlotCount) return false;
  host.SaveToolResults();
  host.SaveViewSettings();

  // The new slot is put together beside the old one and replaces it only when complete.
  const std::string slot = SlotFolder(n), part = StagingFolder("part"), old = StagingFolder("old");
  RemoveTree(part);
  if (!platform::CreateFolder(part)) {
    ReportFailure(host, part);
    return false;
  }
  bool ok = true;
  std::string failed;
  if (keepMemo && platform::PathExists(slot + "/0.txt") &&
      !platform::CopyFile(slot + "/0.txt", part + "/0.txt", false)) {
    ok = false;
    failed = slot + "/0.txt";
  }
  // Only files named exactly after the data: its name, one dot and an extension.
  for (const std::string& file : FileNames(folder_)) {
    if (!ok) break;
    if (file.size() <= name_.size() + 1 || file.compare(0, name_.size(), name_) != 0 ||
        file.rfind('.') != name_.size())
      continue;
    const std::string ext = file.substr(name_.size() + 1);
    if (IsExcludedFromSlots(Lower(ext))) continue;
    if (!platform::CopyFile(folder_ + "/" + file, part + "/1." + ext, false)) {
      ok = false;
      failed = folder_ + "/" + file;
    }
  }
  if (ok) host.CaptureView(part + "/0.jpg");  // a missing picture does not spoil the slot
  if (ok && platform::PathExists(slot)) {
    RemoveTree(old);
    if (!Rename(slot, old)) {
      ok = false;
      failed = slot;
    }
  }
  if (ok && !Rename(part, slot)) {
    Rename(old, slot);
    ok = false;
    failed = slot;
  }
  if (!ok) {
    RemoveTree(part);
    ReportFailure(host, failed);
    return false;
  }
  RemoveTree(old);
  return true;
}

bool ViewSlots::RestoreSlot(int n, RecordsHost& host) {
  if (!Exists(n)) return false;
  selectedSlot = n - 1;
  const std::string slot = SlotFolder(n);
  // Every file of the slot is first copied into a folder of its own beside the data; the
  // data's side files change only once all of them are there.
  const std::string stage = StagingFolder("restore");
  RemoveTree(stage);
  bool ok = platform::CreateFolder(stage);
  std::string failed = stage;
  std::vector<std::string> exts;
  for (const std::string& file : FileNames(slot)) {
    if (!ok) break;
    if (file.size() <= 2 || file.compare(0, 2, "1.") != 0) continue;
    const std::string ext = file.substr(2);
    if (!platform::CopyFile(slot + "/" + file, stage + "/" + ext, false)) {
      ok = false;
      failed = slot + "/" + file;
    }
    exts.push_back(ext);
  }
  if (!ok) {
    RemoveTree(stage);
    ReportFailure(host, failed);
    return false;
  }
  for (const char* ext : kRestoreReplaced) {
    const std::string path = SidePath(ext);
    if (platform::PathExists(path) && !platform::DeleteFile(path)) {
      ok = false;
      failed = path;
    }
  }
  for (const std::string& ext : exts)
    if (!Rename(stage + "/" + ext, SidePath(ext))) {
      ok = false;
      failed = SidePath(ext);
    }
  RemoveTree(stage);
  if (!ok) ReportFailure(host, failed);
  host.ReloadDataSet();
  return ok;
}

bool ViewSlots::LoadSlot(int n, RecordsHost& host) {
  if (!Exists(n)) return false;
  if (!Exists(0) && !SaveSlot(0, true, host)) return false;  // no way back: nothing changes
  return RestoreSlot(n, host);
}

bool ViewSlots::RestoreOriginal(RecordsHost& host) {
  if (!RestoreSlot(0, host)) return false;
  DeleteSlot(0);
  selectedSlot = -1;
  return true;
}

bool ViewSlots::DeleteSlot(int n) {
  if (!Usable() || n < 0 || n > kSlotCount) return false;
  return DeleteFolderGuarded(SlotFolder(n));
}

bool ViewSlots::SortNeeded() const {
  if (!Usable()) return false;
  int64_t previous = LocalTimeOf2000();
  int count = 0, highest = 0;
  for (int n = 1; n <= kSlotCount; ++n) {
    if (!Exists(n)) continue;
    const int64_t t = IniTime(n);
    if (t < previous) return true;
    previous = t;
    ++count;
    highest = n;
  }
  return highest > count;
}

bool ViewSlots::SortSlots(RecordsHost& host) {
  if (!Usable()) return false;
  struct Slot {
    int number;
    int64_t time;
  };
  std::vector<Slot> slots;
  for (int n = 1; n <= kSlotCount; ++n)
    if (Exists(n)) slots.push_back({n, IniTime(n)});
  std::stable_sort(slots.begin(), slots.end(),
                   [](const Slot& a, const Slot& b) { return a.time < b.time; });

  // Out of the way first, so that no new number meets an old folder; a failure puts back
  // what moved.
  for (size_t i = 0; i < slots.size(); ++i) {
    const std::string from = SlotFolder(slots[i].number);
    if (Rename(from, from + "$")) continue;
    for (size_t j = 0; j < i; ++j) {
      const std::string back = SlotFolder(slots[j].number);
      Rename(back + "$", back);
    }
    ReportFailure(host, from);
    return false;
  }
  int selected = -1;
  bool ok = true;
  std::string failed;
  for (size_t k = 0; k < slots.size(); ++k) {
    const std::string from = SlotFolder(slots[k].number) + "$";
    const int target = static_cast<int>(k) + 1;
    if (Rename(from, SlotFolder(target))) {
      if (slots[k].number - 1 == selectedSlot) selected = target - 1;
      continue;
    }
    // Never left with a "$" name: back to its own number, which no sorted slot has taken yet
    // unless k passed it.
    ok = false;
    failed = from;
    if (!platform::PathExists(SlotFolder(slots[k].number)) &&
        Rename(from, SlotFolder(slots[k].number)) && slots[k].number - 1 == selectedSlot)
      selected = selectedSlot;
  }
  selectedSlot = selected;
  if (!ok) ReportFailure(host, failed);
  return ok;
}

}  // namespace volmira
