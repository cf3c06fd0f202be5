// A plug-in built from the shell alone, for the tests that run one as a process: it logs its
// language and every load to <ConfigFolder>/<name>.log and tells the viewer to open each data
// path it loads.
#include <cstdio>
#include <memory>

#include "controls/paths.h"
#include "controls/process_values.h"
#include "plugin_shell/plugin_app.h"
#include "plugin_shell/plugin_dialog.h"
#include "plugin_shell/plugin_state.h"

namespace {

using namespace volmira::plugin;

void Log(const std::string& line) {
  const std::string path = volmira::JoinPath(ConfigFolder, ProgramName + ".log");
  if (std::FILE* f = std::fopen(path.c_str(), "a")) {
    std::fprintf(f, "%s\n", line.c_str());
    std::fclose(f);
  }
}

platform::DialogTemplate TestTemplate() {
  platform::DialogTemplate t;
  t.position = {100, 100};
  t.clientSize = {300, 100};
  return t;
}

PluginFrame TestFrame() {
  PluginFrame f;
  f.version = 0.01;
  f.timerMs = 100;
  f.savesLanguage = true;
  f.captionJ = "テスト";
  f.captionE = "Test";
  f.captionC = 5;
  return f;
}

class CDlg : public PluginDialog {
 public:
  CDlg() : PluginDialog(TestTemplate(), TestFrame()) {}

 protected:
  void InitProgram() override { Log("lang " + std::to_string(volmira::LanguageJa)); }
  void LoadData() override {
    Log("load " + viewerId + " " + dataPath);
    SendViewerCommand("load data," + dataPath);
  }
};

}  // namespace

int main(int argc, char** argv) {
  return RunPlugin(argc, argv, [] { return std::make_unique<CDlg>(); }, PluginStart{});
}
