/*
 * Stands in as the process's message box responder from construction until Restore. Take either
 * queues a box or forwards it, and Show replays the queue.
 */
#include "plugin_shell/boxes_after_load.h"

#include "platform/messages.h"

namespace volmira::plugin {

BoxesAfterLoad::BoxesAfterLoad() {
  previous_ = platform::SetMessageBoxResponder(
      [this](const std::string& text, const std::string& caption, unsigned style) {
        return Take(text, caption, style);
      });
}

BoxesAfterLoad::~BoxesAfterLoad() { Restore(); }

void BoxesAfterLoad::Restore() {
  if (restored_) return;
  restored_ = true;
  platform::SetMessageBoxResponder(previous_);
}

int BoxesAfterLoad::Take(const std::string& text, const std::string& caption, unsigned style) {
  if ((style & 0xF) == platform::kMbOk) {
    kept_.push_back({text, caption, style});
    return platform::kIdOk;
  }
  // The previous responder goes back in for this one call, so that the forwarded box does not come
  // straight back into Take.
  platform::MessageBoxResponder mine = platform::SetMessageBoxResponder(previous_);
  const int answer = platform::MessageBox(nullptr, text, caption, style);
  platform::SetMessageBoxResponder(std::move(mine));
  return answer;
}

void BoxesAfterLoad::Show() {
  Restore();
  // Restored first, or the replayed boxes would be queued again.
  std::vector<Box> boxes;
  boxes.swap(kept_);
  for (const Box& b : boxes) platform::MessageBox(nullptr, b.text, b.caption, b.style);
}

}  // namespace volmira::plugin
