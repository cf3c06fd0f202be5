/*
 * Each method tests IsBound first and then passes section and key to the matching profile
 * function, so an unbound control never touches the settings file.
 */
#include "controls/profile_key.h"

#include "controls/profile_access.h"

namespace volmira {

int ProfileKey::LoadInt(int defaultValue) const {
  return IsBound() ? LoadProfileInt(section, key, defaultValue) : defaultValue;
}

// An unbound key returns the default exactly; a bound but missing one returns it rounded,
// 0.1234567 as 0.123457.
double ProfileKey::LoadDouble(double defaultValue) const {
  return IsBound() ? LoadProfileDouble(section, key, defaultValue) : defaultValue;
}

std::string ProfileKey::LoadText(const std::string& defaultValue) const {
  return IsBound() ? LoadProfileText(section, key, defaultValue) : defaultValue;
}

void ProfileKey::SaveInt(int value) const {
  if (IsBound()) SaveProfileInt(section, key, value);
}

void ProfileKey::SaveDouble(double value) const {
  if (IsBound()) SaveProfileDouble(section, key, value);
}

void ProfileKey::SaveText(const std::string& value) const {
  if (IsBound()) SaveProfileText(section, key, value);
}

}  // namespace volmira
