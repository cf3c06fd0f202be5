/*
 * Keeps settings as text under a section and key. The save functions format a value and write it;
 * the load functions read the text, or the default in its place, and parse it. Texts pass through
 * RelativeToBase on saving and ResolveFromBase on loading, so both calls need the same base
 * folder.
 */
#include "controls/profile_access.h"

#include <cctype>
#include <charconv>
#include <cstdlib>

#include "platform/profile.h"

namespace volmira {
namespace {

bool Unbound(const std::string& section, const std::string& key) {
  return section.empty() || key.empty();
}

// Skips leading white space and a "+" (which from_chars does not take), as strtol does.
const char* NumberStart(const std::string& text) {
  const char* p = text.c_str();
  while (std::isspace(static_cast<unsigned char>(*p))) ++p;
  // A "+" before a "-" is left in place, so "+-5" fails to parse and gives 0 instead of -5.
  if (*p == '+' && p[1] != '-') ++p;
  return p;
}

}  // namespace

std::string FormatProfileInt(int value) { return std::to_string(value); }

std::string FormatProfileDouble(double value) {
  // The largest double takes 309 digits before the point; with sign, point and six decimals that
  // is 317 characters, so the buffer holds it.
  char buffer[400];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 6);
  return std::string(buffer, result.ptr);
}

// Six significant digits, not six decimals: 0.00001234 becomes "1.234e-05", where
// FormatProfileDouble gives "0.000012".
std::string FormatProfileDefault(double value) {
  char buffer[64];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 6);
  return std::string(buffer, result.ptr);
}

int ParseProfileInt(const std::string& text) {
  const char* p = NumberStart(text);
  // Wider than int so that larger numbers can be clamped: "3000000000" gives 2147483647. Text
  // without a number leaves the 0 in place.
  long long value = 0;
  std::from_chars(p, text.c_str() + text.size(), value);
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return static_cast<int>(value);
}

double ParseProfileDouble(const std::string& text) {
  const char* p = NumberStart(text);
  double value = 0;
  std::from_chars(p, text.c_str() + text.size(), value);
  return value;
}

std::string RelativeToBase(const std::string& value, const std::string& baseFolder) {
  // The test for "/" keeps similarly named folders apart: with base "/data", "/data/x.raw" becomes
  // "x.raw" but "/data2/x.raw" stays whole. The size test comes first, so the index is in range
  // and the result is not empty.
  if (baseFolder.empty() || value.size() <= baseFolder.size() + 1 ||
      value.compare(0, baseFolder.size(), baseFolder) != 0 || value[baseFolder.size()] != '/')
    return value;
  return value.substr(baseFolder.size() + 1);
}

std::string ResolveFromBase(const std::string& stored, const std::string& baseFolder) {
  if (baseFolder.empty() || stored.size() <= 3 || stored.front() == '/') return stored;
  return baseFolder + "/" + stored;
}

void SaveProfileText(const std::string& section, const std::string& key, const std::string& value,
                     const std::string& baseFolder) {
  if (Unbound(section, key)) return;
  platform::WriteProfileString(section, key, RelativeToBase(value, baseFolder));
}

void SaveProfileInt(const std::string& section, const std::string& key, int value) {
  if (!Unbound(section, key)) platform::WriteProfileString(section, key, FormatProfileInt(value));
}

void SaveProfileDouble(const std::string& section, const std::string& key, double value) {
  if (!Unbound(section, key))
    platform::WriteProfileString(section, key, FormatProfileDouble(value));
}

std::string LoadProfileText(const std::string& section, const std::string& key,
                            const std::string& defaultValue, const std::string& baseFolder) {
  if (section.empty() && key.empty()) return defaultValue;
  return ResolveFromBase(platform::GetProfileString(section, key, defaultValue), baseFolder);
}

int LoadProfileInt(const std::string& section, const std::string& key, int defaultValue) {
  if (section.empty() && key.empty()) return defaultValue;
  // The default is passed as text, so it takes the same way through the parser as a stored value.
  return ParseProfileInt(platform::GetProfileString(section, key, FormatProfileInt(defaultValue)));
}

double LoadProfileDouble(const std::string& section, const std::string& key, double defaultValue) {
  if (section.empty() && key.empty()) return defaultValue;
  return ParseProfileDouble(
      platform::GetProfileString(section, key, FormatProfileDefault(defaultValue)));
}

}  // namespace volmira
