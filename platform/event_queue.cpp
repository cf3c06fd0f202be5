// The layer's message queue: one FIFO of (window, message, wParam, lParam) for the
// user-interface thread, fed by PostMessage (any thread) and by the input of the layer's
// windows, drained when control returns to the main loop, or one message at a time by
// PumpOneMessage. Qt's own event queue only carries a wake-up for it.
#include <QApplication>
#include <QEvent>
#include <QThread>
#include <deque>
#include <map>
#include <mutex>
#include <unordered_map>

#include "platform/key_state.h"
#include "platform/window_internal.h"

namespace platform {
namespace detail {

namespace {

const QEvent::Type kWakeEvent = static_cast<QEvent::Type>(QEvent::User + 0x5A1);

// The mutex guards both fields. wakePending is true from the posting of a wake event until Waker
// handles it, so a burst of messages costs one Qt event.
struct Queue {
  std::mutex mutex;
  std::deque<Message> items;
  bool wakePending = false;
};

Queue& TheQueue() {
  static Queue q;
  return q;
}

// Maps handles to live windows. Handles count up from 1, which leaves 0 free to mean no window, or
// any window in PopFirst.
struct Registry {
  std::mutex mutex;
  std::unordered_map<WindowHandle, Window*> windows;
  std::atomic<WindowHandle> next{1};
};

Registry& TheRegistry() {
  static Registry r;
  return r;
}

// Above zero while PumpOneMessage lets Qt process events; Waker and DrainQueue then leave the
// queue alone, so the pump dispatches at most one message itself.
int g_pumpDepth = 0;  // user-interface thread only

void DrainQueue();

class Waker : public QObject {
 public:
  bool event(QEvent* e) override {
    if (e->type() == kWakeEvent) {
      {
        // The flag is cleared before draining: a message posted by a handler then posts a fresh
        // wake instead of relying on the one being handled.
        std::lock_guard lock(TheQueue().mutex);
        TheQueue().wakePending = false;
      }
      // Inside a pump the queue is left for the pump's caller; the pump wakes us again.
      if (g_pumpDepth == 0) DrainQueue();
      return true;
    }
    return QObject::event(e);
  }
};

// The first caller may be on any thread, so the object is moved to the application's thread; its
// events and the functions invoked through it run there.
Waker* TheWaker() {
  static Waker* waker = [] {
    auto* w = new Waker;
    if (QCoreApplication::instance()) w->moveToThread(QCoreApplication::instance()->thread());
    return w;
  }();
  return waker;
}

// Caller holds the queue's mutex.
void WakeLocked(Queue& q) {
  if (q.wakePending) return;
  q.wakePending = true;
  QCoreApplication::postEvent(TheWaker(), new QEvent(kWakeEvent));
}

// Finds the oldest message that matches; window 0 matches all windows and both ends of the range
// are included. The message is copied out and the lock released before the caller dispatches it,
// so handlers can post without deadlock.
bool PopFirst(Message* out, WindowHandle window, uint32_t first, uint32_t last, bool remove) {
  Queue& q = TheQueue();
  std::lock_guard lock(q.mutex);
  for (auto it = q.items.begin(); it != q.items.end(); ++it) {
    if (window && it->window != window) continue;
    if (it->message < first || it->message > last) continue;
    *out = *it;
    if (remove) q.items.erase(it);
    return true;
  }
  return false;
}

// Takes one message at a time and checks the depth again before each, since a handler may post
// more messages or start a pump of its own.
void DrainQueue() {
  Message m;
  while (g_pumpDepth == 0 && PopFirst(&m, 0, 0, UINT32_MAX, true)) DispatchMessage(m);
}

// A wake that arrived during a pump was used up without draining, so whatever is left needs a new
// one.
void WakeIfQueued() {
  Queue& q = TheQueue();
  std::lock_guard lock(q.mutex);
  if (!q.items.empty()) WakeLocked(q);
}

bool IsInputMessage(uint32_t m) {
  return (m >= kWmKeyDown && m <= 264) || (m >= kWmMouseMove && m <= kWmMouseHWheel);
}

std::mutex g_dropMutex;
std::map<uint64_t, std::vector<std::string>> g_drops;
uint64_t g_nextDrop = 1;

}  // namespace

WindowHandle NewWindowHandle() { return TheRegistry().next.fetch_add(1); }

void RegisterWindow(WindowHandle handle, Window* window) {
  std::lock_guard lock(TheRegistry().mutex);
  TheRegistry().windows[handle] = window;
}

void UnregisterWindow(WindowHandle handle) {
  std::lock_guard lock(TheRegistry().mutex);
  TheRegistry().windows.erase(handle);
}

bool WindowExists(WindowHandle handle) {
  std::lock_guard lock(TheRegistry().mutex);
  return TheRegistry().windows.count(handle) != 0;
}

void EnqueueInput(const Message& message) {
  Queue& q = TheQueue();
  std::lock_guard lock(q.mutex);
  // Only a move directly behind another move of the same window is merged, which keeps the order
  // against clicks and keys: move, move, button, move is stored as move, button, move, with the
  // first entry holding the newer position.
  if (message.message == kWmMouseMove && !q.items.empty() &&
      q.items.back().message == kWmMouseMove && q.items.back().window == message.window) {
    q.items.back() = message;
  } else {
    q.items.push_back(message);
  }
  WakeLocked(q);
}

// At most one tick per window and timer id waits in the queue, so a slow handler does not face a
// backlog of ticks.
void EnqueueTimer(WindowHandle window, uint32_t id) {
  Queue& q = TheQueue();
  std::lock_guard lock(q.mutex);
  for (const Message& m : q.items)
    if (m.window == window && m.message == kWmTimer && m.wParam == id) return;
  q.items.push_back(Message{window, kWmTimer, id, 0});
  WakeLocked(q);
}

void PurgeWindowMessages(WindowHandle window) {
  Queue& q = TheQueue();
  std::lock_guard lock(q.mutex);
  std::erase_if(q.items, [window](const Message& m) { return m.window == window; });
}

// Delivers one message and silently drops it if its window is gone. Input is first offered to
// PreTranslateMessage of the target and then of each ancestor, and the first to return true
// consumes it. Return and Escape next go to the enclosing dialog, if there is one; what remains
// reaches WindowProc.
void DispatchMessage(Message m) {
  Window* w = Window::FromHandle(m.window);
  if (!w) return;
  if (IsInputMessage(m.message)) {
    for (Window* p = w; p; p = p->Parent())
      if (p->PreTranslateMessage(m)) return;
    w = Window::FromHandle(m.window);  // a pre-translation may have changed the target
    if (!w) return;
    if (m.message == kWmKeyDown && (m.wParam == kVkReturn || m.wParam == kVkEscape) &&
        HandleDialogKey(w, static_cast<unsigned>(m.wParam)))
      return;
  }
  // Kept because WindowProc may destroy the window; from then on only the handle may be used, and
  // F1 sends its help message only if that handle is still registered.
  WindowHandle handle = w->Handle();
  HandledInput input(w, m);
  w->WindowProc(m.message, m.wParam, m.lParam);
  if (m.message == kWmKeyDown && m.wParam == kVkF1 && WindowExists(handle))
    platform::SendMessage(handle, kWmHelp, 0, 0);
}

// The function is queued even when called on the user-interface thread, so it runs after the
// caller has returned to the event loop.
void RunOnUserInterfaceThread(std::function<void()> function) {
  QMetaObject::invokeMethod(TheWaker(), std::move(function), Qt::QueuedConnection);
}

void RequestPresent(WindowHandle window) {
  // Captures the handle rather than a pointer, since the window may be destroyed before a queued
  // call runs.
  auto present = [window] {
    if (Window* w = Window::FromHandle(window)) WindowAccess::Present(w);
  };
  if (IsUserInterfaceThread())
    present();
  else
    RunOnUserInterfaceThread(present);
}

// Parks the paths under a number, counted from 1, with which TakeDroppedFiles collects them.
uint64_t StoreDroppedFiles(std::vector<std::string> paths) {
  std::lock_guard lock(g_dropMutex);
  uint64_t key = g_nextDrop++;
  g_drops[key] = std::move(paths);
  return key;
}

// Hands the paths over once; a second call with the same key, or an unknown key, gives an empty
// list.
std::vector<std::string> TakeDroppedFiles(uint64_t key) {
  std::lock_guard lock(g_dropMutex);
  auto it = g_drops.find(key);
  if (it == g_drops.end()) return {};
  auto paths = std::move(it->second);
  g_drops.erase(it);
  return paths;
}

}  // namespace detail

Window* Window::FromHandle(WindowHandle handle) {
  if (!handle) return nullptr;
  auto& r = detail::TheRegistry();
  std::lock_guard lock(r.mutex);
  auto it = r.windows.find(handle);
  return it == r.windows.end() ? nullptr : it->second;
}

bool IsUserInterfaceThread() {
  auto* app = QCoreApplication::instance();
  return app && QThread::currentThread() == app->thread();
}

bool PostMessage(WindowHandle window, uint32_t message, WParam wParam, LParam lParam) {
  // The window can still vanish after this check; DispatchMessage looks the handle up again and
  // drops the message then.
  if (!detail::WindowExists(window)) return false;
  auto& q = detail::TheQueue();
  std::lock_guard lock(q.mutex);
  q.items.push_back(Message{window, message, wParam, lParam});
  detail::WakeLocked(q);
  return true;
}

bool PostMessage(Window* window, uint32_t message, WParam wParam, LParam lParam) {
  return window && PostMessage(window->Handle(), message, wParam, lParam);
}

// Bypasses the queue and calls WindowProc directly, so it overtakes messages already posted. A
// missing window gives 0.
LResult SendMessage(WindowHandle window, uint32_t message, WParam wParam, LParam lParam) {
  if (IsUserInterfaceThread()) {
    Window* w = Window::FromHandle(window);
    return w ? w->WindowProc(message, wParam, lParam) : 0;
  }
  LResult result = 0;
  // Blocks until the user-interface thread has run the call, which is why locals can be captured
  // by reference. The caller must hold no lock that the handler needs, or both threads wait for
  // each other.
  QMetaObject::invokeMethod(
      detail::TheWaker(),
      [&] {
        if (Window* w = Window::FromHandle(window)) result = w->WindowProc(message, wParam, lParam);
      },
      Qt::BlockingQueuedConnection);
  return result;
}

LResult SendMessage(Window* window, uint32_t message, WParam wParam, LParam lParam) {
  return window ? SendMessage(window->Handle(), message, wParam, lParam) : 0;
}

bool PeekMessage(Message* out, Window* window, uint32_t first, uint32_t last, unsigned flags) {
  Message m;
  if (!detail::PopFirst(&m, window ? window->Handle() : 0, first, last, flags & kPmRemove))
    return false;
  if (out) *out = m;
  return true;
}

size_t CountQueuedMessages(Window* window, uint32_t first, uint32_t last) {
  auto& q = detail::TheQueue();
  std::lock_guard lock(q.mutex);
  size_t n = 0;
  for (const Message& m : q.items)
    if ((!window || m.window == window->Handle()) && m.message >= first && m.message <= last) ++n;
  return n;
}

// Removes only the oldest exact match; further equal messages stay queued.
bool RemoveQueuedMessage(Window* window, uint32_t message, WParam wParam) {
  if (!window) return false;
  auto& q = detail::TheQueue();
  std::lock_guard lock(q.mutex);
  for (auto it = q.items.begin(); it != q.items.end(); ++it) {
    if (it->window != window->Handle() || it->message != message || it->wParam != wParam)
      continue;
    q.items.erase(it);
    return true;
  }
  return false;
}

bool PumpOneMessage(uint32_t first, uint32_t last) {
  if (!IsUserInterfaceThread()) return false;
  // Qt events processed here may add messages to the queue, but none is dispatched until the depth
  // is lowered again.
  ++detail::g_pumpDepth;
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  --detail::g_pumpDepth;
  Message m;
  bool dispatched = false;
  if (detail::PopFirst(&m, 0, first, last, true)) {
    detail::DispatchMessage(m);
    dispatched = true;
  }
  detail::WakeIfQueued();
  return dispatched;
}

void ProcessPendingMessages() {
  if (!IsUserInterfaceThread()) return;
  // Qt events can queue messages and message handlers can post Qt events, so both are worked off
  // in turn until the queue is empty. The limit of 100 rounds ends the exchange if they keep
  // feeding each other.
  for (int round = 0; round < 100; ++round) {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    if (detail::g_pumpDepth == 0) detail::DrainQueue();
    std::lock_guard lock(detail::TheQueue().mutex);
    if (detail::TheQueue().items.empty()) break;
  }
}

int RunMessageLoop() { return QApplication::exec(); }

// Goes through the waker so that any thread may call it; the exit takes effect when the event loop
// reaches the queued call.
void PostQuitMessage(int code) {
  detail::RunOnUserInterfaceThread([code] { QCoreApplication::exit(code); });
}

}  // namespace platform
