// For the plug-ins' screen checks: a program instance of the test's own (settings, session),
// its main dialog created in one language and checked as shown.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "controls/process_values.h"
#include "controls/profile_access.h"
#include "platform/session_store_testing.h"
#include "plugin_shell/plugin_app.h"
#include "plugin_shell/plugin_state.h"
#include "tools/testing/screen_check.h"

namespace volmira::plugin::testing {

struct ScreenCheckInstance {
  explicit ScreenCheckInstance(const std::string& name, int languageJa) {
    program = store.folder() + "/viewer/plug-in/" + name;
    std::filesystem::create_directories(program);
    PrepareInstance(program, name, store.folder() + "/docs", PluginStart{},
                    [](const std::string&) { return true; });
    SaveProfileInt("config", "Language", languageJa);
    CommandLine.clear();
  }
  ~ScreenCheckInstance() {
    BusyFlag = 0;
    CommandLine.clear();
  }
  platform::ScopedSessionStore store;
  std::string program;
};

inline const char* LanguageName(int ja) { return ja ? "ja" : "en"; }

// Creates the program's dialog in each language, lets `prepare` bring it to the state to check,
// and returns every failure of both.
template <class Dialog>
std::vector<volmira::testing::ScreenFailure> CheckInBothLanguages(
    const std::string& name, volmira::testing::ScreenCheckOptions options,
    const std::function<void(Dialog&)>& prepare = {}) {
  std::vector<volmira::testing::ScreenFailure> all;
  for (int ja : {1, 0}) {
    ScreenCheckInstance instance(name, ja);
    Dialog d;
    if (!d.Create()) {
      all.push_back({name, 0, "", "present", "the dialog was not created"});
      continue;
    }
    if (prepare) prepare(d);
    options.window = name + " (" + LanguageName(ja) + ")";
    const auto failures = volmira::testing::CheckWindow(d, options);
    all.insert(all.end(), failures.begin(), failures.end());
    d.DestroyWindow();
  }
  return all;
}

}  // namespace volmira::plugin::testing
