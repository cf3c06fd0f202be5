/*
 * Passes UTF-8 text to and from Qt's clipboard through QString; without an application object both
 * calls report failure and leave the clipboard alone.
 */
#include "platform/desktop_clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QString>

namespace platform {

bool SetDesktopClipboardText(const std::string& utf8) {
  if (!QGuiApplication::instance()) return false;
  QGuiApplication::clipboard()->setText(QString::fromStdString(utf8));
  return true;
}

std::optional<std::string> DesktopClipboardText() {
  if (!QGuiApplication::instance()) return std::nullopt;
  return QGuiApplication::clipboard()->text().toStdString();
}

}  // namespace platform
