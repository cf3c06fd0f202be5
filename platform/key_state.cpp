/*
 * Tells whether a key or mouse button is held, from two sources. An application-wide event filter
 * turns Qt's key and mouse events into entries of one shared table of atomic flags, which any
 * thread can read without a lock. Where the table says up, IsKeyDown goes on to ask the X server
 * over a separate connection. The filter has to be installed after the application object exists,
 * or no event reaches the table.
 */
#include "platform/key_state.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QGuiApplication>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <dlfcn.h>
#include <mutex>

namespace platform {

namespace {

// Indexed by virtual-key code. Each entry stands alone and publishes no other data, so relaxed
// order is enough.
std::array<std::atomic<bool>, 256> g_keys{};

struct KeyEntry {
  int qtKey;
  unsigned vk;
};

// Keys whose code is not their character.
constexpr KeyEntry kKeyTable[] = {
    {Qt::Key_Backspace, kVkBack},    {Qt::Key_Tab, kVkTab},         {Qt::Key_Backtab, kVkTab},
    {Qt::Key_Return, kVkReturn},     {Qt::Key_Enter, kVkReturn},    {Qt::Key_Shift, kVkShift},
    {Qt::Key_Control, kVkControl},   {Qt::Key_Alt, kVkMenu},        {Qt::Key_AltGr, kVkMenu},
    {Qt::Key_Pause, kVkPause},       {Qt::Key_CapsLock, kVkCapital}, {Qt::Key_Escape, kVkEscape},
    {Qt::Key_Space, kVkSpace},       {Qt::Key_PageUp, kVkPrior},    {Qt::Key_PageDown, kVkNext},
    {Qt::Key_End, kVkEnd},           {Qt::Key_Home, kVkHome},       {Qt::Key_Left, kVkLeft},
    {Qt::Key_Up, kVkUp},             {Qt::Key_Right, kVkRight},     {Qt::Key_Down, kVkDown},
    {Qt::Key_Print, kVkSnapshot},    {Qt::Key_Insert, kVkInsert},   {Qt::Key_Delete, kVkDelete},
    {Qt::Key_Menu, kVkApps},         {Qt::Key_Plus, kVkOemPlus},    {Qt::Key_Equal, kVkOemPlus},
    {Qt::Key_Comma, kVkOemComma},    {Qt::Key_Less, kVkOemComma},   {Qt::Key_Minus, kVkOemMinus},
    {Qt::Key_Underscore, kVkOemMinus}, {Qt::Key_Period, kVkOemPeriod}, {Qt::Key_Greater, kVkOemPeriod},
    {Qt::Key_Semicolon, 0xBA},       {Qt::Key_Colon, 0xBA},         {Qt::Key_Slash, 0xBF},
    {Qt::Key_Question, 0xBF},        {Qt::Key_QuoteLeft, 0xC0},     {Qt::Key_AsciiTilde, 0xC0},
    {Qt::Key_BracketLeft, 0xDB},     {Qt::Key_BraceLeft, 0xDB},     {Qt::Key_Backslash, 0xDC},
    {Qt::Key_Bar, 0xDC},             {Qt::Key_BracketRight, 0xDD},  {Qt::Key_BraceRight, 0xDD},
    {Qt::Key_Apostrophe, 0xDE},      {Qt::Key_QuoteDbl, 0xDE},
    // Shifted digits on a US layout give their digit's key.
    {Qt::Key_Exclam, '1'}, {Qt::Key_At, '2'}, {Qt::Key_NumberSign, '3'}, {Qt::Key_Dollar, '4'},
    {Qt::Key_Percent, '5'}, {Qt::Key_AsciiCircum, '6'}, {Qt::Key_Ampersand, '7'},
    {Qt::Key_Asterisk, '8'}, {Qt::Key_ParenLeft, '9'}, {Qt::Key_ParenRight, '0'},
};

// Searched before kKeyTable when the keypad flag is set, because the same Qt key can have another
// code there: Key_Plus gives kVkAdd here and kVkOemPlus in kKeyTable. Keypad keys not listed fall
// through to the general rules.
constexpr KeyEntry kKeypadTable[] = {
    {Qt::Key_Asterisk, kVkMultiply}, {Qt::Key_Plus, kVkAdd},      {Qt::Key_Minus, kVkSubtract},
    {Qt::Key_Period, kVkDecimal},    {Qt::Key_Comma, kVkDecimal}, {Qt::Key_Slash, kVkDivide},
    {Qt::Key_Enter, kVkReturn},
};

bool IsModifierKey(int key) {
  return key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt ||
         key == Qt::Key_AltGr || key == Qt::Key_Meta;
}

// Overwrites all three modifiers from one event's flags, so a release that was never delivered is
// made good by the next event.
void SyncModifiers(Qt::KeyboardModifiers m) {
  SetKeyDown(kVkShift, m & Qt::ShiftModifier);
  SetKeyDown(kVkControl, m & Qt::ControlModifier);
  SetKeyDown(kVkMenu, m & Qt::AltModifier);
}

void SyncButtons(Qt::MouseButtons b) {
  SetKeyDown(kVkLButton, b & Qt::LeftButton);
  SetKeyDown(kVkRButton, b & Qt::RightButton);
  SetKeyDown(kVkMButton, b & Qt::MiddleButton);
}

// Only records: the result is that of QObject::eventFilter, which is false, so the receivers still
// get their events.
class KeyStateWatch : public QObject {
 protected:
  bool eventFilter(QObject* object, QEvent* event) override {
    switch (event->type()) {
      case QEvent::KeyPress:
      case QEvent::KeyRelease: {
        auto* k = static_cast<QKeyEvent*>(event);
        bool press = event->type() == QEvent::KeyPress;
        // Auto-repeat sends releases while the key stays down; dropping them keeps a worker from
        // seeing it up for a moment.
        if (!press && k->isAutoRepeat()) break;
        unsigned vk = VirtualKeyFromQtKey(k->key(), k->modifiers() & Qt::KeypadModifier);
        if (vk) SetKeyDown(vk, press);
        // For a modifier's own event the press or release recorded above decides; syncing from the
        // event's flags could overwrite it.
        if (!IsModifierKey(k->key())) SyncModifiers(k->modifiers());
        break;
      }
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
      case QEvent::MouseMove: {
        auto* m = static_cast<QMouseEvent*>(event);
        SyncButtons(m->buttons());
        SyncModifiers(m->modifiers());
        break;
      }
      // Releases made while another program is active may not arrive here, so everything is put up
      // rather than left held.
      case QEvent::ApplicationDeactivate:
        ClearKeyState();
        break;
      default:
        break;
    }
    return QObject::eventFilter(object, event);
  }
};

// On X11 the pointer's buttons and the modifier keys are also asked of the display server,
// over a connection of our own, so a worker sees a button pressed while the user-interface
// thread is busy and delivers no events. libX11 is loaded at run time: nothing else of the
// layer needs it, and other displays do without.
class X11Pointer {
 public:
  static X11Pointer& Instance() {
    static X11Pointer p;
    return p;
  }
  // The server's state of the key or button (0 or 1), -1 when the display cannot say.
  int Query(unsigned vk) {
    // Guards the cached answers and keeps the connection to one thread at a time.
    std::lock_guard lock(mutex_);
    if (!display_) return -1;
    // Each answer at most 2 ms old; the keyboard's only for the key it alone can tell (Space),
    // whose round trip the pointer's questions of every frame then do without.
    const auto now = std::chrono::steady_clock::now();
    if (vk == kVkSpace) {
      if (now - keysAsked_ > std::chrono::milliseconds(2)) {
        keysAsked_ = now;
        char keys[32] = {};
        queryKeymap_(display_, keys);
        // The keymap has one bit for each keycode, 256 bits in 32 bytes: a keycode of 65 would be
        // byte 8, bit 1. A spaceCode_ of 0 means no keycode was found, and Space then reads as up.
        spaceDown_ = spaceCode_ && (keys[spaceCode_ / 8] & (1 << (spaceCode_ % 8)));
      }
    } else if (now - pointerAsked_ > std::chrono::milliseconds(2)) {
      pointerAsked_ = now;
      unsigned long root = 0, child = 0;
      int rx, ry, wx, wy;
      unsigned mask = 0;
      if (queryPointer_(display_, root_, &root, &child, &rx, &ry, &wx, &wy, &mask)) mask_ = mask;
    }
    // Bits of the X protocol's state mask: Shift, Control, Mod1 (taken as Alt), then buttons 1, 2
    // and 3. Button 2 is the middle one, so the right button is 0x400.
    switch (vk) {
      case kVkShift: return (mask_ & 0x1) != 0;
      case kVkControl: return (mask_ & 0x4) != 0;
      case kVkMenu: return (mask_ & 0x8) != 0;
      case kVkLButton: return (mask_ & 0x100) != 0;
      case kVkMButton: return (mask_ & 0x200) != 0;
      case kVkRButton: return (mask_ & 0x400) != 0;
      case kVkSpace: return spaceDown_ ? 1 : 0;
      default: return -1;
    }
  }

