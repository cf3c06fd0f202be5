// For the plug-ins' screen checks: a program instance of the test's own (settings, session),
// its main dialog created in one language and checked as shown.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <QImage>
#include <QString>

#include "controls/process_values.h"
#include "controls/profile_access.h"
#include "platform/session_store_testing.h"
#include "plugin_shell/line_fit.h"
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

// A folder under the instance's program folder whose path has at least `characters`
// characters, part of them Japanese: a folder line has to split it, and its parts narrow.
inline std::string LongFolder(size_t characters) {
  std::string folder = ProgramFolder + "/data";
  for (int i = 0; CharacterCount(folder) < characters; ++i)
    folder += i % 2 ? "/scan_series_of_the_left_hand_" + std::to_string(i) : "/血管画像の測定データ_" + std::to_string(i);
  std::filesystem::create_directories(folder);
  return folder;
}

// A folder of exactly `characters` characters, of wide capitals, in the instance's own folder,
// the one that holds its viewer; "" when that folder's path is already too long.
inline std::string FolderOfCharacters(size_t characters) {
  const std::string base = std::filesystem::path(ProgramFolder).parent_path().parent_path().parent_path().string();
  if (CharacterCount(base) + 2 > characters) return "";
  std::string folder = base + "/";
  const std::string pattern = "MEASUREMENT_DATA_2024_";
  for (size_t i = 0; CharacterCount(folder) < characters; ++i) folder += pattern[i % pattern.size()];
  std::filesystem::create_directories(folder);
  return folder;
}

// <base>.raw of the values and <base>.mhd of the header's lines, as the scanner's software
// writes a data set.
inline void WriteDataSet(const std::string& base, const std::vector<uint16_t>& values,
                         const std::string& header) {
  std::ofstream(base + ".raw", std::ios::binary)
      .write(reinterpret_cast<const char*>(values.data()), std::streamsize(values.size() * 2));
  std::ofstream(base + ".mhd") << header;
}

// With VOLMIRA_GALLERY_DIR set, the window as the check saw it goes there as
// <base>-<ja|en>-<dpi>dpi.png, to be looked at.
inline void SaveCheckedPicture(platform::Window& window, const std::string& base, int ja) {
  const char* dir = std::getenv("VOLMIRA_GALLERY_DIR");
  if (!dir || !*dir) return;
  const std::string file = std::string(dir) + "/" + base + "-" + LanguageName(ja) + "-" +
                           std::to_string(volmira::testing::ScreenCheckDpi()) + "dpi.png";
  window.Capture().save(QString::fromStdString(file));
}

// Creates the program's dialog in each language, lets `prepare` bring it to the state to check,
// and returns every failure of both. The options' window name, when given, names the state.
template <class Dialog>
std::vector<volmira::testing::ScreenFailure> CheckInBothLanguages(
    const std::string& name, volmira::testing::ScreenCheckOptions options,
    const std::function<void(Dialog&)>& prepare = {}) {
  std::vector<volmira::testing::ScreenFailure> all;
  const std::string base = options.window.empty() ? name : options.window;
  for (int ja : {1, 0}) {
    ScreenCheckInstance instance(name, ja);
    Dialog d;
    if (!d.Create()) {
      all.push_back({name, 0, "", "present", "the dialog was not created"});
      continue;
    }
    if (prepare) prepare(d);
    options.window = base + " (" + LanguageName(ja) + ")";
    const auto failures = volmira::testing::CheckWindow(d, options);
    SaveCheckedPicture(d, base, ja);
    all.insert(all.end(), failures.begin(), failures.end());
    d.DestroyWindow();
  }
  return all;
}

}  // namespace volmira::plugin::testing
