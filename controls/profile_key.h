// The settings binding of a control: the (section, key) of the program's settings file under
// which it reads its value at set-up and writes it back when its dialog closes. A control with
// an empty section or key is not bound: it keeps the default given at set-up and writes
// nothing.
#pragma once

#include <string>

namespace volmira {

struct ProfileKey {
  std::string section;
  std::string key;

  void Set(const std::string& s, const std::string& k) {
    section = s;
    key = k;
  }
  bool IsBound() const { return !section.empty() && !key.empty(); }

  // Readers give the default when unbound; writers do nothing when unbound.
  int LoadInt(int defaultValue) const;
  double LoadDouble(double defaultValue) const;  // default passed as "%g" text
  std::string LoadText(const std::string& defaultValue) const;
  void SaveInt(int value) const;
  void SaveDouble(double value) const;  // "%lf"
  void SaveText(const std::string& value) const;
};

}  // namespace volmira