 private:
  using OpenDisplay = void* (*)(const char*);
  using DefaultRoot = unsigned long (*)(void*);
  using QueryPointer = int (*)(void*, unsigned long, unsigned long*, unsigned long*, int*, int*,
                               int*, int*, unsigned*);
  using QueryKeymap = int (*)(void*, char*);
  using KeysymToKeycode = unsigned char (*)(void*, unsigned long);

  // display_ is set only once the library, its functions and the connection are there; on an
  // earlier return it stays null and Query answers -1 from then on. This runs once, at the first
  // query, so the application object has to exist by then.
  X11Pointer() {
    if (!QGuiApplication::instance() || QGuiApplication::platformName() != "xcb") return;
    const char* name = std::getenv("DISPLAY");
    if (!name || !*name) return;
    void* lib = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    if (!lib) return;
    auto open = reinterpret_cast<OpenDisplay>(dlsym(lib, "XOpenDisplay"));
    auto root = reinterpret_cast<DefaultRoot>(dlsym(lib, "XDefaultRootWindow"));
    queryPointer_ = reinterpret_cast<QueryPointer>(dlsym(lib, "XQueryPointer"));
    queryKeymap_ = reinterpret_cast<QueryKeymap>(dlsym(lib, "XQueryKeymap"));
    auto keycode = reinterpret_cast<KeysymToKeycode>(dlsym(lib, "XKeysymToKeycode"));
    if (!open || !root || !queryPointer_ || !queryKeymap_ || !keycode) return;
    display_ = open(name);
    if (!display_) return;
    root_ = root(display_);
    spaceCode_ = keycode(display_, 0x20);  // XK_space
  }

