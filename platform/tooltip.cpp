#include "platform/tooltip.h"

#include <QWidget>

#include "platform/window.h"

namespace platform {

ToolTip::~ToolTip() {
  active_ = false;
  Apply();
}

bool ToolTip::Create(Window*) {
  created_ = true;
  return true;
}

bool ToolTip::AddTool(Window* tool, const std::string& text) {
  if (!created_ || !tool) return false;
  for (auto& [h, t] : tools_)
    if (h == tool->Handle()) {
      t = text;
      Apply();
      return true;
    }
  tools_.emplace_back(tool->Handle(), text);
  Apply();
  return true;
}

void ToolTip::UpdateTipText(const std::string& text, Window* tool) {
  if (!tool) return;
  for (auto& [h, t] : tools_)
    if (h == tool->Handle()) {
      t = text;
      Apply();
      return;
    }
}

void ToolTip::DelTool(Window* tool) {
  if (!tool) return;
  for (auto it = tools_.begin(); it != tools_.end(); ++it)
    if (it->first == tool->Handle()) {
      if (tool->Widget()) tool->Widget()->setToolTip({});
      tools_.erase(it);
      return;
    }
}

std::string ToolTip::GetText(Window* tool) const {
  if (!tool) return {};
  for (const auto& [h, t] : tools_)
    if (h == tool->Handle()) return t;
  return {};
}

void ToolTip::Activate(bool active) {
  active_ = active;
  Apply();
}

void ToolTip::Apply() {
  for (const auto& [h, t] : tools_) {
    Window* w = Window::FromHandle(h);
    if (!w || !w->Widget()) continue;
    QString text = active_ ? QString::fromStdString(t) : QString();
    if (active_ && maxWidth_ > 0 && !text.isEmpty())
      text = QStringLiteral("<div style=\"max-width:%1px; white-space:pre-wrap\">%2</div>")
                 .arg(maxWidth_)
                 .arg(text.toHtmlEscaped());
    w->Widget()->setToolTip(text);
  }
}

}  // namespace platform
