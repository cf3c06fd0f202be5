// The system's clipboard, kept in the session store (session_store.h) and shared by every
// process of the user's session; the desktop's clipboard is left alone.
//
// What it gives, with the Win32 clipboard's semantics:
//   - open and close (an exclusive lock; opening retries while another process holds it);
//   - empty: every format goes, registered records included;
//   - Unicode text (stored as UTF-8) and formats registered by name, the same name giving
//     the same number in every process; data are byte strings, one file a format, each
//     replaced atomically, so setting one format leaves the others in place;
//   - removal of one format only while it still holds what the caller read (checked under
//     the lock), so a command is consumed once and nobody else's newer data is wiped;
//   - a change counter (the sequence number), raised by every change.
// Data outlive the process that wrote them. Left out: delayed rendering, owner windows,
// clipboard viewers and change notifications.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace platform {

constexpr unsigned kClipboardUnicodeText = 13;  // CF_UNICODETEXT

// How long an opening that changes the clipboard (a command or record a user's click or a
// plug-in sends, a command consumed) waits while other processes hold it: the store is busy
// for moments at a time, and what is sent must not be lost to one of them. A reader that polls
// takes the default and tries again at its next tick.
constexpr int kClipboardSendMs = 5000;

// 0 when the store cannot be used; registered numbers start at 0xC000.
unsigned RegisterClipboardFormat(const std::string& name);
bool IsClipboardFormatAvailable(unsigned format);
uint32_t GetClipboardSequenceNumber();

// One opening of the clipboard; closing is the destructor.
class Clipboard {
 public:
  explicit Clipboard(int retryMs = 100);
  ~Clipboard();
  Clipboard(const Clipboard&) = delete;
  Clipboard& operator=(const Clipboard&) = delete;

  bool IsOpen() const { return open_; }
  bool Empty();
  std::optional<std::string> GetData(unsigned format) const;
  bool SetData(unsigned format, const std::string& bytes);
  // Removes the format when its data still equal `expected`; false otherwise.
  bool RemoveDataIf(unsigned format, const std::string& expected);

  std::optional<std::string> GetText() const { return GetData(kClipboardUnicodeText); }
  bool SetText(const std::string& utf8) { return SetData(kClipboardUnicodeText, utf8); }

 private:
  void Bump();
  bool open_ = false;
  int lockFd_ = -1;
  void* turns_ = nullptr;  // the lock file's shared page (clipboard.cpp)
};

}  // namespace platform
