/*
 * Checks, converts and counts text held as raw bytes, with iconv doing the conversions. Strict and
 * lenient conversion share one loop and differ only at a byte that does not convert: the strict
 * call ends with nothing, the lenient one puts U+FFFD in its place. Decoding checks for UTF-8
 * first and turns to CP932 only when that fails.
 */
#include "platform/text_encoding.h"

#include <iconv.h>

#include <cerrno>

namespace platform {

bool IsValidUtf8(const std::string& bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  size_t n = bytes.size(), i = 0;
  while (i < n) {
    unsigned c = p[i];
    size_t extra;
    unsigned min;
    if (c < 0x80) {
      ++i;
      continue;
    } else if (c >= 0xC2 && c <= 0xDF) {
      extra = 1, min = 0x80;
    } else if (c >= 0xE0 && c <= 0xEF) {
      extra = 2, min = 0x800;
    } else if (c >= 0xF0 && c <= 0xF4) {
      extra = 3, min = 0x10000;
    } else {
      return false;
    }
    if (i + extra >= n) return false;
    // The lead byte gives its low 6 - extra bits: for E6 97 A5 the mask is 0x0F, leaving 6, and
    // the two bytes after it bring the value to 0x65E5.
    unsigned value = c & (0x3F >> extra);
    for (size_t k = 1; k <= extra; ++k) {
      if ((p[i + k] & 0xC0) != 0x80) return false;
      value = (value << 6) | (p[i + k] & 0x3F);
    }
    // Refuses what the lead byte alone lets through: overlong forms such as E0 80 80, surrogates,
    // and values past U+10FFFF.
    if (value < min || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return false;
    i += extra + 1;
  }
  return true;
}

namespace {

// With `lenient`, an input byte that does not convert becomes U+FFFD and conversion goes on.
std::optional<std::string> Convert(const std::string& bytes, const std::string& from,
                                   const std::string& to, bool lenient) {
  iconv_t cd = iconv_open(to.c_str(), from.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  std::string out;
  char buffer[4096];
  char* in = const_cast<char*>(bytes.data());
  size_t inLeft = bytes.size();
  bool ok = true;
  for (bool flushing = false;;) {
    char* dst = buffer;
    size_t dstLeft = sizeof buffer;
    // Null input makes iconv write whatever a stateful target needs to return to its initial
    // state.
    size_t r = flushing ? iconv(cd, nullptr, nullptr, &dst, &dstLeft)
                        : iconv(cd, &in, &inLeft, &dst, &dstLeft);
    out.append(buffer, static_cast<size_t>(dst - buffer));
    if (r == static_cast<size_t>(-1)) {
      // The filled part is already in `out`, so the next round resumes where iconv stopped.
      if (errno == E2BIG) continue;
      if (lenient && inLeft > 0 && (errno == EILSEQ || errno == EINVAL)) {
        out += "\xEF\xBF\xBD";
        ++in;
        --inLeft;
        continue;
      }
      ok = false;
      break;
    }
    if (flushing) break;
    flushing = true;
  }
  iconv_close(cd);
  if (!ok) return std::nullopt;
  return out;
}

}  // namespace

std::optional<std::string> ConvertEncoding(const std::string& bytes, const std::string& from,
                                           const std::string& to) {
  return Convert(bytes, from, to, false);
}

std::string DecodeAnsiText(const std::string& bytes) {
  if (IsValidUtf8(bytes)) return bytes;
  return Convert(bytes, "CP932", "UTF-8", true).value_or(std::string());
}

size_t CountCharacters(const std::string& utf8) {
  size_t count = 0;
  for (unsigned char c : utf8)
    if ((c & 0xC0) != 0x80) ++count;
  return count;
}

}  // namespace platform
