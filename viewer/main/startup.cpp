#include "viewer/main/startup.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <system_error>
#include <sys/stat.h>
#include <unistd.h>

#include "controls/time_stamp.h"
#include "platform/files.h"
#include "platform/replace_file.h"

namespace volmira {

namespace fs = std::filesystem;

namespace {

// Copies `from` over `to` through a temporary beside `to` (flushed to the disk, with the mode of
// the file it replaces, or of `from` when it is new); false (and `to` untouched) when the copy fails.
bool ReplaceByCopy(const fs::path& from, const fs::path& to) {
  const std::optional<std::string> read = platform::ReadFileBytes(from.string());
  if (!read) return false;
  const std::string& bytes = *read;
  // A new copy is as private as what it copies.
  struct stat source {}, target {};
  const int mode = ::lstat(to.c_str(), &target) != 0 && ::stat(from.c_str(), &source) == 0
                       ? int(source.st_mode & 0777)
                       : platform::ReplaceFile::kKeepMode;
  platform::ReplaceFile out(to.string(), mode);
  return out.Open() && out.Write(bytes.data(), bytes.size()) && out.Commit();
}

}  // namespace

std::string NotReopenedMessage(const std::string& dataPath, bool japanese) {
  return (japanese ? "前回は正常に終了しなかったため、そのとき開いていたデータは開き直しませんでした"
                     "（終了の原因だったかもしれません）。必要ならデータブラウザから開いてください。\n"
                   : "The previous run did not end normally, so the data set it had open was not opened "
                     "again (it may have been the cause). Open it from the data browser if you need it.\n") +
         dataPath;
}

std::string SettingsFilePath(const std::string& dataFolder, const std::string& programName) {
  return dataFolder + "/" + programName + ".ini";
}

int CapWorkerCount(int count) {
  if (count < 1) return 1;
  return count > 36 ? 36 : count;
}

std::string MakeViewerId(const std::tm& localTime) {
  const std::string stamp = MakeDateStampAt(localTime, 3);  // YYMMDDhhmmss
  return stamp.size() > 8 ? stamp.substr(stamp.size() - 8) : stamp;
}

SettingsBackupAction SettingsBackupFor(bool altHeld, bool ctrlHeld) {
  if (!altHeld) return SettingsBackupAction::None;
  return ctrlHeld ? SettingsBackupAction::Restore : SettingsBackupAction::MoveAside;
}

void ApplySettingsBackup(const std::string& settingsFile, SettingsBackupAction action) {
  const fs::path settings = settingsFile;
  const fs::path backup = settingsFile + ".bak";
  std::error_code ec;
  switch (action) {
    case SettingsBackupAction::None:
      break;
    case SettingsBackupAction::Restore:
      if (fs::exists(backup, ec)) ReplaceByCopy(backup, settings);
      break;
    case SettingsBackupAction::MoveAside:
      // The settings go only once their copy is complete.
      if (fs::exists(settings, ec) && ReplaceByCopy(settings, backup)) fs::remove(settings, ec);
      break;
  }
}

}  // namespace volmira
