/*
 * Finds the program's own path from /proc and the user's folders from the environment, the account
 * entry or the xdg-user-dir tool, with a fixed fallback for each user folder.
 */
#include "platform/known_folders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "platform/process.h"

namespace platform {

std::string ProgramPath() {
  std::error_code ec;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  // An unreadable link gives an empty string, and ProgramFolder is then empty too.
  return ec ? std::string() : exe.string();
}

std::string ProgramFolder() {
  return std::filesystem::path(ProgramPath()).parent_path().string();
}

std::string HomeFolder() {
  // An empty HOME counts as unset.
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  if (passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return "/";
}

std::string DocumentsFolder() {
  // Looked for first, so that no process is started where the tool is not installed.
  if (!FindProgram("xdg-user-dir").empty()) {
    if (std::optional<std::string> out = RunAndRead({"xdg-user-dir", "DOCUMENTS"})) {
      while (!out->empty() && (out->back() == '\n' || out->back() == '\r')) out->pop_back();
      // xdg-user-dir answers the home folder itself when Documents is not configured.
      if (!out->empty() && out->front() == '/' && *out != HomeFolder()) return *out;
    }
  }
  return HomeFolder() + "/Documents";
}

std::string TempFolder() {
  std::error_code ec;
  std::string temp = std::filesystem::temp_directory_path(ec).string();
  if (ec || temp.empty()) return "/tmp";
  while (temp.size() > 1 && temp.back() == '/') temp.pop_back();
  return temp;
}

}  // namespace platform
