// The clipboard as the system's programs talk through it: one Unicode command text, and
// length-prefixed records under formats registered by name.
//   record: signed 32-bit little-endian payload length L, then L bytes; L = 0 is a cleared
//   record.
// A text written replaces everything on the clipboard; a record replaces only its format.
// What changes the clipboard waits while other processes hold it, up to kClipboardSendMs
// (platform/clipboard.h); a read gives up after a moment and is tried again by its caller.
#pragma once

#include <cstdint>
#include <string>

namespace volmira {

// The text up to its first null; empty when there is none or the clipboard is held.
std::string GetClipboardText();
// Empties the clipboard (every format), then puts the text unless it is empty.
bool SetClipboardText(const std::string& text);
// Removes the text only while it is still `expected` (a command read before is consumed once,
// and a newer text or anybody's record stays). False when it had changed.
bool DiscardClipboardText(const std::string& expected);

// Copies the first `size` bytes of the record's payload. False when there is no record, the
// clipboard is held, L is 0 or smaller than `size`, or the record holds fewer bytes than its
// L claims. With `clear`, the record is replaced by an empty one in the same opening.
bool ReadClipboardRecord(const std::string& formatName, void* destination, uint32_t size,
                         bool clear);
bool WriteClipboardRecord(const std::string& formatName, const void* payload, uint32_t size);

// Replaces the Unicode text alone: the records on the clipboard (a sequencer's end record the
// sequencer has not read yet) stay. An empty text removes the text. False when the clipboard
// is held or the text cannot be placed.
bool ReplaceClipboardText(const std::string& text);
// As ReplaceClipboardText, unless the text there is addressed to `addressee` ("@<addressee>|..."):
// that one stays for its reader and nothing is written (false).
bool ReplaceClipboardTextUnlessFor(const std::string& text, const std::string& addressee);

}  // namespace volmira
