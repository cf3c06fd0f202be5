/*
 * Packs raw pixel buffers of several sizes into one QIcon and stores it on the window's widget,
 * from which the count is later read back.
 */
#include "platform/window_icon.h"

#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QWidget>

#include "platform/window.h"

namespace platform {

bool SetWindowIcon(Window& window, const std::vector<IconImage>& sizes) {
  QWidget* widget = window.Widget();
  if (!widget) return false;
  QIcon icon;
  for (const IconImage& s : sizes) {
    if (!s.pixels || s.width <= 0 || s.height <= 0) continue;
    const QImage image(reinterpret_cast<const uchar*>(s.pixels), s.width, s.height,
                       s.width * 4, QImage::Format_RGB32);
    icon.addPixmap(QPixmap::fromImage(image.copy()));  // the copy owns its pixels
  }
  // Null here means every entry was skipped or the list was empty; the widget then keeps its
  // former icon.
  if (icon.isNull()) return false;
  widget->setWindowIcon(icon);
  return true;
}

int WindowIconSizeCount(const Window& window) {
  QWidget* widget = window.Widget();
  if (!widget) return 0;
  return static_cast<int>(widget->windowIcon().availableSizes().size());
}

}  // namespace platform
