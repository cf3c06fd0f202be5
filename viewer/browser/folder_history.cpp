/*
 * Keeps recently used folders from oldest to newest, reads and writes them as lines of a text
 * file, and offers those that still exist with the newest first or by name.
 */
#include "viewer/browser/folder_history.h"

#include <algorithm>

#include "controls/comparators.h"
#include "controls/text_files.h"

namespace volmira {

void FolderHistory::Load(const std::string& file, const std::string& selected,
                         const std::function<bool(const std::string&)>& exists) {
  entries.clear();
  std::optional<LineArray> lines;
  if (ReadTextLines(file, lines, "UTF-8N") > 0 && lines) {
    // Takes the last kLoaded lines, the newest; a shorter file is read from its start.
    const size_t from = lines->size() > kLoaded ? lines->size() - kLoaded : 0;
    for (size_t i = from; i < lines->size(); ++i)
      if ((*lines)[i] != selected) entries.push_back((*lines)[i]);
  }
  // Left out of the loop above and added last, so it appears once, as the newest.
  if (!selected.empty() && exists(selected)) entries.push_back(selected);
}

bool FolderHistory::Save(const std::string& file) const {
  return WriteTextFile(file, entries, static_cast<int>(entries.size()), "UTF-8N");
}

void FolderHistory::Push(const std::string& folder) {
  // A known folder moves to the end without costing another its place; only a new one pushes out
  // the oldest.
  auto it = std::find(entries.begin(), entries.end(), folder);
  if (it != entries.end()) entries.erase(it);
  else if (entries.size() >= kCapacity) entries.erase(entries.begin());
  entries.push_back(folder);
}

std::vector<std::string> FolderHistory::Offered(
    bool sortByName, const std::function<bool(const std::string&)>& exists) const {
  std::vector<std::string> out;
  for (auto it = entries.rbegin(); it != entries.rend(); ++it)
    if (!it->empty() && exists(*it) && std::find(out.begin(), out.end(), *it) == out.end())
      out.push_back(*it);
  // Stable, so names that compare equal stay newest first.
  if (sortByName)
    std::stable_sort(out.begin(), out.end(),
                     [](const std::string& a, const std::string& b) { return CompareText(a, b) < 0; });
  return out;
}

}  // namespace volmira
