#include "platform/file_chooser.h"

#include <QFileDialog>
#include <cstdlib>
#include <mutex>

#include "platform/interface_language.h"
#include "platform/terminate_request.h"
#include "platform/uncovered.h"
#include "platform/window.h"

namespace platform {

namespace {
std::mutex g_mutex;
FileChooserResponder g_responder;
}  // namespace

FileChooserResponder SetFileChooserResponder(FileChooserResponder responder) {
  std::lock_guard lock(g_mutex);
  return std::exchange(g_responder, std::move(responder));
}

std::string FileFilterText(const FileFilter& filter) {
  std::string patterns;
  for (char c : filter.patterns) patterns += c == ';' ? ' ' : c;
  return filter.name + " (" + patterns + ")";
}

std::optional<std::string> ChooseOpenFile(Window* owner, const std::string& title,
                                          const std::string& startFolder, const FileFilter& filter) {
  if (Ending()) return std::nullopt;  // nobody is there to choose
  FileChooserResponder responder;
  {
    std::lock_guard lock(g_mutex);
    responder = g_responder;
  }
  // Kept in a plain string, the empty one for no choice: GCC 12 at -O3 takes an optional
  // string filled on three paths for one read uninitialised.
  std::string chosen;
  const char* preset = std::getenv("VOLMIRA_FILE_CHOICE");
  if (responder) {
    chosen = responder(title, startFolder, filter).value_or(std::string());
  } else if (preset) {
    chosen = preset;
  } else {
    ApplyInterfaceLanguage();
    detail::UncoveredOnClose uncovered;
    const QString file = QFileDialog::getOpenFileName(
        owner && owner->Widget() ? owner->Widget() : nullptr, QString::fromStdString(title),
        QString::fromStdString(startFolder), QString::fromStdString(FileFilterText(filter)));
    chosen = file.toStdString();
  }
  if (chosen.empty()) return std::nullopt;
  return chosen;
}

}  // namespace platform