  std::mutex mutex_;
  void* display_ = nullptr;
  unsigned long root_ = 0;
  QueryPointer queryPointer_ = nullptr;
  QueryKeymap queryKeymap_ = nullptr;
  unsigned spaceCode_ = 0;
  unsigned mask_ = 0;
  bool spaceDown_ = false;
  std::chrono::steady_clock::time_point pointerAsked_{}, keysAsked_{};
};

}  // namespace

// The table comes first, so a key it knows to be held costs no lock or round trip. The server can
// only add a held key: its 0 and -1 both end as false.
bool IsKeyDown(unsigned virtualKey) {
  if (virtualKey >= g_keys.size()) return false;
  if (g_keys[virtualKey].load(std::memory_order_relaxed)) return true;
  return X11Pointer::Instance().Query(virtualKey) == 1;
}

int16_t GetAsyncKeyState(unsigned virtualKey) {
  return IsKeyDown(virtualKey) ? static_cast<int16_t>(0x8000) : 0;
}

int16_t GetKeyState(unsigned virtualKey) { return GetAsyncKeyState(virtualKey); }

// Codes of 256 and above are ignored, matching IsKeyDown, which answers false for them.
void SetKeyDown(unsigned virtualKey, bool down) {
  if (virtualKey < g_keys.size()) g_keys[virtualKey].store(down, std::memory_order_relaxed);
}

void ClearKeyState() {
  for (auto& k : g_keys) k.store(false, std::memory_order_relaxed);
}

// The first match wins, so Key_7 gives 0x67 with the keypad flag and '7' without it. Digits,
// letters and function keys are computed by offset, as both numberings run in a row: Key_F12 gives
// 0x70 + 11 = 0x7B.
unsigned VirtualKeyFromQtKey(int qtKey, bool keypad) {
  if (keypad) {
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) return kVkNumpad0 + (qtKey - Qt::Key_0);
    for (const auto& e : kKeypadTable)
      if (e.qtKey == qtKey) return e.vk;
  }
  if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) return '0' + (qtKey - Qt::Key_0);
  if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) return 'A' + (qtKey - Qt::Key_A);
  if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24) return kVkF1 + (qtKey - Qt::Key_F1);
  for (const auto& e : kKeyTable)
    if (e.qtKey == qtKey) return e.vk;
  return 0;
}

void InstallKeyStateWatch() {
  static KeyStateWatch* watch = nullptr;
  if (watch || !QCoreApplication::instance()) return;
  watch = new KeyStateWatch;
  watch->setParent(QCoreApplication::instance());
  // A filter on the application object sees events before the objects they are bound for, so no
  // widget needs one of its own.
  QCoreApplication::instance()->installEventFilter(watch);
}

}  // namespace platform
