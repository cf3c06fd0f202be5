// Typed access to the program's settings file (platform/profile.h's application profile):
// texts with an optional base folder for paths, integers ("%d") and doubles ("%lf"; a
// default is passed on as "%g"). An empty section or key skips a write; both empty skip a
// read. Numbers are formatted and read with "." whatever the locale.
#pragma once

#include <string>

namespace volmira {

// With a base folder B, a value inside B ("B/rest") is stored as "rest".
void SaveProfileText(const std::string& section, const std::string& key, const std::string& value,
                     const std::string& baseFolder = {});
void SaveProfileInt(const std::string& section, const std::string& key, int value);
void SaveProfileDouble(const std::string& section, const std::string& key, double value);
// With a base folder, a result longer than 3 characters that does not begin with "/" is
// joined to it (the default too, when the key is missing).
std::string LoadProfileText(const std::string& section, const std::string& key,
                            const std::string& defaultValue, const std::string& baseFolder = {});
// The integer at the start of the value: 0 when it holds none, also when the key is present
// and empty; the default only when the key is missing.
int LoadProfileInt(const std::string& section, const std::string& key, int defaultValue);
// The same for doubles; a missing key gives the default rounded to "%g" (6 digits).
double LoadProfileDouble(const std::string& section, const std::string& key, double defaultValue);

// The number forms (C locale): "%d", "%lf", "%g", and the readers' conversions from the
// start of a text (leading blanks and a sign allowed; nothing numeric gives 0).
std::string FormatProfileInt(int value);
std::string FormatProfileDouble(double value);
std::string FormatProfileDefault(double value);
int ParseProfileInt(const std::string& text);
double ParseProfileDouble(const std::string& text);

// The stored form of a path under a base folder, and the path of a stored form.
std::string RelativeToBase(const std::string& value, const std::string& baseFolder);
std::string ResolveFromBase(const std::string& stored, const std::string& baseFolder);

}  // namespace volmira
