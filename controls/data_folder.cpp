#include "controls/data_folder.h"

#include <stdlib.h>
#include <unistd.h>

#include <clocale>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace volmira {

namespace fs = std::filesystem;

namespace {

bool IsUnder(const std::string& path, const char* root) {
  const size_t n = std::strlen(root);
  return path.compare(0, n, root) == 0 && (path.size() == n || path[n] == '/');
}

}  // namespace

bool IsSystemProgramFolder(const std::string& programFolder) {
  return IsUnder(programFolder, "/usr") || IsUnder(programFolder, "/opt");
}

bool ProbeFolderWritable(const std::string& folder) {
  // A name of the probe's own, made exclusively: a file of the user's called check.$$$ (or
  // anything else) is never truncated or removed.
  std::string name = (fs::path(folder) / "check.$$$.XXXXXX").string();
  const int fd = ::mkstemp(name.data());
  if (fd < 0) return false;
  const bool written = ::write(fd, "test", 4) == 4;
  ::close(fd);
  std::error_code ec;
  const bool exists = written && fs::exists(name, ec);
  fs::remove(name, ec);  // a test file that will not go is no reason to stop
  return exists;
}

std::string DocumentsDataFolder(const std::string& documentsFolder,
                                const std::string& programName) {
  return documentsFolder + "/Zembrik/" + programName;
}

std::string ChooseDataFolder(const std::string& programFolder, const std::string& programName,
                             const std::string& documentsFolder,
                             const FolderWritable& canWrite) {
  if (IsSystemProgramFolder(programFolder))
    return DocumentsDataFolder(documentsFolder, programName);
  const bool writable = canWrite ? canWrite(programFolder) : ProbeFolderWritable(programFolder);
  return writable ? programFolder : DocumentsDataFolder(documentsFolder, programName);
}

int DefaultLanguageJa(const char* lang) {
  return lang && std::strncmp(lang, "ja", 2) == 0 ? 1 : 0;
}

void SetProcessLocale() {
  if (!std::setlocale(LC_CTYPE, "")) std::setlocale(LC_CTYPE, "C.UTF-8");
  std::setlocale(LC_NUMERIC, "C");
}

}  // namespace volmira
