/*
 * Builds the message for a failed settings write and registers the handler that shows it.
 */
#include "viewer/main/settings_notice.h"

#include <atomic>

#include "controls/message_helpers.h"
#include "controls/process_values.h"
#include "platform/profile.h"

namespace volmira {

std::string SettingsWriteMessage(const std::string& file) {
  return LanguageJa
             ? "設定ファイルに書き込めません。ディスクの空きがないか、フォルダーが書き込み禁止です。\n"
               "この実行中の設定の変更は保存されません。\n" + file
             : "The settings file cannot be written: the disk may be full or the folder "
               "read-only.\nChanges of settings in this run are not saved.\n" + file;
}

void WatchSettingsWrites() {
  static std::atomic<bool> said{false};
  platform::SetApplicationProfileWriteFailure([](const std::string& file, int) {
    // exchange sets the flag and returns its old value in one step, so even with failures on
    // several threads just one gets through.
    if (!said.exchange(true)) ShowMessage(SettingsWriteMessage(file));
  });
}

}  // namespace volmira
