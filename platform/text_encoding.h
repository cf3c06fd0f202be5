// Text encodings over iconv. Text inside the system is UTF-8; files written on the users'
// Japanese Windows systems in their "ANSI code page" are CP932, so text that is not valid
// UTF-8 is read as CP932.
#pragma once

#include <optional>
#include <string>

namespace platform {

bool IsValidUtf8(const std::string& bytes);
// Converts between iconv's named encodings; nothing when a name is unknown or the bytes are
// not valid in `from` (or not representable in `to`).
std::optional<std::string> ConvertEncoding(const std::string& bytes, const std::string& from,
                                           const std::string& to);
// The "ANSI code page" text of a side file as UTF-8: UTF-8 when valid, else CP932 (bytes
// that are not valid CP932 either become U+FFFD).
std::string DecodeAnsiText(const std::string& bytes);
// Number of characters (code points) of UTF-8 text.
size_t CountCharacters(const std::string& utf8);

}  // namespace platform
