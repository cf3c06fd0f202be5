/*
 * Finds, renames, deletes and annotates the files and slot folders that share one data name in a
 * folder. ListDataItemFiles gathers them by passing the folder's files to SideExtensionOf and
 * probing the slot names; renaming and the usual deletion work from that listing. Deletion takes
 * two calls, so that a caller can show the plan's question before DeleteDataItem acts on the same
 * plan. Nothing is remembered between calls, and failures come back as messages, name lists or
 * false.
 */
#include "viewer/browser/item_commands.h"

#include <algorithm>
#include <cctype>
#include <set>

#include "controls/folders.h"
#include "controls/paths.h"
#include "controls/text_format.h"
#include "platform/files.h"
#include "viewer/data/side_files.h"

namespace volmira {

namespace {

constexpr int kLastSlot = 30;
constexpr const char kRefusedCharacters[] = "\\/:*?\"<>|";

std::string Lower(std::string s) {
  // The cast keeps the argument in tolower's range: bytes of UTF-8 names above 127 can be negative
  // as plain char.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// "seg<digits>.csv" (any case), the per-segment tables of a data set.
bool IsCompoundExtension(const std::string& rest) {
  const std::string l = Lower(rest);
  // Eight is the shortest possible match: "seg", one digit and ".csv".
  if (l.size() < 8 || l.compare(0, 3, "seg") != 0 || l.compare(l.size() - 4, 4, ".csv") != 0)
    return false;
  // Drops the 3 characters in front and the 4 behind: "seg12.csv" has 9 characters, so substr(3,
  // 2) leaves "12".
  const std::string digits = l.substr(3, l.size() - 7);
  return !digits.empty() && std::all_of(digits.begin(), digits.end(),
                                        [](char c) { return c >= '0' && c <= '9'; });
}

std::string SlotName(const std::string& name, int n) { return FormatText("%s.#%02d", name.c_str(), n); }

}  // namespace

std::string SideExtensionOf(const std::string& entry, const std::string& name) {
  // The size test comes first so that entry[name.size()] exists and at least one character follows
  // the dot; "scan." therefore gives nothing for "scan".
  if (entry.size() <= name.size() + 1 || entry.compare(0, name.size(), name) != 0 ||
      entry[name.size()] != '.')
    return {};
  const std::string rest = entry.substr(name.size() + 1);
  // For "scan", "scan.2.raw" leaves "2.raw", which has a dot and is no segment table, so it is
  // refused. The extension is returned in its original case.
  if (rest.find('.') == std::string::npos || IsCompoundExtension(rest)) return rest;
  return {};
}

DataItemFiles ListDataItemFiles(const std::string& folder, const std::string& name) {
  DataItemFiles out;
  for (const platform::FileEntry& e : platform::FindFiles(folder, "*")) {
    if (e.isFolder) continue;
    if (!SideExtensionOf(e.name, name).empty()) out.files.push_back(e.name);
  }
  // Slots are probed by name, 00 to 30 inclusive, so they come out in number order whatever order
  // the folder listing has.
  for (int n = 0; n <= kLastSlot; ++n)
    if (platform::IsFolder(JoinPath(folder, SlotName(name, n)))) out.slotFolders.push_back(SlotName(name, n));
  return out;
}

bool DataNameInUse(const std::string& folder, const std::string& name) {
  const DataItemFiles f = ListDataItemFiles(folder, name);
  return !f.files.empty() || !f.slotFolders.empty();
}

std::string FindHeaderFile(const std::string& dataPath) {
  const std::string folder = GetPathFolder(dataPath);
  const std::string name = GetPathFileName(dataPath, false);
  const std::string exact = name + ".mhd";
  if (side_files::SideFileExists(JoinPath(folder, exact))) return JoinPath(folder, exact);
  // SideExtensionOf compares the name part exactly, so a header whose name differs from the data's
  // in case is passed over; 3 is the length of "mhd".
  for (const platform::FileEntry& e : platform::FindFiles(folder, exact))
    if (!e.isFolder && SideExtensionOf(e.name, name).size() == 3) return JoinPath(folder, e.name);
  return JoinPath(folder, exact);
}

std::string RefusedNameMessage(const std::string& name, bool ja) {
  if (name.empty() || name == "..")
    return ja ? "空の名前と \"..\" はデータ名に使えません." : "An empty name or \"..\" cannot be used as a data name.";
  if (name.find_first_of(kRefusedCharacters) == std::string::npos) return {};
  std::string list = "     ";
  for (size_t i = 0; kRefusedCharacters[i]; ++i) {
    if (i) list += "  ";
    list += kRefusedCharacters[i];
  }
  return std::string(ja ? "データ名に次の文字を使うことはできません." : "The following characters cannot be used in data names.") +
         "\n" + list;
}

RenameResult RenameDataItem(const std::string& dataPath, const std::string& newName, bool ja) {
  RenameResult r;
  const std::string folder = GetPathFolder(dataPath);
  const std::string oldName = GetPathFileName(dataPath, false);
  // An unchanged name yields an empty result: renamed is false without any message, and newPath
  // stays empty.
  if (newName == oldName) return r;
  r.message = RefusedNameMessage(newName, ja);
  if (!r.message.empty()) return r;

  // Every move is planned first: a taken target, or two files meeting in one name (x.RAW and
  // x.raw), refuses the whole rename.
  const DataItemFiles item = ListDataItemFiles(folder, oldName);
  std::vector<std::pair<std::string, std::string>> moves;
  // Lower-casing the extensions can make two sources meet: x.RAW2 simply becomes y.raw2, but x.RAW
  // and x.raw both want y.raw.
  for (const std::string& f : item.files)
    moves.emplace_back(f, newName + "." + Lower(SideExtensionOf(f, oldName)));
  // The part after the old name is kept as it is, so x.#03 becomes y.#03.
  for (const std::string& s : item.slotFolders)
    moves.emplace_back(s, newName + s.substr(oldName.size()));
  std::set<std::string> targets;
  for (const auto& [from, to] : moves) {
    // insert reports false for a target already planned in this rename; the other two tests cover
    // names taken on disk, with symbolic links asked about separately.
    if (!targets.insert(to).second || platform::PathExists(JoinPath(folder, to)) ||
        platform::IsSymbolicLink(JoinPath(folder, to))) {
      r.message = ja ? "その名前のデータは既に存在しています.\n" + to
                     : "Data with the same name already exists.\n" + to;
      return r;
    }
  }
  std::string failed;
  for (const auto& [from, to] : moves) {
    // A failed move neither stops the rest nor undoes earlier ones, so renamed and message can
    // both be set.
    if (platform::MoveFile(JoinPath(folder, from), JoinPath(folder, to)))
      r.renamed = true;
    else
      failed += "\n" + from;
  }
  if (!failed.empty())
    r.message = (ja ? "名前を変更できなかったファイルがあります:" : "These could not be renamed:") + failed;
  // Built from the names alone, with the extension in lower case like the planned targets. It is
  // filled after failed moves too, so read it together with renamed and message.
  r.newPath = FormatText("%s/%s.%s", folder.c_str(), newName.c_str(), GetPathExtLower(dataPath).c_str());
  return r;
}

DeletePlan PlanDataItemDeletion(const std::string& dataPath, bool ja) {
  DeletePlan p;
  const std::string base = GetPathWithoutExt(dataPath);
  const std::string name = GetPathFileName(dataPath, false);
  // Both forms share the side files, so these stay for the volume that is not deleted.
  if (side_files::SideFileExists(base + ".raw") && side_files::SideFileExists(base + ".kdz")) {
    p.onlyClickedFile = true;
    p.files.push_back(GetPathFileName(dataPath, true));
    p.confirmation = ja ? p.files[0] + "を削除しますか？" : p.files[0] + " will be deleted. OK?";
    return p;
  }
  const DataItemFiles item = ListDataItemFiles(GetPathFolder(dataPath), name);
  p.files = item.files;
  p.slotFolders = item.slotFolders;
  p.confirmation = ja ? "OKを押すと以下のファイルが削除されます\n\n"
                      : "Press OK and the following files will be deleted.\n\n";
  for (const std::string& f : p.files) p.confirmation += f + "\r\n";
  for (const std::string& s : p.slotFolders) p.confirmation += s + "/\r\n";
  return p;
}

// The plan holds bare names, so dataPath must lie in the folder the plan was made for. A name that
// fails is recorded and the remaining ones are still tried.
std::vector<std::string> DeleteDataItem(const std::string& dataPath, const DeletePlan& plan) {
  const std::string folder = GetPathFolder(dataPath);
  std::vector<std::string> failed;
  for (const std::string& f : plan.files)
    if (!platform::DeleteFile(JoinPath(folder, f))) failed.push_back(f);
  for (const std::string& s : plan.slotFolders)
    if (!DeleteFolderGuarded(JoinPath(folder, s))) failed.push_back(s);
  return failed;
}

std::string ReadMemo(const std::string& dataPath) {
  // The prefix is 14 characters long, spaces included; the first line that has it wins.
  for (const std::string& line : side_files::ReadSideFileLines(GetPathWithoutExt(dataPath) + ".ini"))
    if (line.compare(0, 14, "Description = ") == 0) return line.substr(14);
  return {};
}

bool WriteMemo(const std::string& dataPath, const std::string& text,
               const std::function<void()>& writeOpenSettings) {
  const std::string ini = GetPathWithoutExt(dataPath) + ".ini";
  std::vector<std::string> lines;
  if (side_files::SideFileExists(ini)) {
    lines = side_files::ReadSideFileLines(ini);
    // A file that holds something but reads as nothing is not replaced by one line.
    if (lines.empty() && platform::GetFileSize(ini) > 0) return false;
  } else if (writeOpenSettings) {
    // The callback is expected to create the file; reading it back afterwards keeps the lines it
    // wrote beside the memo.
    writeOpenSettings();
    lines = side_files::ReadSideFileLines(ini);
  }
  if (lines.empty() && !side_files::SideFileExists(ini)) lines.push_back("Description = ");
  const std::string memo = "Description = " + text;
  // Replaces the first description line in place, the same one ReadMemo returns; later duplicates
  // are left alone.
  auto it = std::find_if(lines.begin(), lines.end(),
                         [](const std::string& l) { return l.compare(0, 14, "Description = ") == 0; });
  if (it != lines.end())
    *it = memo;
  else
    lines.push_back(memo);
  return side_files::WriteSideFileLines(ini, lines);
}

}  // namespace volmira
