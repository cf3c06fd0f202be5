#include "platform/tooltip.h"

#include <algorithm>

#include <QTextLayout>
#include <QToolTip>
#include <QWidget>

#include "platform/uncovered.h"
#include "platform/window.h"

namespace platform {

ToolTip::~ToolTip() {
  active_ = false;
  Apply();
}

namespace {

// The text broken into lines no wider than `width` pixels in the tip's font, as rich text
// that keeps those lines: a rich tip left to wrap itself takes a fraction of that width.
QString WrappedTip(const QString& text, int width) {
  QStringList lines;
  const QFont font = QToolTip::font();
  for (const QString& paragraph : text.split(QLatin1Char('\n'))) {
    QTextLayout layout(paragraph, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    bool any = false;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
      line.setLineWidth(width);
      QString piece = paragraph.mid(line.textStart(), line.textLength());
      while (!piece.isEmpty() && piece.back().isSpace()) piece.chop(1);  // the break's blank
      lines << piece.toHtmlEscaped();
      any = true;
    }
    layout.endLayout();
    if (!any) lines << QString();
  }
  return QStringLiteral("<p style=\"white-space:pre\">%1</p>").arg(lines.join(QStringLiteral("<br>")));
}

}  // namespace

bool ToolTip::Create(Window*, unsigned style) {
  detail::ShowUncoveredAfterEveryTip();
  created_ = true;
  style_ = style;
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
    // The width is the screen's pixels, as the system gives it; Qt lays the tip out in its
    // own, of which a scaled screen has fewer.
    if (active_ && maxWidth_ > 0 && !text.isEmpty())
      text = WrappedTip(text, std::max(1, static_cast<int>(maxWidth_ / w->Widget()->devicePixelRatioF())));
    // Qt shows tips over the active window and the windows below it; always-tip: over any.
    if (style_ & kTtsAlwaysTip) w->Widget()->window()->setAttribute(Qt::WA_AlwaysShowToolTips);
    w->Widget()->setToolTip(text);
  }
}

}  // namespace platform
