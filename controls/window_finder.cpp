/*
 * Looks up a top-level window by title, or gathers a numbered list of all of them when no title is
 * left to search for. The latest list is kept under a mutex for TitledWindowList to copy out.
 */
#include "controls/window_finder.h"

#include <mutex>

#include "controls/message_helpers.h"
#include "controls/text_format.h"
#include "platform/message_box.h"

namespace volmira {
namespace {

std::mutex listMutex;
std::string windowList;

}  // namespace

std::optional<platform::TopLevelWindow> FindTitledWindow(const std::string& title) {
  std::string search = title;
  bool prefix = false;
  // Strips every trailing star, so "ab**" searches like "ab*", and "*" alone ends up empty and
  // gathers the list.
  while (!search.empty() && search.back() == '*') {
    search.pop_back();
    prefix = true;
  }
  if (!search.empty()) return platform::FindTopLevelWindow(prefix ? search + "*" : search);
  std::string list;
  int number = 0;
  for (const platform::TopLevelWindow& window : platform::EnumerateTopLevelWindows())
    list += FormatText("%3d : %s\r\n", ++number, window.title.c_str());
  {
    // The lock ends before the message box opens, so TitledWindowList isn't blocked while the box
    // is showing.
    std::lock_guard<std::mutex> guard(listMutex);
    windowList = list;
  }
  if (title.empty())
    platform::MessageBox(nullptr, list, ApplicationTitle(), platform::kMbOk | platform::kMbIconInformation);
  return std::nullopt;
}

std::string TitledWindowList() {
  std::lock_guard<std::mutex> guard(listMutex);
  return windowList;
}

}  // namespace volmira
