#include "platform/folder_chooser.h"

#include <QFileDialog>
#include <cstdlib>
#include <mutex>

#include "platform/window.h"

namespace platform {

namespace {
std::mutex g_mutex;
FolderChooserResponder g_responder;
}  // namespace

FolderChooserResponder SetFolderChooserResponder(FolderChooserResponder responder) {
  std::lock_guard lock(g_mutex);
  return std::exchange(g_responder, std::move(responder));
}

std::optional<std::string> ChooseFolder(Window* owner, const std::string& title,
                                        const std::string& startFolder) {
  FolderChooserResponder responder;
  {
    std::lock_guard lock(g_mutex);
    responder = g_responder;
  }
  std::optional<std::string> chosen;
  const char* preset = std::getenv("VOLMIRA_FOLDER_CHOICE");
  if (responder) {
    chosen = responder(title, startFolder);
  } else if (preset) {
    if (*preset) chosen = std::string(preset);
  } else {
    QString folder = QFileDialog::getExistingDirectory(
        owner && owner->Widget() ? owner->Widget() : nullptr, QString::fromStdString(title),
        QString::fromStdString(startFolder), QFileDialog::ShowDirsOnly);
    if (!folder.isEmpty()) chosen = folder.toStdString();
  }
  if (chosen) {
    while (chosen->size() > 1 && chosen->back() == '/') chosen->pop_back();
    if (chosen->empty()) chosen.reset();
  }
  return chosen;
}

}  // namespace platform
