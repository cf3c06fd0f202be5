/*
 * Exchanges a command text and named binary records with other processes through the system
 * clipboard. Each operation opens the clipboard once through a local object, which holds it until
 * the function returns. Functions that compare before they change do both under that one opening,
 * so no other process can write in between.
 */
#include "controls/clipboard_text.h"

#include <cstring>
#include <optional>

#include "platform/clipboard.h"

namespace volmira {
namespace {

// Writes the length byte by byte, so the order is the same on every host: a 3-byte payload gives
// 03 00 00 00 and then its bytes, 7 in all. With size 0 the payload is not touched and may be
// null.
std::string Record(const void* payload, uint32_t size) {
  std::string bytes(4 + static_cast<size_t>(size), '\0');
  for (int i = 0; i < 4; ++i) bytes[static_cast<size_t>(i)] = static_cast<char>((size >> (8 * i)) & 0xFF);
  if (size > 0) std::memcpy(bytes.data() + 4, payload, size);
  return bytes;
}

// A text as its reader sees it: up to its first null (a sender may append nulls).
std::string AsRead(const std::string& stored) { return stored.substr(0, stored.find('\0')); }

}  // namespace

std::string GetClipboardText() {
  if (!platform::IsClipboardFormatAvailable(platform::kClipboardUnicodeText)) return {};
  platform::Clipboard clipboard;
  std::optional<std::string> text = clipboard.GetText();
  return text ? AsRead(*text) : std::string();
}

bool SetClipboardText(const std::string& text) {
  platform::Clipboard clipboard(platform::kClipboardSendMs);
  if (!clipboard.IsOpen() || !clipboard.Empty()) return false;
  return text.empty() || clipboard.SetText(text);
}

// With no text on the clipboard the result is false, even when `expected` is empty.
bool DiscardClipboardText(const std::string& expected) {
  platform::Clipboard clipboard(platform::kClipboardSendMs);
  // Compared as it was read, so that a text with nulls after it can be consumed too; the
  // removal still checks the stored bytes under the same opening.
  std::optional<std::string> stored = clipboard.GetText();
  return stored && AsRead(*stored) == expected &&
         clipboard.RemoveDataIf(platform::kClipboardUnicodeText, *stored);
}

bool ReadClipboardRecord(const std::string& formatName, void* destination, uint32_t size,
                         bool clear) {
  unsigned format = platform::RegisterClipboardFormat(formatName);
  if (format == 0 || !platform::IsClipboardFormatAvailable(format)) return false;
  platform::Clipboard clipboard;
  std::optional<std::string> record = clipboard.GetData(format);
  if (!record || record->size() < 4) return false;
  uint32_t word = 0;
  for (int i = 0; i < 4; ++i)
    word |= static_cast<uint32_t>(static_cast<unsigned char>((*record)[static_cast<size_t>(i)])) << (8 * i);
  // Read as signed, so FB FF FF FF is -5 and fails the check for a positive length.
  const int32_t length = static_cast<int32_t>(word);
  // The length word comes from another process: never trust it past the record's real size.
  if (length <= 0 || static_cast<uint32_t>(length) < size ||
      static_cast<uint64_t>(length) > record->size() - 4)
    return false;
  // With size 0 nothing is copied and the destination may be null; the call then only asks whether
  // a filled record is there.
  if (size > 0) std::memcpy(destination, record->data() + 4, size);
  // The format stays registered and available, but its length is now 0, so the next read refuses
  // it.
  if (clear) clipboard.SetData(format, Record(nullptr, 0));
  return true;
}

bool WriteClipboardRecord(const std::string& formatName, const void* payload, uint32_t size) {
  unsigned format = platform::RegisterClipboardFormat(formatName);
  // Readers take the length as signed, so a larger one would look negative to them.
  if (format == 0 || size > INT32_MAX) return false;
  platform::Clipboard clipboard(platform::kClipboardSendMs);
  return clipboard.IsOpen() && clipboard.SetData(format, Record(payload, size));
}

bool ReplaceClipboardText(const std::string& text) {
  platform::Clipboard clipboard(platform::kClipboardSendMs);
  if (!clipboard.IsOpen()) return false;
  if (!text.empty()) return clipboard.SetText(text);
  const std::optional<std::string> old = clipboard.GetText();
  // Having no text to remove already counts as success.
  return !old || clipboard.RemoveDataIf(platform::kClipboardUnicodeText, *old);
}

bool ReplaceClipboardTextUnlessFor(const std::string& text, const std::string& addressee) {
  platform::Clipboard clipboard(platform::kClipboardSendMs);
  if (!clipboard.IsOpen()) return false;
  const std::optional<std::string> old = clipboard.GetText();
  // The closing bar is part of the match, so "@sorvelX|1" is not held back for "sorvel". The
  // search is tied to position 0, so a match further in does not count.
  if (old && AsRead(*old).rfind("@" + addressee + "|", 0) == 0) return false;
  if (!text.empty()) return clipboard.SetText(text);
  return !old || clipboard.RemoveDataIf(platform::kClipboardUnicodeText, *old);
}

}  // namespace volmira
