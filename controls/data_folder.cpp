#include "controls/data_folder.h"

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
  const fs::path check = fs::path(folder) / "check.$$$";
  {
    std::ofstream out(check, std::ios::binary | std::ios::trunc);
    out << "test";
  }
  std::error_code ec;
  const bool exists = fs::exists(check, ec);
  fs::remove(check, ec);  // a test file that will not go is no reason to stop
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
