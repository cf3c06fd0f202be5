#include "platform/folder_chooser.h"

#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <cstdlib>
#include <mutex>

#include "platform/interface_language.h"
#include "platform/terminate_request.h"
#include "platform/uncovered.h"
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

namespace {

bool Below(const QString& folder, const QString& root) {
  const QString r = QDir::cleanPath(root), f = QDir::cleanPath(folder);
  return r == "/" || f == r || f.startsWith(r + "/");
}

// The prompt above the folder view: the file dialog inside a dialog of ours, the root kept by
// turning every walk out of it back to the root.
std::optional<std::string> RunDialog(Window* owner, const FolderChoice& choice) {
  ApplyInterfaceLanguage();
  QDialog outer(owner && owner->Widget() ? owner->Widget() : nullptr);
  outer.setWindowTitle(QString::fromStdString(choice.title));
  auto* layout = new QVBoxLayout(&outer);
  if (!choice.prompt.empty()) {
    auto* prompt = new QLabel(QString::fromStdString(choice.prompt), &outer);
    prompt->setWordWrap(true);
    layout->addWidget(prompt);
  }
  auto* files = new QFileDialog(&outer);
  files->setWindowFlags(Qt::Widget);
  files->setOption(QFileDialog::DontUseNativeDialog, true);
  files->setOption(QFileDialog::ShowDirsOnly, true);
  files->setOption(QFileDialog::ReadOnly, !choice.newFolderButton);  // no new folders
  files->setFileMode(QFileDialog::Directory);
  const QString root = QString::fromStdString(choice.root);
  QString start = QString::fromStdString(choice.startFolder);
  if (!root.isEmpty() && !Below(start, root)) start = root;
  files->setDirectory(start);
  if (!root.isEmpty()) {
    QObject::connect(files, &QFileDialog::directoryEntered, files, [files, root](const QString& dir) {
      if (!Below(dir, root)) files->setDirectory(root);
    });
  }
  layout->addWidget(files);
  QObject::connect(files, &QFileDialog::accepted, &outer, &QDialog::accept);
  QObject::connect(files, &QFileDialog::rejected, &outer, &QDialog::reject);
  int answer = QDialog::Rejected;
  {
    detail::UncoveredOnClose uncovered;
    answer = outer.exec();
  }
  if (answer != QDialog::Accepted) return std::nullopt;
  // A whole path typed into the name box is the choice: the dialog's own selection is then the
  // folder it walked to while the path was typed, the one above the last name.
  QString chosen;
  if (const auto* typed = files->findChild<QLineEdit*>("fileNameEdit")) {
    const QString text = typed->text();
    if (QDir::isAbsolutePath(text) && QFileInfo(text).isDir()) chosen = QDir::cleanPath(text);
  }
  if (chosen.isEmpty()) {
    if (files->selectedFiles().isEmpty()) return std::nullopt;
    chosen = files->selectedFiles().front();
  }
  if (!root.isEmpty() && !Below(chosen, root)) return std::nullopt;
  return chosen.toStdString();
}

}  // namespace

std::optional<std::string> ChooseFolder(Window* owner, const FolderChoice& choice) {
  if (Ending()) return std::nullopt;  // nobody is there to choose
  FolderChooserResponder responder;
  {
    std::lock_guard lock(g_mutex);
    responder = g_responder;
  }
  std::optional<std::string> chosen;
  const char* preset = std::getenv("VOLMIRA_FOLDER_CHOICE");
  if (responder) {
    chosen = responder(choice);
  } else if (preset) {
    if (*preset) chosen = std::string(preset);
  } else {
    chosen = RunDialog(owner, choice);
    if (chosen && chosen->empty()) chosen.reset();
  }
  if (chosen) {
    while (chosen->size() > 1 && chosen->back() == '/') chosen->pop_back();
    if (chosen->empty()) chosen.reset();
  }
  return chosen;
}

}  // namespace platform
