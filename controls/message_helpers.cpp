/*
 * Builds user-facing texts and passes them to the platform's message box or window calls. The
 * printf-style functions format into a string first and then set or show it as plain text. The
 * write-failure functions turn an errno value into a sentence and place it between a heading and a
 * path. Bilingual texts pick their form from LanguageJa at the time of the call, so a later change
 * leaves texts already set as they are.
 */
#include "controls/message_helpers.h"

#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <filesystem>

#include "controls/text_format.h"
#include "platform/known_folders.h"
#include "platform/message_box.h"
#include "platform/window.h"

namespace volmira {

std::string ApplicationTitle() {
  return std::filesystem::path(platform::ProgramPath()).filename().string();
}

void ShowMessage(const std::string& text) {
  platform::MessageBox(nullptr, text, ApplicationTitle(), platform::kMbOk);
}

void ShowMessageF(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = FormatTextV(format, args);
  va_end(args);
  ShowMessage(text);
}

void SetWindowTextF(platform::Window* window, const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = FormatTextV(format, args);
  va_end(args);
  if (window) window->SetWindowText(text);
}

std::string WriteFailureReason(int error) {
  switch (error) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return LanguageJa ? "ディスクの空きが足りません." : "There is not enough free space on the disk.";
    case EROFS:
    case EACCES:
    case EPERM:
      return LanguageJa ? "この場所には書き込めません (読み取り専用)." : "This place cannot be written to (read-only).";
    case ENAMETOOLONG:
      return LanguageJa ? "ファイル名が長すぎます." : "The file name is too long.";
    case EISDIR:
      return LanguageJa ? "同じ名前のフォルダがあります." : "A folder of that name stands in the file's place.";
    case ENOENT:
    case ENOTDIR:
      return LanguageJa ? "書き込み先のフォルダがありません." : "The folder to write to does not exist.";
    // Handled apart from the default because strerror(0) has a text of its own, while
    // WriteFailureMessage needs the empty string to drop the cause's line: "A" and "/p" then give
    // "A", a line break and "/p".
    case 0:
      return "";
    default:
      // Any other cause in the system's own words.
      return (LanguageJa ? "システムのエラー: " : "The system says: ") + std::string(std::strerror(error)) + ".";
  }
}

std::string WriteFailureMessage(const std::string& what, const std::string& path, int error) {
  const std::string reason = WriteFailureReason(error);
  return what + "\n" + (reason.empty() ? "" : reason + "\n") + path;
}

void SetItemTextJpEn(platform::Window* dialog, uint32_t id, const std::string& english,
                     const std::string& japanese) {
  if (!dialog) return;
  if (platform::Window* item = dialog->GetDlgItem(id))
    item->SetWindowText(LanguageJa ? japanese : english);
}

}  // namespace volmira
