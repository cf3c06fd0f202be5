/*
 * Switches Qt's own Japanese texts on or off to match a flag the program supplies as a callback,
 * acting only when the answer differs from what is installed.
 */
#include "platform/interface_language.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>
#include <memory>
#include <mutex>

namespace platform {

namespace {

std::mutex g_mutex;
std::function<bool()> g_japanese;
std::unique_ptr<QTranslator> g_translator;  // user-interface thread
bool g_installed = false;

}  // namespace

void SetInterfaceLanguage(std::function<bool()> japanese) {
  std::lock_guard lock(g_mutex);
  g_japanese = std::move(japanese);
}

void ApplyInterfaceLanguage() {
  std::function<bool()> japanese;
  {
    // Copied out so that the callback runs without the lock held and may itself call
    // SetInterfaceLanguage.
    std::lock_guard lock(g_mutex);
    japanese = g_japanese;
  }
  if (!QCoreApplication::instance()) return;
  const bool want = japanese && japanese();
  if (want == g_installed) return;
  if (want) {
    if (!g_translator) {
      auto translator = std::make_unique<QTranslator>();
      // A failed load leaves g_translator empty, so the next call tries again.
      if (!translator->load(QStringLiteral("qtbase_ja"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return;
      g_translator = std::move(translator);
    }
    g_installed = QCoreApplication::installTranslator(g_translator.get());
  } else {
    QCoreApplication::removeTranslator(g_translator.get());
    g_installed = false;
  }
}

}  // namespace platform
